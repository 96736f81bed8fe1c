// Sets kept for test runs: the second make of the same sources is a copy of the first, byte for
// byte; a changed source, or a folder that already holds files, makes the set anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/command_output.h"

namespace fs = std::filesystem;

namespace {

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SampleCache, TheSameSourcesAreCopiedAndAChangedSourceIsMadeAnew) {
  const fs::path home = fs::path(TORVANE_TEST_HOME) / "sample-cache-test";
  fs::remove_all(home);
  fs::create_directories(home);
  fs::copy(TORVANE_DATA_SOURCE, home / "src", fs::copy_options::recursive);
  const auto make = [&](const std::string& out) {
    return commandOutput("TORVANE_SAMPLE_CACHE='" + (home / "cache").string() + "' '" TORVANE_SAMPLEDATA_TOOL "' '" +
                         (home / "src").string() + "' '" + (home / out).string() + "' 2>&1");
  };
  const std::string first = make("a");
  ASSERT_NE(first.find("packed into torvane.xfs"), std::string::npos) << first;
  const std::string second = make("b");
  EXPECT_NE(second.find("the set of these sources, from"), std::string::npos) << second;
  const std::string made = bytes(home / "a/torvane.xfs");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(bytes(home / "b/torvane.xfs"), made);

  // A folder with files in it is packed with them: never a copy.
  fs::create_directories(home / "c");
  std::ofstream(home / "c/extra.txt") << "kept";
  const std::string third = make("c");
  EXPECT_NE(third.find("packed into torvane.xfs"), std::string::npos) << third;

  std::ofstream(home / "src/added.txt") << "a new source";
  const std::string fourth = make("d");
  EXPECT_NE(fourth.find("packed into torvane.xfs"), std::string::npos) << fourth;
  EXPECT_NE(bytes(home / "d/torvane.xfs"), made);
  fs::remove_all(home);
}

}  // namespace
