// The settings tool's command line: words, settings to the environment, the 32-entry limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/tool/cfgcmdline.h"

namespace {

// Every word is followed by a space, so a caller can append one more token directly: words(2)
// gives "w0 w1 ".
std::string words(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "w" + std::to_string(i) + " ";
  return line;
}

TEST(CommandLine, WordsSettingsAndTheName) {
  struct Case {
    const char* line;
    int count;
    const char* name;
    const char* env;  // PEMCOR_CASE afterwards
  };
  // The count includes the empty entry 0 but no settings, so "  Torvane   extra\t" gives 3 and
  // "PEMCOR_CASE=a=b" gives 1, its value running from the first '=' to the end.
  const Case cases[] = {
      {"", 1, "", nullptr},
      {"Torvane", 2, "Torvane", nullptr},
      {"  Torvane   extra\t", 3, "Torvane", nullptr},
      {"PEMCOR_CASE=on Torvane", 2, "Torvane", "on"},  // the setting is not the name
      {"PEMCOR_CASE=a=b", 1, "", "a=b"},
      {"C:\\Games\\pemcor.exe Torvane", 2, "Torvane", nullptr},  // the program's own word is skipped
      {"PEMCOR.EXE  other", 2, "other", nullptr},
  };
  for (const Case& c : cases) {
    // Without the reset a second split yields nothing, and without the unset an earlier case's
    // value would still be in the environment.
    SplitCommandLineResetForTests();
    unsetenv("PEMCOR_CASE");
    int count = -1;
    std::vector<std::string> out;
    SplitCommandLine(c.line, &count, &out, 32);
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(CommandLineAppName(out), c.name) << c.line;
    // Stops the test before out[0] is read from an empty vector.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "");
    const char* set = getenv("PEMCOR_CASE");
    EXPECT_EQ(set ? std::string(set) : "(unset)", c.env ? c.env : "(unset)") << c.line;
  }
}

TEST(CommandLine, ALongLineIsTakenWholeAndASecondSplitGivesNothing) {
  SplitCommandLineResetForTests();
  std::string longName(600, 'a');
  int count = 0;
  std::vector<std::string> out;
  SplitCommandLine(("PEMCOR_LONG=" + longName + " " + longName).c_str(), &count, &out, 32);
  EXPECT_EQ(CommandLineAppName(out), longName);
  EXPECT_EQ(getenv("PEMCOR_LONG"), longName);
  // No reset comes before this call, so it must also clear the count and words left by the first
  // split.
  SplitCommandLine("again", &count, &out, 32);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(out.empty());
}

TEST(CommandLine, ThirtyOneWordsAreAcceptedThirtyTwoEndTheProcess) {
  SplitCommandLineResetForTests();
  int count = 0;
  std::vector<std::string> out;
  // Entry 0 and 31 words fill all 32 places; A=B goes to the environment and takes none.
  SplitCommandLine((words(31) + "A=B").c_str(), &count, &out, 32);
  EXPECT_EQ(count, 32);
  // The block runs in a child process. Entry 0 and 32 words make 33, one too many; if the split
  // returned, exit(0) would give the wrong code and fail the test.
  EXPECT_EXIT(
      {
        SplitCommandLineResetForTests();
        SplitCommandLine(words(32).c_str(), &count, &out, 32);
        exit(0);
      },
      testing::ExitedWithCode(255), "");
}

TEST(CommandLine, ArgumentsAreJoinedWithoutTheProgram) {
  char a0[] = "/usr/bin/pemcor", a1[] = "X=1", a2[] = "Torvane";
  char* argv[] = {a0, a1, a2, nullptr};
  EXPECT_EQ(CommandLineFromArgs(3, argv), "X=1 Torvane");
  EXPECT_EQ(CommandLineFromArgs(1, argv), "");
}

}  // namespace
