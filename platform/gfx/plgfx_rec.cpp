// The recording back end: a pretended machine whose device records every call it receives.
#include "platform/gfx/plgfx_rec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_texbackend.h"

namespace {
// The record keeps the newest lines only, so that a long run on the recorder stays bounded.
std::deque<std::string> g_lines;
// Starts at 65536 lines. line() compares against this after each append, so a lowered limit takes
// effect with the next recorded call, not at once.
size_t g_limit = kPlgfxRecDefaultLimit;
// Counts what line() pops off the front. Added to plgfxRecCount() it gives the lines recorded
// since the last clear, even after the oldest have gone.
uint64_t g_dropped = 0;
// Empty stands for the default machine: machine() fills it on first use, so clearing it is enough
// to get the default back.
std::vector<PLGFXRECADAPTER> g_machine;
// Copies made by draw(), because the caller's arrays need not outlive the call. drawBuffer()
// leaves these alone, so they describe the last draw from plain memory.
std::vector<uint8_t> g_lastVertices;
std::vector<uint16_t> g_lastIndices;
uint32_t g_lastFvf = 0, g_lastCount = 0;
// The vertices of the newest few draws, newest last: a call that draws more than once.
struct KeptDraw {
  // Holds vertexCount vertices of plgfxFvfSize(fvf) bytes each, so a reader needs both fields
  // below to step through it.
  std::vector<uint8_t> vertices;
  uint32_t fvf, count;
};
std::deque<KeptDraw> g_kept;
// Null means that every creation succeeds. The hook belongs to the file, not to a back end object,
// so it stays set until it is replaced.
int32_t (*g_surfaceHook)(int, int, int, int, int) = nullptr;
int32_t (*g_zHook)(int) = nullptr;
// Handed back unchanged by gammaControl() and setGammaRamp(), so a test can make either step of
// the gamma path fail separately.
int32_t g_gammaControl = PLGFX_OK, g_gammaSet = PLGFX_OK;

// The attribute has the compiler check the arguments against the format. It needs a declaration of
// its own because GCC does not accept it in this place on a definition.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
  // vsnprintf cuts a longer text to 255 characters and the terminator, so a line is shortened
  // rather than written past the array.
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_lines.emplace_back(text);
  // A loop rather than a single test, since the limit may have been lowered by many lines since
  // the last call. With 100 lines kept and the limit now 10, the next call drops 91.
  while (g_lines.size() > g_limit) {
    g_lines.pop_front();
    ++g_dropped;
  }
}

// Leaves at least one adapter in the list, which is what lets the texture caps read element 0
// without a check. The reference is to the live list, so plgfxRecSetMachine() changes what it
// shows.
const std::vector<PLGFXRECADAPTER>& machine() {
  if (g_machine.empty()) g_machine.push_back(plgfxRecDefaultAdapter());
  return g_machine;
}

