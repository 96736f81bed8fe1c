// The texture cache, the device's texture capabilities, texture objects and their image sources.
// The material system hands every stage texture to the one cache, which keeps one Texture per
// source name, counts its users, gives device textures only to the active groups, sets the level of
// detail of all at once and restores them after the device was lost.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx.h"

// Status results: 0 success, E_FAIL otherwise (or the graphics layer's error).
constexpr int32_t QVTEX_OK = 0;
constexpr int32_t QVTEX_E_FAIL = static_cast<int32_t>(0x80004005u);

enum { QVTEX_MAXLEVELS = 16 };

// An image as a source supplies it: its levels largest first, each its own rows in the order the
// file stores them (rows of pixels at `pitch` bytes, or rows of 4 by 4 blocks).
struct TEXIMAGEDESC {
  uint32_t width, height;
  int format;           // PLGFX_TEXFMT_*
  uint32_t mipmaps;     // 1 when the image brings a mip chain
  uint32_t levels;      // levels given, at least 1
  uint32_t stage;       // the texture stage the texture is bound to
  const uint8_t* pixels[QVTEX_MAXLEVELS];
  size_t pitch[QVTEX_MAXLEVELS];
  const uint32_t* palette;  // P8 only
};

struct Texture;

// An image source: counted, named, bound to one texture stage. Files and glyph pages implement it.
struct TexSource {
  virtual ~TexSource() = default;
  uint32_t AddRef();
  // The last release frees the source.
  uint32_t Release();
  // Loads the image; its pixels stay valid until FreeImage.
  virtual int32_t GetImage(TEXIMAGEDESC* out) = 0;
  virtual int32_t FreeImage() = 0;
  int32_t SetTexture(Texture* texture);
  int32_t GetTexture(Texture** out);
  int32_t GetName(const char** out);
  // The alpha kind of the image: 0 plain, 1 blended ("_AB"), 2 alpha test ("_AT").
  virtual int32_t GetVariant(uint32_t* out);
  int32_t GetStage(uint32_t* out);

  uint32_t refs = 1;
  uint32_t stage = 0;
  Texture* texture = nullptr;  // set by the cache, not referenced
  char name[64] = {};
};

// The source of a texture file "textures\<name>" (DDS while DXT textures are in use, else BMP).
struct FileTexSource : TexSource {
  // A source for the texture of that name on a texture stage; no file is read yet.
  static int32_t Create(TexSource** out, const char* name, uint32_t stage, uint32_t premultiplied);
  ~FileTexSource() override;
  int32_t GetImage(TEXIMAGEDESC* out) override;
  int32_t FreeImage() override;
  // Which file serves the name; before the first load the files are looked for, not read.
  int32_t GetVariant(uint32_t* out) override;

  uint32_t variant = 0;
  uint32_t variantKnown = 0;
  uint32_t premultiplied = 0;
  // The data file being read when the source was made (the material that names the texture),
  // for the report of a texture that no file serves: the image is only loaded later.
  char namedIn[64] = {};
  TEXIMAGE image{};            // the file while loaded
  uint8_t* flipped = nullptr;  // its levels with their rows reversed, while loaded
};

// What the open device can do with textures, captured once.
struct TexCaps {
  // From the open device: its texture formats (at most 100), limits and memory. Without a device
  // the caps have no formats and an unknown memory.
  static int32_t Create(TexCaps** out);
  // From a description (devices other than the open one, and tests).
  static int32_t CreateFrom(TexCaps** out, const PLGFXTEXCAPS& caps, uint32_t mipFiltering);
  uint32_t AddRef();
  uint32_t Release();
  int32_t GetTextureCaps(const PLGFXTEXCAPS** out);
  // The layer has one rendering device and one open adapter, held inside it: these say whether
  // they exist (1) or not (0), E_FAIL when they do not.
  int32_t GetDevice(int* out);
  int32_t GetDirectDraw(int* out);
  // The layer keeps the display's and the device's texture figures in one record: both give it.
  int32_t GetDDCaps(const PLGFXTEXCAPS** out) { return GetTextureCaps(out); }
  int32_t GetDeviceDesc(const PLGFXTEXCAPS** out) { return GetTextureCaps(out); }
  int32_t GetTextureFormats(const PLGFXTEXFORMAT** list, uint32_t* count);

  uint32_t refs = 1;
  uint32_t mipFiltering = 1;  // the device filters between mip levels
  uint32_t memoryKnown = 0;
  PLGFXTEXCAPS caps{};
};

// Sets a texture on the device in place of a plain texture (glyph pages); owned by its texture.
struct TexBinder {
  virtual ~TexBinder() = default;
  // The device was restored.
  virtual void Restored() {}
  virtual int32_t Bind(uint32_t stage) = 0;
};

