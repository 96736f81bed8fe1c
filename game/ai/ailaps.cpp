// The race's lap count as the mission file sets it. It sits apart from the race rules so that the
// mission reader links without them.
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"

namespace {
constexpr int kMaxLaps = 9;
int g_laps = 1;
}  // namespace

void aiSetNumLaps(int laps) { g_laps = laps < kMaxLaps ? laps : kMaxLaps; }
int aiMissionLaps() { return g_laps; }
