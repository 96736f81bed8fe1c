// The graphics layer's texture objects: a pool of handles with a system-memory copy of every level
// (so that locks, blits and a lost device never need the device's copy back), uploads in the form
// the back end keeps, the texture of each stage, render targets, and blits onto the back buffer.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_tex.h"
#include "platform/gfx/plgfx_texbackend.h"

namespace {
// Hands out textures as numbers into one shared pool and carries edits of their memory copy to the
// device. A lock lends a pointer into one level and marks it; the unlock clears the mark and
// uploads the whole level, decoded to 32-bit words if the device form needs it. Render targets go
// the other way: their pixels live on the device, are read at lock, written at unlock and then
// dropped here. Blits into textures are built on that lock pair, while back-buffer blits first try
// to move a single rectangle.
struct Tex {
  PLGFXTEXDESC desc{};
  int store = PLGFX_TEXFMT_A8R8G8B8;    // the form the back end keeps its levels in
  int lod = 0;
  uint32_t priority = 0;
  uint32_t lockedLevels = 0;           // bit per locked level
  std::vector<std::vector<uint8_t>> levels;  // in desc.format; a render target's lock copy in A8R8G8B8
  std::vector<uint32_t> palette;       // P8 only: 256 words
};

// Shared by every function here. Entries of an unordered_map stay in place when others are added,
// so a Tex pointer from find() holds until that texture is erased.
struct Pool {
  std::unordered_map<uint32_t, Tex> map;
  uint32_t next = 2;  // 0 is none and 1 the back buffer, as render targets count them
  // The texture number bound to each stage, 0 for none. Releasing a texture searches this list so
  // that no stage keeps a dead number.
  uint32_t stage[PLGFX_MAX_STAGES] = {};
  // When set, new textures in block formats are decoded on the CPU even if the device could take
  // them compressed.
  int forceCpu = 0;
};
Pool& pool() {
  static Pool p;
  return p;
}

Tex* find(uint32_t id) {
  auto it = pool().map.find(id);
  return it == pool().map.end() ? nullptr : &it->second;
}

// Asked anew on each use, so it follows a change of back end. Callers check for null and treat it
// as having no texture support.
PlgfxTexBackend* tbe() { return plgfxGetBackend() == PLGFX_BACKEND_REC ? plgfxRecTexBackend() : plgfxGlTexBackend(); }

// Asked when a texture is created. The answer is then fixed in its store field, so a later change
// does not affect textures that exist.
bool compressedOnDevice() {
  if (pool().forceCpu) return false;
  PLGFXTEXCAPS caps{};
  PlgfxTexBackend* b = tbe();
  if (!b) return false;
  b->caps(&caps);
  return caps.compressed != 0;
}

// The form a format's levels take on the way to the device.
int storeFormat(int format, bool compressed) {
  // DXT1, DXT3 and DXT5 keep their own form, and DXT2 and DXT4 take that of DXT3 and DXT5.
  // Everything else, and block formats without device support, becomes A8R8G8B8.
  if (plgfxTexFormatIsBlock(format) && compressed) {
    // The premultiplied formats differ only in how their colours were made.
    if (format == PLGFX_TEXFMT_DXT2) return PLGFX_TEXFMT_DXT3;
    if (format == PLGFX_TEXFMT_DXT4) return PLGFX_TEXFMT_DXT5;
    return format;
  }
  return PLGFX_TEXFMT_A8R8G8B8;
}

int levelWidth(const Tex& t, int level) { return plgfxTexMipSize(t.desc.width, level); }
int levelHeight(const Tex& t, int level) { return plgfxTexMipSize(t.desc.height, level); }

// Sends one level from the memory copy. Render targets must not come here, as they hold no levels
// outside a lock.
int32_t upload(uint32_t id, Tex& t, int level) {
  PlgfxTexBackend* b = tbe();
  if (!b) return PLGFX_ERR_UNSUPPORTED;
  int w = levelWidth(t, level), h = levelHeight(t, level);
  int store = t.store;
  const std::vector<uint8_t>& px = t.levels[static_cast<size_t>(level)];
  if (store == t.desc.format) return b->upload(id, level, store, px.data(), px.size(), w, h);
  // The two formats differ, yet the store is not A8R8G8B8, so this is DXT2 sent as DXT3 or DXT4 as
  // DXT5. The block layout is the same and the bytes go unchanged under the other name.
  if (store != PLGFX_TEXFMT_A8R8G8B8) return b->upload(id, level, store, px.data(), px.size(), w, h);
  // One word per pixel: a P8 level of 64 by 32 has 2048 bytes here and goes up as 8192.
  std::vector<uint32_t> words(static_cast<size_t>(w) * static_cast<size_t>(h));
  plgfxTexDecode(t.desc.format, px.data(), plgfxTexLevelPitch(t.desc.format, w), w, h,
                 t.palette.empty() ? nullptr : t.palette.data(), words.data());
  return b->upload(id, level, store, words.data(), words.size() * 4, w, h);
}

bool isTarget(const Tex& t) { return (t.desc.flags & PLGFX_TEX_RENDERTARGET) != 0; }
}  // namespace