// Answers from the pretended machine and the injected results, and writes a line for each device
// call; the enumerations are not recorded. Its own state is just the back buffer's size and bytes,
// while the record and the hooks are shared by the whole file.
class RecBackend final : public PlgfxBackend {
 public:
  // With a null out it returns the full number of adapters, so a caller can ask for the size
  // first; with an array it returns at most max. Two adapters and max 1 fill one entry and give 1,
  // or give 2 when out is null.
  int enumAdapters(PLGFXADAPTER* out, int max) override {
    int n = 0;
    for (const PLGFXRECADAPTER& a : machine()) {
      if (n < max && out) out[n] = a.info;
      ++n;
    }
    return n < max || !out ? n : max;
  }
  int enumModes(int adapter, PLGFXMODE* out, int max) override {
    // An adapter outside the list has no modes, which the caller sees as a count of 0 rather than
    // an error.
    if (adapter < 0 || adapter >= static_cast<int>(machine().size())) return 0;
    const PLGFXRECADAPTER& a = machine()[static_cast<size_t>(adapter)];
    int n = a.modeCount < max ? a.modeCount : max;
    for (int i = 0; i < n; ++i) out[i] = a.modes[i];
    return n;
  }
  int enumDevices(int adapter, PLGFXDEVICEDESC* out, int max) override {
    if (adapter < 0 || adapter >= static_cast<int>(machine().size())) return 0;
    const PLGFXRECADAPTER& a = machine()[static_cast<size_t>(adapter)];
    int n = a.deviceCount < max ? a.deviceCount : max;
    for (int i = 0; i < n; ++i) out[i] = a.devices[i];
    return n;
  }
  // The line is written before the index is judged, so a refused open appears in the record as
  // well.
  int32_t open(int adapter, PLHWND) override {
    line("Open %d", adapter);
    return adapter >= 0 && adapter < static_cast<int>(machine().size()) ? PLGFX_OK : PLGFX_ERR_INVALIDPARAMS;
  }
  void close() override { line("Close"); }
  int32_t setCooperativeLevel(int fullScreen) override {
    line("SetCooperativeLevel %s", fullScreen ? "fullscreen" : "normal");
    return PLGFX_OK;
  }
  int32_t setDisplayMode(const PLGFXMODE& m) override {
    line("SetDisplayMode %dx%dx%d@%d", m.width, m.height, m.bpp, m.refresh);
    return PLGFX_OK;
  }
  int32_t createSurfaces(int w, int h, int bpp, int windowed, int memory) override {
    // The hook is asked first so that its result can go into the line. A test can refuse video
    // memory, for example, and then look for the retry that follows.
    int32_t r = g_surfaceHook ? g_surfaceHook(w, h, bpp, windowed, memory) : PLGFX_OK;
    line("CreateSurfaces %dx%dx%d %s %s -> %d", w, h, bpp, windowed ? "windowed" : "fullscreen",
         memory == PLGFX_MEM_VIDEO ? "video" : "system", r);
    // A refused creation leaves the earlier size and pixels as they were.
    if (r == PLGFX_OK) {
      width_ = w;
      height_ = h;
      // 16 bits take two bytes a pixel and any other depth four, so 640 by 480 by 16 gives 614400
      // zero bytes, a black buffer.
      bytes_ = bpp == 16 ? 2 : 4;
      pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytes_), 0);
    }
    return r;
  }
  void releaseSurfaces() override {
    line("ReleaseSurfaces");
    // Drops the pixels but keeps the size, so reading or writing the back buffer needs a new
    // successful createSurfaces() first.
    pixels_.clear();
  }
  int32_t createZBuffer(int bits, int) override {
    int32_t r = g_zHook ? g_zHook(bits) : PLGFX_OK;
    line("CreateZBuffer %d -> %d", bits, r);
    return r;
  }
  void releaseZBuffer() override { line("ReleaseZBuffer"); }
  int32_t createDevice(int device) override {
    line("CreateDevice %d", device);
    return PLGFX_OK;
  }
  void releaseDevice() override { line("ReleaseDevice"); }
  int32_t testCooperativeLevel() override {
    line("TestCooperativeLevel");
    return PLGFX_OK;
  }
  int32_t restoreSurfaces(int which) override {
    line("RestoreSurfaces %d", which);
    return PLGFX_OK;
  }
  int32_t gammaControl() override {
    line("GetGammaControl -> %d", g_gammaControl);
    return g_gammaControl;
  }
  int32_t setGammaRamp(const uint16_t* r, const uint16_t* gr, const uint16_t* b) override {
    // The last entry of each ramp stands for the whole ramp in the record, so each array must hold
    // 256 words.
    line("SetGammaRamp %u %u %u -> %d", r[255], gr[255], b[255], g_gammaSet);
    return g_gammaSet;
  }
  int32_t present() override {
    line("Present");
    return PLGFX_OK;
  }
  int32_t beginScene() override {
    line("BeginScene");
    return PLGFX_OK;
  }
  int32_t endScene() override {
    line("EndScene");
    return PLGFX_OK;
  }
  int32_t createRenderTexture(uint32_t id, int w, int h) override {
    line("CreateRenderTexture %u %dx%d", id, w, h);
    return PLGFX_OK;
  }
  void releaseTexture(uint32_t id) override { line("ReleaseTexture %u", id); }
  int32_t setRenderTarget(uint32_t id) override {
    line("SetRenderTarget %u", id);
    return PLGFX_OK;
  }
  // Recorded as a lock, with writeBackBuffer() as the matching unlock: the layer reads the pixels
  // out, changes them and writes them back.
  int32_t readBackBuffer(uint8_t* pixels, int pitch) override {
    line("LockBackBuffer");
    size_t row = static_cast<size_t>(width_) * static_cast<size_t>(bytes_);
    // Rows are tight here but pitch bytes apart at the caller. At 640 pixels and 16 bits, 1280
    // bytes are copied per row and any padding in the caller's pitch is left untouched.
    for (int y = 0; y < height_; ++y) memcpy(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), &pixels_[y * row], row);
    return PLGFX_OK;
  }
  int32_t writeBackBuffer(const uint8_t* pixels, int pitch) override {
    line("UnlockBackBuffer");
    size_t row = static_cast<size_t>(width_) * static_cast<size_t>(bytes_);
    for (int y = 0; y < height_; ++y) memcpy(&pixels_[y * row], pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), row);
    return PLGFX_OK;
  }
  void renderState(uint32_t state, uint32_t value) override { line("SetRenderState %u %u", state, value); }
  void stageState(uint32_t stage, uint32_t type, uint32_t value) override {
    line("SetTextureStageState %u %u %u", stage, type, value);
  }
  void transform(int which) override { line("SetTransform %d", which); }
  void viewport() override {
    // The values come from the layer's state and not from arguments, so the layer must store a new
    // viewport before it makes this call. Lights and their switches work the same way.
    const PLGFXVIEWPORT& v = plgfxState().viewport;
    line("SetViewport %u %u %u %u %g %g", v.x, v.y, v.width, v.height, static_cast<double>(v.minZ),
         static_cast<double>(v.maxZ));
  }
  void light(uint32_t index) override { line("SetLight %u %u", index, plgfxState().lights[index].type); }
  void lightEnable(uint32_t index) override { line("LightEnable %u %d", index, plgfxState().lightOn[index]); }
  void material() override { line("SetMaterial"); }
  void clipPlane(uint32_t index) override { line("SetClipPlane %u", index); }
  int32_t clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    line("Clear %u %08X %g %u", flags, colour, static_cast<double>(z), stencil);
    return PLGFX_OK;
  }
  int32_t draw(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
               uint32_t indexCount) override {
    const auto* v = static_cast<const uint8_t*>(vertices);
    // The byte length comes from the vertex format: 4 vertices of a 32-byte format copy 128 bytes.
    // A wrong fvf would therefore copy the wrong amount.
    g_lastVertices.assign(v, v + static_cast<size_t>(plgfxFvfSize(fvf)) * vertexCount);
    // With no indices this empties the copy, so the indices of an earlier draw do not linger after
    // a plain one.
    g_lastIndices.assign(indices, indices + indexCount);
    g_lastFvf = fvf;
    g_lastCount = vertexCount;
    g_kept.push_back(KeptDraw{g_lastVertices, fvf, vertexCount});
    // Once the list is full, the seventeenth draw pushes out the first, leaving the newest
    // sixteen.
    if (g_kept.size() > static_cast<size_t>(kPlgfxRecKeptDraws)) g_kept.pop_front();
    if (indexCount) line("DrawIndexedPrimitive %d %03X %u %u", primitive, fvf, vertexCount, indexCount);
    else line("DrawPrimitive %d %03X %u", primitive, fvf, vertexCount);
    return PLGFX_OK;
  }
  int32_t createVertexBuffer(uint32_t id, uint32_t fvf, uint32_t count, uint32_t caps, size_t) override {
    line("CreateVertexBuffer %u %03X %u %u", id, fvf, count, caps);
    return PLGFX_OK;
  }
  void releaseVertexBuffer(uint32_t id) override { line("ReleaseVertexBuffer %u", id); }
  void lockVertexBuffer(uint32_t id, uint32_t flags) override { line("LockVertexBuffer %u %X", id, flags); }
  // Only the place and the size of the change are recorded; the vertex bytes themselves are not
  // kept.
  int32_t unlockVertexBuffer(uint32_t id, const void*, size_t, size_t offset, size_t size, uint32_t) override {
    line("UnlockVertexBuffer %u %zu %zu", id, offset, size);
    return PLGFX_OK;
  }
  void optimizeVertexBuffer(uint32_t id) override { line("OptimizeVertexBuffer %u", id); }
  // Unlike draw() it keeps no copy of vertices or indices, so a test can judge such a draw by its
  // line only.
  int32_t drawBuffer(int primitive, uint32_t, uint32_t id, const void*, uint32_t first, uint32_t count, const uint16_t*,
                     uint32_t indexCount) override {
    line("DrawIndexedPrimitiveVB %d %u %u %u %u", primitive, id, first, count, indexCount);
    return PLGFX_OK;
  }

 private:
  int width_ = 0, height_ = 0, bytes_ = 4;
  std::vector<uint8_t> pixels_;
};
}  // namespace

