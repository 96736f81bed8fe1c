// The texture cache and its image sources, as the material system uses them: sources made by
// name for a texture stage, cached once per name, given priorities and bound on their stage.
#pragma once
#include <cstdint>

// Status results: 0 success, E_FAIL otherwise.
constexpr int32_t QVTEX_OK = 0;
constexpr int32_t QVTEX_E_FAIL = static_cast<int32_t>(0x80004005u);

// An image source: counted, named, made for one texture stage. Its variant is the alpha kind of
// the image found: 0 plain, 1 blended alpha ("_AB"), 2 alpha test ("_AT").
struct TexSource {
  uint32_t AddRef();
  uint32_t Release();
  int32_t GetName(const char** out);
  int32_t GetVariant(uint32_t* out);
  int32_t GetStage(uint32_t* out);

  uint32_t refs;
  uint32_t stage;
  uint32_t variant;
  uint32_t premultiplied;
  uint32_t cached;  // users counted by the cache
  uint32_t priority;
  char name[64];
};

// A source for the texture of that name on a texture stage; no file is read yet.
struct FileTexSource {
  static int32_t Create(TexSource** out, const char* name, uint32_t stage, uint32_t premultiplied);
};

struct TexCaps;

// The one cache of textures by name.
struct TexCache {
  static int32_t Create(TexCache** out, TexCaps* caps);
  uint32_t AddRef();
  uint32_t Release();
  int32_t SetDefaultGroup(uint32_t mask);
  int32_t SetActiveGroup(uint32_t mask);
  int32_t SetDetailLevel(uint32_t level);
  // The cached source of that name with an added reference, or null (and success).
  int32_t FindTexture(const char* name, TexSource** out);
  int32_t AddTexture(TexSource* source, uint32_t lodControl, uint32_t unused, uint32_t premultiplied);
  int32_t RemoveTexture(TexSource* source);
  // *out is non-null when the texture is set on the device by a binder of its own.
  int32_t GetTextureBinder(TexSource* source, void** out);
  int32_t SetTexturePriority(TexSource* source, uint32_t priority);
  int32_t GetTexturePriority(TexSource* source, uint32_t* out);
  int32_t PreLoadTexture(TexSource* source);
  // Sets the texture on the device stage it was made for.
  int32_t BindTexture(TexSource* source);

  uint32_t refs;
  uint32_t defaultGroup, activeGroup, detailLevel;
};

// --- Controls of the stand-in cache (tests) -------------------------------------------------------

// The variant the next sources of that name get (0 plain, 1 blended alpha, 2 alpha test).
void qvtexStubSetVariant(const char* name, uint32_t variant);
// Sources made and not yet freed.
int qvtexStubLiveSources();
// Binds so far, and the name last bound on a stage ("" for none).
int qvtexStubBindCount();
const char* qvtexStubLastBound(uint32_t stage);
// Forgets the variants and the bind record.
void qvtexStubReset();

// Sets no texture on a device stage (the device's own call once the graphics layer binds textures).
void qvtexSetNoTexture(uint32_t stage);
