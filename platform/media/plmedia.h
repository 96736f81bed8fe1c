// Sound decoding: a file in any container and codec the decoder knows, read through the
// caller's functions, turned into interleaved 16-bit PCM at the file's own rate, in one or two
// channels (more are mixed down to two). Each decoder belongs to one thread at a time.
#pragma once
#include <cstdint>

enum : int {
  PLMEDIA_OK = 0,
  PLMEDIA_ERR_FORMAT = 1,  // not a sound file the decoder knows, or no audio in it
  PLMEDIA_ERR_NOMEM = 2,
  PLMEDIA_ERR_DECODE = 3,
};

// The caller's file: read returns the bytes read (0 at the end, negative on failure); seek moves
// (whence 0 start, 1 current, 2 end) and returns the new position or -1; size returns the file's
// length or -1.
struct PlMediaIo {
  void* user;
  int (*read)(void* user, uint8_t* buffer, int bytes);
  int64_t (*seek)(void* user, int64_t offset, int whence);
  int64_t (*size)(void* user);
};

struct PlMediaFormat {
  uint32_t rate;      // samples per second
  uint32_t channels;  // 1 or 2
  uint64_t frames;    // length in sample frames, 0 when the file does not say
};

struct PlMedia;

// Probes the content and opens its first audio stream; null with *result set on failure. The io
// record must outlive the decoder.
PlMedia* plmediaOpen(const PlMediaIo* io, int* result);
void plmediaFormat(const PlMedia* m, PlMediaFormat* out);
// Decodes up to frames sample frames into out; *got is the count (0 at the end of the file).
int plmediaRead(PlMedia* m, int16_t* out, uint32_t frames, uint32_t* got);
// Goes back to the start of the sound.
int plmediaRewind(PlMedia* m);
void plmediaClose(PlMedia* m);
// Decodes a whole file to its end and answers the frames it holds (for lengths the file does not
// state); 0 on failure.
uint64_t plmediaCountFrames(PlMedia* m);
