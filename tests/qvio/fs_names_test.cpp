// Names and plain files: canonical names, refused names through every entry point, the overlay,
// atomic writes, the virtual current folder, handles and the opened-files log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/qvio/qvfs.h"
#include "platform/regfile/plreg.h"
#include "tests/qvio/fs_support.h"

using fstest::FsTest;
namespace fs = std::filesystem;

TEST_F(FsTest, CanonicalNames) {
  qvfsInit("");
  const char* cases[][2] = {
      {"Scripts\\Vehicles.TXT", "scripts\\vehicles.txt"},
      {"a//b\\\\c", "a\\b\\c"},
      {"a\\..\\b", "b"},
      {".\\x\\.\\y", "x\\y"},
      {"dir\\", "dir"},
  };
  for (const auto& c : cases) {
    char key[QVFS_MAXNAME];
    ASSERT_EQ(qvfsMakeKey(c[0], key), 1) << c[0];
    EXPECT_STREQ(key, c[1]);
  }
  qvfsSetDataDir((data + "\\").c_str(), "FxData\\");
  char key[QVFS_MAXNAME];
  ASSERT_EQ(qvfsMakeKey("Spark.BMP", key), 1);
  EXPECT_STREQ(key, "fxdata\\spark.bmp");
  ASSERT_EQ(qvfsMakeKey("..\\top.txt", key), 1);
  EXPECT_STREQ(key, "top.txt");
  EXPECT_EQ(qvfsMakeKey("..\\..\\top.txt", key), 0);
}

TEST_F(FsTest, EscapingNamesAreRefusedEverywhere) {
  put("inside.txt", "in");
  fs::create_directories(base + "/etc");
  { std::ofstream(base + "/etc/passwd") << "secret"; }
  qvfsInit("");
  std::string longName(300, 'a');
  const char* bad[] = {"..\\..\\etc\\passwd", "..\\etc\\passwd", "/etc/passwd", "\\etc\\passwd", "c:\\x",
                       "C:x", "a\\..\\..\\etc\\passwd", longName.c_str(), ""};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    for (int mode : {1, 2, 4, 6}) {
      EXPECT_EQ(qvfsOpen(name, mode), 0u);
      EXPECT_EQ(qvfsStreamOpen(name, mode), 0u);
    }
    EXPECT_EQ(qvfsLoad(name, 0), nullptr);
    EXPECT_EQ(qvfsFileSize(name), -1);
    int dummy = 0;
    EXPECT_EQ(qvfsAddRefName(name, &dummy), 0);
    EXPECT_EQ(qvfsGetRefCount(name), 0);
    char path[512] = "x";
    qvfsBuildPath(path, name, sizeof path);
    EXPECT_STREQ(path, "");
  }
  EXPECT_EQ(qvfsPushDatFileList("..\\..\\etc\\passwd"), 0);
  // Nothing was written outside the two folders.
  EXPECT_EQ(fstest::readAll(base + "/etc/passwd"), fstest::bytesOf("secret"));
  EXPECT_FALSE(fs::exists(base + "/x"));
  EXPECT_FALSE(fs::exists("/x"));
  EXPECT_EQ(load("Inside.TXT"), "in");
}

