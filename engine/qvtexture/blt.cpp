// Bitmaps and blit surfaces. Rows of a bitmap are read at the padded stride the file stores; the
// surface is always top-down, whichever way the bitmap stores its rows.
#include "engine/qvtexture/blt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmath/qvmath.h"
#include "engine/qvtexture/readiff.h"
#include "engine/qvtexture/texbmp.h"

namespace {

// Gives the text after the last point in lower case: "A.B.BMP" gives "bmp". A name without a point
// gives an empty string, which matches neither loader in LoadBlitBitmap.
std::string extension(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return "";
  std::string e(dot + 1);
  // tolower is defined only for values of an unsigned char and EOF, so where char is signed a
  // character above 127 has to pass through that type first.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// A zeroed record; a failed allocation reports what.
BLITBITMAP* newBitmap(const char* what) {
  auto* b = static_cast<BLITBITMAP*>(QV_GETMEM(sizeof(BLITBITMAP), "%s", what));
  // A BMP may bring fewer than 256 colours; the palette entries past its count stay 0, so an index
  // beyond them reads black.
  memset(b, 0, sizeof *b);
  return b;
}

BLITBITMAP* loadBmp(const char* name) {
  // A file too short for the 14-byte file header is no picture, as a missing one.
  const int size = qvfsFileSize(name);
  if (size < 14) return nullptr;
  void* block = QV_ALLOC_EXPR(qvfsLoad(name, 0), "Could not allocate memory for bitmap->bmInfo");
  if (!block) return nullptr;
  const auto* p = static_cast<const uint8_t*>(block);
  // Gives the block back before the fatal report. qvfsUnloadAddr is asked first, and FreeMem takes
  // the block only when that call did not. The checks below rely on QV_FATAL not returning.
  const auto fail = [&](const char* text) {
    if (!qvfsUnloadAddr(block)) FreeMem(block);
    QV_FATAL("%s (%s)", text, name);
  };
  // A BMP starts with the letters "BM", 0x42 and 0x4D, which read as a little-endian word give
  // 0x4D42.
  if ((p[0] | (p[1] << 8)) != 0x4D42) fail("File Error : File is not a valid Bitmap!");
  // The header's file size says how much is read after the file header: more than the file holds
  // is a short read, and the headers and pixels must lie within what is read.
  const uint32_t declared = p[2] | (p[3] << 8) | (p[4] << 16) | (static_cast<uint32_t>(p[5]) << 24);
  // In a file of 1000 bytes, a declared size of 1200 is refused; 900 is accepted, and the parser
  // is then told of 900 bytes only. The cast loses nothing because size is at least 14 here.
  if (declared < 14 || declared > static_cast<uint32_t>(size)) fail("File Error : Cannot read bitmap data!");
  TEXBMPINFO info{};
  if (texbmpParsePicture(p, declared, &info) != QVBMP_OK) fail("File Error : Cannot read bitmap data!");
  BLITBITMAP* b = newBitmap("Could not allocate memory for bitmap");
  b->block = block;
  b->width = info.width;
  // The sign carries the row order from here on: a bottom-up picture of 64 rows keeps 64, a
  // top-down one gets -64, and copyBitmap decides by it which row to read first.
  b->height = info.bottomUp ? info.height : -info.height;
  b->bits = info.bits;
  b->stride = info.stride;
  b->pixels = info.pixels;
  b->colours = info.colours;
  for (uint32_t i = 0; i < info.colours; ++i) {
    const uint8_t* e = info.palette + i * 4;
    // Entries are stored blue, green, red and a fourth byte that is dropped: 10 20 30 00 in hex
    // becomes 0x00302010.
    b->palette[i] = (static_cast<uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
  }
  return b;
}

// The decoded picture has one byte per pixel, an index into the palette, and no padding, so the
// stride is the width itself.
BLITBITMAP* loadLbm(const char* name) {
  uint16_t w = 0, h = 0;
  if (!iffGetSize(name, &w, &h)) return nullptr;
  BLITBITMAP* b = newBitmap("Could not allocate memory for DIB");
  iffGetPalette(name, b->palette);
  b->colours = 256;
  size_t bytes = static_cast<size_t>(w) * h;
  // The product of two 16-bit sizes is at most 4294836225, which still fits 32 bits. An empty
  // picture gets one byte, so that there is a block to free.
  b->block = QV_GETMEM(static_cast<uint32_t>(bytes ? bytes : 1), "Could not allocate memory for DIB");
  b->width = w;
  // Negative because iffLoad's rows are taken as top first.
  b->height = -static_cast<int32_t>(h);
  b->bits = 8;
  b->stride = w;
  b->pixels = static_cast<uint8_t*>(b->block);
  iffLoad(name, 0, 0, w, h, static_cast<uint8_t*>(b->block));
  return b;
}

// Fits an 8-bit colour value into a channel mask by dropping its lowest bits. With mask 0xF800 (5
// bits, shift 11) the value 200 becomes 200 >> 3 = 25, then 25 << 11 = 0xC800.
uint32_t place(uint32_t c, uint32_t mask) {
  // For a zero mask countr_zero gives 32, and shifting a 32-bit value that far is undefined.
  if (!mask) return 0;
  int shift = std::countr_zero(mask), bits = std::popcount(mask);
  return ((c >> (8 - (bits > 8 ? 8 : bits))) << shift) & mask;
}

// Copies the bitmap into a surface of its size, top row first.
void copyBitmap(BLTMGRSURFACE* s, const BLITBITMAP* b, const PLGFXPIXELFORMAT& f) {
  const int32_t w = b->width, h = b->height < 0 ? -b->height : b->height;
  const bool bottomUp = b->height > 0;
  if (f.bpp != 16 && f.bpp != 32) QV_FATAL("Bitdepth not supported yet.");
  if (b->bits != 4 && b->bits != 8 && b->bits != 24 && b->bits != 32)
    QV_FATAL("MakeBlitSurface: %u bpp images not currently supported for blitting - see Dunvo.", b->bits);
  if (b->bits == 32) QV_TRACE(4, "Warning: Using a 32bpp bitmap in a Blit operation!!!! - alpha is ignored.");
  auto* out = static_cast<uint8_t*>(s->pixels);
  const size_t bytes = static_cast<size_t>(f.bpp / 8);
  for (int32_t k = 0; k < h; ++k) {
    // k counts output rows from the top. With 3 rows stored bottom-up, k = 0 reads stored row 2
    // and k = 2 reads row 0.
    const uint8_t* row = b->pixels + static_cast<size_t>(bottomUp ? h - 1 - k : k) * b->stride;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t rgb = 0;
      switch (b->bits) {
        // Two pixels share a byte, the left one in the high half: from the byte 0x3A, x = 4 takes
        // colour 3 and x = 5 takes colour 10.
        case 4: rgb = b->palette[(x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4]; break;
        case 8: rgb = b->palette[row[x]]; break;
        case 24: rgb = (static_cast<uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3]; break;
        case 32: rgb = (static_cast<uint32_t>(row[x * 4 + 2]) << 16) | (row[x * 4 + 1] << 8) | row[x * 4]; break;
        default: break;  // refused above
      }
      uint32_t px = place((rgb >> 16) & 0xFF, f.redMask) | place((rgb >> 8) & 0xFF, f.greenMask) | place(rgb & 0xFF, f.blueMask);
      // Copies the first 2 or 4 bytes of px; for 16 bits these are its low half on a little-endian
      // machine.
      memcpy(out + static_cast<size_t>(k) * static_cast<size_t>(s->pitch) + static_cast<size_t>(x) * bytes, &px, bytes);
    }
  }
}

// Makes a black surface. The pixel block passes to the record, so bltDestroySurface frees it; left
// and top stay 0, which makes right and bottom the size.
BLITSURFACE* makeSurface(int32_t w, int32_t h, const PLGFXPIXELFORMAT& f) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // Tested at 4 bytes per pixel whatever the format, so the casts to 32 bits below cannot cut the
  // size. The product itself stays below 2^64 even for the two largest int32_t values.
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u > 0xFFFFFFF0u) QV_FATAL("Could not allocate memory for bitmap");
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(f.bpp / 8);
  BLTDESC d{w, h, 0, f.bpp, GetMem(static_cast<uint32_t>(bytes ? bytes : 1))};
  memset(d.pixels, 0, bytes);
  auto* s = static_cast<BLITSURFACE*>(GetMem(sizeof(BLITSURFACE)));
  memset(s, 0, sizeof *s);
  if (bltCreateSurface(&d, &s->record) != BLT_OK) QV_FATAL("MakeBlitSurface: the surface could not be made.");
  s->right = w;
  s->bottom = h;
  return s;
}

}  // namespace

