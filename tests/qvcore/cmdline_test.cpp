// The command-line splitter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvcmdline.h"

namespace {
// Lines are fed to the splitter, and the tests compare the argument list, the settings and the
// result for lines that are too long or have too many words. Plain words become arguments behind
// an empty first entry, while NAME=value words go to the environment or to a given callback. The
// splitter works once per process until it is reset, so this helper resets it before each split.
std::vector<std::string> split(const std::string& line, int maximum = 20) {
  qvResetCmdLineForTest();
  char* args[32] = {};
  int count = -1;
  qvSplitCmdLine(line.c_str(), &count, args, maximum);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(args[i]);
  return out;
}

// Each word is `length` characters and a space, so words(20) makes a line of 60 characters and
// meets the word limit, not the length limit.
std::string words(int n, size_t length = 2) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "w" + std::string(length - 1, 'a' + static_cast<char>(i % 26)) + " ";
  return s;
}

std::vector<std::string> g_vars;
void recordVar(const char* name, const char* value) { g_vars.push_back(std::string(name) + "=" + value); }
}  // namespace

TEST(CmdLine, Cases) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"c:\\games\\torvane.exe -nogui x=1", {"", "-nogui"}},
      {"-nogui -demo", {"", "-nogui", "-demo"}},
      {"GAME.EXE   -D  log.txt", {"", "-D", "log.txt"}},
      {"", {""}},
      {"  \t ", {""}},
      {"a b=2 c", {"", "a", "c"}},
      // The longest line the buffers hold.
      {std::string(271, 'a'), {"", std::string(271, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
  // The settings taken out of the lines above must have reached the environment.
  EXPECT_STREQ(getenv("x"), "1");
  EXPECT_STREQ(getenv("b"), "2");
}

// Without a reset in between, the second call sets the count to 0 and does not parse its line.
TEST(CmdLine, SecondCallYieldsNothing) {
  split("-nogui");
  char* args[4];
  int count = -1;
  qvSplitCmdLine("-demo", &count, args, 20);
  EXPECT_EQ(count, 0);
}

// The empty first entry takes one of the 20 places, which leaves 19 for words.
TEST(CmdLine, NineteenTokensFit) { EXPECT_EQ(split(words(19)).size(), 20u); }

TEST(CmdLineDeathTest, TooManyWordsOrTooLongALineIsFatal) {
  const std::string lines[] = {
      words(20),
      // One character past the buffer: never cut silently.
      std::string(272, 'a'),
      // A setting past the buffer's end would be lost.
      std::string(300, 'a') + " QENAPPDATA=/data",
      // Long words would otherwise get round the word limit by being cut away.
      words(100, 30),
  };
  for (const std::string& line : lines) {
    EXPECT_EXIT(split(line), testing::ExitedWithCode(255), "Fatal Error : Too many cmdline arguments!\n") << line.size();
  }
}

// The count of 3 is the empty entry, -a and -b; a word with an empty name, such as =skipped, is
// neither an argument nor a setting.
TEST(CmdLine, CheckedEntryReportsInsteadOfEnding) {
  struct Case {
    std::string line;
    int result;
    int count;
    std::vector<std::string> vars;
  } cases[] = {
      {"-a NAME=v -b =skipped", QVCMD_OK, 3, {"NAME=v"}},
      {words(20), QVCMD_TOO_MANY, 0, {}},
      {std::string(272, 'a'), QVCMD_TOO_LONG, 0, {}},
  };
  for (const Case& c : cases) {
    qvResetCmdLineForTest();
    g_vars.clear();
    char* args[20] = {};
    int count = -1;
    EXPECT_EQ(qvSplitCmdLineChecked(c.line.c_str(), &count, args, 20, &recordVar), c.result) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(g_vars, c.vars) << c.line;
  }
  // With a callback given, NAME goes to it alone and the environment stays as it was.
  EXPECT_EQ(getenv("NAME"), nullptr);
}
