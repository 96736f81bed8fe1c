// The texture decisions that depend only on numbers: surface size and mip levels from the device's
// limits, the level of detail, the compressed format of an uncompressed image, the device format
// chosen for a DXT image, the detail level from texture memory, and the device's format list.
#pragma once
#include <cstdint>

// A pixel format: a FourCC code (0 for none) or bits per pixel and channel masks.
struct TEXPIXFMT {
  uint32_t fourcc;
  uint32_t bpp;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

constexpr uint32_t texFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
         (static_cast<uint32_t>(d) << 24);
}

// What the device allows of a texture surface.
struct TEXDEVLIMITS {
  uint32_t pow2;              // sides must be powers of two
  uint32_t square;            // sides must be equal
  uint32_t maxWidth, maxHeight;  // 0 counts as 256
  uint32_t minWidth, minHeight;
};

// The surface of an image of w x h: raised to powers of two, limited, made square, in that order;
// with mipmaps, 1 + the halvings of the smaller side while it is above 4, else 0.
void texSurfaceSize(const TEXDEVLIMITS& dev, uint32_t w, uint32_t h, int mipmaps, uint32_t* outW, uint32_t* outH,
                    uint32_t* mipCount);

// The level of detail set for a wanted level on a w x h surface of mipCount levels.
uint32_t texLodLevel(const TEXDEVLIMITS& dev, uint32_t w, uint32_t h, uint32_t mipCount, uint32_t level);

// The DXT format (1, 2 or 3) an uncompressed image is compressed to: DXT1 for 0 or 1 alpha bits,
// else DXT2 when premultiplied, else DXT3.
uint32_t texMatchFormat(uint32_t alphaMask, uint32_t premultiplied);

// The index of the device format chosen for an image format among count formats, or -1 (with the
// debug output "Pixel format selection failed.").
int texChooseFormat(const TEXPIXFMT& image, const TEXPIXFMT* formats, uint32_t count);

// The detail level of a texture memory of that many bytes: 16 MiB or more 0, 8 MiB or more 1, else 2.
uint32_t texDetailFromMemory(uint64_t bytes);

// The device's texture formats, as it enumerates them: room for 100, the rest dropped.
enum { TEXCAPS_MAXFORMATS = 100 };
struct TEXFORMATLIST {
  uint32_t count;
  TEXPIXFMT formats[TEXCAPS_MAXFORMATS];
};
// Appends one; 1 to go on enumerating, 0 once the list is full.
int texFormatListAdd(TEXFORMATLIST* list, const TEXPIXFMT& format);