// Makes a new object on each call, with an empty back buffer; the record carries on from whatever
// came before.
PlgfxBackend* plgfxMakeRecBackend() { return new RecBackend(); }

PLGFXRECADAPTER plgfxRecDefaultAdapter() {
  // Zeroes every field first. The two counters below start from that, and capabilities not named
  // here, such as texturePow2, stay off.
  PLGFXRECADAPTER a{};
  snprintf(a.info.description, sizeof a.info.description, "Recording adapter");
  snprintf(a.info.driverName, sizeof a.info.driverName, "rec");
  memset(a.info.guid, 0xFF, sizeof a.info.guid);
  a.info.primary = 1;
  a.info.canRenderWindowed = 1;
  a.info.has3d = 1;
  a.info.gammaKind = 1;
  a.info.totalVideoMemory = 64u << 20;
  a.info.totalTextureMemory = 56u << 20;
  a.info.desktopWidth = 1024;
  a.info.desktopHeight = 768;
  a.info.desktopBpp = 32;
  const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  for (int bpp : {16, 32}) {
    // Six modes in all: the three sizes at 16 bits come first, then the same three at 32.
    for (const auto& s : sizes) a.modes[a.modeCount++] = {s[0], s[1], bpp, 60};
  }
  for (int kind : {PLGFX_DEVICE_HAL, PLGFX_DEVICE_TNLHAL}) {
    PLGFXDEVICEDESC& d = a.devices[a.deviceCount++];
    snprintf(d.name, sizeof d.name, "%s", kind ? "Recording T&L HAL" : "Recording HAL");
    // Gives the two devices different identifiers, so that code which picks a device by guid can
    // tell them apart.
    d.guid[0] = static_cast<uint8_t>(0x10 + kind);
    d.kind = kind;
    d.hardwareTnL = kind == PLGFX_DEVICE_TNLHAL;
    d.hardwareRaster = 1;
    d.perspectiveTextures = d.textureAlpha = 1;
    d.vertexFog = 1;
    d.rangeFog = 1;
    d.filterCaps = PLGFX_FILTER_POINT | PLGFX_FILTER_LINEAR | PLGFX_FILTER_ANISOTROPIC | PLGFX_FILTER_MIPPOINT |
                   PLGFX_FILTER_MIPLINEAR;
    d.modulateAlpha = 1;
    d.destBlendSrcColour = d.destBlendInvSrcColour = 1;
    d.maxTextureWidth = d.maxTextureHeight = 2048;
    d.maxTextureBlendStages = d.maxSimultaneousTextures = 8;
    d.maxActiveLights = 8;
    d.maxUserClipPlanes = 6;
    d.renderDepths = PLGFX_DEPTH16 | PLGFX_DEPTH32;
    d.zFormats = PLGFX_DEPTH16 | PLGFX_DEPTH24 | PLGFX_DEPTH32;
  }
  return a;
}

