// Pictures copied to the screen without textures: a BMP or ILBM file loaded into a bitmap, turned
// once into a blit surface in the screen's pixel format (stretched to a size when asked).
#pragma once
#include <cstdint>

#include "engine/qvtexture/bltmgr.h"
#include "platform/gfx/plgfx.h"

struct BLITBITMAP {
  void* block;        // the file (BMP) or the decoded pixels (ILBM)
  int32_t width;
  int32_t height;     // as the header stores it: negative for a top-down picture
  uint32_t bits;      // 4, 8, 24 or 32
  uint32_t stride;    // bytes per stored row, padded to 4 for a BMP
  const uint8_t* pixels;
  uint32_t colours;
  uint32_t palette[256];  // 0x00RRGGBB
};

struct BLITSURFACE {
  BLTMGRSURFACE* record;
  int32_t left, top, right, bottom;
};

// By the extension after the last point, in any case: "bmp" or "lbm"; else, or when the file is
// missing, null. A damaged bitmap is fatal.
BLITBITMAP* LoadBlitBitmap(const char* fileName);
void FreeBlitBitmap(BLITBITMAP** bitmap);
// The header's width and height as stored.
void GetBitmapSize(const BLITBITMAP* bitmap, int32_t* width, int32_t* height);

// A surface of the bitmap in the given screen format (16 or 32 bits); with a rectangle whose size
// differs from the bitmap's, stretched to it. MakeBlitSurface takes the back buffer's format.
BLITSURFACE* MakeBlitSurfaceAs(const BLITBITMAP* bitmap, const int32_t* rect4, const PLGFXPIXELFORMAT& format);
BLITSURFACE* MakeBlitSurface(const BLITBITMAP* bitmap, const int32_t* rect4);
void FreeBlitSurface(BLITSURFACE** surface);
void GetBlitSurfaceSize(const BLITSURFACE* surface, int32_t* width, int32_t* height);

struct QVRECT;
// Blits a rectangle of the surface onto a rectangle of the screen ({left, top, right, bottom}
// pixels), cut to the clip rectangle and the screen; the source shrinks by the share cut off.
void BlitClipped(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest, const QVRECT* clip);
// The same, clipped to the current viewport.
void BlitToViewport(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest);
