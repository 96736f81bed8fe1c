// What the OpenGL back end's files share: its program, uniform-block and cache records and the
// back end's class, whose members are defined by concern in plgfx_gl*.cpp.
#pragma once
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_glsl.h"

namespace plgfxgl {
class GlBackend;
// Binds the textures of the stages before a draw; bit i says stage i reads one (plgfx_gltex.cpp).
uint32_t plgfxGlBindStageTextures();
// Mesa's rasterisers that run on the CPU, by the renderer's name (GL_RENDERER).
bool softwareRenderer(const char* renderer);
extern GlBackend* g_gl;  // the OpenGL back end while one exists
// Programs built by the OpenGL device since the process started.
extern uint64_t g_programsBuilt;
// Draws whose state key found its program in the cache, since the process started.
extern uint64_t g_programCacheHits;

// One generated program with the uniform values last sent to it.
struct Program {
  GLuint id = 0;
  GLint uTarget = -1, uHalfPixel = -1, uWVP = -1, uWV = -1, uAlphaRef = -1, uWorld = -1, uClip = -1;
  GLint uTFactor = -1, uBumpMat = -1, uBumpLum = -1, uTexMatrix = -1;
  float target[2] = {-1, -1}, halfPixel[2] = {-1, -1}, alphaRef = -1;
  uint32_t tfactor = 0;
  bool tfactorSent = false;
  uint64_t wvpSerial = ~0ull, clipSerial = ~0ull, bumpSerial = ~0ull, texSerial = ~0ull;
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
  GLuint tex = 0, fbo = 0, depth = 0;  // depth: the target's own z-buffer
  int width = 0, height = 0;
};

class GlBackend final : public PlgfxBackend {
 public:
  GlBackend() { g_gl = this; }
  ~GlBackend() override;
  int enumAdapters(PLGFXADAPTER* out, int max) override;
  int enumModes(int adapter, PLGFXMODE* out, int max) override;
  int enumDevices(int adapter, PLGFXDEVICEDESC* out, int max) override;
  int32_t open(int adapter, PLHWND window) override;
  void close() override;
  int32_t setCooperativeLevel(int fullScreen) override;
  int32_t setDisplayMode(const PLGFXMODE&) override { return PLGFX_OK; }

  int32_t createSurfaces(int w, int h, int, int, int) override;
  void releaseSurfaces() override;
  int32_t createZBuffer(int bits, int) override;
  void releaseZBuffer() override;
  int32_t createDevice(int) override;
  void releaseDevice() override {}

  int32_t testCooperativeLevel() override;
  int32_t restoreSurfaces(int) override { return PLGFX_OK; }

  int32_t gammaControl() override;
  int32_t setGammaRamp(const uint16_t* r, const uint16_t* g, const uint16_t* b) override;
  int32_t present() override;
  int32_t beginScene() override { return PLGFX_OK; }
  int32_t endScene() override { return PLGFX_OK; }

  int32_t createRenderTexture(uint32_t id, int w, int h) override;
  void releaseTexture(uint32_t id) override;
  int32_t setRenderTarget(uint32_t id) override;
  int32_t readBackBuffer(uint8_t* pixels, int pitch) override;
  int32_t writeBackBuffer(const uint8_t* pixels, int pitch) override;
  void renderState(uint32_t state, uint32_t) override;
  void stageState(uint32_t, uint32_t, uint32_t) override;
  void transform(int which) override;
  void viewport() override { pipelineDirty_ = true; }
  void light(uint32_t) override;
  void lightEnable(uint32_t) override;
  void material() override { materialDirty_ = true; }
  void clipPlane(uint32_t) override { ++clipSerial_; }

  int32_t clear(uint32_t flags, uint32_t colour, float z, uint32_t) override;
  int32_t draw(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
               uint32_t indexCount) override;
  int32_t createVertexBuffer(uint32_t id, uint32_t, uint32_t, uint32_t, size_t bytes) override;
  void releaseVertexBuffer(uint32_t id) override;
  void lockVertexBuffer(uint32_t, uint32_t) override {}
  int32_t unlockVertexBuffer(uint32_t id, const void* data, size_t bytes, size_t offset, size_t size,
                             uint32_t flags) override;
  void optimizeVertexBuffer(uint32_t) override {}
  int32_t drawBuffer(int primitive, uint32_t fvf, uint32_t id, const void*, uint32_t firstVertex, uint32_t,
                     const uint16_t* indices, uint32_t indexCount) override;

