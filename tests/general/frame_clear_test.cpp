// The real program's race view once nothing of the world covers it: with the throttle held from
// the start, the player's car runs off the far end of trk2 and falls below the ground, so the
// lower half of the view meets neither ground nor sky. Every frame must start from the
// atmosphere's background there, not from the frames before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;

TEST(FrameClear, TheViewBelowTheFallenCarIsClearedEveryFrame) {
  const std::string h = TORVANE_TEST_HOME "/frame-clear-" + std::to_string(getpid());
  std::filesystem::remove_all(h);
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  // Enter at 202 leaves the pre-race menu; the up arrow (extended scan code 328) is held from 212.
  const gamerun::Result r =
      gamerun::run(h, {"-nogui"},
                   {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=1", "TORVANE_FIXED_STEP=0.02",
                    "TORVANE_QUIT_AFTER=1000", "TORVANE_GRAB=1000", "TORVANE_INPUT=202:key28,212:down328",
                    "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << tail(r.log);
  const gamerun::Picture p = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);

  // Bottom left, clear of the car and of the panel: one flat colour, where a view left uncleared
  // keeps the mud of the frames before the fall.
  std::set<uint32_t> colours;
  for (int y = 420; y < 475; ++y)
    for (int x = 10; x < 200; ++x) colours.insert(p.at(x, y));
  EXPECT_EQ(colours.size(), 1u) << "the uncovered view is not one cleared colour";

  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
