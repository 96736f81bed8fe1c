// Copies and stretches in plain memory between blit records.
#include "engine/qvtexture/bltmgr.h"

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "platform/gfx/plgfx.h"

namespace {
// Stand in for missing hooks, so the callers below need no null test; the 0 they return equals
// BLT_OK.
int nullBlit(BLTMGRSURFACE*, const BLTRECT*, BLTMGRSURFACE*, const BLTRECT*) { return 0; }
int nullSurface(BLTMGRSURFACE*) { return 0; }
// One set of hooks serves all surfaces. A surface is destroyed through the hook installed at that
// time, which need not belong to the set it was created under.
BLTBLITHOOK g_blit = nullBlit;
BLTSURFHOOK g_create = nullSurface;
BLTSURFHOOK g_destroy = nullSurface;

bool inside(const BLTMGRSURFACE* s, const BLTRECT* r) {
  // The order matters: x + w in the pitch test is a 32-bit sum, reached only after the 64-bit test
  // has shown it to be no more than the width. The pitch test refuses a record whose rows are
  // shorter than its width claims.
  return r->x >= 0 && r->y >= 0 && r->w >= 0 && r->h >= 0 && static_cast<int64_t>(r->x) + r->w <= s->width &&
         static_cast<int64_t>(r->y) + r->h <= s->height && static_cast<int64_t>(r->x + r->w) * (s->bpp / 8) <= s->pitch;
}
}  // namespace

// Each null resets just that hook to its do-nothing version, so a device may fill only some of
// them.
void bltSetHooks(BLTBLITHOOK blit, BLTSURFHOOK create, BLTSURFHOOK destroy) {
  g_blit = blit ? blit : nullBlit;
  g_create = create ? create : nullSurface;
  g_destroy = destroy ? destroy : nullSurface;
}

void bltSetNullHooks() { bltSetHooks(nullptr, nullptr, nullptr); }

int bltLockScreen(BLTMGRSURFACE* screen) {
  d3dLockBackBuffer(screen);
  return 0;
}

int bltUnlockScreen(BLTMGRSURFACE* screen) {
  d3dUnlockBackBuffer(screen);
  return 0;
}

int bltCreateSurface(const BLTDESC* desc, BLTMGRSURFACE** out) {
  if (!out) return BLT_E_NULLOUT;
  auto* s = static_cast<BLTMGRSURFACE*>(GetMem(sizeof(BLTMGRSURFACE)));
  memset(s, 0, sizeof *s);
  s->kind = 3;
  s->spare = desc->spare;
  s->width = desc->width;
  s->height = desc->height;
  s->bpp = desc->bpp;
  // Rows are packed without padding: 5 pixels of 16 bits give a pitch of 10.
  s->pitch = desc->width * desc->bpp / 8;
  s->pixels = desc->pixels;
  // Called once the record is filled in, so the hook sees its size, pitch and pixels. Its result
  // is not looked at.
  g_create(s);
  *out = s;
  return BLT_OK;
}

int bltDestroySurface(BLTMGRSURFACE* surface) {
  // Runs first, while the record and its pixels can still be read.
  g_destroy(surface);
  if (surface->pixels) FreeMem(surface->pixels);
  FreeMem(surface);
  return BLT_OK;
}

int bltGetWidth(const BLTMGRSURFACE* s) { return s->width; }
int bltGetHeight(const BLTMGRSURFACE* s) { return s->height; }
int bltGetBpp(const BLTMGRSURFACE* s) { return s->bpp; }
int bltGetPitch(const BLTMGRSURFACE* s) { return s->pitch; }
void* bltGetSurfaceData(const BLTMGRSURFACE* s) { return s->pixels; }

int bltBlit(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect) {
  if (srcRect->w == 1 || srcRect->h == 1) return BLT_OK;
  return g_blit(dest, destRect, src, srcRect);
}