BLITBITMAP* LoadBlitBitmap(const char* fileName) {
  std::string e = extension(fileName);
  if (e == "bmp") return loadBmp(fileName);
  if (e == "lbm") return loadLbm(fileName);
  return nullptr;
}

// The pixels live in the block and go with it. The block is released before the record because its
// address is read from there; clearing the caller's pointer makes a second call do nothing.
void FreeBlitBitmap(BLITBITMAP** bitmap) {
  if (!*bitmap) return;
  if (!qvfsUnloadAddr((*bitmap)->block)) FreeMem((*bitmap)->block);
  FreeMem(*bitmap);
  *bitmap = nullptr;
}

// The height keeps its sign: a picture from an LBM file reports a negative one, so callers wanting
// a row count must drop the sign.
void GetBitmapSize(const BLITBITMAP* bitmap, int32_t* width, int32_t* height) {
  if (!bitmap) QV_FATAL("Unable to retrieve specified Bitmap Size - Invalid bitmap");
  *width = bitmap->width;
  *height = bitmap->height;
}

// Converts at the bitmap's own size first and stretches afterwards, so the stretch handles only
// 16- or 32-bit pixels. The result holds its own pixels and does not need the bitmap any more.
BLITSURFACE* MakeBlitSurfaceAs(const BLITBITMAP* bitmap, const int32_t* rect4, const PLGFXPIXELFORMAT& format) {
  const int32_t w = bitmap->width, h = bitmap->height < 0 ? -bitmap->height : bitmap->height;
  if (format.bpp != 16 && format.bpp != 32) QV_FATAL("Bitdepth not supported yet.");
  BLITSURFACE* s = makeSurface(w, h, format);
  copyBitmap(s->record, bitmap, format);
  // Only the rectangle's size counts, not its place: {10, 10, 74, 74} with a 64 by 64 bitmap needs
  // no stretch.
  if (!rect4 || (rect4[2] - rect4[0] == w && rect4[3] - rect4[1] == h)) return s;
  BLITSURFACE* t = makeSurface(rect4[2] - rect4[0], rect4[3] - rect4[1], format);
  // The target size is taken from t, not from rect4, because makeSurface turns negative sizes into
  // 0; the stretch then draws nothing.
  BLTRECT from{0, 0, w, h}, to{0, 0, t->right, t->bottom};
  bltStretchSysSys(t->record, &to, s->record, &from);
  FreeBlitSurface(&s);
  return t;
}

