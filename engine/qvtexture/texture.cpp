// Texture objects: the device texture of one cached source, its size, levels and format, the copy
// of the image into it, the level of detail and the restore after a loss.
#include <algorithm>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texsize.h"

namespace {
// Whether the last bind went through a binder, and which.
struct BinderState {
  int active = 0;
  TexBinder* last = nullptr;
} g_binder;

TEXPIXFMT pixOf(const PLGFXTEXFORMAT& f) {
  return {f.fourCC, static_cast<uint32_t>(f.bpp), f.redMask, f.greenMask, f.blueMask,
          (f.flags & PLGFX_PF_ALPHAPIXELS) ? f.alphaMask : 0u};
}

uint32_t side(uint32_t s, uint32_t level) { return std::max(1u, s >> std::min(level, 31u)); }

// Copies one image level onto a locked texture level: a plain copy of rows where format and size
// agree, else a nearest-pixel stretch with conversion (and compression for a block texture).
int32_t copyLevel(const TEXIMAGEDESC& img, uint32_t level, const PLGFXTEXLOCK& lock) {
  const int w = static_cast<int>(side(img.width, level)), h = static_cast<int>(side(img.height, level));
  if (lock.format == img.format && lock.width == w && lock.height == h) {
    const bool block = plgfxTexFormatIsBlock(img.format) != 0;
    const int rows = block ? (h + 3) / 4 : h;
    const size_t bytes = std::min(lock.pitch, plgfxTexLevelPitch(img.format, w));
    for (int y = 0; y < rows; ++y)
      memcpy(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch,
             img.pixels[level] + static_cast<size_t>(y) * img.pitch[level], bytes);
    return QVTEX_OK;
  }
  PLGFXSURFACE src = {w, h, img.format, img.pitch[level], const_cast<uint8_t*>(img.pixels[level]), img.palette};
  PLGFXSURFACE dst = {lock.width, lock.height, lock.format, lock.pitch, lock.pixels, nullptr};
  return plgfxBltMemory(&dst, nullptr, &src, nullptr, 0, 0);
}
}  // namespace

Texture::Texture(TexSource* s, TexCaps* c, uint32_t lodCtl, uint32_t premult)
    : source(s), caps(c), lodControl(lodCtl), premultiplied(premult) {
  source->AddRef();
  caps->AddRef();
}

uint32_t Texture::AddRef() { return ++refs; }

uint32_t Texture::Release() {
  if (--refs) return refs;
  ReleaseSurface();
  if (source->texture == this) source->SetTexture(nullptr);
  source->Release();
  caps->Release();
  delete this;
  return 0;
}

int32_t Texture::PreLoad() {
  if (!surface) return QVTEX_E_FAIL;
  return plgfxPreLoadTexture(surface);
}

int32_t Texture::SetBinder(TexBinder* b) {
  if (binder && binder != b) delete binder;
  binder = b;
  return QVTEX_OK;
}

int32_t Texture::GetBinder(TexBinder** out) {
  *out = binder;
  return QVTEX_OK;
}

int32_t Texture::Bind() {
  if (!surface) return QVTEX_E_FAIL;
  if (binder) {
    if (!g_binder.active) {
      g_binder.active = 1;
      g_binder.last = binder;
    }
    return binder->Bind(stage);
  }
  if (g_binder.active) g_binder = {};
  return plgfxSetTexture(stage, surface);
}

int32_t Texture::SetPriority(uint32_t p) {
  priority = p;
  return surface ? plgfxSetTexturePriority(surface, p) : QVTEX_OK;
}

int32_t Texture::GetPriority(uint32_t* out) {
  *out = priority;
  return QVTEX_OK;
}

int32_t Texture::SetLOD(uint32_t level) {
  lod = level;
  if (!surface) return QVTEX_OK;
  uint32_t set = 0;
  if (mipmapped && lodControl == 1) {
    const PLGFXTEXCAPS& c = caps->caps;
    TEXDEVLIMITS dev{0, 0, 0, 0, static_cast<uint32_t>(std::max(c.minTextureWidth, 0)),
                     static_cast<uint32_t>(std::max(c.minTextureHeight, 0))};
    set = texLodLevel(dev, width, height, mipCount, level);
  }
  lod = set;
  return plgfxSetTextureLOD(surface, static_cast<int>(set));
}