int32_t plgfxGetTextureCaps(PLGFXTEXCAPS* out) {
  if (!out) return PLGFX_ERR_INVALIDPARAMS;
  if (!plgfxIsOpen()) return PLGFX_ERR_NOTCREATED;
  PlgfxTexBackend* b = tbe();
  if (!b) return PLGFX_ERR_UNSUPPORTED;
  memset(out, 0, sizeof *out);
  // Defaults go in before the back end is asked, so that it overwrites what it knows and the rest
  // keeps a usable value.
  out->minTextureWidth = out->minTextureHeight = 1;
  out->totalTextureMemory = out->freeTextureMemory = kPlgfxDefaultTextureMemory;
  b->caps(out);
  if (pool().forceCpu) out->compressed = 0;
  // Catches a back end that reported no size limit, since a maximum of 0 would rule out every
  // texture.
  if (out->maxTextureWidth <= 0) out->maxTextureWidth = 2048;
  if (out->maxTextureHeight <= 0) out->maxTextureHeight = 2048;
  // Block formats are offered either way: a device without them gets the texels decoded.
  static const int kOffered[] = {PLGFX_TEXFMT_A8R8G8B8, PLGFX_TEXFMT_X8R8G8B8, PLGFX_TEXFMT_R5G6B5,
                                 PLGFX_TEXFMT_X1R5G5B5, PLGFX_TEXFMT_A1R5G5B5, PLGFX_TEXFMT_A4R4G4B4,
                                 PLGFX_TEXFMT_P8,       PLGFX_TEXFMT_DXT1,     PLGFX_TEXFMT_DXT2,
                                 PLGFX_TEXFMT_DXT3,     PLGFX_TEXFMT_DXT4,     PLGFX_TEXFMT_DXT5};
  out->formatCount = 0;
  for (int f : kOffered) {
    if (out->formatCount >= PLGFX_MAX_TEXFORMATS) break;
    out->formats[out->formatCount] = *plgfxTexFormatInfo(f);
    out->formatIds[out->formatCount++] = f;
  }
  return PLGFX_OK;
}

