// torvane-racesim DATA [SEED [STEP [SECONDS [MODE [TRACK]]]]]: runs one headless race and prints
// the lap table and a hash of every frame's car states.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "game/general/racesim.h"

namespace {
int usage() {
  fprintf(stderr, "usage: torvane-racesim DATA [SEED [STEP [SECONDS [MODE [TRACK]]]]]\n"
                  "  defaults: seed 7, step 0.02, 600 seconds, game mode 1 (every car computer-driven), trk2\n");
  return 2;
}

bool number(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  if (errno || end == text || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 7) return usage();
  RSCONFIG c{argv[1], 7, 0.02f, 600.0f, 1, nullptr};
  double v = 0.0;
  if (argc > 2) {
    if (!number(argv[2], 0.0, 4294967295.0, &v)) return usage();
    c.seed = static_cast<uint32_t>(v);
  }
  if (argc > 3) {
    if (!number(argv[3], 0.001, 1.0, &v)) return usage();
    c.step = static_cast<float>(v);
  }
  if (argc > 4) {
    if (!number(argv[4], 0.0, 100000.0, &v)) return usage();
    c.seconds = static_cast<float>(v);
  }
  if (argc > 5) {
    if (!number(argv[5], 1.0, 3.0, &v) || v != static_cast<int>(v)) return usage();
    c.gameMode = static_cast<int>(v);
  }
  if (argc > 6) c.track = argv[6];
  RSRESULT r{};
  if (!rsRunRace(&c, &r, nullptr, nullptr)) {
    fprintf(stderr, "torvane-racesim: the race could not be started\n");
    return 1;
  }
  printf("car  laps  last lap  best lap  distance\n");
  for (int i = 0; i < r.cars && i < RS_MAX_CARS; ++i) {
    const RSCAR& k = r.car[i];
    printf("%3d  %4d  %8.3f  %8.3f  %8.1f\n", i, k.laps, static_cast<double>(k.lastLap),
           static_cast<double>(k.bestLap), static_cast<double>(k.distance));
  }
  printf("frames %d hash %016" PRIx64 "\n", r.frames, r.hash);
  return 0;
}
