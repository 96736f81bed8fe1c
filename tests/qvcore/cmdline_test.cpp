// The command-line splitter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvwin.h"

namespace {
std::vector<std::string> split(const std::string& line, int maximum = 20) {
  qvResetCmdLineForTest();
  char* args[32] = {};
  int count = -1;
  qvSplitCmdLine(line.c_str(), &count, args, maximum);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(args[i]);
  return out;
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "w" + std::to_string(i) + " ";
  return s;
}
}  // namespace

TEST(CmdLine, Cases) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"c:\\games\\torvane.exe -nogui x=1", {"", "-nogui"}},
      {"-nogui -demo", {"", "-nogui", "-demo"}},
      {"GAME.EXE   -D  log.txt", {"", "-D", "log.txt"}},
      {"", {""}},
      {"  \t ", {""}},
      {"a b=2 c", {"", "a", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
  EXPECT_STREQ(getenv("x"), "1");
  EXPECT_STREQ(getenv("b"), "2");
}

TEST(CmdLine, SecondCallYieldsNothing) {
  split("-nogui");
  char* args[4];
  int count = -1;
  qvSplitCmdLine("-demo", &count, args, 20);
  EXPECT_EQ(count, 0);
}

TEST(CmdLine, NineteenTokensFit) { EXPECT_EQ(split(words(19)).size(), 20u); }

TEST(CmdLineDeathTest, TwentiethTokenIsFatal) {
  EXPECT_EXIT(split(words(20)), testing::ExitedWithCode(255), "Too many cmdline arguments!");
}

TEST(CmdLine, OverlongLineIsCut) {
  std::string line(1000, 'a');
  auto args = split(line);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1].size(), 271u);
}
