// The OpenGL 3.3 core back end: the device's surfaces as framebuffer objects, its fixed-function
// state as generated shaders, and GL state changed only where the cached value differs.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_glsl.h"
#include "platform/window/plwin_sdl.h"

namespace {
constexpr int kMaxAdapters = 8;
class GlBackend;
GlBackend* g_gl = nullptr;  // the OpenGL back end while one exists

struct Adapter {
  PLGFXADAPTER info;
  std::vector<PLGFXMODE> modes;
  PLGFXDEVICEDESC devices[2];
};

struct Probe {
  int done = 0;
  std::vector<Adapter> adapters;
};
Probe g_probe;

int depthOfFormat(uint32_t format) {
  int bpp = static_cast<int>(SDL_BITSPERPIXEL(format));
  return bpp == 24 ? 32 : bpp;
}

// Modes of a display: what SDL lists plus the classic sizes up to the desktop's, each at 16 and
// 32 bits. Full screen shows the back buffer scaled over the desktop, so every such size works.
std::vector<PLGFXMODE> displayModes(int display, int deskW, int deskH) {
  std::vector<PLGFXMODE> modes;
  auto add = [&](int w, int h, int bpp, int refresh) {
    if (w <= 0 || h <= 0 || (bpp != 16 && bpp != 32)) return;
    for (const PLGFXMODE& m : modes) {
      if (m.width == w && m.height == h && m.bpp == bpp && m.refresh == refresh) return;
    }
    modes.push_back({w, h, bpp, refresh});
  };
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    int bpp = depthOfFormat(m.format);
    if (bpp != 32 && bpp != 16) continue;
    add(m.w, m.h, 16, m.refresh_rate);
    add(m.w, m.h, 32, m.refresh_rate);
  }
  const int classic[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (const auto& s : classic) {
    if (s[0] > deskW || s[1] > deskH) continue;
    add(s[0], s[1], 16, 0);
    add(s[0], s[1], 32, 0);
  }
  add(deskW, deskH, 16, 0);
  add(deskW, deskH, 32, 0);
  std::sort(modes.begin(), modes.end(), [](const PLGFXMODE& a, const PLGFXMODE& b) {
    if (a.bpp != b.bpp) return a.bpp < b.bpp;
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.refresh < b.refresh;
  });
  return modes;
}

void setContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // The window's pixel format was chosen when it was made: the framebuffer attributes stay as
  // they were, since drawing goes to framebuffer objects anyway.
}

// Keeps the loaded GL driver resident until the process ends. The display connection unloads it
// at shutdown while it still holds state of its own, which the leak checker would then report as
// ours with no module to tell it by.
void pinDriver() {
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void*) -> int {
        const char* name = info->dlpi_name;
        if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium"))) {
          // The handle stays open on purpose.
          (void)dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

// Learns the adapters once: a hidden window and a context are made to read the renderer's limits.
void probe() {
  if (g_probe.done) return;
  g_probe.done = 1;
  if (!plwinInit()) return;
  setContextAttributes();
  SDL_Window* w = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    SDL_DestroyWindow(w);
    return;
  }
  SDL_GL_MakeCurrent(w, ctx);
  pinDriver();
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  GLint maxTex = 0, units = 0, clips = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  glGetIntegerv(GL_MAX_CLIP_DISTANCES, &clips);
  int aniso = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_gl_version() >= 46;
  uint64_t videoMemory = 256ull << 20;
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint kb = 0;
    glGetIntegerv(0x9048 /* total available memory, KiB */, &kb);
    if (kb > 0) videoMemory = static_cast<uint64_t>(kb) << 10;
  }
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);

  PLGFXDEVICEDESC base{};
  base.hardwareRaster = 1;
  base.perspectiveTextures = base.textureAlpha = 1;
  base.vertexFog = 1;
  base.rangeFog = 1;
  base.filterCaps = PLGFX_FILTER_POINT | PLGFX_FILTER_LINEAR | PLGFX_FILTER_MIPPOINT | PLGFX_FILTER_MIPLINEAR |
                    (aniso ? PLGFX_FILTER_ANISOTROPIC : 0);
  base.modulateAlpha = 1;
  base.destBlendSrcColour = base.destBlendInvSrcColour = 1;
  base.separateTextureMemories = 0;
  base.wideSurfaces = 1;
  // A renderer that reports no limit still has one; the engine reads 0 differently in two places.
  base.maxTextureWidth = base.maxTextureHeight = maxTex > 0 ? maxTex : 2048;
  base.texturePow2 = base.textureSquareOnly = 0;
  base.maxTextureBlendStages = static_cast<int>(PLGFX_MAX_STAGES);
  base.maxSimultaneousTextures = std::clamp(units, 1, static_cast<int>(PLGFX_MAX_STAGES));
  base.maxActiveLights = static_cast<int>(PLGFX_MAX_LIGHTS);
  base.maxUserClipPlanes = std::clamp(clips, 0, 6);
  base.renderDepths = PLGFX_DEPTH16 | PLGFX_DEPTH24 | PLGFX_DEPTH32;
  base.zFormats = PLGFX_DEPTH16 | PLGFX_DEPTH24 | PLGFX_DEPTH32;

  int displays = std::min(SDL_GetNumVideoDisplays(), kMaxAdapters);
  for (int d = 0; d < displays; ++d) {
    Adapter a{};
    SDL_DisplayMode desk{};
    if (SDL_GetDesktopDisplayMode(d, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
      desk.w = 640;
      desk.h = 480;
      desk.format = SDL_PIXELFORMAT_RGB888;
    }
    snprintf(a.info.description, sizeof a.info.description, "%s", renderer ? renderer : "");
    snprintf(a.info.driverName, sizeof a.info.driverName, "%s", vendor ? vendor : "");
    if (d == 0) {
      memset(a.info.guid, 0xFF, sizeof a.info.guid);
    } else {
      memcpy(a.info.guid, "plgfx-display", 13);
      a.info.guid[15] = static_cast<uint8_t>(d);
    }
    a.info.primary = d == 0;
    a.info.multiMonitor = displays > 1;
    a.info.canRenderWindowed = 1;
    a.info.has3d = 1;
    a.info.gammaKind = 1;
    a.info.totalVideoMemory = videoMemory;
    a.info.totalTextureMemory = videoMemory;
    a.info.desktopWidth = desk.w;
    a.info.desktopHeight = desk.h;
    a.info.desktopBpp = depthOfFormat(desk.format);
    a.modes = displayModes(d, desk.w, desk.h);
    for (int k = 0; k < 2; ++k) {
      PLGFXDEVICEDESC& dev = a.devices[k];
      dev = base;
      dev.kind = k;
      dev.hardwareTnL = k == PLGFX_DEVICE_TNLHAL;
      snprintf(dev.name, sizeof dev.name, "%s", k ? "OpenGL T&L HAL" : "OpenGL HAL");
      memcpy(dev.guid, "plgfx-device", 12);
      dev.guid[14] = static_cast<uint8_t>(d);
      dev.guid[15] = static_cast<uint8_t>(k);
    }
    g_probe.adapters.push_back(a);
  }
}

