// The graphics layer's textures and blits: texture pixel formats and their conversions, the
// block-compressed formats, system-memory surfaces with stretched, mirrored and colour-keyed
// blits, and the device's texture objects, samplers and texture capabilities.
#pragma once
#include <cstddef>
#include <cstdint>

// --- Texture pixel formats ---------------------------------------------------------------------

// The formats a texture or a system-memory surface can have. Names give the channels from the
// most significant bit down, as a little-endian word of bpp bits holds them.
enum : int {
  PLGFX_TEXFMT_NONE = 0,
  PLGFX_TEXFMT_R5G6B5,
  PLGFX_TEXFMT_X1R5G5B5,
  PLGFX_TEXFMT_A1R5G5B5,
  PLGFX_TEXFMT_A4R4G4B4,
  PLGFX_TEXFMT_R8G8B8,    // 24 bits: blue, green, red bytes
  PLGFX_TEXFMT_X8R8G8B8,
  PLGFX_TEXFMT_A8R8G8B8,
  PLGFX_TEXFMT_P8,        // 8-bit indices into a palette of 256 A8R8G8B8 words
  PLGFX_TEXFMT_DXT1,      // 4 by 4 blocks of 8 bytes: colour with one bit of alpha
  PLGFX_TEXFMT_DXT2,      // blocks of 16 bytes: explicit 4-bit alpha, colour premultiplied by it
  PLGFX_TEXFMT_DXT3,      // ... explicit 4-bit alpha
  PLGFX_TEXFMT_DXT4,      // blocks of 16 bytes: interpolated alpha, colour premultiplied by it
  PLGFX_TEXFMT_DXT5,      // ... interpolated alpha
  PLGFX_TEXFMT_COUNT,
};

// Pixel format flags: has alpha bits, is a four-character-code (block) format, holds RGB
// channels, holds palette indices.
enum : uint32_t { PLGFX_PF_ALPHAPIXELS = 1, PLGFX_PF_FOURCC = 2, PLGFX_PF_RGB = 4, PLGFX_PF_PALETTE8 = 8 };