// The back buffer's channel masks are worked into the pixels here, so the surface suits the format
// in force at this call.
BLITSURFACE* MakeBlitSurface(const BLITBITMAP* bitmap, const int32_t* rect4) {
  PLGFXPIXELFORMAT format{};
  int w = 0, h = 0;
  if (plgfxGetBackBufferFormat(&format, &w, &h) != PLGFX_OK) QV_FATAL("Failed to retrieve pixel information.");
  return MakeBlitSurfaceAs(bitmap, rect4, format);
}

void FreeBlitSurface(BLITSURFACE** surface) {
  if (!*surface) return;
  bltDestroySurface((*surface)->record);
  FreeMem(*surface);
  *surface = nullptr;
}

void GetBlitSurfaceSize(const BLITSURFACE* surface, int32_t* width, int32_t* height) {
  *width = surface->right - surface->left;
  *height = surface->bottom - surface->top;
}

void BlitClipped(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest, const QVRECT* clip) {
  BLTMGRSURFACE* screen = nullptr;
  if (qvdevGetScreenSurface(&screen) != 0 || !screen) QV_FATAL("Failed to retrieve surface handle.");
  const int32_t dw = dest->right - dest->left, dh = dest->bottom - dest->top;
  // Also keeps the two divisions below from dividing by zero.
  if (dw <= 0 || dh <= 0) return;  // an empty destination draws nothing
  const double sx = static_cast<double>(source->right - source->left) / dw;
  const double sy = static_cast<double>(source->bottom - source->top) / dh;
  const int32_t cl = std::max(clip->left, 0), ct = std::max(clip->top, 0);
  const int32_t cr = std::min(clip->right, screen->width), cb = std::min(clip->bottom, screen->height);
  QVRECT s = *source, d = *dest;
  // Each cut moves the source edge by the same share. A source of 0 to 64 drawn to -32 to 96 has
  // sx = 0.5; cutting 32 screen pixels on the left moves s.left to 16. The ratios come from the
  // uncut rectangles, so one cut does not distort the next.
  if (d.left < cl) s.left += static_cast<int32_t>(std::lround((cl - d.left) * sx)), d.left = cl;
  if (d.top < ct) s.top += static_cast<int32_t>(std::lround((ct - d.top) * sy)), d.top = ct;
  if (d.right > cr) s.right -= static_cast<int32_t>(std::lround((d.right - cr) * sx)), d.right = cr;
  if (d.bottom > cb) s.bottom -= static_cast<int32_t>(std::lround((d.bottom - cb) * sy)), d.bottom = cb;
  // Rounding can empty the source while some destination is left: 1 source pixel over 4, with 2
  // cut off, moves s.left by lround(0.5) = 1, and nothing is drawn.
  if (d.right <= d.left || d.bottom <= d.top || s.right <= s.left || s.bottom <= s.top) return;
  BLTRECT to{d.left, d.top, d.right - d.left, d.bottom - d.top};
  BLTRECT from{s.left, s.top, s.right - s.left, s.bottom - s.top};
  // d3dStretch returns 0 even after a failed blit, so with that hook a failure is traced and does
  // not end up here.
  if (int r = bltBlit(screen, &to, surface->record, &from); r != 0) QV_FATAL("%s", qvInterpretErrorCode(r));
}

void BlitToViewport(const BLITSURFACE* surface, const QVRECT* source, const QVRECT* dest) {
  // The current viewport's rectangle is the one the device draws into.
  PLGFXVIEWPORT vp{};
  // Stays empty when the viewport cannot be read, and BlitClipped then draws nothing.
  QVRECT clip{0, 0, 0, 0};
  if (plgfxGetViewport(&vp) == PLGFX_OK)
    clip = {static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
            static_cast<int32_t>(vp.y + vp.height)};
  BlitClipped(surface, source, dest, &clip);
}
