// Windows bitmap files of 24 or 32 bits per pixel as texture and picture images: the whole file is
// loaded and checked, the caller reads the pixels from it and gives it back.
#pragma once
#include <cstddef>
#include <cstdint>

// Result codes of the material library's numbering.
enum {
  QVBMP_OK = 0,
  QVBMP_E_NOTFOUND = 93,  // no such file
  QVBMP_E_SHORT = 95,     // the headers, or the pixel area they describe, do not fit the file
  QVBMP_E_NOTBMP = 96,    // no "BM" signature
  QVBMP_E_CORE = 97,      // an OS/2 core header (12 bytes)
  QVBMP_E_DEPTH = 98,     // neither 24 nor 32 bits per pixel
};

// What the headers say, checked against the file: the pixel area lies whole inside it.
struct TEXBMPINFO {
  int32_t width;          // pixels per row, above 0
  int32_t height;         // rows, above 0 (the header's height without its sign)
  uint32_t bottomUp;      // 1 when the header's height is positive: the first row stored is the bottom one
  uint32_t bits;          // 24 or 32 (pictures: any)
  uint32_t stride;        // bytes per stored row: width * bits / 8 (whole bytes) padded to a multiple of 4
  const uint8_t* pixels;  // the first stored row
  const uint8_t* palette; // 4 and 8 bits: blue, green, red, 0 per entry, inside the file; else null
  uint32_t colours;       // entries of the palette
};

// Checks a whole file image; QVBMP_OK with *out filled, or one of the codes above.
int texbmpParse(const uint8_t* data, size_t size, TEXBMPINFO* out);
// The same for pictures (the blits): 4 and 8 bits per pixel come with their palette, and any other
// depth passes, for the blit copy to refuse what it cannot convert.
int texbmpParsePicture(const uint8_t* data, size_t size, TEXBMPINFO* out);

// Loads "<name>.bmp" through the file system and checks it; 1 with *image (the whole file) and
// *info, or 0 with the code in *code (the block is given back on every failure). info may be null.
int qvmatLoadBitmap(const char* name, void** image, TEXBMPINFO* info, int* code);
// Gives back an image of qvmatLoadBitmap (or any block of GetMem); always 1.
int qvmatFreeBitmap(void* image);
