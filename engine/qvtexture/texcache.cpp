// The device's texture capabilities and the cache of textures by name.
#include <cstring>
#include <map>
#include <string>

#include "engine/qvcore/qvmem.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texint.h"
#include "engine/qvtexture/texsize.h"

// Captures the device's texture figures in a counted TexCaps and keeps one Texture per name in a
// sorted map. The first add of a name makes its Texture and ties it to the source; later adds and
// removals only move the Texture's reference count, which stands for its users, until the last one
// takes the entry out. The calls for binder, priority, preload and bind reach the Texture through
// the source's own pointer, not the map, so the source has to be added first. A change of group or
// detail level evicts the managed textures, then walks the map.
struct TEXCACHEENTRY {
  struct Entry {
    Texture* texture;
    uint32_t group;  // the default group when it was added; never changed afterwards
  };
  // Byte-wise order of the names, as the cache walks them.
  std::map<std::string, Entry> map;
};

// --- TexCaps -----------------------------------------------------------------------------------

int32_t TexCaps::Create(TexCaps** out) {
  PLGFXTEXCAPS c{};
  uint32_t known = 0;
  if (plgfxIsOpen() && plgfxGetTextureCaps(&c) == PLGFX_OK) {
    known = 1;
  } else {
    // Cleared again, because a query that failed may have written part of the record.
    c = PLGFXTEXCAPS{};
    c.minTextureWidth = c.minTextureHeight = 1;
  }
  int32_t r = CreateFrom(out, c, 1);
  // CreateFrom marks the memory as known, so the real answer has to be written after it.
  if (r == QVTEX_OK) (*out)->memoryKnown = known;
  return r;
}

int32_t TexCaps::CreateFrom(TexCaps** out, const PLGFXTEXCAPS& c, uint32_t mipFiltering) {
  auto* caps = qvTryNew<TexCaps>();
  if (!caps) return QVTEX_E_FAIL;
  caps->caps = c;
  // A device offering more formats than the list holds has the rest dropped.
  if (caps->caps.formatCount > PLGFX_MAX_TEXFORMATS) caps->caps.formatCount = PLGFX_MAX_TEXFORMATS;
  // GetTextureFormats hands the count out unsigned, where a negative one would turn into a huge
  // length.
  if (caps->caps.formatCount < 0) caps->caps.formatCount = 0;
  caps->mipFiltering = mipFiltering;
  caps->memoryKnown = 1;
  *out = caps;
  return QVTEX_OK;
}

uint32_t TexCaps::AddRef() { return ++refs; }

uint32_t TexCaps::Release() {
  if (--refs) return refs;
  delete this;
  return 0;
}

int32_t TexCaps::GetTextureCaps(const PLGFXTEXCAPS** out) {
  *out = &caps;
  return QVTEX_OK;
}

int32_t TexCaps::GetDevice(int* out) {
  *out = plgfxHasDevice();
  return *out ? QVTEX_OK : QVTEX_E_FAIL;
}

int32_t TexCaps::GetDirectDraw(int* out) {
  *out = plgfxIsOpen();
  return *out ? QVTEX_OK : QVTEX_E_FAIL;
}

int32_t TexCaps::GetTextureFormats(const PLGFXTEXFORMAT** list, uint32_t* count) {
  *list = caps.formats;
  *count = static_cast<uint32_t>(caps.formatCount);
  return QVTEX_OK;
}

// --- TexCache ----------------------------------------------------------------------------------

namespace {
// Having no open layer or no created device counts as success: there is nothing to evict, and the
// cache must still be able to change groups or close.
int32_t evict() {
  if (!plgfxIsOpen()) return QVTEX_OK;
  int32_t r = plgfxEvictManagedTextures();
  return r == PLGFX_ERR_NOTCREATED ? QVTEX_OK : r;
}

// Turns both a null source and a source without a texture into E_FAIL, so a caller that gets
// QVTEX_OK can use *out unchecked.
int32_t textureOf(TexSource* source, Texture** out) {
  *out = nullptr;
  if (!source) return QVTEX_E_FAIL;
  int32_t r = source->GetTexture(out);
  if (r != QVTEX_OK) return r;
  return *out ? QVTEX_OK : QVTEX_E_FAIL;
}
}  // namespace

