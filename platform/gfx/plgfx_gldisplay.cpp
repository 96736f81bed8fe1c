// The OpenGL back end's adapters, display and surfaces: probing the renderer once, the modes of
// each display, the context, the back buffer and its z, presenting and the back-buffer copy.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/plgfx_gl.h"
#include "platform/window/plwin_sdl.h"

namespace {
constexpr int kMaxAdapters = 8;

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
  // The driver owns these strings only while the context lives: keep copies.
  const char* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* vendorName = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  char renderer[128] = "", vendor[128] = "";
  snprintf(renderer, sizeof renderer, "%s", rendererName ? rendererName : "");
  snprintf(vendor, sizeof vendor, "%s", vendorName ? vendorName : "");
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
  // A rasteriser on the CPU filters between two mip levels at about twice the cost of reading
  // the nearer one, on every textured pixel: there the device offers the nearest level only, the
  // choice of a card without that filter, which the materials fall back to.
  base.filterCaps = PLGFX_FILTER_POINT | PLGFX_FILTER_LINEAR | PLGFX_FILTER_MIPPOINT |
                    (plgfxgl::softwareRenderer(renderer) ? 0 : PLGFX_FILTER_MIPLINEAR) |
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
    snprintf(a.info.description, sizeof a.info.description, "%s", renderer);
    snprintf(a.info.driverName, sizeof a.info.driverName, "%s", vendor);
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
}  // namespace

namespace plgfxgl {
GlBackend::~GlBackend() {
  close();
  if (g_gl == this) g_gl = nullptr;
}

int GlBackend::enumAdapters(PLGFXADAPTER* out, int max) {
  probe();
  int n = std::min(static_cast<int>(g_probe.adapters.size()), max);
  for (int i = 0; i < n; ++i) out[i] = g_probe.adapters[static_cast<size_t>(i)].info;
  return out ? n : static_cast<int>(g_probe.adapters.size());
}

int GlBackend::enumModes(int adapter, PLGFXMODE* out, int max) {
  probe();
  if (adapter < 0 || adapter >= static_cast<int>(g_probe.adapters.size())) return 0;
  const auto& modes = g_probe.adapters[static_cast<size_t>(adapter)].modes;
  int n = std::min(static_cast<int>(modes.size()), max);
  for (int i = 0; i < n; ++i) out[i] = modes[static_cast<size_t>(i)];
  return n;
}

int GlBackend::enumDevices(int adapter, PLGFXDEVICEDESC* out, int max) {
  probe();
  if (adapter < 0 || adapter >= static_cast<int>(g_probe.adapters.size())) return 0;
  int n = std::min(2, max);
  for (int i = 0; i < n; ++i) out[i] = g_probe.adapters[static_cast<size_t>(adapter)].devices[i];
  return n;
}

int32_t GlBackend::open(int adapter, PLHWND window) {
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
  // A frame streams a few hundred kilobytes. Full storage is orphaned: the old block lives on while
  // frames drawn from it are in flight, and the process keeps its pages after that, so every
  // orphan costs the stream's size again. A megabyte lasts several frames and keeps that small.
  streamSize_ = kStreamBytes;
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

void GlBackend::close() {
  if (!context_) return;
  // A window destroyed first took the context's surface with it: the objects go with the
  // context, without GL calls.
  if (current()) {
    releaseFrameFences();
    releaseSurfaces();
    for (auto& [id, t] : textures_) deleteTexture(t);
    for (auto& [key, p] : programs_) glDeleteProgram(p.id);
    for (auto& [id, b] : vbos_) glDeleteBuffers(1, &b);
    glDeleteBuffers(1, &stream_);
    glDeleteBuffers(3, blockBuffers_);
    glDeleteVertexArrays(1, &vao_);
    SDL_GL_MakeCurrent(window_, nullptr);
  }
  // Fences die with their context.
  for (GLsync& f : frameFences_) f = nullptr;
  frameFence_ = 0;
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

void GlBackend::releaseFrameFences() {
  for (GLsync& f : frameFences_) {
    if (f) glDeleteSync(f);
    f = nullptr;
  }
  frameFence_ = 0;
}

int32_t GlBackend::setCooperativeLevel(int fullScreen) {
  fullScreen_ = fullScreen;
  // A page flip waits for the vertical blank; a windowed copy does not.
  SDL_GL_SetSwapInterval(fullScreen ? 1 : 0);
  return PLGFX_OK;
}

int32_t GlBackend::createSurfaces(int w, int h, int, int, int) {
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

void GlBackend::releaseSurfaces() {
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

int32_t GlBackend::createZBuffer(int bits, int) {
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

void GlBackend::releaseZBuffer() {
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

int32_t GlBackend::createDevice(int) {
  pipelineDirty_ = wvpDirty_ = true;
  ++wvpSerial_;
  ++clipSerial_;
  target_ = PLGFX_TARGET_BACKBUFFER;
  return PLGFX_OK;
}

int32_t GlBackend::testCooperativeLevel() {
  if (fullScreen_ && window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return PLGFX_ERR_NOEXCLUSIVEMODE;
  return PLGFX_OK;
}

int32_t GlBackend::gammaControl() {
  Uint16 r[256], g[256], b[256];
  return SDL_GetWindowGammaRamp(window_, r, g, b) == 0 ? PLGFX_OK : PLGFX_ERR_UNSUPPORTED;
}

int32_t GlBackend::setGammaRamp(const uint16_t* r, const uint16_t* g, const uint16_t* b) {
  return SDL_SetWindowGammaRamp(window_, r, g, b) == 0 ? PLGFX_OK : PLGFX_ERR_UNSUPPORTED;
}

int32_t GlBackend::present() {
  if (!current()) return PLGFX_ERR_NOTCREATED;
  if (!plwinHasDisplay()) {
    // The frame stays in the back buffer, where grabs and locks read it. The rasteriser keeps
    // drawing it while the next frame is prepared; the oldest frame still in flight is waited for.
    GLsync& oldest = frameFences_[frameFence_];
    if (oldest) {
      while (glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
      }
      glDeleteSync(oldest);
    }
    oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    frameFence_ = (frameFence_ + 1) % kFramesInFlight;
    glFlush();
    return PLGFX_OK;
  }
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
  // The back buffer keeps its top row first; the window's origin is its bottom row. A copy at
  // the same size reads each texel whole: nearest filtering gives the same pixels for less work.
  GLenum filter = w == backW_ && h == backH_ ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, backW_, backH_, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT, filter);
  SDL_GL_SwapWindow(window_);
  bindTarget();
  if (scissor == 1) setScissorTest(1);
  return PLGFX_OK;
}

int32_t GlBackend::readBackBuffer(uint8_t* pixels, int pitch) {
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

int32_t GlBackend::writeBackBuffer(const uint8_t* pixels, int pitch) {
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

// Makes the context current when its window still exists; false when it cannot be.
bool GlBackend::current() {
  if (!context_) return false;
  if (SDL_GL_GetCurrentContext() == context_) return true;
  if (plwinNativeWindow(hwnd_) != window_) return false;
  return SDL_GL_MakeCurrent(window_, context_) == 0;
}
}  // namespace plgfxgl