int32_t Texture::CreateSurface() {
  if (surface) return QVTEX_OK;
  TEXIMAGEDESC img{};
  if (int32_t r = source->GetImage(&img); r != QVTEX_OK) {
    source->FreeImage();
    return r;
  }
  if (!caps->mipFiltering || img.levels < 1) {
    img.mipmaps = 0;
    img.levels = std::max(img.levels, 1u);
  }
  const PLGFXTEXFORMAT* info = plgfxTexFormatInfo(img.format);
  if (!info || img.width == 0 || img.height == 0) {
    source->FreeImage();
    return QVTEX_E_FAIL;
  }
  // An uncompressed image goes to the device compressed, whether or not DXT files are in use: that
  // switch only chooses the files read. The image keeps its stored row order: it is compressed
  // once, on its way into the texture.
  int wanted = img.format;
  if (!plgfxTexFormatIsBlock(img.format)) {
    const uint32_t alpha = (info->flags & PLGFX_PF_ALPHAPIXELS) ? info->alphaMask : 0;
    wanted = PLGFX_TEXFMT_DXT1 + static_cast<int>(texMatchFormat(alpha, premultiplied)) - 1;
  }
  const PLGFXTEXCAPS& c = caps->caps;
  TEXPIXFMT list[PLGFX_MAX_TEXFORMATS];
  const uint32_t count = static_cast<uint32_t>(std::clamp(c.formatCount, 0, static_cast<int>(PLGFX_MAX_TEXFORMATS)));
  for (uint32_t i = 0; i < count; ++i) list[i] = pixOf(c.formats[i]);
  const int chosen = texChooseFormat(pixOf(*plgfxTexFormatInfo(wanted)), list, count);
  if (chosen < 0) {
    source->FreeImage();
    return QVTEX_E_FAIL;
  }
  const int deviceFormat = c.formatIds[chosen];

  TEXDEVLIMITS dev{static_cast<uint32_t>(c.texturePow2), static_cast<uint32_t>(c.textureSquareOnly),
                   static_cast<uint32_t>(std::max(c.maxTextureWidth, 0)),
                   static_cast<uint32_t>(std::max(c.maxTextureHeight, 0)),
                   static_cast<uint32_t>(std::max(c.minTextureWidth, 0)),
                   static_cast<uint32_t>(std::max(c.minTextureHeight, 0))};
  uint32_t w = 0, h = 0, mips = 0;
  texSurfaceSize(dev, img.width, img.height, static_cast<int>(img.mipmaps), &w, &h, &mips);
  uint32_t made = 0;
  const int levels = static_cast<int>(mips ? mips : 1);
  int32_t r = plgfxCreateTexture(static_cast<int>(w), static_cast<int>(h), levels, deviceFormat, 0, &made);
  if (r != PLGFX_OK) {
    QV_TRACE(1, "Failed to create video memory surface\n");
    source->FreeImage();
    return r;
  }
  // Each texture level takes the image level of the same number, or the image's last one scaled.
  for (int level = 0; level < levels && r == PLGFX_OK; ++level) {
    PLGFXTEXLOCK lock{};
    r = plgfxLockTexture(made, level, &lock);
    if (r != PLGFX_OK) break;
    const uint32_t from = std::min(static_cast<uint32_t>(level), img.levels - 1);
    TEXIMAGEDESC one = img;
    if (from != static_cast<uint32_t>(level)) {
      // The last image level, described at its own size.
      one.width = side(img.width, from);
      one.height = side(img.height, from);
      one.pixels[0] = img.pixels[from];
      one.pitch[0] = img.pitch[from];
      r = copyLevel(one, 0, lock);
    } else {
      r = copyLevel(img, from, lock);
    }
    int32_t u = plgfxUnlockTexture(made, level);
    if (r == PLGFX_OK) r = u;
  }
  source->FreeImage();
  if (r != PLGFX_OK) {
    plgfxReleaseTexture(made);
    return r;
  }
  surface = made;
  forgotten = 0;
  width = w;
  height = h;
  stage = img.stage;
  format = deviceFormat;
  mipmapped = img.mipmaps;
  mipCount = mips;
  if (priority) plgfxSetTexturePriority(surface, priority);
  SetLOD(lod);
  return QVTEX_OK;
}

bool Texture::Kept() const {
  // The device texture is lost when the layer no longer has it as it was made (a device made
  // again hands out its numbers afresh).
  PLGFXTEXDESC d{};
  return surface && plgfxGetTextureDesc(surface, &d) == PLGFX_OK && d.width == static_cast<int>(width) &&
         d.height == static_cast<int>(height) && d.format == format &&
         d.levels == static_cast<int>(mipCount ? mipCount : 1);
}

int32_t Texture::ForgetSurface() {
  forgotten = surface != 0 || forgotten;
  surface = 0;
  return QVTEX_OK;
}

int32_t Texture::ReleaseSurface() {
  forgotten = 0;
  if (surface) plgfxReleaseTexture(surface);
  surface = 0;
  if (g_binder.last == binder) g_binder = {};
  delete binder;
  binder = nullptr;
  return QVTEX_OK;
}

int32_t Texture::Restore() {
  if (forgotten) return CreateSurface();
  if (!surface) return QVTEX_OK;
  if (binder) binder->Restored();
  if (Kept()) return QVTEX_OK;
  surface = 0;
  return CreateSurface();
}

int32_t Texture::SetCaps(TexCaps* newCaps) {
  const bool had = surface != 0 || forgotten;
  ReleaseSurface();
  newCaps->AddRef();
  caps->Release();
  caps = newCaps;
  return had ? CreateSurface() : QVTEX_OK;
}
