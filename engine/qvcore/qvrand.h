// The project's random generator with the runtime's rand/srand meaning: 15-bit results.
#pragma once
#include <cstdint>

constexpr int QV_RAND_MAX = 32767;

// Seeds the generator.
void qvSrand(uint32_t seed);
// The next value, 0..32767: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
int qvRand();