// Copies the adapters, so the caller's array may go away afterwards. Entries past the eighth are
// ignored, and a count of 0 brings back the default machine just as null does.
void plgfxRecSetMachine(const PLGFXRECADAPTER* adapters, int count) {
  g_machine.clear();
  for (int i = 0; adapters && i < count && i < 8; ++i) g_machine.push_back(adapters[i]);
}

void plgfxRecSetSurfaceHook(int32_t (*hook)(int, int, int, int, int)) { g_surfaceHook = hook; }
void plgfxRecSetZBufferHook(int32_t (*hook)(int)) { g_zHook = hook; }
void plgfxRecSetGammaResults(int32_t control, int32_t setRamp) {
  g_gammaControl = control;
  g_gammaSet = setRamp;
}

int plgfxRecCount() { return static_cast<int>(g_lines.size()); }
// An index outside the record gives an empty string, not null. The pointer lasts until its line is
// dropped or cleared, and an index names a newer line once older ones have been dropped.
const char* plgfxRecLine(int index) {
  return index >= 0 && index < static_cast<int>(g_lines.size()) ? g_lines[static_cast<size_t>(index)].c_str() : "";
}
int plgfxRecCountPrefix(const char* prefix) {
  int n = 0;
  size_t len = strlen(prefix);
  // A line shorter than the prefix does not match, and an empty prefix counts every line.
  // "SetTexture" also counts "SetTextureLOD" and "SetTextureStageState" lines; "SetTexture " with
  // the space does not.
  for (const std::string& l : g_lines) n += l.compare(0, len, prefix) == 0;
  return n;
}
int plgfxRecHas(const char* text) {
  for (const std::string& l : g_lines) {
    if (l == text) return 1;
  }
  return 0;
}
// Empties the lines and the dropped count only. The copies of recent draws, the hooks and the
// pretended machine stay as they are.
void plgfxRecClear() {
  g_lines.clear();
  g_dropped = 0;
}

