// torvane-racesim [OPTIONS] DATA [SEED [STEP [SECONDS [MODE [TRACK]]]]]: runs one headless race and
// prints the lap table, a hash of every frame's car states and, when asked, of its replay's plays.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/general/racesim.h"
#ifdef TORVANE_RACESIM_AUDIOREC
#include "engine/qvaudio/rec/aerec.h"
#else
#include "engine/qvaudio/aeds.h"
#endif

namespace {
// As on a machine without a sound device: the audio engine is made inactive and silent.
void noSoundDevice() {
#ifdef TORVANE_RACESIM_AUDIOREC
  aerecSetPlayersAvailable(0);
#else
  aedsMarkUnavailable(1);
  aedsMarkUnavailable(0);
#endif
}

int usage() {
  fprintf(stderr, "usage: torvane-racesim [OPTIONS] DATA [SEED [STEP [SECONDS [MODE [TRACK]]]]]\n"
                  "  defaults: seed 7, step 0.02, 600 seconds, game mode 1 (every car computer-driven), trk2\n"
                  "  --script     the player's car (modes 2 and 3) is driven by the scripted player\n"
                  "  --silent     no sound device: the audio engine runs silent\n"
                  "  --replays N  after the race, plays its replay N times (0 to 4)\n");
  return 2;
}

// Accepts text only if the whole of it is one number from lo to hi, both ends included. The result
// is stored on success alone, so a refused word leaves the caller's value as it was.
bool number(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value left here
  // would refuse a good number.
  errno = 0;
  const double v = strtod(text, &end);
  // No digits read leaves end at text, and a non-zero *end means trailing characters, so "5x"
  // fails. The range test is a negated pass because NaN compares false with both bounds and is
  // refused that way.
  if (errno || end == text || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

double d(float v) { return static_cast<double>(v); }
}  // namespace

int main(int argc, char** argv) {
  RSCONFIG c{nullptr, 7, 0.02f, 600.0f, 1, nullptr};
  bool silent = false;
  const char* positional[6] = {};
  int count = 0;
  double v = 0.0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "--script") == 0) {
      c.input = &rsScriptedPlayer;
    } else if (strcmp(a, "--silent") == 0) {
      silent = true;
    } else if (strcmp(a, "--replays") == 0) {
      // The test on i comes before argv[++i] consumes the count, so a trailing --replays cannot
      // read past the words. Comparing v with its integer part refuses fractions: 2 passes, 2.5
      // does not.
      if (i + 1 >= argc || !number(argv[++i], 0.0, RS_MAX_PLAYS, &v) || v != static_cast<int>(v)) return usage();
      c.replayPlays = static_cast<int>(v);
    } else if (a[0] == '-' && a[1] == '-') {
      // Only a double dash marks an option. A word such as "-1" is kept as a positional one, and
      // as a seed it is then refused by its range.
      return usage();
    } else {
      if (count == 6) return usage();
      // Options are taken out wherever they stand, so the index here depends on the order of the
      // other words alone.
      positional[count++] = a;
    }
  }
  if (count < 1) return usage();
  c.dataFolder = positional[0];
  if (count > 1) {
    // The upper bound is the largest uint32_t, which keeps the cast below in range. The cast drops
    // a fraction, so 7.9 gives seed 7.
    if (!number(positional[1], 0.0, 4294967295.0, &v)) return usage();
    c.seed = static_cast<uint32_t>(v);
  }
  if (count > 2) {
    if (!number(positional[2], 0.001, 1.0, &v)) return usage();
    c.step = static_cast<float>(v);
  }
  if (count > 3) {
    if (!number(positional[3], 0.0, 100000.0, &v)) return usage();
    c.seconds = static_cast<float>(v);
  }
  if (count > 4) {
    if (!number(positional[4], 1.0, 3.0, &v) || v != static_cast<int>(v)) return usage();
    c.gameMode = static_cast<int>(v);
  }
  if (count > 5) c.track = positional[5];
  // The audio engine has to be silenced before the race starts, and only once every argument has
  // been accepted.
  if (silent) noSoundDevice();
  RSRESULT r{};
  if (!rsRunRace(&c, &r, nullptr, nullptr)) {
    fprintf(stderr, "torvane-racesim: the race could not be started\n");
    return 1;
  }
  // The first columns are the harness's own count; "place" onwards the race rules'.
  printf("car  laps  last lap  best lap  distance  driver  place  race laps  race last  race best  race time  finished\n");
  // The second bound keeps the index within RS_MAX_CARS whatever count the race reports.
  for (int i = 0; i < r.cars && i < RS_MAX_CARS; ++i) {
    const RSCAR& k = r.car[i];
    printf("%3d  %4d  %8.3f  %8.3f  %8.1f  %6s  %5d  %9d  %9.3f  %9.3f  %9.3f  %8d\n", i, k.laps, d(k.lastLap),
           d(k.bestLap), d(k.distance), i == r.playerCar ? "player" : "ai", k.place, k.raceLaps, d(k.raceLastLap),
           d(k.raceBestLap), d(k.raceTime), k.finished);
  }
  printf("frames %d hash %016" PRIx64 "\n", r.frames, r.hash);
  printf("states %016" PRIx64 " race %016" PRIx64 " replay %016" PRIx64 " replay frames %d complete %d\n", r.stateHash,
         r.raceHash, r.replayHash, r.replayFrames, r.raceComplete);
  for (int p = 0; p < r.plays; ++p)
    printf("play %d frames %d given %016" PRIx64 " shown %016" PRIx64 " drift %.6f\n", p + 1, r.playFrames[p], r.playHash[p],
           r.shownHash[p], d(r.playDrift[p]));
#ifdef TORVANE_RACESIM_AUDIOREC
  // The recording audio double: what the race asked of the audio engine, call by call.
  printf("audio calls %" PRIu64 " hash %016" PRIx64 "\n", aerecLogTotal(), aerecLogHash());
#endif
  return 0;
}