TEST_F(FsTest, WritesGoToTheOverlayAtomicallyAndShadowTheDataFolder) {
  put("torvane.cfg", "shipped");
  put("notes\\log.txt", "one ");
  qvfsInit("");
  EXPECT_EQ(load("Torvane.cfg"), "shipped");
  // A writer killed before its close left its temporary file: the next write removes it.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::string stale = overlay + "/torvane.cfg.tmp" + std::to_string(dead) + ".0";
  fs::create_directories(overlay);
  std::ofstream(stale) << "half";
  FSHANDLE h = qvfsOpen("Torvane.cfg", QVFS_WRITE);
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(qvfsPrintf(h, "%s=%d", "volume", 7), 8);
  // Until the handle closes the old file stands whole.
  EXPECT_FALSE(fs::exists(overlay + "/torvane.cfg"));
  EXPECT_EQ(load("torvane.cfg"), "shipped");
  qvfsClose(h);
  EXPECT_EQ(fstest::readAll(overlay + "/torvane.cfg"), fstest::bytesOf("volume=7"));
  EXPECT_EQ(fstest::readAll(data + "/torvane.cfg"), fstest::bytesOf("shipped"));
  EXPECT_EQ(load("TORVANE.CFG"), "volume=7");
  // An append starts from the file as the game sees it.
  h = qvfsOpen("Notes/Log.txt", QVFS_APPEND | QVFS_WRITE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(qvfsWrite(h, "two", 3), 3);
  qvfsClose(h);
  EXPECT_EQ(load("notes\\log.txt"), "one two");
  char path[512];
  qvfsBuildPath(path, "torvane.cfg", sizeof path);
  EXPECT_EQ(std::string(path), overlay + "/torvane.cfg");
  qvfsBuildPath(path, "Notes\\Other.txt", sizeof path);
  EXPECT_EQ(std::string(path), data + "/notes/other.txt");
  EXPECT_EXIT(qvfsBuildPath(path, "notes\\other.txt", 10), testing::ExitedWithCode(255), "Target string not big enough");
}

// A write whose file cannot be put in place (here a folder stands where the file would go) is
// reported by the close, leaves what stood there untouched and no temporary file behind it.
TEST_F(FsTest, CloseSaysWhetherTheWriteReachedItsFile) {
  const char* oldState = getenv("XDG_STATE_HOME");
  const std::string keptState = oldState ? oldState : "";
  const std::string state = base + "/state/torvane";
  setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
  put("kept.txt", "old");
  fs::create_directories(overlay + "/blocked.txt/inside");
  fs::create_directories(overlay + "/kept.txt");
  fs::create_directories(state + "/out.txt");
  qvfsInit("");
  struct Case {
    const char* name;
    int mode;
    bool state;
    int closed;
    const char* dir;  // the folder the write's temporary file was made in, null when it was put in place
  } cases[] = {
      {"fresh.txt", QVFS_WRITE, false, 1, nullptr},
      {"Blocked.txt", QVFS_WRITE, false, 0, "overlay"},
      {"kept.txt", QVFS_APPEND, false, 0, "overlay"},
      {"c:\\Out.txt", QVFS_WRITE, true, 0, "state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FSHANDLE h = c.state ? qvfsOpenState(c.name, c.mode) : qvfsOpen(c.name, c.mode);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(qvfsPrintf(h, "new"), 3);
    EXPECT_EQ(qvfsClose(h), c.closed);
    // A second close of the same handle finds nothing open.
    EXPECT_EQ(qvfsClose(h), 0);
    if (!c.dir) continue;
    const std::string dir = std::string(c.dir) == "state" ? state : overlay;
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_EQ(load("fresh.txt"), "new");
  EXPECT_TRUE(fs::is_directory(overlay + "/blocked.txt/inside"));
  EXPECT_EQ(fstest::readAll(data + "/kept.txt"), fstest::bytesOf("old"));
  // Reads and archive members close as before; a handle never opened does not.
  FSHANDLE r = qvfsOpen("fresh.txt", QVFS_READ);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(qvfsClose(r), 1);
  EXPECT_EQ(qvfsClose(0), 0);
  EXPECT_EQ(qvfsClose(0x40000000u | 9999u), 0);
  if (oldState) {
    setenv("XDG_STATE_HOME", keptState.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

TEST_F(FsTest, CurrentFolderIsVirtual) {
  put("fxdata\\spark.txt", "spark");
  put("top.txt", "top");
  qvfsInit("");
  std::string before = fs::current_path().string();
  qvfsSetDataDir((data + "\\").c_str(), "FXDATA\\");
  EXPECT_EQ(fs::current_path().string(), before);
  const char *root, *sub;
  qvfsGetDataDir(&root, &sub);
  EXPECT_STREQ(sub, "fxdata\\");
  EXPECT_EQ(load("Spark.txt"), "spark");
  EXPECT_EQ(load("..\\top.txt"), "top");
  // Loaders keep the two strings and set them back: the root, a path with capitals, still names
  // the data folder afterwards.
  const std::string savedRoot = root, savedSub = sub;
  qvfsSetDataDir(savedRoot.c_str(), savedSub.c_str());
  EXPECT_EQ(load("Spark.txt"), "spark");
  EXPECT_EQ(qvfsSetLocalDir(0), 1);  // back to the data folder itself
  EXPECT_EQ(load("top.txt"), "top");
  EXPECT_EQ(load("spark.txt"), "<missing>");
  // Neither engine-key value is set: local mode is not taken and the mode is kept.
  EXPECT_EQ(qvfsSetLocalDir(1), 1);
  EXPECT_EQ(qvfsSetLocalDir(1), 1);
}

TEST_F(FsTest, EngineKeyValuesThatAreNoStringsReadAsNone) {
  const char* keptConfig = getenv("XDG_CONFIG_HOME");
  const std::string kept = keptConfig ? keptConfig : "";
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  fs::create_directories(base + "/config/pelmora");
  const auto store = [&](const char* viewer, const char* mode) {
    std::ofstream(base + "/config/pelmora/settings.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Quenda]\n\"VIEWBMF\"=" << viewer << "\n\"MODE\"=" << mode << "\n";
    plregFlushCache();
  };
  qvfsInit("");
  // A number or bytes under either name: no string, so local mode is not taken.
  const struct {
    const char *viewer, *mode, *viewerRead;
    int local;
  } rows[] = {
      {"dword:00000001", "hex:6c,6f,63,61,6c,64,69,72,00", "", 0},
      {"hex:31,00", "dword:00000000", "", 0},
      {"\"1\"", "dword:00000000", "1", 1},
      {"dword:00000001", "\"LocalDir\"", "", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.viewer) + " " + r.mode);
    store(r.viewer, r.mode);
    char out[512] = "stale";
    qvfsRegGetString("Software\\Pelmora\\Quenda", "VIEWBMF", out);
    EXPECT_STREQ(out, r.viewerRead);
    ASSERT_EQ(qvfsSetLocalDir(1), 1);
    EXPECT_EQ(qvfsSetLocalDir(0), r.local ? 0 : 1);
  }
  if (keptConfig) {
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  plregFlushCache();
}

TEST_F(FsTest, PlainHandlesHaveBit30AndNeverZero) {
  put("a.txt", "abcdef");
  qvfsInit("");
  // With descriptor 0 free the next file gets it: its handle must still not be 0.
  int saved = dup(0);
  close(0);
  FSHANDLE h = qvfsOpen("a.txt", QVFS_READ);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(h & 0x40000000u, 0x40000000u);
  char buf[8] = {};
  EXPECT_EQ(qvfsSeek(h, 2, 0), 2);
  EXPECT_EQ(qvfsRead(h, buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(qvfsRead(h, buf, 0), 0);
  EXPECT_EQ(qvfsSeek(h, -1, 2), 5);
  qvfsClose(h);
  dup2(saved, 0);
  close(saved);
  // A closed or made-up handle reads nothing rather than another file.
  EXPECT_EQ(qvfsFileSize("a.txt"), 6);
  EXPECT_EQ(qvfsOpen("missing.txt", QVFS_READ), 0u);
  EXPECT_EXIT(qvfsSeek(qvfsOpen("a.txt", QVFS_READ), 0, 3), testing::ExitedWithCode(255), "invalid parameter origin");
}

TEST_F(FsTest, PrintfIsBoundedAndLogRecordsOpens) {
  qvfsInit("");
  std::string log = base + "/opened.log";
  qvfsSetLogName(log.c_str());
  put("x.txt", "x");
  FSHANDLE h = qvfsOpen("big.txt", QVFS_WRITE);
  ASSERT_NE(h, 0u);
  std::string huge(5000, 'q');
  EXPECT_EQ(qvfsPrintf(h, "%s", huge.c_str()), 3071);
  qvfsClose(h);
  EXPECT_EQ(qvfsFileSize("big.txt"), 3071);
  void* block = qvfsLoad("X.txt", 0);
  ASSERT_NE(block, nullptr);
  qvfsUnloadAddr(block);
  qvfsSetLogName(nullptr);
  std::string text;
  for (uint8_t c : fstest::readAll(log)) text += static_cast<char>(c);
  EXPECT_NE(text.find("big.txt"), std::string::npos);
  EXPECT_NE(text.find("x.txt"), std::string::npos);
}

TEST_F(FsTest, StateFilesGoToTheStateFolder) {
  qvfsInit("");
  FSHANDLE h = qvfsOpenState("c:\\Out.txt", QVFS_WRITE);
  ASSERT_NE(h, 0u);
  qvfsPrintf(h, "cars %d", 6);
  qvfsClose(h);
  std::string state = std::string(getenv("XDG_STATE_HOME")) + "/torvane/out.txt";
  EXPECT_EQ(fstest::readAll(state), fstest::bytesOf("cars 6"));
  fs::remove(state);
}