void plgfxRecSetLimit(int lines) { g_limit = lines > 0 ? static_cast<size_t>(lines) : kPlgfxRecDefaultLimit; }

uint64_t plgfxRecDropped() { return g_dropped; }

// The pointer leads into the recorder's own copy, which the next draw() overwrites. Either output
// may be null.
const void* plgfxRecLastVertices(uint32_t* fvf, uint32_t* vertexCount) {
  if (fvf) *fvf = g_lastFvf;
  if (vertexCount) *vertexCount = g_lastCount;
  return g_lastVertices.data();
}

const void* plgfxRecDrawVertices(int back, uint32_t* fvf, uint32_t* vertexCount) {
  if (back < 0 || static_cast<size_t>(back) >= g_kept.size()) return nullptr;
  // Counts from the newest end: with 5 draws kept, back 0 is element 4 and back 4 is element 0.
  const KeptDraw& d = g_kept[g_kept.size() - 1 - static_cast<size_t>(back)];
  if (fvf) *fvf = d.fvf;
  if (vertexCount) *vertexCount = d.count;
  return d.vertices.data();
}

const uint16_t* plgfxRecLastIndices(uint32_t* indexCount) {
  if (indexCount) *indexCount = static_cast<uint32_t>(g_lastIndices.size());
  return g_lastIndices.data();
}

// --- Textures ----------------------------------------------------------------------------------

namespace {
// The recorder's textures: each call becomes a line; render targets read back as black.
class RecTexBackend final : public PlgfxTexBackend {
 public:
  // Describes the first adapter and its first device, whichever adapter was opened. Fields not set
  // here keep what the caller put in them.
  void caps(PLGFXTEXCAPS* out) override {
    const PLGFXRECADAPTER& a = machine()[0];
    out->maxTextureWidth = a.deviceCount ? a.devices[0].maxTextureWidth : 2048;
    out->maxTextureHeight = a.deviceCount ? a.devices[0].maxTextureHeight : 2048;
    out->texturePow2 = a.deviceCount ? a.devices[0].texturePow2 : 0;
    out->textureSquareOnly = a.deviceCount ? a.devices[0].textureSquareOnly : 0;
    // Block formats therefore reach upload() still compressed, unless the texture layer is told to
    // decode them itself.
    out->compressed = 1;
    out->totalTextureMemory = out->freeTextureMemory = a.info.totalTextureMemory;
  }
  int32_t create(uint32_t id, const PLGFXTEXDESC& d, int store) override {
    line("CreateTexture %u %dx%d levels %d format %d store %d", id, d.width, d.height, d.levels, d.format, store);
    return PLGFX_OK;
  }
  // Writes the same text as the release of a render texture, so the record does not tell the two
  // kinds apart.
  void release(uint32_t id) override { line("ReleaseTexture %u", id); }
  int32_t upload(uint32_t id, int level, int store, const void*, size_t bytes, int w, int h) override {
    line("UploadTexture %u %d %dx%d store %d %zu", id, level, w, h, store, bytes);
    return PLGFX_OK;
  }
  void setLod(uint32_t id, int level) override { line("SetTextureLOD %u %d", id, level); }
  void setTexture(uint32_t stage, uint32_t id) override { line("SetTexture %u %u", stage, id); }
  int32_t readTarget(uint32_t id, int w, int h, uint32_t* argb) override {
    line("ReadRenderTexture %u", id);
    // Writes w * h words of zero, so argb must have room for the whole target. Earlier writes to
    // the target do not come back.
    memset(argb, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return PLGFX_OK;
  }
  int32_t writeTarget(uint32_t id, int, int, const uint32_t*) override {
    line("WriteRenderTexture %u", id);
    return PLGFX_OK;
  }
  void blitDone(uint32_t dst, int level, const PLGFXRECT& d, const PLGFXRECT& s, int format, uint32_t flags) override {
    line("Blt %u %d %d,%d %dx%d <- %d,%d %dx%d format %d flags %X", dst, level, d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h,
         format, flags);
  }
  void preload(uint32_t id) override { line("PreLoadTexture %u", id); }
  void evict() override { line("EvictManagedTextures"); }
};
}  // namespace

PlgfxTexBackend* plgfxRecTexBackend() {
  // One object for the whole run, with no state of its own, so callers do not delete it.
  static RecTexBackend b;
  return &b;
}
