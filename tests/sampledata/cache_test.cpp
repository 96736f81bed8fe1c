// Sets kept for test runs: the second make of the same sources is a copy of the first, byte for
// byte; a changed source, a folder that already holds files, or no cache folder makes the set anew.
// The builder's own work is stood in for by a small one that counts its runs, so the keeping and
// copying are seen without making a whole sample set each time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/sampledata/sdcache.h"

namespace fs = std::filesystem;

namespace {

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SampleCache, TheSameSourcesAreCopiedAndAChangedSourceIsMadeAnew) {
  const fs::path home = fs::path(testing::TempDir()) / ("sample-cache-test-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "src/scripts");
  std::ofstream(home / "src/scripts/a.txt") << "a source";
  std::ofstream(home / "src/b.txt") << "another";
  setenv("TORVANE_SAMPLE_CACHE", (home / "cache").c_str(), 1);

  int runs = 0;
  // Each run packs a set that differs from every other run's, so a copy is told from a make.
  const auto make = [&](const std::string& out) {
    return sdCachedBuild((home / "src").string(), (home / out).string(), [&] {
      ++runs;
      fs::create_directories(home / out);
      std::ofstream(home / out / "torvane.xfs", std::ios::binary) << "set " << runs << " of " << bytes(home / "src/b.txt");
      return 0;
    });
  };
  ASSERT_EQ(make("a"), 0);
  EXPECT_EQ(runs, 1);
  const std::string made = bytes(home / "a/torvane.xfs");
  ASSERT_FALSE(made.empty());

  ASSERT_EQ(make("b"), 0);
  EXPECT_EQ(runs, 1) << "the same sources into an empty folder: a copy";
  EXPECT_EQ(bytes(home / "b/torvane.xfs"), made);

  // A folder with files in it is packed with them: never a copy.
  fs::create_directories(home / "c");
  std::ofstream(home / "c/extra.txt") << "kept";
  ASSERT_EQ(make("c"), 0);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(fs::exists(home / "c/extra.txt"));

  // A changed source or a new one makes a new set; the set made before is still kept.
  std::ofstream(home / "src/scripts/a.txt") << "changed";
  ASSERT_EQ(make("d"), 0);
  EXPECT_EQ(runs, 3);
  EXPECT_NE(bytes(home / "d/torvane.xfs"), made);
  std::ofstream(home / "src/added.txt") << "a new source";
  ASSERT_EQ(make("e"), 0);
  EXPECT_EQ(runs, 4);
  ASSERT_EQ(make("f"), 0);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(bytes(home / "f/torvane.xfs"), bytes(home / "e/torvane.xfs"));

  // A failed make stores nothing: the next make of those sources runs again.
  std::ofstream(home / "src/b.txt") << "once more";
  EXPECT_EQ(sdCachedBuild((home / "src").string(), (home / "g").string(), [&] { return ++runs, 1; }), 1);
  ASSERT_EQ(make("h"), 0);
  EXPECT_EQ(runs, 6);

  // Without a cache folder every make is a make.
  unsetenv("TORVANE_SAMPLE_CACHE");
  ASSERT_EQ(make("i"), 0);
  EXPECT_EQ(runs, 7);
  fs::remove_all(home);
}

}  // namespace
