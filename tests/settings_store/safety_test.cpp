// The settings file under stress: two writers at once, large and damaged files, stale temporary
// files, and a settings path that is a FIFO, a symlink, read-only or in an unwritable folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/regfile/plreg.h"
#include "settings/store/regstore.h"
#include "tests/settings_store/settings_fixture.h"
#include "tests/support/kill_mid_save.h"

namespace {

using Safety = SettingsTest;
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A process id that ran and is gone.
pid_t deadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// Parses the file as it is on disk: the number of lines that did not read.
int parseOnDisk(const std::string& path, PLREGFILE* out) { return plregParseText(slurp(path), out); }

TEST_F(Safety, TwoProcessesWritingAtOnceKeepEveryValue) {
  // The lock is under test here, not the disk: a memory-backed folder, where there is one, keeps
  // 2,000 flushed rewrites quick.
  if (std::string shm = "/dev/shm/settings_XXXXXX"; access("/dev/shm", W_OK) == 0 && mkdtemp(shm.data())) {
    fs::remove_all(dir);
    dir = shm;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    plregFlushCache();
  }
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  constexpr int kEach = 1000;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failed = 0;
      for (uint32_t i = 0; i < kEach; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%d value %u", c, i);
        uint32_t value = static_cast<uint32_t>(c) * 100000u + i;
        failed += regWriteNumber(name, &value) != 1;
      }
      _exit(failed ? 1 : 0);
    }
  }
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported failure";
  }
  PLREGFILE onDisk;
  EXPECT_EQ(parseOnDisk(filePath(), &onDisk), 0);
  plregFlushCache();
  int missing = 0;
  for (int c = 0; c < 2; ++c) {
    for (uint32_t i = 0; i < kEach; ++i) {
      char name[32];
      snprintf(name, sizeof name, "p%d value %u", c, i);
      uint32_t value = 0;
      missing += regReadNumber(name, &value) != 1 || value != static_cast<uint32_t>(c) * 100000u + i;
    }
  }
  EXPECT_EQ(missing, 0);
}

// A rewrite killed at any moment leaves the file as it was before or as it is after: a child
// counts a value up, one rewrite at a time, until it is killed, 30 times; the file always parses,
// holds every other value, and the count it holds is the last one saved or the one being saved.
TEST_F(Safety, ARewriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  // A killed process leaves the page cache as it was: a memory-backed folder, where there is one,
  // tells the same and keeps the flushed rewrites quick.
  if (std::string shm = "/dev/shm/settings_XXXXXX"; access("/dev/shm", W_OK) == 0 && mkdtemp(shm.data())) {
    fs::remove_all(dir);
    dir = shm;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    plregFlushCache();
  }
  constexpr int kOthers = 150;
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Torvane]\n";
  for (int i = 0; i < kOthers; ++i) {
    char line[128];
    snprintf(line, sizeof line, "\"value %d\"=\"text of value %d, long enough to make the file large\"\n", i, i);
    text += line;
  }
  writeFile(text);
  plregFlushCache();
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  uint32_t count = 0;
  ASSERT_EQ(regWriteNumber("count", &count), 1);
  srand(static_cast<unsigned>(getpid()));
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    // Save n writes count + 1 + n.
    uint32_t done = 0;
    ASSERT_NO_FATAL_FAILURE(killtest::killDuringSaves(
        [&](uint32_t n) {
          uint32_t next = count + 1 + n;
          return regWriteNumber("count", &next) == 1;
        },
        &done));
    const uint32_t saved = count + 1 + done;
    PLREGFILE onDisk;
    EXPECT_EQ(parseOnDisk(filePath(), &onDisk), 0);
    plregFlushCache();
    ASSERT_EQ(regReadNumber("count", &count), 1);
    EXPECT_TRUE(count == saved || count == saved + 1) << count << " after " << saved;
    int missing = 0;
    for (int i = 0; i < kOthers; ++i) {
      char name[32], text[64], expected[64];
      snprintf(name, sizeof name, "value %d", i);
      snprintf(expected, sizeof expected, "text of value %d, long enough to make the file large", i);
      uint32_t size = sizeof text;
      missing += regReadString(name, text, &size) != 1 || strcmp(text, expected) != 0;
    }
    EXPECT_EQ(missing, 0);
  }
}

