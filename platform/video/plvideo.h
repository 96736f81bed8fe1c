// Video decoding: the first video stream of a clip read through the caller's functions, each
// picture turned into 32-bit BGRA (byte order B, G, R, A; alpha 255) at the clip's own size.
// A decoder belongs to one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
  PLVIDEO_OK = 0,
  PLVIDEO_END = 1,         // no more pictures: the clip ended normally
  PLVIDEO_ERR_FORMAT = 2,  // not a clip the decoder knows, or no video in it
  PLVIDEO_ERR_NOMEM = 3,
  PLVIDEO_ERR_DECODE = 4,  // the data is corrupt or cut short
};

// The caller's file: read returns the bytes read (0 at the end, negative on failure); seek moves
// (whence 0 start, 1 current, 2 end) and returns the new position or -1; size returns the length
// or -1.
struct PlVideoIo {
  void* user;
  int (*read)(void* user, uint8_t* buffer, int bytes);
  int64_t (*seek)(void* user, int64_t offset, int whence);
  int64_t (*size)(void* user);
};

struct PlVideo;

// Largest picture side accepted; bigger clips are refused as bad data rather than allocated.
constexpr int kPlVideoMaxSide = 4096;

// Probes the content and opens its first video stream; null with *result set on failure. The io
// record must outlive the decoder.
PlVideo* plvideoOpen(const PlVideoIo* io, int* result);
void plvideoClose(PlVideo* v);
int plvideoWidth(const PlVideo* v);
int plvideoHeight(const PlVideo* v);
// Pictures a second.
double plvideoRate(const PlVideo* v);
// Decodes the next picture into out (width * height * 4 bytes, rows top to bottom, pitch
// width * 4); *seconds gets its time. PLVIDEO_OK, PLVIDEO_END or an error.
int plvideoNext(PlVideo* v, uint8_t* out, double* seconds);
// Goes to the first picture at or after the given time (from the start; the next plvideoNext
// returns it). Past the end, the next call reports PLVIDEO_END.
int plvideoSeek(PlVideo* v, double seconds);

// Writes a clip of MPEG-1 pictures (the sample set's and the tests' own clips) from BGRA frames
// of width x height, fps pictures a second (a rate the format knows: 24, 25 or 30); even sides only. Answers false on failure.
bool plvideoEncode(const std::vector<std::vector<uint8_t>>& frames, int width, int height, int fps,
                   std::vector<uint8_t>* out);

// A clip's sound track for the writer: mono 16-bit samples at a rate MPEG audio knows (16000,
// 22050, 24000, 32000, 44100 or 48000).
struct PlVideoSound {
  const int16_t* samples;
  size_t count;
  int rate;
};

// Writes the pictures (as plvideoEncode) with the sound as MPEG-1 layer II audio, both in one
// MPEG program stream, which plvideoOpen reads for its pictures and the sound decoder for its
// sound. Answers false on failure.
bool plvideoEncodeWithSound(const std::vector<std::vector<uint8_t>>& frames, int width, int height, int fps,
                            const PlVideoSound& sound, std::vector<uint8_t>* out);
