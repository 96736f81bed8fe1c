// Stand-in texture cache: keeps sources by name with their users and priorities and records the
// binds, without images or device textures.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvmem.h"
#include "engine/qvtexture/qvtex.h"

namespace {
// Keeps texture sources by name and notes binds, reading no image and making no device texture. A
// source starts with one reference; AddTexture lists it with a reference of the cache's own and a
// count of users, and RemoveTexture drops it with the last user. A variant has to be set before
// the source that should report it is made.
struct Variant {
  std::string name;
  uint32_t variant;
};
std::vector<Variant>& variants() {
  static std::vector<Variant> v;
  return v;
}
// One list serves the whole process, not one TexCache object, so the last release of a cache
// empties it for all of them.
std::vector<TexSource*>& cached() {
  static std::vector<TexSource*> c;
  return c;
}
int g_live = 0;
int g_binds = 0;
char g_bound[8][64];

bool sameName(const char* a, const char* b) { return strcmp(a, b) == 0; }
}  // namespace

uint32_t TexSource::AddRef() { return ++refs; }

uint32_t TexSource::Release() {
  if (--refs) return refs;
  --g_live;
  FreeMem(this);
  return 0;
}

int32_t TexSource::GetName(const char** out) {
  *out = name;
  return QVTEX_OK;
}

int32_t TexSource::GetVariant(uint32_t* out) {
  *out = variant;
  return QVTEX_OK;
}

int32_t TexSource::GetStage(uint32_t* out) {
  *out = stage;
  return QVTEX_OK;
}

int32_t FileTexSource::Create(TexSource** out, const char* name, uint32_t stage, uint32_t premultiplied) {
  auto* s = static_cast<TexSource*>(GetMem(sizeof(TexSource)));
  memset(s, 0, sizeof *s);
  s->refs = 1;
  s->stage = stage;
  s->premultiplied = premultiplied;
  snprintf(s->name, sizeof s->name, "%s", name);
  // The loop runs on after a match, so of several variants set for one name the latest wins.
  for (const Variant& v : variants()) {
    if (v.name == s->name) s->variant = v.variant;
  }
  ++g_live;
  *out = s;
  return QVTEX_OK;
}

int32_t TexCache::Create(TexCache** out, TexCaps*) {
  auto* c = static_cast<TexCache*>(GetMem(sizeof(TexCache)));
  memset(c, 0, sizeof *c);
  c->refs = 1;
  *out = c;
  return QVTEX_OK;
}

uint32_t TexCache::AddRef() { return ++refs; }

uint32_t TexCache::Release() {
  if (--refs) return refs;
  // The cache owns one reference per source however many users it counted, so one release each is
  // enough; a source held elsewhere lives on.
  for (TexSource* s : cached()) {
    s->cached = 0;
    s->Release();
  }
  cached().clear();
  FreeMem(this);
  return 0;
}

int32_t TexCache::SetDefaultGroup(uint32_t mask) {
  defaultGroup = mask;
  return QVTEX_OK;
}

int32_t TexCache::SetActiveGroup(uint32_t mask) {
  // Setting the mask already in force is refused, and a new cache starts at 0, so a first call
  // with 0 fails.
  if (mask == activeGroup) return QVTEX_E_FAIL;
  activeGroup = mask;
  return QVTEX_OK;
}

int32_t TexCache::SetDetailLevel(uint32_t level) {
  if (level == detailLevel) return QVTEX_E_FAIL;
  detailLevel = level;
  return QVTEX_OK;
}

int32_t TexCache::FindTexture(const char* name, TexSource** out) {
  *out = nullptr;
  for (TexSource* s : cached()) {
    if (sameName(s->name, name)) {
      s->AddRef();
      *out = s;
    }
  }
  return QVTEX_OK;
}

int32_t TexCache::AddTexture(TexSource* source, uint32_t, uint32_t, uint32_t) {
  for (TexSource* s : cached()) {
    if (sameName(s->name, source->name)) {
      // Users are counted by name and take no further reference: adding a name twice leaves the
      // count at 2 and needs two removals.
      ++s->cached;
      return QVTEX_OK;
    }
  }
  source->AddRef();
  source->cached = 1;
  cached().push_back(source);
  return QVTEX_OK;
}

int32_t TexCache::RemoveTexture(TexSource* source) {
  auto& c = cached();
  for (size_t i = 0; i < c.size(); ++i) {
    if (!sameName(c[i]->name, source->name)) continue;
    if (--c[i]->cached == 0) {
      TexSource* s = c[i];
      // The entry leaves the list before the release, which may free the source.
      c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
      s->Release();
    }
    break;
  }
  return QVTEX_OK;
}

int32_t TexCache::GetTextureBinder(TexSource*, void** out) {
  *out = nullptr;
  return QVTEX_OK;
}

int32_t TexCache::SetTexturePriority(TexSource* source, uint32_t priority) {
  source->priority = priority;
  return QVTEX_OK;
}

int32_t TexCache::GetTexturePriority(TexSource* source, uint32_t* out) {
  *out = source->priority;
  return QVTEX_OK;
}

int32_t TexCache::PreLoadTexture(TexSource*) { return QVTEX_OK; }

int32_t TexCache::BindTexture(TexSource* source) {
  // Binds on higher stages count too, but names are kept just for stages 0 to 7.
  ++g_binds;
  if (source->stage < 8) snprintf(g_bound[source->stage], sizeof g_bound[0], "%s", source->name);
  return QVTEX_OK;
}

void qvtexStubSetVariant(const char* name, uint32_t variant) { variants().push_back({name, variant}); }
int qvtexStubLiveSources() { return g_live; }
int qvtexStubBindCount() { return g_binds; }
const char* qvtexStubLastBound(uint32_t stage) { return stage < 8 ? g_bound[stage] : ""; }
// The live count stays, as sources made earlier outlive this call.
void qvtexStubReset() {
  variants().clear();
  g_binds = 0;
  memset(g_bound, 0, sizeof g_bound);
}
void qvtexSetNoTexture(uint32_t stage) {
  if (stage < 8) g_bound[stage][0] = 0;
}