 private:
  // Pipeline, program and uniforms for a draw of the format; null when the program cannot be made.
  Program* prepareDraw(uint32_t fvf);
  static void colour4(const PLGFXCOLOUR& c, float* out);
  static void argb4(uint32_t c, float* out);
  static float stateFloat(uint32_t bits);

  // Rewrites the light and material blocks when their state changed: the enabled lights in the
  // key's order, moved into camera space by the view matrix.
  void writeLightBlocks(const PlgfxState& s);

  // Rewrites the fog block: colour, start, end, density, and whether table fog reads eye depth
  // (a perspective projection) or the device's z.
  void writeFogBlock(const PlgfxState& s);

 public:
  // Uniform-block rewrites since the device opened (tests).
  uint64_t blockWrites() const { return blockWrites_; }

 private:
  // Enables the clip distances of the mask; the world matrix and the planes are sent when either
  // changed since the program last had them.
  void applyClip(Program* p, uint32_t mask);

  // Room for need bytes at the stream's offset; the storage is orphaned when it is full.
  void streamRoom(size_t need);

  // Makes the context current when its window still exists; false when it cannot be.
  bool current();
  void deleteTexture(RenderTexture& t);
  void bindDrawFbo(GLuint fbo);
  void bindTarget();
  void targetSize(int* w, int* h) const;
  void setScissorTest(int on);
  void setDepthMask(int on);

  // Draws and clears stay inside the device viewport, clamped to the render target.
  void applyScissor();
  void applyPipeline(bool rhw);

  // The cached program of a key, built on first use; null when the driver refused it (and it
  // is not tried again).
  Program* program(const PlgfxFfKey& key);

 public:
  // Builds a key's programs and throws them away (tests).
  int32_t compileKey(const PlgfxFfKey& key, std::string* log);

 private:
  void useProgram(Program* p, bool rhw, uint32_t alphaFunc);
  static void multiply(const float* a, const float* b, float* out);

  // Points the attributes at a buffer's vertices of the format; the stream stays the bound buffer.
  void setAttributes(GLuint buffer, uint32_t fvf, int stride);

 public:
  // What the texture part (plgfx_gltex.cpp) needs of the device.
  bool texCurrent() { return current(); }
  SDL_GLContext texContext() const { return context_; }
  const RenderTexture* renderTexture(uint32_t id) const;
  void texKeyChanged() { keyDirty_ = true; }
  GLuint texBackFbo() const { return backFbo_; }
  GLuint texBackTex() const { return backTex_; }
  // Whether the render target has a z-buffer (the back buffer's, or a render texture's own).
  bool targetHasDepth() const;

 private:

  PLHWND hwnd_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint vao_ = 0, stream_ = 0;
  // The stream buffer's first size; a draw that needs more grows it.
  static constexpr size_t kStreamBytes = 1u << 20;
  size_t streamSize_ = 0, streamOffset_ = 0;
  GLuint backFbo_ = 0, backTex_ = 0, depth_ = 0;
  int backW_ = 0, backH_ = 0;
  int fullScreen_ = 0;
  // Without a display the window is never shown, and a copy into it would wait for the frame's
  // rasterising to end; instead at most kFramesInFlight presented frames are still being drawn.
  // Two keep the rasteriser busy while the next frame is prepared. A queued frame holds what it
  // draws until the rasteriser reaches it: on a loaded machine a third added some 10 MB to a race.
  static constexpr int kFramesInFlight = 2;
  GLsync frameFences_[kFramesInFlight] = {};
  int frameFence_ = 0;
  void releaseFrameFences();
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
  uint64_t texSerial_ = 0;   // bumped when a texture transform changes
  float tmp_[16] = {}, wvp_[16] = {};
  GLuint blockBuffers_[3] = {};  // lights, material, fog
  bool lightsDirty_ = true, materialDirty_ = true, fogDirty_ = true;
  uint64_t blockWrites_ = 0;
};
}  // namespace plgfxgl