// Walks the destination and fetches one source pixel for each place, without blending. Source and
// destination pixels must not overlap, since they are moved with memcpy.
int bltStretchSysSys(BLTMGRSURFACE* dest, const BLTRECT* d, BLTMGRSURFACE* src, const BLTRECT* s) {
  bool same = d->w == s->w && d->h == s->h;
  int bpp = src->bpp;
  if (bpp == 24) return BLT_OK;
  if (bpp != 16 && bpp != 32) {
    if (same) QV_FATAL("bltCopySysSys() : invalid bpp.");
    QV_FATAL("bltStretchSysSys() : invalid bpp.");
  }
  // Tested before the rectangles are checked, so an empty or negative destination counts as
  // success, not as BLT_E_BADRECT. MakeBlitSurfaceAs relies on this for empty sizes.
  if (d->w <= 0 || d->h <= 0) return BLT_OK;
  if (!inside(dest, d) || !inside(src, s) || dest->bpp != bpp || s->w <= 0 || s->h <= 0) return BLT_E_BADRECT;
  // A negative pitch would turn into a huge offset when cast to size_t below.
  if (!dest->pixels || !src->pixels || dest->pitch < 0 || src->pitch < 0) return BLT_E_BADRECT;
  const size_t bytes = static_cast<size_t>(bpp / 8);
  auto* dpx = static_cast<uint8_t*>(dest->pixels);
  auto* spx = static_cast<const uint8_t*>(src->pixels);
  auto dpitch = static_cast<size_t>(dest->pitch), spitch = static_cast<size_t>(src->pitch);
  if (same) {
    // Goes row by row because the two pitches may differ.
    for (int32_t k = 0; k < d->h; ++k) {
      memcpy(dpx + static_cast<size_t>(d->y + k) * dpitch + static_cast<size_t>(d->x) * bytes,
             spx + static_cast<size_t>(s->y + k) * spitch + static_cast<size_t>(s->x) * bytes, static_cast<size_t>(d->w) * bytes);
    }
    return BLT_OK;
  }
  double sy = static_cast<double>(s->h) / d->h, sx = static_cast<double>(s->w) / d->w;
  for (int32_t k = 0; k < d->h; ++k) {
    // Rounding to the nearest pixel can land one past the last row or column when enlarging.
    int32_t row = static_cast<int32_t>(std::lround(k * sy));
    if (row > s->h - 1) row = s->h - 1;
    const uint8_t* from = spx + static_cast<size_t>(s->y + row) * spitch;
    uint8_t* to = dpx + static_cast<size_t>(d->y + k) * dpitch + static_cast<size_t>(d->x) * bytes;
    for (int32_t j = 0; j < d->w; ++j) {
      // Enlarging 2 columns to 4 gives sx = 0.5: j = 0 to 3 round to 0, 1, 1 and 2, and the last
      // is held back to 1.
      int32_t col = static_cast<int32_t>(std::lround(j * sx));
      if (col > s->w - 1) col = s->w - 1;
      memcpy(to + static_cast<size_t>(j) * bytes, from + static_cast<size_t>(s->x + col) * bytes, bytes);
    }
  }
  return BLT_OK;
}

int d3dStretch(BLTMGRSURFACE* dest, const BLTRECT* destRect, BLTMGRSURFACE* src, const BLTRECT* srcRect) {
  PLGFXPIXELFORMAT f{};
  int32_t r = plgfxGetBackBufferFormat(&f, nullptr, nullptr);
  int format = PLGFX_TEXFMT_NONE;
  // Equal depth is not enough to know the layout, as 16 bits may be split 5-5-5 or 5-6-5, so the
  // format is looked up by the back buffer's masks, the ones MakeBlitSurface wrote the pixels
  // with.
  if (r == PLGFX_OK && f.bpp == src->bpp) {
    PLGFXTEXFORMAT want{PLGFX_PF_RGB, 0, f.bpp, f.redMask, f.greenMask, f.blueMask, 0};
    format = plgfxTexFormatFind(want);
  }
  // Used when the depths differ or no format matches: a 16-bit record on a 32-bit back buffer is
  // read as R5G6B5.
  if (format == PLGFX_TEXFMT_NONE) format = src->bpp == 16 ? PLGFX_TEXFMT_R5G6B5 : PLGFX_TEXFMT_X8R8G8B8;
  // Describes the record's memory in place; no pixels are copied before the blit.
  PLGFXSURFACE s = {src->width, src->height, format, static_cast<size_t>(src->pitch), src->pixels, nullptr};
  PLGFXRECT from{srcRect->x, srcRect->y, srcRect->w, srcRect->h}, to{destRect->x, destRect->y, destRect->w, destRect->h};
  r = plgfxBlt(dest->surface ? dest->surface : PLGFX_TARGET_BACKBUFFER, 0, &to, &s, &from, 0, 0);
  if (r != PLGFX_OK)
    QV_TRACE(1, "d3dStretch() - blt (%d,%d) - (%d,%d) to (%d,%d) - (%d,%d) failed : %d\n", from.x, from.y, from.x + from.w,
             from.y + from.h, to.x, to.y, to.x + to.w, to.y + to.h, static_cast<int>(r));
  // Reports success even after a failure, which keeps BlitClipped from making a lost blit fatal.
  return 0;
}

// The records keep their own memory: the device needs no surface of its own for them.
void d3dbltInstallHooks() { bltSetHooks(&d3dStretch, nullptr, nullptr); }