int32_t TexCache::Create(TexCache** out, TexCaps* caps) {
  if (!caps) return QVTEX_E_FAIL;
  auto* c = qvTryNew<TexCache>();
  auto* e = qvTryNew<TEXCACHEENTRY>();
  // Either allocation may have failed alone; deleting the null one does nothing.
  if (!c || !e) {
    delete c;
    delete e;
    return QVTEX_E_FAIL;
  }
  c->entries = e;
  c->caps = caps;
  caps->AddRef();
  // Full detail when the memory cannot be told.
  c->detailLevel = caps->memoryKnown ? texDetailFromMemory(caps->caps.totalTextureMemory) : 0;
  *out = c;
  return QVTEX_OK;
}

uint32_t TexCache::AddRef() { return ++refs; }

// Only the last reference does any work. When the eviction fails the count stays at 1 and the
// cache remains usable, so a nonzero result can also mean that the release has to be tried again.
uint32_t TexCache::Release() {
  if (refs > 1) return --refs;
  if (int32_t r = evict(); r != QVTEX_OK) return refs;  // kept, as the device refused
  refs = 0;
  for (auto& [name, entry] : entries->map) {
    // Users that still hold the texture let it go with the cache.
    Texture* t = entry.texture;
    if (t->source) t->source->SetTexture(nullptr);
    while (t->Release() != 0) {
    }
  }
  delete entries;
  caps->Release();
  delete this;
  return 0;
}

int32_t TexCache::SetDevice(TexCaps* newCaps) {
  if (!newCaps) return QVTEX_E_FAIL;
  // The new reference is taken before the old one is dropped, so passing the caps already in use
  // cannot free them in between.
  newCaps->AddRef();
  for (auto& [name, entry] : entries->map) {
    if (int32_t r = entry.texture->SetCaps(newCaps); r != QVTEX_OK) {
      newCaps->Release();
      return r;
    }
  }
  caps->Release();
  caps = newCaps;
  return QVTEX_OK;
}

// The pointer is lent: no reference is added for the caller.
int32_t TexCache::GetDevice(TexCaps** out) {
  *out = caps;
  return QVTEX_OK;
}

// Concerns textures added from now on; those in the map keep the group stored in their entry.
int32_t TexCache::SetDefaultGroup(uint32_t mask) {
  defaultGroup = mask;
  return QVTEX_OK;
}

int32_t TexCache::GetDefaultGroup(uint32_t* out) {
  *out = defaultGroup;
  return QVTEX_OK;
}

int32_t TexCache::SetActiveGroup(uint32_t mask) {
  if (mask == activeGroup) return QVTEX_E_FAIL;
  if (int32_t r = evict(); r != QVTEX_OK) return r;
  for (auto& [name, entry] : entries->map) {
    // One shared bit is enough: with mask 6 an entry of group 2 gets its surface (2 & 6 = 2),
    // while one of group 1 loses it (1 & 6 = 0).
    int32_t r = (entry.group & mask) ? entry.texture->CreateSurface() : entry.texture->ReleaseSurface();
    if (r != QVTEX_OK) return r;
  }
  // Stored only after the whole walk succeeded, so a call that failed halfway can be repeated with
  // the same mask and is not refused as unchanged.
  activeGroup = mask;
  return QVTEX_OK;
}

int32_t TexCache::GetActiveGroup(uint32_t* out) {
  *out = activeGroup;
  return QVTEX_OK;
}

int32_t TexCache::SetDetailLevel(uint32_t level) {
  if (level == detailLevel) return QVTEX_E_FAIL;
  if (int32_t r = evict(); r != QVTEX_OK) return r;
  // The level goes to textures of inactive groups as well, not just to those with a surface.
  for (auto& [name, entry] : entries->map) {
    if (int32_t r = entry.texture->SetLOD(level); r != QVTEX_OK) return r;
  }
  detailLevel = level;
  return QVTEX_OK;
}

int32_t TexCache::GetDetailLevel(uint32_t* out) {
  *out = detailLevel;
  return QVTEX_OK;
}

int32_t TexCache::FindTexture(const char* name, TexSource** out) {
  *out = nullptr;
  auto it = entries->map.find(name);
  if (it == entries->map.end()) return QVTEX_OK;
  *out = it->second.texture->source;
  (*out)->AddRef();
  return QVTEX_OK;
}

