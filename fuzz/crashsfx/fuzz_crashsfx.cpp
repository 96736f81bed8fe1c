// Fuzz target: arbitrary bytes as the crash-sound script "scripts\sfx.txt", read without a sound
// device (every line takes a slot, found or not); the slots are then walked and a crash played.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/general/gamesound.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_crashsfx");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  qvfsInit("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/scripts/sfx.txt";
  if (!fuzzWriteScript(path, data, size)) return 0;
  LoadCrashSounds("sfx");
  const int n = GetCrashSoundCount();
  if (n < 0 || n > 32) abort();
  for (int i = 0; i <= n; ++i)
    if (GetCrashSound(i) != 0) abort();  // nothing is found without a player
  const DVEC3 at{0, 0, 0};
  PlayCrashSoundAt(&at, 3.0f);
  if (GetCrashEmitter()) abort();
  return 0;
}
