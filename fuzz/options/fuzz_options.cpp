// Fuzz target: arbitrary bytes as "Torvane.cfg". The values read must lie in their ranges, and the
// line saved from them must read back with every word and whole number in its own field, the
// player's name unchanged.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/fuzz_support.h"
#include "game/general/options.h"

namespace {
std::string g_dir;

// A word as the saved line carries it: bytes that would end or split a token become '_'.
std::string saved(const char* field, const char* fallback) {
  std::string w(field);
  for (char& c : w) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == ',' || c == '"' || c == ';') c = '_';
  }
  return w.empty() ? fallback : w;
}

void checkRanges() {
  if (Options.detail < 0 || Options.detail > 3) abort();
  if (Options.view != 0 && Options.view != 1 && Options.view != 5) abort();
  if (!(Options.sfxVolume >= 0.0f && Options.sfxVolume <= 127.0f)) abort();
  float m = Options.musicVolume;
  if (!(m == OPT_MUSIC_OFF || (m >= OPT_MUSIC_QUIETEST && m <= 0.0f))) abort();
  if (!std::isfinite(Options.steeringSensitivity)) abort();
  if (Options.flags & ~31u) abort();
  if (!memchr(Options.controlSet, 0, sizeof Options.controlSet) || !memchr(Options.playerName, 0, sizeof Options.playerName))
    abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_options");
  // The saved file lands in an overlay of the target's own.
  setenv("XDG_DATA_HOME", (g_dir + "/share").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  // Each input is read from the data folder: the overlay's copy of the last input goes first.
  remove((g_dir + "/share/torvane/torvane.cfg").c_str());
  std::string path = g_dir + "/torvane.cfg";
  if (!fuzzWriteFile(path, data, size)) return 0;
  LoadOptions();
  checkRanges();
  SaveOptions();
  OPTIONS first = Options;
  LoadOptions();
  checkRanges();
  if (first.flags != Options.flags || first.detail != Options.detail || first.view != Options.view) abort();
  // A name as read is already as a save keeps it: it comes back unchanged.
  if (std::strcmp(first.playerName, Options.playerName) != 0) abort();
  if (saved(first.controlSet, "control1") != Options.controlSet) abort();
  return 0;
}
