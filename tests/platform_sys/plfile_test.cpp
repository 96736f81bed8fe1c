// Plain files: what an open for reading takes and refuses (never blocking on a FIFO), reads at
// offsets, bad arguments, existence through links, and a current folder deeper than a buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/plfile.h"

namespace {
namespace fs = std::filesystem;

class PlFile : public testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // Test name and process id keep tests and parallel runs out of each other's folders; the
    // removal first clears what an earlier run with the same id left.
    dir = testing::TempDir() + "plfile_" + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
          std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PlFile, OpenForReadingTakesRegularFilesOnly) {
  std::ofstream(dir + "/plain.txt") << "0123456789";
  fs::create_directory(dir + "/folder");
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  fs::create_symlink(dir + "/plain.txt", dir + "/link");
  // A link is judged by its target: this one leads to a character device, the next to nothing, so
  // it counts as missing.
  fs::create_symlink("/dev/null", dir + "/device");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  struct Case {
    const char* name;
    int why;
    int exists;
  } cases[] = {{"plain.txt", PLFILE_OK, 1},       {"link", PLFILE_OK, 1},          {"folder", PLFILE_FOLDER, 1},
               {"pipe", PLFILE_SPECIAL, 1},       {"device", PLFILE_SPECIAL, 1},   {"missing", PLFILE_MISSING, 0},
               {"dangling", PLFILE_MISSING, 0}};
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    int why = -1;
    int fd = plfileOpenRead(path.c_str(), &why);
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(fd >= 0, c.why == PLFILE_OK) << c.name;
    EXPECT_EQ(plfileExists(path.c_str()), c.exists) << c.name;
    if (fd >= 0) {
      // The size through the link is that of the ten digits, not of the link itself.
      EXPECT_EQ(plfileSize(fd), 10);
      EXPECT_EQ(plfileClose(fd), 1);
    }
  }
  int why = -1;
  EXPECT_EQ(plfileOpenRead("", &why), -1);
  EXPECT_EQ(why, PLFILE_MISSING);
  EXPECT_EQ(plfileOpenRead(nullptr, nullptr), -1);
  EXPECT_EQ(plfileExists(""), 0);
}

TEST_F(PlFile, ReadsAtOffsetsLeaveThePositionAndBadArgumentsFail) {
  std::ofstream(dir + "/plain.txt") << "0123456789";
  int fd = plfileOpenRead((dir + "/plain.txt").c_str(), nullptr);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  // Three bytes from offset 7 end exactly at the tenth, so the read at 10 finds the end and gives
  // 0, while a negative offset is an error.
  EXPECT_EQ(plfileReadAt(fd, buf, 3, 7), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(plfileReadAt(fd, buf, 3, 10), 0);  // the end
  EXPECT_EQ(plfileReadAt(fd, buf, 3, -1), -1);
  EXPECT_EQ(plfileRead(fd, buf, 2), 2);  // the position was not moved by the reads above
  EXPECT_EQ(std::string(buf, 2), "01");
  // Origin 2 counts from the end, 10 - 3 = 7, and origin 1 from the position, 7 + 1 = 8; there is
  // no origin 3, and a position before the start is refused.
  EXPECT_EQ(plfileSeek(fd, -3, 2), 7);
  EXPECT_EQ(plfileSeek(fd, 1, 1), 8);
  EXPECT_EQ(plfileSeek(fd, 0, 3), -1);
  EXPECT_EQ(plfileSeek(fd, -1, 0), -1);
  EXPECT_EQ(plfileWrite(fd, "x", 1), -1);  // opened for reading
  EXPECT_EQ(plfileClose(fd), 1);
  EXPECT_EQ(plfileClose(-1), 0);
  EXPECT_EQ(plfileSize(-1), -1);
}

TEST_F(PlFile, CurrentFolderDeeperThanAnyFixedBuffer) {
  std::string deep = dir;
  while (deep.size() < 1500) deep += "/a_folder_name_of_some_length";
  fs::create_directories(deep);
  std::string before = plfileCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(chdir(deep.c_str()), 0);
  std::string got = plfileCurrentFolder();
  // The current folder belongs to the whole process, so it is put back before any check and before
  // TearDown removes the tree.
  ASSERT_EQ(chdir(before.c_str()), 0);
  // The system reports the folder with its links resolved, and the temporary folder may itself lie
  // behind one.
  EXPECT_EQ(got, fs::canonical(deep).string());
}
}  // namespace