// The device side of one cached texture: its source, the caps and, while in the active group, one
// device texture with its mip levels.
struct Texture {
  Texture(TexSource* source, TexCaps* caps, uint32_t lodControl, uint32_t premultiplied);
  uint32_t AddRef();
  uint32_t Release();
  int32_t PreLoad();
  int32_t SetBinder(TexBinder* binder);
  int32_t GetBinder(TexBinder** out);
  int32_t Bind();
  int32_t SetPriority(uint32_t priority);
  int32_t GetPriority(uint32_t* out);
  int32_t SetLOD(uint32_t level);
  int32_t CreateSurface();
  int32_t ReleaseSurface();
  int32_t Restore();
  int32_t SetCaps(TexCaps* caps);
  // 1 while the layer still has the device texture as it was made.
  bool Kept() const;
  // The device that had the texture is gone: the number is dropped without a release, and the
  // next restore or change of caps makes the texture again.
  int32_t ForgetSurface();

  uint32_t refs = 1;
  uint32_t priority = 0;
  uint32_t lod = 0;
  TexSource* source;
  TexCaps* caps;
  uint32_t surface = 0;  // the graphics layer's texture, or 0
  uint32_t width = 0, height = 0, stage = 0, mipmapped = 0;
  int format = 0;        // of the device texture
  TexBinder* binder = nullptr;
  uint32_t lodControl;
  uint32_t premultiplied;
  uint32_t mipCount = 0;  // levels of the device texture (0 without mipmaps)
  uint32_t forgotten = 0;  // had a device texture on a device that is gone
};

struct TEXCACHEENTRY;

// The one cache of textures by name.
struct TexCache {
  static int32_t Create(TexCache** out, TexCaps* caps);
  uint32_t AddRef();
  uint32_t Release();
  int32_t SetDevice(TexCaps* caps);
  int32_t GetDevice(TexCaps** out);
  int32_t SetDefaultGroup(uint32_t mask);
  int32_t GetDefaultGroup(uint32_t* out);
  int32_t SetActiveGroup(uint32_t mask);
  int32_t GetActiveGroup(uint32_t* out);
  int32_t SetDetailLevel(uint32_t level);
  int32_t GetDetailLevel(uint32_t* out);
  // The cached source of that name with an added reference, or null (and success).
  int32_t FindTexture(const char* name, TexSource** out);
  int32_t AddTexture(TexSource* source, uint32_t lodControl, uint32_t unused, uint32_t premultiplied);
  int32_t RemoveTexture(TexSource* source);
  int32_t SetTextureBinder(TexSource* source, TexBinder* binder);
  // *out is non-null when the texture is set on the device by a binder of its own.
  int32_t GetTextureBinder(TexSource* source, void** out);
  int32_t SetTexturePriority(TexSource* source, uint32_t priority);
  int32_t GetTexturePriority(TexSource* source, uint32_t* out);
  int32_t PreLoadTexture(TexSource* source);
  // Sets the texture on the device stage it was made for.
  int32_t BindTexture(TexSource* source);
  int32_t RestoreAll();
  // The device was made again: every texture forgets the number it had (see Texture::ForgetSurface).
  int32_t ForgetSurfaces();
  // Takes one word and does nothing.
  int32_t NullMethod1(uint32_t word);
  // Two blocks of format figures that nothing reads: both come back zeroed, so a caller never sees
  // stale words; a null block fails.
  int32_t GetFormatInfo(uint32_t (*first)[11], uint32_t (*second)[10]);
  // Called after every present; nothing to do.
  int32_t NullMethod0();
  int32_t EndFrame();
  // Textures in the map (tests and the debug pages).
  uint32_t Count() const;

  uint32_t refs = 1;
  uint32_t defaultGroup = 0, activeGroup = 0, detailLevel = 0;
  TexCaps* caps = nullptr;
  TEXCACHEENTRY* entries = nullptr;  // the map by name
};

// Sets no texture on a device stage.
void qvtexSetNoTexture(uint32_t stage);

// --- Test support ------------------------------------------------------------------------------
// Tests of modules above the textures make textured materials without texture files. Once
// placeholders are on, a name that no file serves gets a 4 by 4 white image (with the variant set
// for it) in place of the fatal "Failed to load texture".
void qvtexTestPlaceholders(int on);
// The variant the placeholder of that name reports (0 plain, 1 blended alpha, 2 alpha test).
void qvtexTestSetVariant(const char* name, uint32_t variant);
// Sources made and not yet freed; cache binds so far and the name last bound on a stage.
int qvtexTestLiveSources();
int qvtexTestBindCount();
const char* qvtexTestLastBound(uint32_t stage);
// Turns placeholders on and forgets the variants and the bind record.
void qvtexTestReset();

// Earlier names of the test support, still called by tests of other modules.
inline void qvtexStubSetVariant(const char* name, uint32_t variant) { qvtexTestSetVariant(name, variant); }
inline int qvtexStubLiveSources() { return qvtexTestLiveSources(); }
inline int qvtexStubBindCount() { return qvtexTestBindCount(); }
inline const char* qvtexStubLastBound(uint32_t stage) { return qvtexTestLastBound(stage); }
inline void qvtexStubReset() { qvtexTestReset(); }
