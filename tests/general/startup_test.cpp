// The game program as a whole: it starts headless and ends by itself, refuses retired switches,
// logs every start-up fatal report, and keeps a single copy running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "game/general/apiinit.h"
#include "platform/sys/plsys.h"
#include "tests/support/free_port.h"
#include "tests/support/sample_set.h"
#include "tests/support/spawn_program.h"

namespace {
// How a copy of the program is started: settings added to (or replacing) the inherited
// environment, names taken out of it, and where its standard error goes (inherited when empty).
struct Launch {
  std::vector<std::string> env;
  std::vector<std::string> unset;
  std::string errFile;
};

// The data a race needs (the track's mission file, the tyre table), in a folder of this process
// that it removes at exit: the program tests' fixture.
std::string g_dataFolder;
pid_t g_dataOwner = 0;
// The race display's materials, without which a race load is fatal.
void writeHudMaterials(const std::string& data) {
  MATFILEDATA mat{};
  mat.version = MATFILE_CURRENT_VERSION;
  mat.info.opacity = 1.0f;
  const std::vector<uint8_t> bytes = matfileWrite(&mat);
  std::filesystem::create_directories(data + "/hudata/mats");
  for (const char* name : {"a_speedo", "z5needle", "tavologo", "a_strtlite", "a_rlit", "a_glit", "a_play", "a_ff", "a_rw",
                           "a_slowmo", "a_pause", "a_camera", "a_target"})
    std::ofstream(data + "/hudata/mats/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The track effects every race starts: the effects library's required scripts (empty) and each
// track's terrain effect script (timings only, so it names no material or sound).
void writeTrackEffects(const std::string& folder) {
  std::filesystem::create_directories(folder + "/fxdata/scripts");
  for (const char* name : {"effects.sfx", "volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh",
                           "xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"})
    std::ofstream(folder + "/fxdata/scripts/" + name) << "";
  for (const char* track : {"trk2", "trk3"}) {
    std::filesystem::create_directories(folder + "/tracks/" + track + "/env");
    std::ofstream(folder + "/tracks/" + track + "/env/" + track + ".trk") << "TRACK_LENGTH 50\n";
  }
}
std::string dataHome() { return TORVANE_TEST_HOME "/game-data-" + std::to_string(g_dataOwner); }
void removeDataFolder() {
  if (g_dataOwner == getpid()) std::filesystem::remove_all(dataHome());
}
const std::string& gameDataFolder() {
  if (g_dataFolder.empty()) {
    g_dataOwner = getpid();
    std::filesystem::remove_all(dataHome());
    // The sample set's archive: the cars need their hierarchies, physics data and shadow texture.
    g_dataFolder = gamerun::sampleData(dataHome());
    if (g_dataFolder.empty()) {
      ADD_FAILURE() << "the sample builder failed";
      g_dataFolder = dataHome() + "/data";
    }
    for (const char* track : {"trk2", "trk3"}) {
      std::filesystem::create_directories(g_dataFolder + "/tracks/" + track);
      std::filesystem::copy_file(std::string(TORVANE_SOURCE_DIR "/data/tracks/") + track + "/" + track + ".mis",
                                 g_dataFolder + "/tracks/" + track + "/" + track + ".mis");
      // The racing lines stay the archive's, which the builder lays out with the course.
      // A world without terrain or layers, and its one atmosphere.
      std::ofstream(g_dataFolder + "/tracks/" + track + "/" + track + ".wld") << "ATMOS " << track << "\n";
      std::ofstream(g_dataFolder + "/tracks/" + track + "/" + track + ".atm") << "[BeginAtmosphere]\n[EndAtmosphere]\n";
    }
    std::filesystem::create_directories(g_dataFolder + "/scripts");
    std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/tyrdat.dat", g_dataFolder + "/scripts/tyrdat.dat");
    // The hover-help box's material, which the race load gives the GUI.
    MATFILEDATA box{};
    box.version = MATFILE_CURRENT_VERSION;
    box.info.opacity = 1.0f;
    const std::vector<uint8_t> bytes = matfileWrite(&box);
    std::filesystem::create_directories(g_dataFolder + "/gui/mats");
    std::ofstream(g_dataFolder + "/gui/mats/qenmat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/vehicles.txt", g_dataFolder + "/scripts/vehicles.txt");
    std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/control.txt", g_dataFolder + "/scripts/control.txt");
    writeHudMaterials(g_dataFolder);
    writeTrackEffects(g_dataFolder);
    atexit(removeDataFolder);
  }
  return g_dataFolder;
}

pid_t start(const std::vector<std::string>& args, const Launch& how) {
  // The given settings replace inherited ones of the same name. Without a data folder of the
  // case's own the game runs on the fixture's.
  std::vector<std::string> env = how.env;
  bool dataGiven = false;
  for (const auto& o : how.env) dataGiven = dataGiven || o.rfind("QENAPPDATA=", 0) == 0;
  for (const auto& u : how.unset) dataGiven = dataGiven || u == "QENAPPDATA";
  if (!dataGiven) env.push_back("QENAPPDATA=" + gameDataFolder());
  // The program under test is a sanitizer build too: its driver leaks are not ours.
  env.push_back("LSAN_OPTIONS=detect_leaks=0");
  const pid_t pid = testproc::spawn(TORVANE_BIN, args, env, "/dev/null", how.errFile, how.unset);
  EXPECT_GT(pid, 0);
  return pid;
}

pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env) { return start(args, Launch{env, {}, {}}); }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder of the test's own below the test home, empty and removed again at the end.
struct TempFolder {
  std::string path;
  explicit TempFolder(const std::string& name) : path(TORVANE_TEST_HOME "/" + name + "-" + std::to_string(getpid())) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
}  // namespace

TEST(Startup, RunsHeadlessAndQuitsAfterFrames) {
  EXPECT_EQ(testproc::waitExit(
                start({"-nogui"}, {"TORVANE_QUIT_AFTER=5", "XDG_RUNTIME_DIR=" TORVANE_TEST_HOME "/run-headless"})),
            0);
}

TEST(Startup, RetiredSwitchesAreFatal) {
  // A state folder of its own: another copy's start-up deletes the old log in its folder.
  const std::string state = TORVANE_TEST_HOME "/state-retired";
  std::string log = state + "/torvane/nimbra.log";
  for (const char* word : {"fullscreen", "-fullscreen", "-emulation", "systemmemory"}) {
    remove(log.c_str());
    EXPECT_EQ(testproc::waitExit(
                  start({"-nogui", word}, {"TORVANE_QUIT_AFTER=5", "XDG_RUNTIME_DIR=" TORVANE_TEST_HOME "/run-retired",
                                           "XDG_STATE_HOME=" + state})),
              255)
        << word;
    std::string name = word[0] == '-' ? word + 1 : word;
    std::string text = readFile(log);
    EXPECT_NE(text.find(" : Fatal Error : cmdline: the '" + name + "' option is no longer supported - see R&D"),
              std::string::npos)
        << text;
  }
}

// True once the process holds a lock of its own (the kernel lists it in /proc/locks).
bool holdsLock(pid_t pid) {
  std::ifstream in("/proc/locks");
  std::string line;
  std::string tag = " " + std::to_string(pid) + " ";
  while (std::getline(in, line)) {
    if (line.find("FLOCK") != std::string::npos && line.find(tag) != std::string::npos) return true;
  }
  return false;
}

TEST(Startup, SecondCopyEndsInFatalReportFirstGoesOn) {
  TempFolder home("second-copy");
  // A runtime folder that cannot be made (its parent is a plain file, so even root cannot write
  // there): the lock falls back to the state folder and still keeps the second copy out.
  writeFile(home.path + "/not-a-folder", "");
  const std::string runtimes[] = {home.path + "/run", home.path + "/not-a-folder"};
  for (const std::string& runtime : runtimes) {
    Launch how{{"XDG_RUNTIME_DIR=" + runtime, "XDG_STATE_HOME=" + home.path + "/state"}, {}, {}};
    how.env.push_back("TORVANE_QUIT_AFTER=120");
    pid_t first = start({"-nogui"}, how);
    for (int i = 0; i < 500 && !holdsLock(first); ++i) usleep(10000);
    ASSERT_TRUE(holdsLock(first)) << "the first copy never took the lock; runtime " << runtime;
    how.env.back() = "TORVANE_QUIT_AFTER=5";
    how.errFile = home.path + "/second.err";
    EXPECT_EQ(testproc::waitExit(start({"-nogui"}, how)), 255) << runtime;
    // The report says the game is already running; the line before it says where the lock is.
    std::string err = readFile(how.errFile);
    size_t why = err.find("another copy of the game is running: it holds ");
    size_t report = err.find(" : Fatal Error : Torvane is already running: only one copy of the game runs at a time.\n");
    EXPECT_NE(why, std::string::npos) << err;
    EXPECT_NE(report, std::string::npos) << err;
    EXPECT_LT(why, report) << err;
    EXPECT_EQ(testproc::waitExit(first), 0) << runtime;
  }
  EXPECT_TRUE(std::filesystem::exists(home.path + "/state/torvane/KUV_VORNAX_MUTEX.lock"));
}

TEST(Startup, NoLockAtAllIsFatalAndSaysWhy) {
  TempFolder home("no-lock");
  writeFile(home.path + "/file", "");
  const std::string err = home.path + "/err";
  Launch how{{"XDG_RUNTIME_DIR=" + home.path + "/file", "XDG_STATE_HOME=" + home.path + "/file", "TORVANE_QUIT_AFTER=5"}, {}, err};
  EXPECT_EQ(testproc::waitExit(start({"-nogui"}, how)), 255);
  std::string text = readFile(err);
  EXPECT_NE(text.find(" : Fatal Error : CreateAppMutex: cannot take the single-instance lock KUV_VORNAX_MUTEX - " + home.path +
                      "/file/torvane/KUV_VORNAX_MUTEX.lock: Not a directory"),
            std::string::npos)
      << text;
}

TEST(Startup, EveryStartupFatalReachesTheLog) {
  TempFolder home("fatal-log");
  const std::string data = home.path + "/data";
  std::filesystem::create_directories(data);
  // A datlist.txt line past the parser's 8191 characters.
  std::filesystem::create_directories(home.path + "/long-list");
  writeFile(home.path + "/long-list/datlist.txt", std::string(9000, 'a') + "\n");
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "w" + std::to_string(i) + " ";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    std::string report;
  } cases[] = {
      // No data folder in the environment nor in an empty settings store.
      {{"-nogui"}, {}, {"QENAPPDATA"}, "Could not obtain 'QENAPPDATA' from Environment nor 'Software\\Pelmora\\Quenda' in Registry"},
      {{twenty}, {"QENAPPDATA=" + data}, {}, "Too many cmdline arguments!"},
      {{std::string(300, 'a')}, {"QENAPPDATA=" + data}, {}, "Too many cmdline arguments!"},
      {{"-nogui"}, {"QENAPPDATA=" + home.path + "/long-list"}, {}, "Input line too long"},
  };
  for (const Case& c : cases) {
    const std::string state = home.path + "/state";
    const std::string log = state + "/torvane/nimbra.log";
    std::filesystem::remove_all(state);
    Launch how{c.env, c.unset, home.path + "/err"};
    // An empty settings store of its own, so that no stored data folder stands in for QENAPPDATA.
    for (const std::string& v : {"XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + state,
                                 "XDG_CONFIG_HOME=" + home.path + "/config", std::string("TORVANE_QUIT_AFTER=5")})
      how.env.push_back(v);
    EXPECT_EQ(testproc::waitExit(start(c.args, how)), 255) << c.report;
    std::string text = readFile(log);
    EXPECT_NE(text.find(" : Fatal Error : " + c.report), std::string::npos) << c.report << "\nlog: " << text << "\nstderr: " << readFile(how.errFile);
  }
}

// A data folder that is empty, missing or without the game's files, named by the environment or by
// the settings store, ends in one report naming the folder, where it came from and how to make the
// sample data: before the first data file is opened.
TEST(Startup, AFolderWithoutGameDataIsOneReportSayingWhichAndWhence) {
  TempFolder home("no-data");
  const std::string empty = home.path + "/empty", other = home.path + "/other";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(other + "/tracks");
  writeFile(other + "/readme.txt", "not the game's data");
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> unset;
    std::string stored, report;
  } cases[] = {
      {{"QENAPPDATA=" + empty}, {}, "", "The data folder " + empty + ", named by the environment variable QENAPPDATA, holds no game data"},
      {{"QENAPPDATA=" + home.path + "/missing"}, {}, "",
       "The data folder " + home.path + "/missing, named by the environment variable QENAPPDATA, holds no game data"},
      {{}, {"QENAPPDATA"}, other,
       "The data folder " + other + ", named by the settings store (Software\\Pelmora\\Quenda, QENAPPDATA), holds no game data"},
  };
  for (const auto& c : cases) {
    const std::string state = home.path + "/state", config = home.path + "/config";
    std::filesystem::remove_all(state);
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config + "/pelmora");
    if (!c.stored.empty())
      writeFile(config + "/pelmora/settings.reg",
                "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Quenda]\n\"QENAPPDATA\"=\"" + c.stored + "\"\n");
    Launch how{c.env, c.unset, home.path + "/err"};
    for (const std::string& v : {"XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + state, "XDG_CONFIG_HOME=" + config,
                                 std::string("TORVANE_QUIT_AFTER=5")})
      how.env.push_back(v);
    EXPECT_EQ(testproc::waitExit(start({"-nogui"}, how)), 255) << c.report;
    const std::string log = readFile(state + "/torvane/nimbra.log");
    EXPECT_NE(log.find(" : Fatal Error : " + c.report), std::string::npos) << c.report << "\nlog: " << log;
    EXPECT_NE(log.find("build/release/tools/sampledata/torvane-sampledata data build/release/sample-data"), std::string::npos)
        << "how to make the sample data\nlog: " << log;
    EXPECT_EQ(log.find("Fatal Error", log.find("Fatal Error") + 1), std::string::npos) << "one report\nlog: " << log;
  }
}