// A texture pixel format as the texture code compares formats: flags, code, depth and masks.
struct PLGFXTEXFORMAT {
  uint32_t flags;      // PLGFX_PF_*
  uint32_t fourCC;     // "DXT1" .. "DXT5" as a little-endian word; 0 for the others
  int bpp;             // bits per pixel (0 for block formats)
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

// The description of a layer format; null for PLGFX_TEXFMT_NONE and unknown values.
const PLGFXTEXFORMAT* plgfxTexFormatInfo(int format);
// The layer format of a description: the block format of its code, else the format with the same
// depth and masks (the alpha mask only counts with PLGFX_PF_ALPHAPIXELS); PLGFX_TEXFMT_NONE when
// none matches.
int plgfxTexFormatFind(const PLGFXTEXFORMAT& format);
// 1 for the block-compressed formats.
int plgfxTexFormatIsBlock(int format);
// The pitch of a level (bytes per row, or per row of 4 by 4 blocks) and its bytes; 0 for an
// unknown format or a size below 1.
size_t plgfxTexLevelPitch(int format, int width);
size_t plgfxTexLevelBytes(int format, int width, int height);
// The size of mip level `level` of a side: halved per level, never below 1.
int plgfxTexMipSize(int side, int level);
// The number of levels a full chain of a texture has, down to 1 by 1.
int plgfxTexFullChain(int width, int height);

// --- Conversions -------------------------------------------------------------------------------

// Turns width by height pixels of a format into A8R8G8B8 words (rows of `width` words): channels
// widen by repeating their top bits; formats without alpha read opaque; palettes give their words
// (a palette is needed for P8: without one every index reads opaque black). Block formats need
// whole rows of blocks (any width and height; the blocks past the edge are read but not written).
// Returns 0, or PLGFX_ERR_INVALIDPARAMS for a format it cannot read.
int32_t plgfxTexDecode(int format, const void* src, size_t srcPitch, int width, int height, const uint32_t* palette,
                       uint32_t* dst);
// Writes A8R8G8B8 words as a format: channels narrow by dropping their low bits; block formats are
// compressed (colours and alpha fitted per 4 by 4 block, DXT1 using its transparent colour where a
// pixel's alpha is below 128). P8 is written by nearest palette colour. Returns 0 or
// PLGFX_ERR_INVALIDPARAMS.
int32_t plgfxTexEncode(int format, const uint32_t* src, int width, int height, const uint32_t* palette, void* dst,
                       size_t dstPitch);
// Decodes one 4 by 4 block of a block format into 16 A8R8G8B8 words, row by row.
void plgfxDxtDecodeBlock(int format, const uint8_t* block, uint32_t* out16);

// --- System-memory surfaces and blits ----------------------------------------------------------

// A rectangle in pixels: left, top, width, height.
struct PLGFXRECT {
  int x, y, w, h;
};

// A block of pixels in memory that the caller owns: rows top first, pitch in bytes.
struct PLGFXSURFACE {
  int width, height;
  int format;                // PLGFX_TEXFMT_*
  size_t pitch;
  void* pixels;
  const uint32_t* palette;   // 256 A8R8G8B8 words for P8, else unused
};

// Blit flags: rows reversed (the top source row lands on the bottom destination row), columns
// reversed, and source pixels equal to the colour key skipped.
enum : uint32_t { PLGFX_BLT_MIRRORUPDOWN = 1, PLGFX_BLT_MIRRORLEFTRIGHT = 2, PLGFX_BLT_KEYSRC = 4 };

// Copies the source rectangle onto the destination rectangle (null rectangles: the whole
// surface), stretched to it with the nearest source pixel of each destination pixel's centre,
// mirrored as the flags ask and converted to the destination's format. With PLGFX_BLT_KEYSRC a
// source pixel whose value, in the source format's channels, equals the key is left out (the key
// is a palette index for P8 and an A8R8G8B8 word for block formats). A block-format destination is
// decoded, written and compressed again block by block. Rectangles must lie inside their surfaces;
// an empty one copies nothing. Returns 0 or PLGFX_ERR_INVALIDPARAMS.
int32_t plgfxBltMemory(const PLGFXSURFACE* dst, const PLGFXRECT* dstRect, const PLGFXSURFACE* src,
                       const PLGFXRECT* srcRect, uint32_t flags, uint32_t colourKey);

// --- Texture objects ---------------------------------------------------------------------------

// At most this many texture formats are listed.
enum { PLGFX_MAX_TEXFORMATS = 100 };
// Texture memory reported when the driver tells none.
constexpr uint64_t kPlgfxDefaultTextureMemory = 256ull << 20;

// What the open device offers textures.
struct PLGFXTEXCAPS {
  int minTextureWidth, minTextureHeight;  // never 0
  int maxTextureWidth, maxTextureHeight;  // never 0
  int texturePow2, textureSquareOnly;     // sides must be powers of two / equal
  int compressed;                         // block formats are kept compressed by the device
  int formatCount;                        // at most PLGFX_MAX_TEXFORMATS
  PLGFXTEXFORMAT formats[PLGFX_MAX_TEXFORMATS];
  int formatIds[PLGFX_MAX_TEXFORMATS];    // the PLGFX_TEXFMT_* of each entry
  uint64_t totalTextureMemory;            // the driver's figure, else kPlgfxDefaultTextureMemory
  uint64_t freeTextureMemory;             // likewise
};

// Texture creation flags: a texture the device can draw into, with a z-buffer of its own.
enum : uint32_t { PLGFX_TEX_RENDERTARGET = 1 };

// A texture as made.
struct PLGFXTEXDESC {
  int width, height, levels, format;
  uint32_t flags;
};

// A locked texture level: its pixels (rows of pixels, or rows of 4 by 4 blocks), pitch in bytes
// and the level's bytes.
struct PLGFXTEXLOCK {
  void* pixels;
  size_t pitch, bytes;
  int width, height, format;
};

// The capabilities of the open device's textures; 0 on success.
int32_t plgfxGetTextureCaps(PLGFXTEXCAPS* out);
// Makes a texture of the format with `levels` mip levels (0: the full chain down to 1 by 1);
// *out is its handle (never 0). A render target has one level and a 32-bit format.
int32_t plgfxCreateTexture(int width, int height, int levels, int format, uint32_t flags, uint32_t* out);
// Releases a texture made by plgfxCreateTexture or plgfxCreateRenderTexture (0 and unknown handles are
// ignored); a stage or target that had it has none (the back buffer) afterwards.
// (Declared with the render targets: void plgfxReleaseTexture(uint32_t surface).)
int32_t plgfxGetTextureDesc(uint32_t texture, PLGFXTEXDESC* out);
// Locks a level for reading and writing; what was written reaches the device on unlock. A render
// target's level holds what was drawn into it.
int32_t plgfxLockTexture(uint32_t texture, int level, PLGFXTEXLOCK* out);
int32_t plgfxUnlockTexture(uint32_t texture, int level);
// The palette of a P8 texture (256 A8R8G8B8 words); the levels are converted with it again.
int32_t plgfxSetTexturePalette(uint32_t texture, const uint32_t* palette);
// The most detailed level drawn (0 the largest; clamped to the last level).
int32_t plgfxSetTextureLOD(uint32_t texture, int level);
int32_t plgfxGetTextureLOD(uint32_t texture, int* level);
// Texture priority for the driver's memory management (kept and reported back).
int32_t plgfxSetTexturePriority(uint32_t texture, uint32_t priority);
int32_t plgfxGetTexturePriority(uint32_t texture, uint32_t* priority);
// Asks for the texture to be resident now; 0 when the texture exists.
int32_t plgfxPreLoadTexture(uint32_t texture);
// Lets the device drop the device copies of textures; they come back when next drawn.
int32_t plgfxEvictManagedTextures();
// The texture a stage reads (0: none, the stage reads opaque white).
int32_t plgfxSetTexture(uint32_t stage, uint32_t texture);
int32_t plgfxGetTexture(uint32_t stage, uint32_t* texture);
// Blits a system-memory surface onto the back buffer (PLGFX_TARGET_BACKBUFFER) or a level of a
// texture, as plgfxBltMemory does. The back buffer's rectangle is in its pixels.
int32_t plgfxBlt(uint32_t dst, int level, const PLGFXRECT* dstRect, const PLGFXSURFACE* src, const PLGFXRECT* srcRect,
                 uint32_t flags, uint32_t colourKey);
// Textures alive (tests).
int plgfxTextureCount();
// Tests: the layer decodes block formats itself before they reach the device, as on a device
// without compressed textures.
void plgfxTexForceCpuDecode(int on);
