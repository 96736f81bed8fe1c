// The real program's race view once nothing of the world covers it: the player drives off up the
// start straight in the chase view, whose lower half is ground, and then picks the trackside view
// (F6), whose only camera here stands under the ground (the track's camera layer replaced from
// the per-user overlay). From below, the ground is not drawn and the sky dome does not reach
// down there, so the lower half of the view meets neither ground nor sky. Every frame must start
// from the atmosphere's background there, not from the frames before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;

TEST(FrameClear, TheViewFromUnderTheGroundIsClearedEveryFrame) {
  const std::string h = TORVANE_TEST_HOME "/frame-clear-" + std::to_string(getpid());
  std::filesystem::remove_all(h);
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  // One fixed camera, 800 under the grid and looking north level, made current by the one zone
  // (the grid's); the three heading lines after the comment are the layer's own.
  const std::string env = h + "/share/torvane/tracks/trk2/env";
  std::filesystem::create_directories(env);
  std::ofstream(env + "/cameras.env", std::ios::binary)
      << "; under the ground\nCAMERALAYER trk2\nVERSION 1\nCAMERAS 2\n"
         "CAM FIX a b c 0.0 -800.0 -3000.0 d 0 0 0 e START NORMAL\n"
         "CAM ZONE1.BOX a b c 0.0 0.0 0.0 d 0 0 0 e START NORMAL\n";
  // Enter at 202 leaves the pre-race menu; the up arrow (extended scan code 328) is held from 212;
  // the race starts near 560, and F6 (scan code 64) at 700 has the car well up the straight.
  const gamerun::Result r =
      gamerun::run(h, {"-nogui"},
                   {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=1", "TORVANE_FIXED_STEP=0.02",
                    "TORVANE_QUIT_AFTER=850", "TORVANE_GRAB=650,850", "TORVANE_INPUT=202:key28,212:down328,700:key64",
                    "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << tail(r.log);

  // Bottom left, clear of the car and of the panel.
  auto colours = [](const gamerun::Picture& p) {
    std::set<uint32_t> c;
    for (int y = 420; y < 475; ++y)
      for (int x = 10; x < 200; ++x) c.insert(p.at(x, y));
    return c.size();
  };
  const gamerun::Picture before = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  const gamerun::Picture after = gamerun::readGrab(h + "/state/torvane/grab001.bmp");
  ASSERT_EQ(after.width, 640);
  ASSERT_EQ(after.height, 480);
  ASSERT_EQ(before.width, 640);
  // In the chase view the textured ground fills it: a view left uncleared keeps that mud.
  EXPECT_GT(colours(before), 20u) << "the chase view shows no ground there";
  EXPECT_EQ(colours(after), 1u) << "the uncovered view is not one cleared colour";

  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