GLenum glCompare(uint32_t f) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? map[f] : GL_ALWAYS;
}

GLenum glBlend(uint32_t b) {
  switch (b) {
    case PLGFX_BLEND_ZERO: return GL_ZERO;
    case PLGFX_BLEND_ONE: return GL_ONE;
    case PLGFX_BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case PLGFX_BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case PLGFX_BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case PLGFX_BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case PLGFX_BLEND_DESTALPHA: return GL_DST_ALPHA;
    case PLGFX_BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case PLGFX_BLEND_DESTCOLOR: return GL_DST_COLOR;
    case PLGFX_BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case PLGFX_BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum glPrimitive(int p) {
  switch (p) {
    case PLGFX_POINTLIST: return GL_POINTS;
    case PLGFX_LINELIST: return GL_LINES;
    case PLGFX_LINESTRIP: return GL_LINE_STRIP;
    case PLGFX_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PLGFX_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// One generated program with the uniform values last sent to it.
struct Program {
  GLuint id = 0;
  GLint uTarget = -1, uHalfPixel = -1, uWVP = -1, uWV = -1, uAlphaRef = -1, uWorld = -1, uClip = -1;
  GLint uTFactor = -1, uBumpMat = -1, uBumpLum = -1;
  float target[2] = {-1, -1}, halfPixel[2] = {-1, -1}, alphaRef = -1;
  uint32_t tfactor = 0;
  bool tfactorSent = false;
  uint64_t wvpSerial = ~0ull, clipSerial = ~0ull, bumpSerial = ~0ull;
};

// Binding points of the uniform blocks every program shares.
enum { kLightBinding = 0, kMaterialBinding = 1, kFogBinding = 2 };
// std140 images of the blocks.
struct LightBlock {
  float diffuse[8][4], specular[8][4], ambient[8][4], position[8][4], direction[8][4], attenuation[8][4], spot[8][4];
  float globalAmbient[4];
};
struct MaterialBlock {
  float diffuse[4], ambient[4], specular[4], emissive[4], power[4];
};
struct FogBlock {
  float colour[4], params[4];
};

// User clip planes the shaders offer.
constexpr int kGlClipPlanes = 6;

// Programs built by the OpenGL device since the process started.
uint64_t g_programsBuilt = 0;

GLuint compile(GLenum kind, const std::string& text, std::string* log) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048];
    glGetShaderInfoLog(s, sizeof text, nullptr, text);
    if (log) *log += text;
    else fprintf(stderr, "plgfx: shader compile failed: %s\n", text);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles and links the shaders of a key and finds its uniforms; id 0 when the driver refuses them.
Program buildProgram(const PlgfxFfKey& key, std::string* log) {
  Program p;
  GLuint vs = compile(GL_VERTEX_SHADER, plgfxGlslVertex(key), log);
  GLuint fs = compile(GL_FRAGMENT_SHADER, plgfxGlslFragment(key), log);
  if (vs && fs) {
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[2048];
      glGetProgramInfoLog(p.id, sizeof text, nullptr, text);
      if (log) *log += text;
      else fprintf(stderr, "plgfx: program link failed: %s\n", text);
      glDeleteProgram(p.id);
      p.id = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) return p;
  ++g_programsBuilt;
  p.uTarget = glGetUniformLocation(p.id, "uTarget");
  p.uHalfPixel = glGetUniformLocation(p.id, "uHalfPixel");
  p.uWVP = glGetUniformLocation(p.id, "uWVP");
  p.uWV = glGetUniformLocation(p.id, "uWV");
  p.uAlphaRef = glGetUniformLocation(p.id, "uAlphaRef");
  p.uWorld = glGetUniformLocation(p.id, "uWorld");
  p.uClip = glGetUniformLocation(p.id, "uClip");
  p.uTFactor = glGetUniformLocation(p.id, "uTFactor");
  p.uBumpMat = glGetUniformLocation(p.id, "uBumpMat");
  p.uBumpLum = glGetUniformLocation(p.id, "uBumpLum");
  const char* blocks[3] = {"PlgfxLights", "PlgfxMaterial", "PlgfxFog"};
  for (GLuint b = 0; b < 3; ++b) {
    GLuint at = glGetUniformBlockIndex(p.id, blocks[b]);
    if (at != GL_INVALID_INDEX) glUniformBlockBinding(p.id, at, b);
  }
  // Samplers read the unit of their stage; texture transforms start as the identity.
  glUseProgram(p.id);
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    char name[16];
    snprintf(name, sizeof name, "uTex%d", i);
    GLint at = glGetUniformLocation(p.id, name);
    if (at >= 0) glUniform1i(at, i);
  }
  GLint tm = glGetUniformLocation(p.id, "uTexMatrix");
  if (tm >= 0) {
    float ident[PLGFX_MAX_STAGES * 16] = {};
    for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
      for (int d = 0; d < 4; ++d) ident[i * 16 + d * 5] = 1.0f;
    }
    glUniformMatrix4fv(tm, PLGFX_MAX_STAGES, GL_FALSE, ident);
  }
  return p;
}

// GL state as last set, so that nothing is read back from GL per frame.
struct GlCache {
  int depthTest = -1, depthMask = -1, blend = -1, cull = -1, scissor = -1;
  GLenum depthFunc = 0, blendSrc = 0, blendDst = 0, cullFace = 0, polygonMode = 0;
  int viewport[4] = {-1, -1, -1, -1}, scissorRect[4] = {-1, -1, -1, -1};
  float depthRange[2] = {-1, -1};
  GLuint program = ~0u, drawFbo = ~0u;
  uint32_t attribFvf = ~0u;
  GLuint attribBuffer = 0;  // the buffer the attribute pointers read
  uint32_t clipMask = 0;    // GL_CLIP_DISTANCEi enabled
};

struct RenderTexture {
  GLuint tex = 0, fbo = 0;
  int width = 0, height = 0;
};

class GlBackend final : public PlgfxBackend {
 public:
  GlBackend() { g_gl = this; }
  ~GlBackend() override {
    close();
    if (g_gl == this) g_gl = nullptr;
  }

  int enumAdapters(PLGFXADAPTER* out, int max) override {
    probe();
    int n = std::min(static_cast<int>(g_probe.adapters.size()), max);
    for (int i = 0; i < n; ++i) out[i] = g_probe.adapters[static_cast<size_t>(i)].info;
    return out ? n : static_cast<int>(g_probe.adapters.size());
  }
  int enumModes(int adapter, PLGFXMODE* out, int max) override {
    probe();
    if (adapter < 0 || adapter >= static_cast<int>(g_probe.adapters.size())) return 0;
    const auto& modes = g_probe.adapters[static_cast<size_t>(adapter)].modes;
    int n = std::min(static_cast<int>(modes.size()), max);
    for (int i = 0; i < n; ++i) out[i] = modes[static_cast<size_t>(i)];
    return n;
  }
  int enumDevices(int adapter, PLGFXDEVICEDESC* out, int max) override {
    probe();
    if (adapter < 0 || adapter >= static_cast<int>(g_probe.adapters.size())) return 0;
    int n = std::min(2, max);
    for (int i = 0; i < n; ++i) out[i] = g_probe.adapters[static_cast<size_t>(adapter)].devices[i];
    return n;
  }

  int32_t open(int adapter, PLHWND window) override {
    probe();
    if (adapter < 0 || adapter >= static_cast<int>(g_probe.adapters.size())) return PLGFX_ERR_INVALIDPARAMS;
    hwnd_ = window;
    window_ = plwinNativeWindow(window);
    if (!window_) return PLGFX_ERR_INVALIDPARAMS;
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) return PLGFX_ERR_UNSUPPORTED;
    setContextAttributes();
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      fprintf(stderr, "plgfx: no OpenGL 3.3 context: %s\n", SDL_GetError());
      window_ = nullptr;
      return PLGFX_ERR_UNSUPPORTED;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(0);
    cache_ = GlCache{};
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &stream_);
    glBindBuffer(GL_ARRAY_BUFFER, stream_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_);
    streamSize_ = 8u << 20;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
    glGenBuffers(3, blockBuffers_);
    const size_t sizes[3] = {sizeof(LightBlock), sizeof(MaterialBlock), sizeof(FogBlock)};
    for (GLuint b = 0; b < 3; ++b) {
      glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[b]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(sizes[b]), nullptr, GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, b, blockBuffers_[b]);
    }
    lightsDirty_ = materialDirty_ = fogDirty_ = true;
    // The device's flat shading takes the colour of a triangle's first vertex.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return PLGFX_OK;
  }

  void close() override {
    if (!context_) return;
    // A window destroyed first took the context's surface with it: the objects go with the
    // context, without GL calls.
    if (current()) {
      releaseSurfaces();
      for (auto& [id, t] : textures_) deleteTexture(t);
      for (auto& [key, p] : programs_) glDeleteProgram(p.id);
      for (auto& [id, b] : vbos_) glDeleteBuffers(1, &b);
      glDeleteBuffers(1, &stream_);
      glDeleteBuffers(3, blockBuffers_);
      glDeleteVertexArrays(1, &vao_);
      SDL_GL_MakeCurrent(window_, nullptr);
    }
    textures_.clear();
    programs_.clear();
    lastProgram_ = nullptr;
    keyDirty_ = true;
    vbos_.clear();
    blockBuffers_[0] = blockBuffers_[1] = blockBuffers_[2] = 0;
    stream_ = vao_ = backFbo_ = backTex_ = depth_ = 0;
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    window_ = nullptr;
    hwnd_ = nullptr;
  }

  int32_t setCooperativeLevel(int fullScreen) override {
    fullScreen_ = fullScreen;
    // A page flip waits for the vertical blank; a windowed copy does not.
    SDL_GL_SetSwapInterval(fullScreen ? 1 : 0);
    return PLGFX_OK;
  }
  int32_t setDisplayMode(const PLGFXMODE&) override { return PLGFX_OK; }

  int32_t createSurfaces(int w, int h, int, int, int) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) return PLGFX_ERR_OUTOFVIDEOMEMORY;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &backTex_);
    glBindTexture(GL_TEXTURE_2D, backTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &backFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backTex_, 0);
    cache_.drawFbo = backFbo_;
    backW_ = w;
    backH_ = h;
    GLenum err = glGetError();
    if (err != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      releaseSurfaces();
      return err == GL_OUT_OF_MEMORY ? PLGFX_ERR_OUTOFVIDEOMEMORY : PLGFX_ERR_GENERIC;
    }
    target_ = PLGFX_TARGET_BACKBUFFER;
    return PLGFX_OK;
  }

  void releaseSurfaces() override {
    if (!current()) {
      backFbo_ = backTex_ = depth_ = 0;
      return;
    }
    releaseZBuffer();
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (backTex_) glDeleteTextures(1, &backTex_);
    backFbo_ = backTex_ = 0;
    cache_.drawFbo = ~0u;
  }

  int32_t createZBuffer(int bits, int) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    GLenum format = bits == 16 ? GL_DEPTH_COMPONENT16 : bits == 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT32F;
    glRenderbufferStorage(GL_RENDERBUFFER, format, backW_, backH_);
    bindDrawFbo(backFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      releaseZBuffer();
      return err == GL_OUT_OF_MEMORY ? PLGFX_ERR_OUTOFVIDEOMEMORY : PLGFX_ERR_UNSUPPORTED;
    }
    return PLGFX_OK;
  }

  void releaseZBuffer() override {
    if (!depth_) return;
    if (!current()) {
      depth_ = 0;
      return;
    }
    if (backFbo_) {
      bindDrawFbo(backFbo_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    glDeleteRenderbuffers(1, &depth_);
    depth_ = 0;
  }

  int32_t createDevice(int) override {
    pipelineDirty_ = wvpDirty_ = true;
    ++wvpSerial_;
    ++clipSerial_;
    target_ = PLGFX_TARGET_BACKBUFFER;
    return PLGFX_OK;
  }
  void releaseDevice() override {}

  int32_t testCooperativeLevel() override {
    if (fullScreen_ && window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return PLGFX_ERR_NOEXCLUSIVEMODE;
    return PLGFX_OK;
  }
  int32_t restoreSurfaces(int) override { return PLGFX_OK; }

  int32_t gammaControl() override {
    Uint16 r[256], g[256], b[256];
    return SDL_GetWindowGammaRamp(window_, r, g, b) == 0 ? PLGFX_OK : PLGFX_ERR_UNSUPPORTED;
  }
  int32_t setGammaRamp(const uint16_t* r, const uint16_t* g, const uint16_t* b) override {
    return SDL_SetWindowGammaRamp(window_, r, g, b) == 0 ? PLGFX_OK : PLGFX_ERR_UNSUPPORTED;
  }

  int32_t present() override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // The copy covers the whole window; the device viewport's scissor comes back after it.
    int scissor = cache_.scissor;
    setScissorTest(0);
    bindDrawFbo(0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    // Full screen keeps the mode's shape inside the desktop; a window shows it whole.
    int x = 0, y = 0, w = dw, h = dh;
    if (fullScreen_ && backW_ > 0 && backH_ > 0) {
      if (static_cast<int64_t>(dw) * backH_ > static_cast<int64_t>(dh) * backW_) {
        w = static_cast<int>(static_cast<int64_t>(dh) * backW_ / backH_);
        x = (dw - w) / 2;
      } else {
        h = static_cast<int>(static_cast<int64_t>(dw) * backH_ / backW_);
        y = (dh - h) / 2;
      }
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    // The back buffer keeps its top row first; the window's origin is its bottom row.
    glBlitFramebuffer(0, 0, backW_, backH_, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    bindTarget();
    if (scissor == 1) setScissorTest(1);
    return PLGFX_OK;
  }

  int32_t beginScene() override { return PLGFX_OK; }
  int32_t endScene() override { return PLGFX_OK; }

  int32_t createRenderTexture(uint32_t id, int w, int h) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    RenderTexture t;
    t.width = w;
    t.height = h;
    glGenTextures(1, &t.tex);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &t.fbo);
    GLuint old = cache_.drawFbo;
    bindDrawFbo(t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (old != ~0u) bindDrawFbo(old);
    if (!ok) {
      deleteTexture(t);
      return PLGFX_ERR_UNSUPPORTED;
    }
    textures_[id] = t;
    return PLGFX_OK;
  }
  void releaseTexture(uint32_t id) override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    if (current()) deleteTexture(it->second);
    textures_.erase(it);
  }
  int32_t setRenderTarget(uint32_t id) override {
    if (id >= 2 && !textures_.count(id)) return PLGFX_ERR_INVALIDPARAMS;
    target_ = id;
    bindTarget();
    pipelineDirty_ = true;
    return PLGFX_OK;
  }

  int32_t readBackBuffer(uint8_t* pixels, int pitch) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    if (pitch == backW_ * 4) {
      glReadPixels(0, 0, backW_, backH_, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      return PLGFX_OK;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(backW_) * static_cast<size_t>(backH_) * 4);
    glReadPixels(0, 0, backW_, backH_, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < backH_; ++y) {
      const uint8_t* src = &rgba[static_cast<size_t>(y) * static_cast<size_t>(backW_) * 4];
      uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      if (pitch >= backW_ * 4) {
        memcpy(row, src, static_cast<size_t>(backW_) * 4);
        continue;
      }
      for (int x = 0; x < backW_; ++x) {
        const uint8_t* p = src + x * 4;  // b, g, r, a
        uint16_t v = static_cast<uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
        memcpy(row + x * 2, &v, 2);
      }
    }
    return PLGFX_OK;
  }

  int32_t writeBackBuffer(const uint8_t* pixels, int pitch) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    glBindTexture(GL_TEXTURE_2D, backTex_);
    if (pitch == backW_ * 4) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, backW_, backH_, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      return PLGFX_OK;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(backW_) * static_cast<size_t>(backH_) * 4);
    for (int y = 0; y < backH_; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      uint8_t* dst = &rgba[static_cast<size_t>(y) * static_cast<size_t>(backW_) * 4];
      if (pitch >= backW_ * 4) {
        memcpy(dst, row, static_cast<size_t>(backW_) * 4);
        continue;
      }
      for (int x = 0; x < backW_; ++x) {
        uint16_t v;
        memcpy(&v, row + x * 2, 2);
        uint32_t r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
        dst[x * 4 + 0] = static_cast<uint8_t>((b << 3) | (b >> 2));
        dst[x * 4 + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        dst[x * 4 + 2] = static_cast<uint8_t>((r << 3) | (r >> 2));
        dst[x * 4 + 3] = 255;
      }
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, backW_, backH_, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    return PLGFX_OK;
  }

  void renderState(uint32_t state, uint32_t) override {
    pipelineDirty_ = true;
    keyDirty_ = true;
    if (state == PLGFX_RS_AMBIENT) lightsDirty_ = true;
    if (state == PLGFX_RS_FOGCOLOR || state == PLGFX_RS_FOGSTART || state == PLGFX_RS_FOGEND ||
        state == PLGFX_RS_FOGDENSITY) {
      fogDirty_ = true;
    }
  }
  void stageState(uint32_t, uint32_t, uint32_t) override {
    keyDirty_ = true;
    ++bumpSerial_;
  }
  void transform(int which) override {
    wvpDirty_ = true;
    ++wvpSerial_;
    if (which == PLGFX_TS_WORLD) ++clipSerial_;
    // Lights live in camera space; table fog's choice of depth follows the projection.
    if (which == PLGFX_TS_VIEW) lightsDirty_ = true;
    if (which == PLGFX_TS_PROJECTION) fogDirty_ = true;
  }
  void viewport() override { pipelineDirty_ = true; }
  void light(uint32_t) override {
    keyDirty_ = true;
    lightsDirty_ = true;
  }
  void lightEnable(uint32_t) override {
    keyDirty_ = true;
    lightsDirty_ = true;
  }
  void material() override { materialDirty_ = true; }
  void clipPlane(uint32_t) override { ++clipSerial_; }

  int32_t clear(uint32_t flags, uint32_t colour, float z, uint32_t) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    applyScissor();
    GLbitfield mask = 0;
    if (flags & PLGFX_CLEAR_TARGET) {
      glClearColor(static_cast<float>((colour >> 16) & 255u) / 255.0f, static_cast<float>((colour >> 8) & 255u) / 255.0f,
                   static_cast<float>(colour & 255u) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & PLGFX_CLEAR_ZBUFFER) && depth_ && target_ == PLGFX_TARGET_BACKBUFFER) {
      setDepthMask(1);
      glClearDepth(static_cast<double>(std::clamp(z, 0.0f, 1.0f)));
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    pipelineDirty_ = true;
    return PLGFX_OK;
  }

  int32_t draw(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
               uint32_t indexCount) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    if (!prepareDraw(fvf)) return PLGFX_ERR_GENERIC;
    int stride = plgfxFvfSize(fvf);
    size_t vbytes = static_cast<size_t>(stride) * vertexCount;
    size_t ibytes = static_cast<size_t>(indexCount) * 2;
    streamRoom(vbytes + ibytes + static_cast<size_t>(stride) + 16);
    // Vertices land on a multiple of the stride, so the attribute pointers stay and a base
    // vertex picks the block.
    size_t voff = (streamOffset_ + static_cast<size_t>(stride) - 1) / static_cast<size_t>(stride) * static_cast<size_t>(stride);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(voff), static_cast<GLsizeiptr>(vbytes), vertices);
    size_t ioff = (voff + vbytes + 3) & ~static_cast<size_t>(3);
    if (ibytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ioff), static_cast<GLsizeiptr>(ibytes), indices);
    streamOffset_ = ioff + ibytes;
    setAttributes(stream_, fvf, stride);
    GLint base = static_cast<GLint>(voff / static_cast<size_t>(stride));
    if (indexCount) {
      glDrawElementsBaseVertex(glPrimitive(primitive), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(ioff), base);
    } else {
      glDrawArrays(glPrimitive(primitive), base, static_cast<GLsizei>(vertexCount));
    }
    return PLGFX_OK;
  }

 int32_t createVertexBuffer(uint32_t id, uint32_t, uint32_t, uint32_t, size_t bytes) override {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, stream_);
    vbos_[id] = b;
    return PLGFX_OK;
  }
  void releaseVertexBuffer(uint32_t id) override {
    auto it = vbos_.find(id);
    if (it == vbos_.end()) return;
    // A later buffer may get the same name: the attribute pointers must be set again.
    if (cache_.attribBuffer == it->second) cache_.attribFvf = ~0u;
    if (current()) glDeleteBuffers(1, &it->second);
    vbos_.erase(it);
  }
  void lockVertexBuffer(uint32_t, uint32_t) override {}
  int32_t unlockVertexBuffer(uint32_t id, const void* data, size_t bytes, bool discard) override {
    auto it = vbos_.find(id);
    if (it == vbos_.end() || !current()) return PLGFX_ERR_NOTCREATED;
    glBindBuffer(GL_ARRAY_BUFFER, it->second);
    // A discarding lock orphans the old storage, so draws still reading it never hold the upload up.
    if (discard) glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(GL_ARRAY_BUFFER, stream_);
    return PLGFX_OK;
  }
  void optimizeVertexBuffer(uint32_t) override {}
  int32_t drawBuffer(int primitive, uint32_t fvf, uint32_t id, const void*, uint32_t firstVertex, uint32_t,
                     const uint16_t* indices, uint32_t indexCount) override {
    auto it = vbos_.find(id);
    if (it == vbos_.end() || !current()) return PLGFX_ERR_NOTCREATED;
    if (!prepareDraw(fvf)) return PLGFX_ERR_GENERIC;
    // Indices go through the stream buffer; the vertices stay in the buffer's own VBO, whose layout
    // follows the format, and the first vertex is the base every index counts from.
    size_t ibytes = static_cast<size_t>(indexCount) * 2;
    streamRoom(ibytes + 16);
    size_t ioff = (streamOffset_ + 3) & ~static_cast<size_t>(3);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(ioff), static_cast<GLsizeiptr>(ibytes), indices);
    streamOffset_ = ioff + ibytes;
    setAttributes(it->second, fvf, plgfxFvfSize(fvf));
    glDrawElementsBaseVertex(glPrimitive(primitive), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(ioff), static_cast<GLint>(firstVertex));
    return PLGFX_OK;
  }

 private:
  // Pipeline, program and uniforms for a draw of the format; null when the program cannot be made.
  Program* prepareDraw(uint32_t fvf) {
    const PlgfxState& s = plgfxState();
    bool rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
    if (pipelineDirty_ || rhw != lastRhw_) applyPipeline(rhw);
    uint32_t alphaFunc = s.renderState[PLGFX_RS_ALPHATESTENABLE] ? std::min(s.renderState[PLGFX_RS_ALPHAFUNC], 8u) : 0u;
    if (alphaFunc == PLGFX_CMP_ALWAYS) alphaFunc = 0;
    // User clip planes act on untransformed geometry only.
    uint32_t clipMask = rhw ? 0u : s.renderState[PLGFX_RS_CLIPPLANEENABLE] & ((1u << kGlClipPlanes) - 1u);
    int clipOn = clipMask != 0;
    if (keyDirty_ || fvf != lastKeyFvf_ || clipOn != lastKeyClip_) {
      // No texture objects yet: every stage reads as untextured.
      lastProgram_ = program(plgfxFfKeyFromState(s, fvf, 0u, clipOn));
      keyDirty_ = false;
      lastKeyFvf_ = fvf;
      lastKeyClip_ = clipOn;
    }
    Program* p = lastProgram_;
    if (!p) return nullptr;
    if (!rhw && s.renderState[PLGFX_RS_LIGHTING]) writeLightBlocks(s);
    if (s.renderState[PLGFX_RS_FOGENABLE] && fogDirty_) writeFogBlock(s);
    useProgram(p, rhw, alphaFunc);
    applyClip(p, clipMask);
    return p;
  }

  static void colour4(const PLGFXCOLOUR& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
  }
  static void argb4(uint32_t c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 255u) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 255u) / 255.0f;
    out[2] = static_cast<float>(c & 255u) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
  }
  static float stateFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Rewrites the light and material blocks when their state changed: the enabled lights in the
  // key's order, moved into camera space by the view matrix.
  void writeLightBlocks(const PlgfxState& s) {
    if (lightsDirty_) {
      LightBlock b;
      memset(&b, 0, sizeof b);
      const float* v = s.view;
      int n = 0;
      for (int i = 0; i < PLGFX_MAX_LIGHTS; ++i) {
        const PLGFXLIGHT& l = s.lights[i];
        if (!s.lightOn[i] || l.type < PLGFX_LIGHT_POINT || l.type > PLGFX_LIGHT_DIRECTIONAL) continue;
        colour4(l.diffuse, b.diffuse[n]);
        colour4(l.specular, b.specular[n]);
        colour4(l.ambient, b.ambient[n]);
        const float* p = l.position;
        const float* d = l.direction;
        for (int c = 0; c < 3; ++c) {
          b.position[n][c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
          b.direction[n][c] = d[0] * v[c] + d[1] * v[4 + c] + d[2] * v[8 + c];
        }
        float len = std::sqrt(b.direction[n][0] * b.direction[n][0] + b.direction[n][1] * b.direction[n][1] +
                              b.direction[n][2] * b.direction[n][2]);
        if (len > 0.0f) {
          for (int c = 0; c < 3; ++c) b.direction[n][c] /= len;
        }
        b.position[n][3] = l.range;
        b.direction[n][3] = l.falloff;
        b.attenuation[n][0] = l.attenuation0;
        b.attenuation[n][1] = l.attenuation1;
        b.attenuation[n][2] = l.attenuation2;
        b.spot[n][0] = std::cos(l.theta * 0.5f);
        b.spot[n][1] = std::cos(l.phi * 0.5f);
        ++n;
      }
      argb4(s.renderState[PLGFX_RS_AMBIENT], b.globalAmbient);
      glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kLightBinding]);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
      lightsDirty_ = false;
      ++blockWrites_;
    }
    if (materialDirty_) {
      MaterialBlock b;
      memset(&b, 0, sizeof b);
      colour4(s.material.diffuse, b.diffuse);
      colour4(s.material.ambient, b.ambient);
      colour4(s.material.specular, b.specular);
      colour4(s.material.emissive, b.emissive);
      b.power[0] = s.material.power;
      glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kMaterialBinding]);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
      materialDirty_ = false;
      ++blockWrites_;
    }
  }

  // Rewrites the fog block: colour, start, end, density, and whether table fog reads eye depth
  // (a perspective projection) or the device's z.
  void writeFogBlock(const PlgfxState& s) {
    FogBlock b;
    memset(&b, 0, sizeof b);
    const uint32_t* rs = s.renderState;
    argb4(rs[PLGFX_RS_FOGCOLOR], b.colour);
    b.params[0] = stateFloat(rs[PLGFX_RS_FOGSTART]);
    b.params[1] = stateFloat(rs[PLGFX_RS_FOGEND]);
    b.params[2] = stateFloat(rs[PLGFX_RS_FOGDENSITY]);
    b.params[3] = s.projection[11] != 0.0f ? 1.0f : 0.0f;
    glBindBuffer(GL_UNIFORM_BUFFER, blockBuffers_[kFogBinding]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof b, &b);
    fogDirty_ = false;
    ++blockWrites_;
  }

 public:
  // Uniform-block rewrites since the device opened (tests).
  uint64_t blockWrites() const { return blockWrites_; }

 private:
  // Enables the clip distances of the mask; the world matrix and the planes are sent when either
  // changed since the program last had them.
  void applyClip(Program* p, uint32_t mask) {
    for (int i = 0; i < kGlClipPlanes; ++i) {
      uint32_t bit = 1u << i;
      if ((mask & bit) == (cache_.clipMask & bit)) continue;
      if (mask & bit) glEnable(static_cast<GLenum>(GL_CLIP_DISTANCE0 + i));
      else glDisable(static_cast<GLenum>(GL_CLIP_DISTANCE0 + i));
    }
    cache_.clipMask = mask;
    if (!mask || p->clipSerial == clipSerial_) return;
    p->clipSerial = clipSerial_;
    const PlgfxState& s = plgfxState();
    float planes[kGlClipPlanes * 4];
    memcpy(planes, s.clipPlanes, sizeof planes);
    if (p->uWorld >= 0) glUniformMatrix4fv(p->uWorld, 1, GL_FALSE, s.world);
    if (p->uClip >= 0) glUniform4fv(p->uClip, kGlClipPlanes, planes);
  }

  // Room for need bytes at the stream's offset; the storage is orphaned when it is full.
  void streamRoom(size_t need) {
    if (need > streamSize_) {
      streamSize_ = std::max(need, streamSize_ * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
      streamOffset_ = 0;
    } else if (streamOffset_ + need > streamSize_) {
      // Orphan the storage so that the driver never waits for draws still reading it.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamSize_), nullptr, GL_STREAM_DRAW);
      streamOffset_ = 0;
    }
  }

  // Makes the context current when its window still exists; false when it cannot be.
  bool current() {
    if (!context_) return false;
    if (SDL_GL_GetCurrentContext() == context_) return true;
    if (plwinNativeWindow(hwnd_) != window_) return false;
    return SDL_GL_MakeCurrent(window_, context_) == 0;
  }

  void deleteTexture(RenderTexture& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.tex) glDeleteTextures(1, &t.tex);
    t.fbo = t.tex = 0;
  }

  void bindDrawFbo(GLuint fbo) {
    if (cache_.drawFbo == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    cache_.drawFbo = fbo;
  }

  void bindTarget() {
    if (target_ >= 2) {
      auto it = textures_.find(target_);
      if (it != textures_.end()) {
        bindDrawFbo(it->second.fbo);
        return;
      }
    }
    bindDrawFbo(backFbo_);
  }

  void targetSize(int* w, int* h) const {
    if (target_ >= 2) {
      auto it = textures_.find(target_);
      if (it != textures_.end()) {
        *w = it->second.width;
        *h = it->second.height;
        return;
      }
    }
    *w = backW_;
    *h = backH_;
  }

  void setScissorTest(int on) {
    if (cache_.scissor == on) return;
    if (on) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
    cache_.scissor = on;
  }

  void setDepthMask(int on) {
    if (cache_.depthMask == on) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    cache_.depthMask = on;
  }

  // Draws and clears stay inside the device viewport, clamped to the render target.
  void applyScissor() {
    bindTarget();
    const PLGFXVIEWPORT& v = plgfxState().viewport;
    int tw, th;
    targetSize(&tw, &th);
    int x = std::min(static_cast<int>(std::min<uint32_t>(v.x, 16384)), tw);
    int y = std::min(static_cast<int>(std::min<uint32_t>(v.y, 16384)), th);
    int w = std::min(static_cast<int>(std::min<uint32_t>(v.width, 16384)), tw - x);
    int h = std::min(static_cast<int>(std::min<uint32_t>(v.height, 16384)), th - y);
    setScissorTest(1);
    int rect[4] = {x, y, w, h};
    if (memcmp(rect, cache_.scissorRect, sizeof rect) != 0) {
      glScissor(x, y, w, h);
      memcpy(cache_.scissorRect, rect, sizeof rect);
    }
  }

  void applyPipeline(bool rhw) {
    const PlgfxState& s = plgfxState();
    const uint32_t* rs = s.renderState;
    applyScissor();
    int tw, th;
    targetSize(&tw, &th);
    // Pre-transformed vertices are in target pixels with depth as given; others pass through the
    // viewport and its depth range.
    int vp[4];
    float range[2];
    if (rhw) {
      vp[0] = 0, vp[1] = 0, vp[2] = tw, vp[3] = th;
      range[0] = 0.0f, range[1] = 1.0f;
    } else {
      vp[0] = static_cast<int>(s.viewport.x), vp[1] = static_cast<int>(s.viewport.y);
      vp[2] = static_cast<int>(s.viewport.width), vp[3] = static_cast<int>(s.viewport.height);
      range[0] = s.viewport.minZ, range[1] = s.viewport.maxZ;
    }
    if (memcmp(vp, cache_.viewport, sizeof vp) != 0) {
      glViewport(vp[0], vp[1], vp[2], vp[3]);
      memcpy(cache_.viewport, vp, sizeof vp);
    }
    if (memcmp(range, cache_.depthRange, sizeof range) != 0) {
      glDepthRange(static_cast<double>(range[0]), static_cast<double>(range[1]));
      memcpy(cache_.depthRange, range, sizeof range);
    }
    int depthTest = rs[PLGFX_RS_ZENABLE] != 0 && depth_ && target_ == PLGFX_TARGET_BACKBUFFER;
    if (depthTest != cache_.depthTest) {
      if (depthTest) glEnable(GL_DEPTH_TEST);
      else glDisable(GL_DEPTH_TEST);
      cache_.depthTest = depthTest;
    }
    GLenum func = glCompare(rs[PLGFX_RS_ZFUNC]);
    if (func != cache_.depthFunc) {
      glDepthFunc(func);
      cache_.depthFunc = func;
    }
    setDepthMask(rs[PLGFX_RS_ZWRITEENABLE] != 0);
    int blend = rs[PLGFX_RS_ALPHABLENDENABLE] != 0;
    if (blend != cache_.blend) {
      if (blend) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
      cache_.blend = blend;
    }
    GLenum src = glBlend(rs[PLGFX_RS_SRCBLEND]), dst = glBlend(rs[PLGFX_RS_DESTBLEND]);
    if (rs[PLGFX_RS_SRCBLEND] == PLGFX_BLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[PLGFX_RS_SRCBLEND] == PLGFX_BLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    if (src != cache_.blendSrc || dst != cache_.blendDst) {
      glBlendFunc(src, dst);
      cache_.blendSrc = src;
      cache_.blendDst = dst;
    }
    // Window coordinates keep the device's numbers (y down), so the device's clockwise front
    // faces are GL's counter-clockwise ones.
    int cull = rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CW || rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CCW;
    if (cull != cache_.cull) {
      if (cull) glEnable(GL_CULL_FACE);
      else glDisable(GL_CULL_FACE);
      cache_.cull = cull;
    }
    GLenum face = rs[PLGFX_RS_CULLMODE] == PLGFX_CULL_CW ? GL_FRONT : GL_BACK;
    if (cull && face != cache_.cullFace) {
      glCullFace(face);
      cache_.cullFace = face;
    }
    GLenum mode = rs[PLGFX_RS_FILLMODE] == PLGFX_FILL_POINT ? GL_POINT
                  : rs[PLGFX_RS_FILLMODE] == PLGFX_FILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (mode != cache_.polygonMode) {
      glPolygonMode(GL_FRONT_AND_BACK, mode);
      cache_.polygonMode = mode;
    }
    pipelineDirty_ = false;
    lastRhw_ = rhw;
  }

  // The cached program of a key, built on first use; null when the driver refused it (and it
  // is not tried again).
  Program* program(const PlgfxFfKey& key) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
    Program p = buildProgram(key, nullptr);
    cache_.program = ~0u;  // a build leaves its own program bound
    Program& stored = programs_[key] = p;
    return stored.id ? &stored : nullptr;
  }

 public:
  // Builds a key's programs and throws them away (tests).
  int32_t compileKey(const PlgfxFfKey& key, std::string* log) {
    if (!current()) return PLGFX_ERR_NOTCREATED;
    Program p = buildProgram(key, log);
    cache_.program = ~0u;
    if (!p.id) return PLGFX_ERR_GENERIC;
    glDeleteProgram(p.id);
    return PLGFX_OK;
  }

 private:
  void useProgram(Program* p, bool rhw, uint32_t alphaFunc) {
    if (cache_.program != p->id) {
      glUseProgram(p->id);
      cache_.program = p->id;
    }
    const PlgfxState& s = plgfxState();
    if (rhw) {
      float t[2] = {2.0f / static_cast<float>(cache_.viewport[2]), 2.0f / static_cast<float>(cache_.viewport[3])};
      if (p->uTarget >= 0 && memcmp(t, p->target, sizeof t) != 0) {
        glUniform2fv(p->uTarget, 1, t);
        memcpy(p->target, t, sizeof t);
      }
    } else {
      float hp[2] = {1.0f / static_cast<float>(std::max(cache_.viewport[2], 1)),
                     1.0f / static_cast<float>(std::max(cache_.viewport[3], 1))};
      if (p->uHalfPixel >= 0 && memcmp(hp, p->halfPixel, sizeof hp) != 0) {
        glUniform2fv(p->uHalfPixel, 1, hp);
        memcpy(p->halfPixel, hp, sizeof hp);
      }
      if (wvpDirty_) {
        multiply(s.world, s.view, tmp_);
        multiply(tmp_, s.projection, wvp_);
        wvpDirty_ = false;
      }
      if (p->wvpSerial != wvpSerial_) {
        if (p->uWVP >= 0) glUniformMatrix4fv(p->uWVP, 1, GL_FALSE, wvp_);
        if (p->uWV >= 0) glUniformMatrix4fv(p->uWV, 1, GL_FALSE, tmp_);
        p->wvpSerial = wvpSerial_;
      }
    }
    if (p->uTFactor >= 0) {
      uint32_t f = s.renderState[PLGFX_RS_TEXTUREFACTOR];
      if (!p->tfactorSent || f != p->tfactor) {
        glUniform4f(p->uTFactor, static_cast<float>((f >> 16) & 255u) / 255.0f, static_cast<float>((f >> 8) & 255u) / 255.0f,
                    static_cast<float>(f & 255u) / 255.0f, static_cast<float>(f >> 24) / 255.0f);
        p->tfactor = f;
        p->tfactorSent = true;
      }
    }
    if ((p->uBumpMat >= 0 || p->uBumpLum >= 0) && p->bumpSerial != bumpSerial_) {
      float mat[PLGFX_MAX_STAGES * 4], lum[PLGFX_MAX_STAGES * 2];
      for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
        const uint32_t* t = s.stageState[i];
        for (int m = 0; m < 4; ++m) memcpy(&mat[i * 4 + m], &t[PLGFX_TSS_BUMPENVMAT00 + static_cast<uint32_t>(m)], 4);
        memcpy(&lum[i * 2], &t[PLGFX_TSS_BUMPENVLSCALE], 4);
        memcpy(&lum[i * 2 + 1], &t[PLGFX_TSS_BUMPENVLOFFSET], 4);
      }
      if (p->uBumpMat >= 0) glUniform4fv(p->uBumpMat, PLGFX_MAX_STAGES, mat);
      if (p->uBumpLum >= 0) glUniform2fv(p->uBumpLum, PLGFX_MAX_STAGES, lum);
      p->bumpSerial = bumpSerial_;
    }
    if (alphaFunc && p->uAlphaRef >= 0) {
      float ref = static_cast<float>(s.renderState[PLGFX_RS_ALPHAREF] & 255u);
      if (ref != p->alphaRef) {
        glUniform1f(p->uAlphaRef, ref);
        p->alphaRef = ref;
      }
    }
  }

  static void multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
      }
    }
  }

  // Points the attributes at a buffer's vertices of the format; the stream stays the bound buffer.
  void setAttributes(GLuint buffer, uint32_t fvf, int stride) {
    if (cache_.attribFvf == fvf && cache_.attribBuffer == buffer) return;
    cache_.attribFvf = fvf;
    cache_.attribBuffer = buffer;
    if (buffer != stream_) glBindBuffer(GL_ARRAY_BUFFER, buffer);
    size_t off = 0;
    bool rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
    off += rhw ? 16 : 12;
    if (fvf & PLGFX_FVF_NORMAL) {
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
      off += 12;
    } else {
      glDisableVertexAttribArray(3);
      glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (fvf & PLGFX_FVF_DIFFUSE) {
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(off));
      off += 4;
    } else {
      // Without a colour of its own a vertex is white.
      glDisableVertexAttribArray(1);
      glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (fvf & PLGFX_FVF_SPECULAR) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(off));
      off += 4;
    } else {
      // ... and its specular colour is black.
      glDisableVertexAttribArray(2);
      glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    int sets = static_cast<int>(std::min((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT, 8u));
    for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
      GLuint at = static_cast<GLuint>(4 + i);
      if (i >= sets) {
        glDisableVertexAttribArray(at);
        continue;
      }
      int n = plgfxFvfTexCoordSize(fvf, i);
      glEnableVertexAttribArray(at);
      glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off));
      off += static_cast<size_t>(n) * 4;
    }
    if (buffer != stream_) glBindBuffer(GL_ARRAY_BUFFER, stream_);
  }

  PLHWND hwnd_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint vao_ = 0, stream_ = 0;
  size_t streamSize_ = 0, streamOffset_ = 0;
  GLuint backFbo_ = 0, backTex_ = 0, depth_ = 0;
  int backW_ = 0, backH_ = 0;
  int fullScreen_ = 0;
  uint32_t target_ = PLGFX_TARGET_BACKBUFFER;
  std::unordered_map<uint32_t, RenderTexture> textures_;
  std::unordered_map<PlgfxFfKey, Program, PlgfxFfKeyHasher, PlgfxFfKeyEq> programs_;
  // The program of the last draw and what its key was made from; the key is derived again only
  // when a state it reads changed, or the draw's format or clip planes did.
  Program* lastProgram_ = nullptr;
  bool keyDirty_ = true;
  uint32_t lastKeyFvf_ = ~0u;
  int lastKeyClip_ = -1;
  std::unordered_map<uint32_t, GLuint> vbos_;
  GlCache cache_;
  bool pipelineDirty_ = true, wvpDirty_ = true, lastRhw_ = false;
  uint64_t wvpSerial_ = 0;
  uint64_t clipSerial_ = 0;  // bumped when the world transform or a clip plane changes
  uint64_t bumpSerial_ = 0;  // bumped when a stage state changes
  float tmp_[16] = {}, wvp_[16] = {};
  GLuint blockBuffers_[3] = {};  // lights, material, fog
  bool lightsDirty_ = true, materialDirty_ = true, fogDirty_ = true;
  uint64_t blockWrites_ = 0;
};
}  // namespace

PlgfxBackend* plgfxMakeGlBackend() { return new GlBackend(); }

int32_t plgfxGlCompileKey(const PlgfxFfKey& key, std::string* log) {
  if (!g_gl || plgfxBackend() != g_gl) return PLGFX_ERR_NOTCREATED;
  return g_gl->compileKey(key, log);
}

uint64_t plgfxGlProgramsBuilt() { return g_programsBuilt; }

uint64_t plgfxGlBlockWrites() { return g_gl && plgfxBackend() == g_gl ? g_gl->blockWrites() : 0; }
