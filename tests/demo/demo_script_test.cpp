// `scripts/demo` itself, as a person without a display runs it, on this build (TORVANE_DEMO_BUILD:
// nothing installed or built): the Demo click of the front end starts the demonstration race, the
// run ends by itself with status 0 and leaves grabs of computer drivers racing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/demo/demo_picture.h"
#include "tests/support/game_run.h"

namespace {

TEST(DemoScript, OffscreenRunEndsByItselfAndLeavesGrabsOfTheRace) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/demo-script-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  // No display: the script's offscreen road. Its own click, frame step and start frame hold (empty
  // values leave them to the script); the seed fixes the race and the run is cut short.
  const gamerun::Result r = gamerun::run(home, {},
                                         {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=" + home, "TORVANE_DEMO_BUILD=" TORVANE_BUILD_DIR,
                                          "TORVANE_INPUT=", "TORVANE_FIXED_STEP=", "TORVANE_SEED=7", "TORVANE_TRACE=1",
                                          "TORVANE_GRAB=300,450,600", "TORVANE_QUIT_AFTER=600"});
  const std::string tail = r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
  ASSERT_EQ(r.status, 0) << tail;
  EXPECT_NE(r.log.find("demo: the grabs are in " + home + "/state/torvane"), std::string::npos) << tail;
  EXPECT_NE(r.log.find("race start frame"), std::string::npos) << "the demonstration race started\n" << tail;
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail;
  for (const char* name : {"grab000.bmp", "grab001.bmp", "grab002.bmp"}) {
    SCOPED_TRACE(name);
    const gamerun::Picture p = gamerun::readGrab(home + "/state/torvane/" + name);
    ASSERT_GT(p.width, 0) << "the grab was written";
    std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_GE(colours.size(), 256u) << "a lit, textured scene has many colours";
    EXPECT_GT(demopic::mean(p, 0, p.height / 10).brightness(), 40) << "the sky is not black";
    // The track's cameras follow the field: below the horizon the red car shows (a few dozen pixels
    // at these distances; a race drawn without cars has none). Flat colour no longer tells: the
    // cars are lit and textured, and the flat pixels there were the haze's.
    EXPECT_GE(demopic::liveryRed(p, 0, p.height / 3, p.width, p.height), 10) << "cars are drawn";
  }
  std::filesystem::remove_all(home);
}

}  // namespace
