// The blit manager: records describing a block of pixels in memory or the locked screen, copies and
// stretches between two such records in plain memory, and the hooks a device fills.
#pragma once
#include <cstdint>

#include "engine/qvddoo/qvdev.h"  // BLTMGRSURFACE, the device manager's record

// Rectangles of the blit manager: {x, y, width, height}.
struct BLTRECT {
  int32_t x, y, w, h;
};

struct BLTDESC {
  int width, height, spare, bpp;
  void* pixels;  // a block of GetMem, owned by the record from now on
};

enum { BLT_OK = 0, BLT_E_BADRECT = 14, BLT_E_NULLOUT = 15 };

using BLTBLITHOOK = int (*)(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect);
using BLTSURFHOOK = int (*)(BLTMGRSURFACE* surface);

// The three hooks; until a device installs its own they do nothing.
void bltSetHooks(BLTBLITHOOK blit, BLTSURFHOOK create, BLTSURFHOOK destroy);
void bltSetNullHooks();

// A zero-filled record of kind 3 with pitch width * bpp / 8; the create hook is called. 0, or 15
// when out is null.
int bltCreateSurface(const BLTDESC* desc, BLTMGRSURFACE** out);
// The destroy hook, then the pixel block and the record are freed; 0.
int bltDestroySurface(BLTMGRSURFACE* surface);
int bltGetWidth(const BLTMGRSURFACE* s);
int bltGetHeight(const BLTMGRSURFACE* s);
int bltGetBpp(const BLTMGRSURFACE* s);
int bltGetPitch(const BLTMGRSURFACE* s);
void* bltGetSurfaceData(const BLTMGRSURFACE* s);

// The back buffer locked into the screen's record (its pitch and pixel address), and unlocked
// again with both cleared; 0. A lock the device refuses is fatal.
int bltLockScreen(BLTMGRSURFACE* screen);
int bltUnlockScreen(BLTMGRSURFACE* screen);

// Nothing when the source rectangle is exactly 1 pixel wide or high; else the blit hook. 0.
int bltBlit(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect);
// A plain-memory copy (same sizes) or nearest-pixel stretch of 16- or 32-bit pixels; 24 bits do
// nothing, other depths are fatal. An empty rectangle draws nothing; rectangles reaching outside
// their surfaces give BLT_E_BADRECT and draw nothing. 0.
int bltStretchSysSys(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect);

// The device's blits: a memory record onto the back buffer through the graphics layer (a failed
// blit gives a debug output and is otherwise ignored). Installed when the device is made.
int d3dStretch(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect);
void d3dbltInstallHooks();
