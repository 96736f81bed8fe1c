// Texture images by name: "textures\<name>" as a DXT-compressed DDS file while DXT textures are in
// use, else (or when no DDS file serves) as a bitmap; "_AB" and "_AT" names say how alpha is used.
#pragma once
#include <cstdint>

#include "engine/qvtexture/texbmp.h"
#include "engine/qvtexture/texdds.h"

enum { QVTEXIMG_NONE = 0, QVTEXIMG_DDS = 1, QVTEXIMG_BMP = 2 };

struct TEXIMAGE {
  uint32_t kind;     // QVTEXIMG_DDS or QVTEXIMG_BMP
  uint32_t variant;  // which file was found: 0 the plain name, 1 "_AB", 2 "_AT"
  void* block;       // the whole file
  uint32_t size;     // its bytes
  TEXDDSINFO dds;    // for a DDS file
  TEXBMPINFO bmp;    // for a bitmap
};

// DXT use (on at start) and the dump mode, set from the low byte of flag. In dump mode the bitmaps
// are used and each one loaded appends its conversion line to "dxtc\textures.bat" in the overlay.
void qvtexEnableDXTC(int flag);
void qvtexSetDumpDXTC(int flag);
// 1 when DXT is in use and the dump mode is off.
int qvtexDXTCActive();

// Finds and checks the image of a texture name; 0 with *image, or QVTEX_E_FAIL when no DDS or
// bitmap file of the name serves. A DDS file that fails its checks is passed over for the bitmap.
int32_t qvtexLoadImage(const char* name, uint32_t premultiplied, TEXIMAGE* image);
// The same, with the fatal "Failed to load texture %s" when nothing serves.
void qvtexGetImage(const char* name, uint32_t premultiplied, TEXIMAGE* image);
// Gives the file back; the image becomes none.
void qvtexFreeImage(TEXIMAGE* image);
