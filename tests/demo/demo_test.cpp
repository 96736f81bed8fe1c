// The demonstration race of the real program, offscreen, on the sample set: its grabs are real
// pictures of a race, not a flat clear, with the player's car drawn where its camera keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "tests/demo/demo_picture.h"
#include "tests/support/game_run.h"

namespace {

TEST(DemoRace, GrabsAtThreeFramesShowSkyAboveTerrain) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/demo-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(home, {"-demo"},
                                         {"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_GRAB=60,150,240", "TORVANE_QUIT_AFTER=240"});
  ASSERT_EQ(r.status, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
  for (const char* name : {"grab000.bmp", "grab001.bmp", "grab002.bmp"}) {
    SCOPED_TRACE(name);
    const gamerun::Picture p = gamerun::readGrab(home + "/state/torvane/" + name);
    ASSERT_GT(p.width, 0);
    std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_GE(colours.size(), 256u) << "a lit, textured scene has many colours";
    const demopic::Band sky = demopic::mean(p, 0, p.height / 10), ground = demopic::mean(p, p.height * 6 / 10, p.height);
    EXPECT_GT(sky.brightness(), 40) << "the sky is not black";
    EXPECT_LT(ground.brightness(), 235) << "the terrain is not a white wash";
    EXPECT_GT(sky.b, sky.r) << "the sky is bluish";
    // The camera circles the player's car on the grid and keeps it in the middle of the screen,
    // a little above the centre; the ground beside it at the same height is only texture. The
    // car's faces make about a fifth of that region flat; a race drawn without cars makes none.
    const int w = p.width, h = p.height;
    EXPECT_GT(demopic::flatShare(p, w * 28 / 100, h * 31 / 100, w * 72 / 100, h * 56 / 100), 0.02) << "the car is drawn";
    EXPECT_LT(demopic::flatShare(p, 0, h * 31 / 100, w * 25 / 100, h * 56 / 100), 0.01) << "the ground beside it is textured";
  }
  std::filesystem::remove_all(home);
}

// The demonstration's race reads a file of every kind a race reads from the sample set, the
// mesh of the flag's cloth and the sound list of the drivers' animation among them: the log of
// opened files ("-d") names each.
TEST(DemoRace, TheRaceReadsEveryKindOfFileOfTheSampleSet) {
  const std::string home = gamerun::freshHome("demo-files");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const std::string log = home + "/files.log";
  const gamerun::Result r = gamerun::run(home, {"-demo", "-d", log},
                                         {"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_QUIT_AFTER=40"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  std::ifstream in(log, std::ios::binary);
  std::set<std::string> opened;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    opened.insert(line);
  }
  ASSERT_FALSE(opened.empty()) << gamerun::tail(r.log);
  for (const char* name : {"muf\\flagsheet.muf", "hmf\\cardrv.ani", "hmf\\cardrv.ans"})
    EXPECT_EQ(opened.count(name), 1u) << name;
  const auto anyEndingIn = [&](const std::string& ending) {
    return std::any_of(opened.begin(), opened.end(), [&](const std::string& f) {
      return f.size() >= ending.size() && f.compare(f.size() - ending.size(), ending.size(), ending) == 0;
    });
  };
  for (const char* ending : {".mis", ".wld", ".env", ".fls", ".atm", ".lts", ".sun", ".spl", ".hmf", ".dmf", ".bmf", ".fvf",
                             ".box", ".dds", ".xlt", ".ptl", ".emt", ".tsg", ".anm", ".mrp", ".vol", ".fsh", ".trl", ".tpt"})
    EXPECT_TRUE(anyEndingIn(ending)) << ending;
  std::filesystem::remove_all(home);
}

}  // namespace