int32_t TexCache::AddTexture(TexSource* source, uint32_t lodControl, uint32_t, uint32_t premultiplied) {
  const char* name = nullptr;
  if (int32_t r = source->GetName(&name); r != QVTEX_OK) return r;
  auto it = entries->map.find(name);
  if (it != entries->map.end()) {
    // A known name gains a user and nothing else: the source passed in is not tied to the Texture,
    // which keeps the source it was made with.
    it->second.texture->AddRef();
    return QVTEX_OK;
  }
  auto* t = qvTryNew<Texture>(source, caps, lodControl, premultiplied);
  if (!t) return QVTEX_E_FAIL;
  entries->map.emplace(name, TEXCACHEENTRY::Entry{t, defaultGroup});
  // The whole masks are compared here, not single bits: default group 1 under active group 3 gets
  // no surface at this point.
  if (defaultGroup == activeGroup) {
    if (int32_t r = t->SetLOD(detailLevel); r != QVTEX_OK) return r;
    if (int32_t r = t->CreateSurface(); r != QVTEX_OK) return r;
  }
  return source->SetTexture(t);
}

int32_t TexCache::RemoveTexture(TexSource* source) {
  const char* name = nullptr;
  if (int32_t r = source->GetName(&name); r != QVTEX_OK) return r;
  auto it = entries->map.find(name);
  if (it == entries->map.end()) return QVTEX_OK;
  // Copied out of the entry, since erasing the entry ends the iterator's life but the release
  // below still needs the Texture.
  Texture* t = it->second.texture;
  // A count of 1 means this is the last user. With 3 users the count just falls to 2 and the name
  // stays in the map.
  if (t->refs == 1) {
    // The source is cleared before the texture lets it go, so that no stale pointer stays.
    if (t->source) t->source->SetTexture(nullptr);
    entries->map.erase(it);
  }
  t->Release();
  return QVTEX_OK;
}

int32_t TexCache::SetTextureBinder(TexSource* source, TexBinder* binder) {
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  return t->SetBinder(binder);
}

int32_t TexCache::GetTextureBinder(TexSource* source, void** out) {
  *out = nullptr;
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  // GetBinder needs a TexBinder pointer to fill, so the result passes through a local before it
  // becomes the caller's void pointer.
  TexBinder* b = nullptr;
  t->GetBinder(&b);
  *out = b;
  return QVTEX_OK;
}

int32_t TexCache::SetTexturePriority(TexSource* source, uint32_t priority) {
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  return t->SetPriority(priority);
}

int32_t TexCache::GetTexturePriority(TexSource* source, uint32_t* out) {
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  return t->GetPriority(out);
}

int32_t TexCache::PreLoadTexture(TexSource* source) {
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  return t->PreLoad();
}

int32_t TexCache::BindTexture(TexSource* source) {
  const char* name = "";
  uint32_t stage = 0;
  if (source) {
    source->GetName(&name);
    source->GetStage(&stage);
  }
  // Noted before the lookup, so a bind that then fails is noted too; a null source goes down under
  // stage 0.
  qvtexTestNoteBind(stage, name);
  Texture* t = nullptr;
  if (int32_t r = textureOf(source, &t); r != QVTEX_OK) return r;
  return t->Bind();
}

int32_t TexCache::RestoreAll() {
  for (auto& [name, entry] : entries->map) {
    // The first failure ends the walk, and textures later in name order are not restored by this
    // call.
    if (int32_t r = entry.texture->Restore(); r != QVTEX_OK) return r;
  }
  return QVTEX_OK;
}

int32_t TexCache::ForgetSurfaces() {
  // Results are not looked at, so each texture is told, whatever an earlier one returned.
  for (auto& [name, entry] : entries->map) entry.texture->ForgetSurface();
  return QVTEX_OK;
}

int32_t TexCache::NullMethod1(uint32_t) { return QVTEX_OK; }

int32_t TexCache::GetFormatInfo(uint32_t (*first)[11], uint32_t (*second)[10]) {
  // Both blocks are checked before either is written, so a failing call changes neither.
  if (!first || !second) return QVTEX_E_FAIL;
  // The size is that of the whole array, 11 words or 44 bytes, as the parameter points to an array
  // and not to its first word.
  std::memset(*first, 0, sizeof *first);
  std::memset(*second, 0, sizeof *second);
  return QVTEX_OK;
}

int32_t TexCache::NullMethod0() { return QVTEX_OK; }

int32_t TexCache::EndFrame() { return NullMethod0(); }

// Counts names, not users: a texture added three times is one.
uint32_t TexCache::Count() const { return static_cast<uint32_t>(entries->map.size()); }
