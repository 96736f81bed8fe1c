// The hook tables as the real program fills them: a player's run from the main menu through a race
// with every camera view, the look-behind, the pause menu's restart and the track preview reaches
// no hook entry left with its built-in, do-nothing answer (the game reports each one it reaches).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/game_run.h"
#include "tests/support/unfilled_hooks.h"

namespace {

// The screen points of the 640 by 480 display. The main menu's tracks hovered and a car picked;
// the Race button; the race started from its menu, the throttle held, the view changed eleven
// times (every view and round again), the look-behind held; paused, RESTART, then PREVIEW TRACK.
const char kScript[] =
    "12:move295x100,16:move378x100,20:move461x100,24:move544x100,32:click336x340,40:click128x90,"
    "190:key28,195:hold328x400,230:key47,250:key47,270:key47,290:key47,310:key47,330:key47,350:key47,"
    "370:key47,390:key47,410:key47,430:key47,450:hold46x20,500:key1,515:tap320x259,545:key336,550:key28";

std::string listed(const std::set<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += e + "\n";
  return out;
}

TEST(HookAudit, ARaceWithEveryViewAndThePreviewReachesNoHookUnfilled) {
  const std::string home = gamerun::freshHome("hooks");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(home, {},
                                         {"QENAPPDATA=" + data, "LC_ALL=C", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_TRACE=1", "TORVANE_INPUT=" + std::string(kScript),
                                          "TORVANE_QUIT_AFTER=640"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  EXPECT_NE(r.log.find("LoadRace - race loaded"), std::string::npos) << gamerun::tail(r.log);
  EXPECT_EQ(listed(unfilledhooks::unexpected(r.log)), "") << gamerun::tail(r.log);
  std::filesystem::remove_all(home);
}

}  // namespace
