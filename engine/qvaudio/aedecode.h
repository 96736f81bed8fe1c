// Sound files decoded to 16-bit PCM for the CD and compressed-music drivers: any format the
// decoder knows, read through the file system's streams (archives included). Tests install
// their own decoder.
#pragma once
#include <cstdint>

struct aeDecoder;

struct aeDecoderInfo {
  uint32_t rate;
  uint32_t channels;  // 1 or 2
  uint64_t frames;    // the length in sample frames
};

struct aeDecoderCalls {
  // Opens a file: the decoder, or null when it is missing or not a sound the decoder knows.
  aeDecoder* (*Open)(const char* path, aeDecoderInfo* info);
  // Up to frames interleaved frames; the count written, 0 at the end.
  uint32_t (*Read)(aeDecoder* d, int16_t* out, uint32_t frames);
  int (*Rewind)(aeDecoder* d);
  void (*Close)(aeDecoder* d);
};

// Installs a decoder table (kept by pointer); null restores the file decoder.
void aeSetDecoderCalls(const aeDecoderCalls* calls);
const aeDecoderCalls* aeGetDecoderCalls();
