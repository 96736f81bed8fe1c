// The race music of the sample set: four tunes of our own composition, each over two minutes, and
// the FLAC writer that keeps them small (fixed predictors and Rice-coded residuals).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The number of race tunes; the CD's tracks 1 .. this.
constexpr int kSdRaceTunes = 4;
// Tune 0 .. kSdRaceTunes - 1 as interleaved stereo samples at rate: the same samples every time.
std::vector<int16_t> sdRaceTune(int tune, uint32_t rate);
// A FLAC file of interleaved 16-bit samples (channels 1 or 2), compressed.
std::string sdFlacPacked(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate);
