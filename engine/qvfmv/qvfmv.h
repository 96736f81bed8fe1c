// Video playback for the menus' video box: open a clip from a description, play, pause, seek,
// stop, update once a frame and blit the current picture into a rectangle of a viewport.
#pragma once
#include <cstdint>

struct VIEWPORT;
struct BLTMGRSURFACE;
struct PlVideo;
struct FmvFile;

// The caller's description, copied into the record. Rectangles are percentages: left, top,
// width, height of the viewport's device area (dest) and of the picture (source).
struct FMVDESC {
  char fileName[256];
  int32_t loop;  // 1 = start again at the end
  float dest[4];
  float source[4];
};

struct FmvSound;

struct FMV {
  FmvFile* file;          // the clip's handle in the engine file system
  PlVideo* video;         // its decoder
  BLTMGRSURFACE* surface; // the current picture, 32-bit
  int info;               // the decoder answered the clip's size
  int playing;
  int paused;
  int failed;             // bad data ended playback; nothing more is decoded
  double clock;           // seconds of clip time shown so far
  double nextAt;          // clip time of the picture after the one shown
  FmvSound* sound;        // the clip's sound track playing, null for a silent clip or no device
  FMVDESC desc;
};

// Opens the clip named in the description through the file system; 1, or 0 with a trace when
// the record cannot be made, the name is refused or the clip cannot be decoded (*out is null).
int qvfmvOpen(FMV** out, const FMVDESC* desc);
int qvfmvClose(FMV* fmv);
// Decodes the next picture of a playing clip; 0 when not playing. At the end a looping clip
// starts again, another stops at its start keeping the last picture. Corrupt data stops it with
// a trace. A clip with a sound track (when a sound device is open) plays its sound and shows the
// picture due at the sound's clock, as many or as few as that takes; a silent clip shows one
// picture an update.
int qvfmvUpdate(FMV* fmv);
int qvfmvBlit(FMV* fmv, const VIEWPORT* vp);
int qvfmvPause(FMV* fmv, int pause);
int qvfmvSeek(FMV* fmv, int seconds);
int qvfmvStop(FMV* fmv);
int qvfmvPlay(FMV* fmv);
void qvfmvIsPlaying(const FMV* fmv, int* out);
// Seconds of sound played by the clip's sound track since its start (the clock pictures follow);
// -1 for a clip that plays without sound.
double qvfmvSoundClock(const FMV* fmv);

// The blit's rectangles, {left, top, right, bottom}, from the device area x, y, W, H and the
// picture's w, h, each percentage times 0.01 and rounded to the nearest integer.
void qvfmvRects(const FMVDESC* desc, int x, int y, int W, int H, int w, int h, int32_t dest[4],
                int32_t source[4]);

// Integer 3-vectors: out = a + b, out = a × factor, component by component. Sums and products
// wrap in 32 bits (angles in turn units rely on it); out may be an input.
void qvIVec3Add(int32_t out[3], const int32_t a[3], const int32_t b[3]);
void qvIVec3Scale(int32_t out[3], const int32_t a[3], int32_t factor);