int32_t plgfxCreateTexture(int width, int height, int levels, int format, uint32_t flags, uint32_t* out) {
  if (!out) return PLGFX_ERR_INVALIDPARAMS;
  *out = 0;
  if (!plgfxIsOpen()) return PLGFX_ERR_NOTCREATED;
  PlgfxTexBackend* b = tbe();
  if (!b) return PLGFX_ERR_UNSUPPORTED;
  if (!plgfxTexFormatInfo(format) || levels < 0) return PLGFX_ERR_INVALIDPARAMS;
  PLGFXTEXCAPS caps{};
  // Stands in case the back end leaves the limits unset, as the size test below relies on them.
  caps.maxTextureWidth = caps.maxTextureHeight = 2048;
  b->caps(&caps);
  if (width < 1 || height < 1 || width > caps.maxTextureWidth || height > caps.maxTextureHeight)
    return PLGFX_ERR_INVALIDPARAMS;
  int chain = plgfxTexFullChain(width, height);
  // Zero asks for the full chain, and a number beyond it is cut down to it.
  if (levels == 0 || levels > chain) levels = chain;
  // Tested after the level count is settled, so a target asked for with 0 levels is refused unless
  // its full chain is a single level.
  if ((flags & PLGFX_TEX_RENDERTARGET) &&
      (levels != 1 || (format != PLGFX_TEXFMT_A8R8G8B8 && format != PLGFX_TEXFMT_X8R8G8B8)))
    return PLGFX_ERR_INVALIDPARAMS;
  Pool& p = pool();
  // Taken before the device is asked, so a failed creation uses up its number and leaves a gap.
  uint32_t id = p.next++;
  Tex t;
  // Only the render-target flag is kept; other bits the caller passed do not show in the
  // description.
  t.desc = {width, height, levels, format, flags & PLGFX_TEX_RENDERTARGET};
  int32_t r;
  if (isTarget(t)) {
    r = plgfxBackend()->createRenderTexture(id, width, height);
  } else {
    // Every level starts as zero bytes: black, transparent where the format has alpha.
    t.levels.resize(static_cast<size_t>(levels));
    for (int l = 0; l < levels; ++l)
      t.levels[static_cast<size_t>(l)].assign(plgfxTexLevelBytes(format, levelWidth(t, l), levelHeight(t, l)), 0);
    // All indices start as 0 and all entries as opaque black, so a P8 texture is black until it
    // gets both texels and a palette.
    if (format == PLGFX_TEXFMT_P8) t.palette.assign(256, 0xFF000000u);
    t.store = storeFormat(format, compressedOnDevice());
    r = b->create(id, t.desc, t.store);
  }
  // Nothing is in the pool yet, so a failure leaves no entry behind and the caller's number stays
  // 0.
  if (r != PLGFX_OK) return r;
  Tex& stored = p.map[id] = std::move(t);
  if (!isTarget(stored)) {
    // Sends the zeroed levels at once, so the device's copy starts from the same contents as the
    // one in memory.
    for (int l = 0; l < levels; ++l) upload(id, stored, l);
  }
  *out = id;
  return PLGFX_OK;
}

// Releases render targets too; the render-target side of the layer learns of it first.
void plgfxTexRelease(uint32_t id) {
  Tex* t = find(id);
  if (!t) return;
  Pool& p = pool();
  for (uint32_t s = 0; s < PLGFX_MAX_STAGES; ++s) {
    // A texture may sit on several stages at once, so the search goes on after a match. Stages are
    // unbound before the device texture goes, so none still refers to it.
    if (p.stage[s] != id) continue;
    p.stage[s] = 0;
    if (PlgfxTexBackend* b = tbe()) b->setTexture(s, 0);
  }
  if (isTarget(*t)) plgfxBackend()->releaseTexture(id);
  else if (PlgfxTexBackend* b = tbe()) b->release(id);
  // Ends the life of t and of any pointer handed out by a lock on this texture.
  p.map.erase(id);
}

int32_t plgfxGetTextureDesc(uint32_t texture, PLGFXTEXDESC* out) {
  Tex* t = find(texture);
  if (!t || !out) return PLGFX_ERR_INVALIDPARAMS;
  *out = t->desc;
  return PLGFX_OK;
}

