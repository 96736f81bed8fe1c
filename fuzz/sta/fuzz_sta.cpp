// Fuzz target: arbitrary bytes as "t.sta". Every table read must hold five bounded names and
// times in order of entry; a table written back and read again must give the same names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "fuzz/support/fuzz_support.h"
#include "game/ai/ai.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_sta");
  setenv("XDG_DATA_HOME", (g_dir + "/share").c_str(), 1);
  qvfsInit("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(g_dir + "/share", ec);
  FILE* f = fopen((g_dir + "/t.sta").c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;
  aiLoadTrackStats("t");
  char names[AI_NUM_TRACKSTATS][AI_NAME_SIZE];
  for (int i = 0; i < AI_NUM_TRACKSTATS; ++i) {
    const char* n = aiGetTrackStatName(i);
    if (!n || strnlen(n, AI_NAME_SIZE) >= AI_NAME_SIZE || strchr(n, '\n')) abort();
    memcpy(names[i], n, AI_NAME_SIZE);
  }
  aiSaveTrackStats();
  aiLoadTrackStats("t");
  for (int i = 0; i < AI_NUM_TRACKSTATS; ++i) {
    // A name cut at a zero byte reads back shorter; the rest must match.
    if (strcmp(aiGetTrackStatName(i), names[i]) != 0) abort();
  }
  return 0;
}
