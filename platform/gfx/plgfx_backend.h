// The interface between the graphics layer's common part (states, loss, checks) and its back ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/plgfx.h"

// The device state the common part keeps; back ends read it when they draw.
struct PlgfxState {
  uint32_t renderState[PLGFX_RS_COUNT];
  uint32_t stageState[PLGFX_MAX_STAGES][PLGFX_TSS_COUNT];
  float world[16], view[16], projection[16];
  float texture[PLGFX_MAX_STAGES][16];  // PLGFX_TS_TEXTURE0 + stage
  PLGFXVIEWPORT viewport;
  PLGFXLIGHT lights[PLGFX_MAX_LIGHTS];
  int lightOn[PLGFX_MAX_LIGHTS];
  PLGFXMATERIAL material;
  float clipPlanes[PLGFX_MAX_CLIPPLANES][4];
  uint32_t target;
  int targetWidth, targetHeight;
};

// One back end. Each call gets the common state after the common part has updated it.
class PlgfxBackend {
 public:
  virtual ~PlgfxBackend() = default;
  virtual int enumAdapters(PLGFXADAPTER* out, int max) = 0;
  virtual int enumModes(int adapter, PLGFXMODE* out, int max) = 0;
  virtual int enumDevices(int adapter, PLGFXDEVICEDESC* out, int max) = 0;
  virtual int32_t open(int adapter, PLHWND window) = 0;
  virtual void close() = 0;
  virtual int32_t setCooperativeLevel(int fullScreen) = 0;
  virtual int32_t setDisplayMode(const PLGFXMODE& mode) = 0;
  virtual int32_t createSurfaces(int width, int height, int bpp, int windowed, int memory) = 0;
  virtual void releaseSurfaces() = 0;
  virtual int32_t createZBuffer(int bits, int memory) = 0;
  virtual void releaseZBuffer() = 0;
  virtual int32_t createDevice(int device) = 0;
  virtual void releaseDevice() = 0;
  // The back end's own view of the display (a minimised full-screen window is lost).
  virtual int32_t testCooperativeLevel() = 0;
  virtual int32_t restoreSurfaces(int which) = 0;
  virtual int32_t gammaControl() = 0;
  virtual int32_t setGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) = 0;
  virtual int32_t present() = 0;
  virtual int32_t beginScene() = 0;
  virtual int32_t endScene() = 0;
  virtual int32_t createRenderTexture(uint32_t id, int width, int height) = 0;
  virtual void releaseTexture(uint32_t id) = 0;
  virtual int32_t setRenderTarget(uint32_t id) = 0;
  // Reads the back buffer into a CPU block in its format; writes it back.
  virtual int32_t readBackBuffer(uint8_t* pixels, int pitch) = 0;
  virtual int32_t writeBackBuffer(const uint8_t* pixels, int pitch) = 0;
  virtual void renderState(uint32_t state, uint32_t value) = 0;
  virtual void stageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual void transform(int which) = 0;
  virtual void viewport() = 0;
  virtual void light(uint32_t index) = 0;
  virtual void lightEnable(uint32_t index) = 0;
  virtual void material() = 0;
  virtual void clipPlane(uint32_t index) = 0;
  virtual int32_t clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  virtual int32_t draw(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                       const uint16_t* indices, uint32_t indexCount) = 0;
  // Vertex buffers: made, locked, unlocked with the range the lock wrote, optimised, released, drawn
  // by index (data is the layer's copy of the buffer's vertices, null once the buffer is optimised;
  // bytes its whole size; the written range is [offset, offset + size); flags are the lock's
  // PLGFX_LOCK_* bits).
  virtual int32_t createVertexBuffer(uint32_t id, uint32_t fvf, uint32_t vertexCount, uint32_t caps, size_t bytes) = 0;
  virtual void releaseVertexBuffer(uint32_t id) = 0;
  virtual void lockVertexBuffer(uint32_t id, uint32_t flags) = 0;
  virtual int32_t unlockVertexBuffer(uint32_t id, const void* data, size_t bytes, size_t offset, size_t size,
                                     uint32_t flags) = 0;
  virtual void optimizeVertexBuffer(uint32_t id) = 0;
  virtual int32_t drawBuffer(int primitive, uint32_t fvf, uint32_t id, const void* data, uint32_t firstVertex,
                             uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) = 0;
};

// The common state, for the back ends.
const PlgfxState& plgfxState();
// The pixel format of a back buffer of the given depth (16: 565, else 32-bit XRGB).
PLGFXPIXELFORMAT plgfxFormatForDepth(int bpp);

// Back ends.
// The current back end, whether a scene is open, and the draw counter, for the layer's other files.
PlgfxBackend* plgfxBackend();
int plgfxInScene();
void plgfxCountDraw();
// Releases every vertex buffer (the layer's close, while the back end can still free them).
void plgfxForgetVertexBuffers();

PlgfxBackend* plgfxMakeGlBackend();
PlgfxBackend* plgfxMakeRecBackend();