TEST_F(Safety, TwentyMegabyteFileRoundTripsEveryKey) {
  std::string text = "REGEDIT4\n";
  int keys = 0;
  while (text.size() < (20u << 20)) {
    char block[320];
    snprintf(block, sizeof block,
             "\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\App %06d]\n\"Windowed\"=dword:%08x\n"
             "\"Preferred Audio Device Name\"=\"Device number %d of a long list of sound devices\"\n"
             "\"Preferred Video Device\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n",
             keys, keys, keys);
    text += block;
    ++keys;
  }
  writeFile(text);
  ASSERT_EQ(regOpenAppKey("App 000000"), 1);
  uint32_t v = 7;
  ASSERT_EQ(regWriteNumber("filter", &v), 1);

  PLREGFILE back;
  ASSERT_EQ(parseOnDisk(filePath(), &back), 0);
  ASSERT_EQ(back.keys.size(), static_cast<size_t>(keys));
  int wrong = 0;
  for (int i = 0; i < keys; ++i) {
    char path[96];
    snprintf(path, sizeof path, "HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\App %06d", i);
    const PLREGKEY& k = back.keys[static_cast<size_t>(i)];
    size_t values = i == 0 ? 4 : 3;
    wrong += k.path != path || k.values.size() != values || k.values[0].data[0] != static_cast<uint8_t>(i);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(back.keys[0].values[3].name, "filter");
  EXPECT_EQ(slurp(filePath() + ".bad"), "");  // a file read whole needs no backup
}

TEST_F(Safety, DamagedFileIsKeptAsBadBeforeAFreshOneIsWritten) {
  std::string utf16 = "\xff\xfe";
  for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xff);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"binary garbage", garbage},
      {"UTF-16", utf16},
      {"unparseable text", "this is not\na settings file\n[at all\n"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    writeFile(c.bytes);
    regResetForTests();
    uint32_t v = 640;
    ASSERT_EQ(regOpenAppKey("Torvane"), 1) << c.what;
    ASSERT_EQ(regWriteNumber("Preferred Width", &v), 1) << c.what;
    EXPECT_EQ(slurp(filePath() + ".bad"), c.bytes) << c.what;  // the one backup holds the latest
    PLREGFILE fresh;
    EXPECT_EQ(parseOnDisk(filePath(), &fresh), 0) << c.what;
    ASSERT_EQ(fresh.keys.size(), 1u) << c.what;
    ASSERT_EQ(fresh.keys[0].values.size(), 1u) << c.what;
    EXPECT_EQ(fresh.keys[0].values[0].name, "Preferred Width");
  }
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("kept as settings.reg.bad"), std::string::npos) << lines;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir + "/pelmora")) files += entry.path().extension() != ".lock";
  EXPECT_EQ(files, 2);  // the file and one backup
}

TEST_F(Safety, StaleTemporaryFilesAreRemovedWhenTheLockIsTaken) {
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  pid_t dead = deadPid();
  std::string base = filePath() + ".tmp";
  const struct {
    std::string name;
    bool stays;
  } temps[] = {
      {base + std::to_string(dead), false},
      {base + std::to_string(dead) + ".12", false},
      {base + "1", true},  // its process runs
      {base + std::to_string(dead) + "x", true},  // not a name the writer makes
      {base + "notes", true},
  };
  for (const auto& t : temps) std::ofstream(t.name) << "half";
  uint32_t v = 1;
  ASSERT_EQ(regWriteNumber("Windowed", &v), 1);
  for (const auto& t : temps) EXPECT_EQ(fs::exists(t.name), t.stays) << t.name;
}

TEST_F(Safety, FifoNamedLikeTheFileIsSkipped) {
  fs::create_directories(dir + "/pelmora");
  ASSERT_EQ(mkfifo(filePath().c_str(), 0600), 0);
  alarm(60);  // a blocking open would hang here: fail instead
  testing::internal::CaptureStderr();
  uint32_t v = 5;
  EXPECT_EQ(regReadNumber("Windowed", &v), 0);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(regWriteNumber("Windowed", &v), 0);
  std::string lines = testing::internal::GetCapturedStderr();
  alarm(0);
  EXPECT_NE(lines.find("not a plain file"), std::string::npos) << lines;
  struct stat st;
  ASSERT_EQ(lstat(filePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Safety, SymlinkedReadOnlyAndPrivateFilesKeepTheirLinkAndMode) {
  const char* start = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Default Config]\n";
  fs::create_directories(dir + "/shared");
  writeFile(start);
  fs::rename(filePath(), dir + "/shared/real.reg");
  fs::create_symlink("../shared/real.reg", filePath());
  uint32_t v = 3;
  ASSERT_EQ(regWriteNumber("filter", &v), 1);
  EXPECT_TRUE(fs::is_symlink(filePath()));
  EXPECT_NE(slurp(dir + "/shared/real.reg").find("\"filter\"=dword:00000003"), std::string::npos);

  // A private file stays private.
  fs::remove(filePath());
  writeFile(start);
  chmod(filePath().c_str(), 0600);
  ASSERT_EQ(regWriteNumber("filter", &v), 1);
  struct stat st;
  ASSERT_EQ(stat(filePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A read-only file is not rewritten, and the write says it failed.
  chmod(filePath().c_str(), 0444);
  std::string before = slurp(filePath());
  testing::internal::CaptureStderr();
  v = 4;
  EXPECT_EQ(regWriteNumber("filter", &v), 0);
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, "settings file: read-only, not rewritten; the change is not saved\nFailed to set numeric value.\n");
  EXPECT_EQ(slurp(filePath()), before);
  ASSERT_EQ(stat(filePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Safety, UnwritableFolderSaysNothingWasSaved) {
  std::ofstream(dir + "/pelmora") << "a file where the folder should be";
  testing::internal::CaptureStderr();
  EXPECT_EQ(regOpenAppKey("Torvane"), 0);
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("could not be written"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("old one is kept"), std::string::npos) << lines;
}

}  // namespace
