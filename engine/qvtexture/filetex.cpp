// Image sources: the counted base every source shares, the source of a texture file, and the test
// support (placeholders for names without files, the record of binds).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texint.h"

// --- TexSource ---------------------------------------------------------------------------------

uint32_t TexSource::AddRef() { return ++refs; }

// The last release deletes the object, so the caller must not touch it once 0 comes back. It also
// means a source has to be created with new.
uint32_t TexSource::Release() {
  if (--refs) return refs;
  delete this;
  return 0;
}

// Keeps the bare pointer without counting a reference, and GetTexture hands it out the same way,
// so the texture must be detached here before it goes away.
int32_t TexSource::SetTexture(Texture* t) {
  texture = t;
  return QVTEX_OK;
}

int32_t TexSource::GetTexture(Texture** out) {
  *out = texture;
  return QVTEX_OK;
}

// The text belongs to the source and is valid only as long as the source is.
int32_t TexSource::GetName(const char** out) {
  *out = name;
  return QVTEX_OK;
}

int32_t TexSource::GetVariant(uint32_t* out) {
  *out = 0;
  return QVTEX_OK;
}

int32_t TexSource::GetStage(uint32_t* out) {
  *out = stage;
  return QVTEX_OK;
}

// --- FileTexSource -----------------------------------------------------------------------------