TEST(AppMutexDeathTest, HeldLockIsFatal) {
  int token = plsysLockName("TEST_MUTEX");
  ASSERT_GT(token, 0);
  EXPECT_EXIT(CreateAppMutex("TEST_MUTEX", "second copy"), testing::ExitedWithCode(255), "Fatal Error : second copy");
  plsysUnlockName(token);
}

TEST(Race, NoGuiRunsTheTimeTrialAndKeepsTheOptionsInTheOverlay) {
  TempFolder home("race");
  Launch how{{"XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + home.path + "/state",
              "XDG_DATA_HOME=" + home.path + "/share", "TORVANE_QUIT_AFTER=120", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02"},
             {}, home.path + "/err"};
  ASSERT_EQ(testproc::waitExit(start({"-nogui"}, how)), 0) << readFile(how.errFile);
  std::string out = readFile(home.path + "/state/torvane/out.txt");
  const std::string last = "Num cars in race = 4\n";
  ASSERT_GE(out.size(), last.size()) << out;
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  // The race's unload saved the options into the overlay; a second run reads that copy back.
  const std::string cfg = home.path + "/share/torvane/torvane.cfg";
  EXPECT_NE(readFile(cfg).find(" 1 1 1 1 1 100.000000 0.000000 "), std::string::npos) << readFile(cfg);
  writeFile(cfg, "pads 0 1 0 1 0 42.5 -2500 ZED 2 5 1.5");
  ASSERT_EQ(testproc::waitExit(start({"-nogui"}, how)), 0) << readFile(how.errFile);
  EXPECT_EQ(readFile(cfg), "pads 0 1 0 1 0 42.500000 -2500.000000 ZED 2 5 1.500000");
}

TEST(Race, ALooseDataFolderWithCapitalsInItsPathRunsTheTimeTrial) {
  // The shipped archive unpacked into a folder whose name has capitals: every file of the race,
  // the terrain tiles and effects read from sub-folders among them, comes from the folder.
  TempFolder home("loose-case");
  const std::string data = home.path + "/Game Data";
  const std::string unpack = std::string("'") + TORVANE_XFSAR_TOOL + "' extract '" + gameDataFolder() + "/torvane.xfs' '" + data +
                             "' >/dev/null";
  ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
  ASSERT_FALSE(std::filesystem::exists(data + "/torvane.xfs"));
  Launch how{{"QENAPPDATA=" + data, "XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + home.path + "/state",
              "XDG_DATA_HOME=" + home.path + "/share", "TORVANE_QUIT_AFTER=120", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02"},
             {}, home.path + "/err"};
  ASSERT_EQ(testproc::waitExit(start({"-nogui"}, how)), 0) << readFile(how.errFile) << readFile(home.path + "/state/torvane/nimbra.log");
  EXPECT_NE(readFile(home.path + "/state/torvane/out.txt").find("Num cars in race = 4\n"), std::string::npos);
}

TEST(Race, WithFloatingPointExceptionsUnmaskedTheTimeTrialRuns) {
  // The graphics driver traps on its own arithmetic (a denormal operand, a division by zero while
  // it compiles a program): the switch must catch the game's faults only.
  TempFolder home("fpu");
  Launch how{{"XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + home.path + "/state",
              "XDG_DATA_HOME=" + home.path + "/share", "TORVANE_QUIT_AFTER=120", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02"},
             {}, home.path + "/err"};
  ASSERT_EQ(testproc::waitExit(start({"-nogui", "-fpuexceptions"}, how)), 0)
      << readFile(how.errFile) << readFile(home.path + "/state/torvane/nimbra.log");
  EXPECT_NE(readFile(home.path + "/state/torvane/out.txt").find("Num cars in race = 4\n"), std::string::npos);
}

TEST(Race, WithoutTheMissionFileTheRaceDiesNamingIt) {
  TempFolder home("no-mission");
  std::filesystem::create_directories(home.path + "/data/scripts");
  std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/tyrdat.dat", home.path + "/data/scripts/tyrdat.dat");
  std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/vehicles.txt", home.path + "/data/scripts/vehicles.txt");
  std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/control.txt", home.path + "/data/scripts/control.txt");
  // The racing lines are read before the mission file.
  std::filesystem::create_directories(home.path + "/data/tracks/trk2/env");
  std::ofstream(home.path + "/data/tracks/trk2/env/trk2.spl")
      << "VELOCITY_FACTOR 100.0\nRACELINE 0\nPOINT 0 0 0 1000 SPEED 0.3\nPOINT 1 5000 0 5000 SPEED 0.3\n"
         "POINT 2 0 0 9000 SPEED 0.3\nPOINT 3 -5000 0 5000 SPEED 0.3\nENDRACELINE\n";
  // The world is read before the grid: only the mission file is missing.
  std::filesystem::create_directories(home.path + "/data/tracks/trk2");
  std::ofstream(home.path + "/data/tracks/trk2/trk2.wld") << "ATMOS trk2\n";
  std::ofstream(home.path + "/data/tracks/trk2/trk2.atm") << "[BeginAtmosphere]\n[EndAtmosphere]\n";
  writeHudMaterials(home.path + "/data");
  writeTrackEffects(home.path + "/data");
  Launch how{{"QENAPPDATA=" + home.path + "/data", "XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + home.path + "/state",
              "XDG_DATA_HOME=" + home.path + "/share", "TORVANE_QUIT_AFTER=120"},
             {}, home.path + "/err"};
  EXPECT_EQ(testproc::waitExit(start({"-nogui"}, how)), 255);
  std::string log = readFile(home.path + "/state/torvane/nimbra.log");
  EXPECT_NE(log.find("LoadGridPositions - unable to read file tracks\\trk2\\trk2.mis"), std::string::npos) << log;
}

TEST(Race, CancelledNetworkDialogEndsTheGameWithoutARace) {
  TempFolder home("net-cancel");
  Launch how{{"XDG_RUNTIME_DIR=" + home.path + "/run", "XDG_STATE_HOME=" + home.path + "/state",
              "XDG_DATA_HOME=" + home.path + "/share", "TORVANE_QUIT_AFTER=120",
              "TORVANE_NET_AUTO=cancel"},
             {}, home.path + "/err"};
  EXPECT_EQ(testproc::waitExit(start({"-net"}, how)), 0) << readFile(how.errFile);
  EXPECT_FALSE(std::filesystem::exists(home.path + "/state/torvane/out.txt"));
}

TEST(Race, TwoNetworkInstancesRaceTheNetworkTrackTogether) {
  TempFolder home("net-two");
  // A discovery port of this run's own on the loopback, so that no probe leaves the machine and
  // parallel runs do not meet.
  const std::string discovery = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(testnet::freeUdpPort());
  pid_t pids[2];
  const char* roles[2] = {"host", "join"};
  for (int i = 0; i < 2; ++i) {
    const std::string me = home.path + "/" + roles[i];
    std::filesystem::create_directories(me);
    Launch how{{"XDG_RUNTIME_DIR=" + me + "/run", "XDG_STATE_HOME=" + me + "/state", "XDG_DATA_HOME=" + me + "/share",
                "XDG_CONFIG_HOME=" + me + "/config", "TORVANE_QUIT_AFTER=120", discovery,
                std::string("TORVANE_NET_AUTO=") + roles[i]},
               {},
               me + "/err"};
    pids[i] = start({"-net"}, how);
    if (i == 0) usleep(300 * 1000);  // the host answers probes before the other looks
  }
  for (int i = 0; i < 2; ++i) {
    const std::string err = home.path + "/" + roles[i] + "/err";
    EXPECT_EQ(testproc::waitExit(pids[i]), 0) << roles[i] << ": " << readFile(err);
    // Each machine made a car for both racers of the session.
    std::string log = readFile(err);
    size_t cars = 0;
    for (size_t at = log.find("CreateRaceCARs() - player"); at != std::string::npos; at = log.find("CreateRaceCARs() - player", at + 1)) ++cars;
    EXPECT_EQ(cars, 2u) << roles[i] << ": " << log;
  }
}

TEST(Harness, QuitAfterTakesAPositiveFrameCountAndWarnsOtherwise) {
  struct Case {
    const char* text;
    int frames;
  } cases[] = {{"5", 5}, {"120", 120}, {"0", -1}, {"-1", -1}, {"five", -1}, {"3x", -1}, {"99999999999", -1}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int frames = plwinParseQuitAfter(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, c.frames) << c.text;
    EXPECT_EQ(err.empty(), c.frames > 0) << c.text << ": " << err;
    if (c.frames < 0) {
      EXPECT_NE(err.find(std::string("TORVANE_QUIT_AFTER='") + c.text + "' ignored"), std::string::npos) << err;
    }
  }
}
