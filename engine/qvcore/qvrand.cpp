// The project's one random generator, shared by every module that asks the runtime's rand.
#include "engine/qvcore/qvrand.h"

namespace {
uint32_t g_state = 1;
}

void qvSrand(uint32_t seed) { g_state = seed; }

int qvRand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}