namespace {
// The position is the variant number: 0 for the plain name, 1 for "_AB", 2 for "_AT".
const char* const kSuffix[3] = {"", "_AB", "_AT"};

// A placeholder: 4 by 4 opaque white.
const uint32_t kWhite[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

bool exists(const char* pattern, const char* name, const char* suffix) {
  char file[QVFS_MAXNAME];
  // snprintf returns the length the full name would need. A name that was cut could match some
  // other file, so it counts as not found.
  if (snprintf(file, sizeof file, pattern, name, suffix) >= static_cast<int>(sizeof file)) return false;
  return qvfsFileSize(file) >= 0;
}
}  // namespace

// Only the name is noted; no file is opened, so a missing texture shows up first in GetImage.
int32_t FileTexSource::Create(TexSource** out, const char* name, uint32_t stage, uint32_t premultiplied) {
  auto* s = qvTryNew<FileTexSource>();
  if (!s) return QVTEX_E_FAIL;
  s->stage = stage;
  s->premultiplied = premultiplied;
  snprintf(s->name, sizeof s->name, "%s", name);
  // The image may be loaded much later, when another file is being read, so the file naming this
  // texture is remembered now for the error message.
  qvFatalFileBeingRead(s->namedIn, sizeof s->namedIn);
  qvtexTestNoteSource(1);
  *out = s;
  return QVTEX_OK;
}

FileTexSource::~FileTexSource() {
  FreeImage();
  qvtexTestNoteSource(-1);
}

// Before the first load the answer comes from looking for files and is not kept; GetImage sets the
// variant that was really loaded, and that one is returned from then on.
int32_t FileTexSource::GetVariant(uint32_t* out) {
  if (!variantKnown) {
    // The files the load would find, looked for in the same order.
    uint32_t v = 0;
    bool found = false;
    if (qvtexDXTCActive()) {
      // With DXTC active any .dds comes before any .bmp: if "brick_AB.dds" and "brick.bmp" exist,
      // the variant is 1, not 0.
      for (uint32_t i = 0; i < 3 && !found; ++i)
        if (exists("textures\\%s%s.dds", name, kSuffix[i])) v = i, found = true;
    }
    for (uint32_t i = 0; i < 3 && !found; ++i)
      if (exists("textures\\%s%s.bmp", name, kSuffix[i])) v = i, found = true;
    if (!found) qvtexTestPlaceholder(name, &v);
    *out = v;
    return QVTEX_OK;
  }
  *out = variant;
  return QVTEX_OK;
}

// The pixel pointers handed out refer to the loaded file, to flipped or to kWhite. Those into the
// first two stay valid only until FreeImage, the next GetImage or the end of the source.
int32_t FileTexSource::GetImage(TEXIMAGEDESC* out) {
  memset(out, 0, sizeof *out);
  FreeImage();
  out->stage = stage;
  if (qvtexLoadImage(name, premultiplied, &image) != QVTEX_OK) {
    uint32_t v = 0;
    // Unless the tests have switched placeholders on, a texture that cannot be loaded ends in one
    // of the fatal errors below.
    if (!qvtexTestPlaceholder(name, &v)) {
      if (namedIn[0]) QV_FATAL("Failed to load texture %s (named in %s)", name, namedIn);
      QV_FATAL("Failed to load texture %s", name);
    }
    variant = v;
    variantKnown = 1;
    out->width = out->height = 4;
    out->format = PLGFX_TEXFMT_A8R8G8B8;
    out->levels = 1;
    out->pixels[0] = reinterpret_cast<const uint8_t*>(kWhite);
    // 4 pixels of 4 bytes each.
    out->pitch[0] = 16;
    return QVTEX_OK;
  }
  variant = image.variant;
  variantKnown = 1;
  if (image.kind == QVTEXIMG_BMP) {
    const TEXBMPINFO& b = image.bmp;
    out->width = static_cast<uint32_t>(b.width);
    out->height = static_cast<uint32_t>(b.height);
    out->format = b.bits == 32 ? PLGFX_TEXFMT_A8R8G8B8 : PLGFX_TEXFMT_R8G8B8;
    out->levels = 1;
    out->pitch[0] = b.stride;
    out->pixels[0] = b.pixels;
    // Bottom-up pictures are used straight from the loaded file; only top-down ones need a
    // reversed copy.
    if (!b.bottomUp) {
      // Textures take a bitmap's rows bottom first, as most bitmaps store them.
      const size_t bytes = static_cast<size_t>(b.stride) * static_cast<size_t>(b.height);
      flipped = qvTryNewArray<uint8_t>(bytes);
      if (!flipped) return QVTEX_E_FAIL;
      for (int32_t y = 0; y < b.height; ++y)
        memcpy(flipped + static_cast<size_t>(y) * b.stride, b.pixels + static_cast<size_t>(b.height - 1 - y) * b.stride,
               b.stride);
      out->pixels[0] = flipped;
    }
    return QVTEX_OK;
  }
  // A DDS file stores its rows top first: they are reversed once on their way into the texture.
  const TEXDDSINFO& d = image.dds;
  const uint8_t* file = static_cast<const uint8_t*>(image.block);
  out->width = d.width;
  out->height = d.height;
  // Relies on both lists keeping the same order, with d.format counting from 1: 1 gives DXT1 and 2
  // the format after it.
  out->format = PLGFX_TEXFMT_DXT1 + static_cast<int>(d.format) - 1;
  // Decided by the number of levels in the file, not by the number handed on in levels.
  out->mipmaps = d.fileLevels >= 3 ? 1 : 0;
  out->levels = d.levels;
  // All levels share one block, laid end to end: with sizes of 2048 and 512 the second level
  // starts at 2048.
  size_t total = 0;
  for (uint32_t i = 0; i < d.levels; ++i) total += d.size[i];
  flipped = qvTryNewArray<uint8_t>(total);
  if (!flipped) return QVTEX_E_FAIL;
  size_t at = 0;
  uint32_t w = d.width, h = d.height;
  for (uint32_t i = 0; i < d.levels; ++i) {
    out->pixels[i] = flipped + at;
    out->pitch[i] = plgfxTexLevelPitch(out->format, static_cast<int>(w));
    if (!texddsFlipLevel(d.format, w, h, file + d.offset[i], flipped + at)) {
      // Rows that do not fill whole blocks: the level is decoded, reversed and compressed again.
      std::vector<uint32_t> words(static_cast<size_t>(w) * h), back(words.size());
      plgfxTexDecode(out->format, file + d.offset[i], out->pitch[i], static_cast<int>(w), static_cast<int>(h), nullptr,
                     words.data());
      // Row y takes row h - 1 - y; words and back both hold w pixels per row without padding.
      for (uint32_t y = 0; y < h; ++y) memcpy(&back[y * w], &words[(h - 1 - y) * w], w * 4);
      plgfxTexEncode(out->format, back.data(), static_cast<int>(w), static_cast<int>(h), nullptr, flipped + at,
                     out->pitch[i]);
    }
    at += d.size[i];
    // Each level halves the one before, rounding down but not below 1: 8 by 2 is followed by 4 by
    // 1, 2 by 1 and 1 by 1.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return QVTEX_OK;
}

// May be called again at any time: deleting a null flipped does nothing, and the destructor and
// GetImage both count on that.
int32_t FileTexSource::FreeImage() {
  if (image.block) qvtexFreeImage(&image);
  delete[] flipped;
  flipped = nullptr;
  return QVTEX_OK;
}

// --- Test support ------------------------------------------------------------------------------

namespace {
struct TestState {
  int placeholders = 0;
  std::vector<std::pair<std::string, uint32_t>> variants;
  int live = 0;
  int binds = 0;
  char bound[PLGFX_MAX_STAGES][64] = {};
};
// Built at the first call, so it is ready even when static objects elsewhere use it during
// start-up.
TestState& test() {
  static TestState t;
  return t;
}
}  // namespace

void qvtexTestNoteBind(uint32_t stage, const char* name) {
  // Binds to stages out of range are counted too, though their names are not kept.
  ++test().binds;
  if (stage < PLGFX_MAX_STAGES) snprintf(test().bound[stage], sizeof test().bound[0], "%s", name);
}
void qvtexTestNoteSource(int delta) { test().live += delta; }
int qvtexTestPlaceholder(const char* name, uint32_t* variant) {
  *variant = 0;
  if (!test().placeholders) return 0;
  // The search runs to the end, so of several entries for one name the latest wins;
  // qvtexTestSetVariant can therefore simply append.
  for (const auto& [n, v] : test().variants)
    if (n == name) *variant = v;
  return 1;
}

void qvtexTestPlaceholders(int on) { test().placeholders = on; }
void qvtexTestSetVariant(const char* name, uint32_t variant) { test().variants.emplace_back(name, variant); }
int qvtexTestLiveSources() { return test().live; }
int qvtexTestBindCount() { return test().binds; }
const char* qvtexTestLastBound(uint32_t stage) { return stage < PLGFX_MAX_STAGES ? test().bound[stage] : ""; }
// Also switches placeholders on. The live count is left alone, because sources that still exist
// will lower it when they are destroyed.
void qvtexTestReset() {
  TestState& t = test();
  t.placeholders = 1;
  t.variants.clear();
  t.binds = 0;
  memset(t.bound, 0, sizeof t.bound);
}

// Clears the recorded name without counting a bind, and works without a device as well.
void qvtexSetNoTexture(uint32_t stage) {
  if (stage < PLGFX_MAX_STAGES) test().bound[stage][0] = 0;
  if (plgfxHasDevice()) plgfxSetTexture(stage, 0);
}