int32_t plgfxLockTexture(uint32_t texture, int level, PLGFXTEXLOCK* out) {
  if (!out) return PLGFX_ERR_INVALIDPARAMS;
  // Cleared before the checks, so a failed lock leaves null pixels and zero sizes instead of old
  // values.
  memset(out, 0, sizeof *out);
  Tex* t = find(texture);
  if (!t || level < 0 || level >= t->desc.levels) return PLGFX_ERR_INVALIDPARAMS;
  // Level 3 is bit 8 of the mask. Different levels may be locked at the same time, but one level
  // not twice.
  if (t->lockedLevels & (1u << level)) return PLGFX_ERR_GENERIC;
  int w = levelWidth(*t, level), h = levelHeight(*t, level);
  int format = t->desc.format;
  if (isTarget(*t)) {
    PlgfxTexBackend* b = tbe();
    if (!b) return PLGFX_ERR_UNSUPPORTED;
    // A target has one level, filled from the device at each lock. The bit is set only after a
    // successful read, so a failed lock needs no unlock.
    t->levels.assign(1, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
    int32_t r = b->readTarget(texture, w, h, reinterpret_cast<uint32_t*>(t->levels[0].data()));
    if (r != PLGFX_OK) return r;
  }
  std::vector<uint8_t>& px = t->levels[static_cast<size_t>(level)];
  t->lockedLevels |= 1u << level;
  *out = {px.data(), plgfxTexLevelPitch(format, w), px.size(), w, h, format};
  return PLGFX_OK;
}

// The pointer from the lock must not be used afterwards. For a target the memory behind it is
// freed here.
int32_t plgfxUnlockTexture(uint32_t texture, int level) {
  Tex* t = find(texture);
  if (!t || level < 0 || level >= t->desc.levels) return PLGFX_ERR_INVALIDPARAMS;
  if (!(t->lockedLevels & (1u << level))) return PLGFX_ERR_GENERIC;
  // Cleared before the transfer, so the level is unlocked even when the device refuses the data.
  t->lockedLevels &= ~(1u << level);
  if (isTarget(*t)) {
    PlgfxTexBackend* b = tbe();
    int32_t r = b ? b->writeTarget(texture, t->desc.width, t->desc.height, reinterpret_cast<const uint32_t*>(t->levels[0].data()))
                  : PLGFX_ERR_UNSUPPORTED;
    // The device holds the target's real pixels and later drawing would make this copy stale, so
    // it is dropped and read afresh at the next lock.
    t->levels.clear();
    return r;
  }
  // The whole level travels, however few texels were changed.
  return upload(texture, *t, level);
}

int32_t plgfxSetTexturePalette(uint32_t texture, const uint32_t* palette) {
  Tex* t = find(texture);
  if (!t || !palette || t->desc.format != PLGFX_TEXFMT_P8) return PLGFX_ERR_INVALIDPARAMS;
  // Reads exactly 256 words, so a shorter array must not be passed.
  t->palette.assign(palette, palette + 256);
  // The device holds colours and not indices, so each level has to be decoded again with the new
  // palette. The first failure stops the loop, with the new palette already stored.
  for (int l = 0; l < t->desc.levels; ++l) {
    int32_t r = upload(texture, *t, l);
    if (r != PLGFX_OK) return r;
  }
  return PLGFX_OK;
}

int32_t plgfxSetTextureLOD(uint32_t texture, int level) {
  Tex* t = find(texture);
  if (!t || level < 0) return PLGFX_ERR_INVALIDPARAMS;
  // Held within the chain: asking for 9 on a texture of 4 levels stores 3, and that is what the
  // getter returns.
  t->lod = std::min(level, t->desc.levels - 1);
  if (PlgfxTexBackend* b = tbe()) b->setLod(texture, t->lod);
  return PLGFX_OK;
}

int32_t plgfxGetTextureLOD(uint32_t texture, int* level) {
  Tex* t = find(texture);
  if (!t || !level) return PLGFX_ERR_INVALIDPARAMS;
  *level = t->lod;
  return PLGFX_OK;
}

int32_t plgfxSetTexturePriority(uint32_t texture, uint32_t priority) {
  Tex* t = find(texture);
  if (!t) return PLGFX_ERR_INVALIDPARAMS;
  // Kept for the getter only; the back end is not told and nothing here acts on it.
  t->priority = priority;
  return PLGFX_OK;
}

int32_t plgfxGetTexturePriority(uint32_t texture, uint32_t* priority) {
  Tex* t = find(texture);
  if (!t || !priority) return PLGFX_ERR_INVALIDPARAMS;
  *priority = t->priority;
  return PLGFX_OK;
}

int32_t plgfxPreLoadTexture(uint32_t texture) {
  if (!find(texture)) return PLGFX_ERR_INVALIDPARAMS;
  if (PlgfxTexBackend* b = tbe()) b->preload(texture);
  return PLGFX_OK;
}

int32_t plgfxEvictManagedTextures() {
  if (!plgfxIsOpen()) return PLGFX_ERR_NOTCREATED;
  if (PlgfxTexBackend* b = tbe()) b->evict();
  return PLGFX_OK;
}

int32_t plgfxSetTexture(uint32_t stage, uint32_t texture) {
  if (!plgfxHasDevice()) return PLGFX_ERR_NOTCREATED;
  // Number 0 unbinds the stage and needs no entry in the pool; any other must name a living
  // texture.
  if (stage >= PLGFX_MAX_STAGES || (texture && !find(texture))) return PLGFX_ERR_INVALIDPARAMS;
  pool().stage[stage] = texture;
  PlgfxTexBackend* b = tbe();
  // Without a back end the stage is still noted above. Unbinding then counts as success, since
  // there is nothing on a device to undo.
  if (!b) return texture ? PLGFX_ERR_UNSUPPORTED : PLGFX_OK;
  b->setTexture(stage, texture);
  return PLGFX_OK;
}

int32_t plgfxGetTexture(uint32_t stage, uint32_t* texture) {
  if (!plgfxHasDevice()) return PLGFX_ERR_NOTCREATED;
  if (stage >= PLGFX_MAX_STAGES || !texture) return PLGFX_ERR_INVALIDPARAMS;
  *texture = pool().stage[stage];
  return PLGFX_OK;
}

int32_t plgfxBlt(uint32_t dst, int level, const PLGFXRECT* dstRect, const PLGFXSURFACE* src, const PLGFXRECT* srcRect,
                 uint32_t flags, uint32_t colourKey) {
  if (!src) return PLGFX_ERR_INVALIDPARAMS;
  // Without a source rectangle the whole surface is used.
  PLGFXRECT sr = srcRect ? *srcRect : PLGFXRECT{0, 0, src->width, src->height};
  PlgfxTexBackend* b = tbe();
  if (dst == PLGFX_TARGET_BACKBUFFER) {
    if (level != 0) return PLGFX_ERR_INVALIDPARAMS;
    PLGFXPIXELFORMAT pf{};
    int bw = 0, bh = 0;
    int32_t r = plgfxGetBackBufferFormat(&pf, &bw, &bh);
    if (r != PLGFX_OK) return r;
    // Tested here because the rectangle path below does not take the lock, which would otherwise
    // be the place to find this out.
    if (plgfxBackBufferLocked()) return PLGFX_ERR_GENERIC;
    if (plgfxLostSurfaces() & PLGFX_SURF_BACK) return PLGFX_ERR_SURFACELOST;
    PLGFXRECT dr = dstRect ? *dstRect : PLGFXRECT{0, 0, bw, bh};
    // The sums are made in 64 bits: x 2147483647 with w 1 would overflow an int and could slip
    // past the test.
    if (dr.x < 0 || dr.y < 0 || dr.w < 0 || dr.h < 0 || static_cast<int64_t>(dr.x) + dr.w > bw ||
        static_cast<int64_t>(dr.y) + dr.h > bh)
      return PLGFX_ERR_INVALIDPARAMS;
    // An empty rectangle is a success with nothing to do, and no blitDone() follows.
    if (dr.w == 0 || dr.h == 0) return PLGFX_OK;
    // Where the back end reaches a rectangle of the back buffer, only that rectangle travels: read
    // when a colour key leaves pixels as they were, written after the blit.
    std::vector<uint32_t> words(static_cast<size_t>(dr.w) * static_cast<size_t>(dr.h));
    PLGFXRECT local = {0, 0, dr.w, dr.h};
    // Without a source key every pixel is replaced, so there is nothing to read. If the read
    // fails, or the write further down, the blit is done from the start through the lock.
    if (b && (!(flags & PLGFX_BLT_KEYSRC) || b->readRect(dst, dr, words.data()))) {
      PLGFXSURFACE block = {dr.w, dr.h, PLGFX_TEXFMT_A8R8G8B8, static_cast<size_t>(dr.w) * 4, words.data(), nullptr};
      r = plgfxBltMemory(&block, &local, src, &sr, flags, colourKey);
      if (r != PLGFX_OK) return r;
      // A 16-bit back buffer keeps 5-6-5 colours: the rectangle goes through them whole (a menu's
      // backdrop passes here every frame).
      if (pf.bpp == 16) {
        std::vector<uint16_t> packed(words.size());
        plgfxTexEncode(PLGFX_TEXFMT_R5G6B5, words.data(), dr.w, dr.h, nullptr, packed.data(), static_cast<size_t>(dr.w) * 2);
        plgfxTexDecode(PLGFX_TEXFMT_R5G6B5, packed.data(), static_cast<size_t>(dr.w) * 2, dr.w, dr.h, nullptr, words.data());
      }
      if (b->writeRect(dst, dr, words.data())) {
        b->blitDone(dst, level, dr, sr, src->format, flags);
        return PLGFX_OK;
      }
    }
    // Otherwise through the back-buffer lock: the blit sees and keeps what was drawn around it.
    PLGFXLOCK lock{};
    r = plgfxLockBackBuffer(&lock);
    if (r != PLGFX_OK) return r;
    PLGFXSURFACE back = {lock.width, lock.height, lock.format.bpp == 16 ? PLGFX_TEXFMT_R5G6B5 : PLGFX_TEXFMT_X8R8G8B8,
                         static_cast<size_t>(lock.pitch), lock.pixels, nullptr};
    r = plgfxBltMemory(&back, &dr, src, &sr, flags, colourKey);
    // Unlocked whatever the blit returned, or the back buffer would stay locked. The blit's own
    // error takes precedence over the unlock's.
    int32_t u = plgfxUnlockBackBuffer();
    if (r == PLGFX_OK && b) b->blitDone(dst, level, dr, sr, src->format, flags);
    return r != PLGFX_OK ? r : u;
  }
  Tex* t = find(dst);
  if (!t || level < 0 || level >= t->desc.levels) return PLGFX_ERR_INVALIDPARAMS;
  if (t->lockedLevels & (1u << level)) return PLGFX_ERR_GENERIC;
  PLGFXTEXLOCK lock{};
  int32_t r = plgfxLockTexture(dst, level, &lock);
  if (r != PLGFX_OK) return r;
  // A target's lock copy is A8R8G8B8 even if its description says X8R8G8B8, so the surface is
  // given the copy's form and, just below, its pitch: 1024 bytes for a width of 256.
  PLGFXSURFACE surface = {lock.width, lock.height, isTarget(*t) ? PLGFX_TEXFMT_A8R8G8B8 : lock.format, lock.pitch,
                          lock.pixels, t->palette.empty() ? nullptr : t->palette.data()};
  if (isTarget(*t)) surface.pitch = static_cast<size_t>(lock.width) * 4;
  PLGFXRECT dr = dstRect ? *dstRect : PLGFXRECT{0, 0, lock.width, lock.height};
  r = plgfxBltMemory(&surface, &dr, src, &sr, flags, colourKey);
  // Does the upload, and runs after a failed blit too, so that the level's lock bit does not stay
  // set.
  int32_t u = plgfxUnlockTexture(dst, level);
  if (r == PLGFX_OK && b) b->blitDone(dst, level, dr, sr, src->format, flags);
  return r != PLGFX_OK ? r : u;
}

// Unbinds the stages in use but keeps the textures. Empty stages are skipped, so the back end
// hears only of real changes.
void plgfxTexResetStages() {
  Pool& p = pool();
  for (uint32_t s = 0; s < PLGFX_MAX_STAGES; ++s) {
    if (!p.stage[s]) continue;
    p.stage[s] = 0;
    if (PlgfxTexBackend* b = tbe()) b->setTexture(s, 0);
  }
}

// Counts render targets as well as ordinary textures.
int plgfxTextureCount() { return static_cast<int>(pool().map.size()); }

// Affects textures created from now on; existing ones keep the form chosen at creation.
void plgfxTexForceCpuDecode(int on) { pool().forceCpu = on != 0; }

void plgfxForgetTextures() {
  Pool& p = pool();
  // The numbers are copied out first because plgfxTexRelease() erases from the map, which would
  // break a loop running over it.
  std::vector<uint32_t> ids;
  for (const auto& kv : p.map) ids.push_back(kv.first);
  for (uint32_t id : ids) plgfxTexRelease(id);
  memset(p.stage, 0, sizeof p.stage);
  // Called after the releases, so the back end still gets a release for each texture before it is
  // told of the close.
  if (PlgfxTexBackend* b = tbe()) b->closing();
  // Nothing made before the close can be named after it.
  p.next = 2;
}

// Returns 1 for a living render target and 0 for anything else, in which case the outputs are left
// alone. Either output may be null.
int plgfxTexTargetSize(uint32_t id, int* width, int* height) {
  Tex* t = find(id);
  if (!t || !isTarget(*t)) return 0;
  if (width) *width = t->desc.width;
  if (height) *height = t->desc.height;
  return 1;
}
