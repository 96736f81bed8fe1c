// Writers of the music formats the sample set needs beyond WAVE: FLAC (uncompressed frames, which
// every FLAC decoder reads) and Standard MIDI Files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A FLAC file of interleaved 16-bit samples (channels 1 or 2) in verbatim frames of 4096.
std::string sdFlac(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate);
// A short song: a melody and a bass voice with drums on channel 10, format 0.
std::string sdMidiSong();
// The compressed race music: a stereo phrase, as interleaved samples at rate.
std::vector<int16_t> sdRaceMusic(uint32_t rate, uint32_t seconds);
