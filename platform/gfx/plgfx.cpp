// The graphics layer's common part: back-end choice, the device's state copy, loss and checks.
#include "platform/gfx/plgfx.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/plgfx_backend.h"
#include "platform/gfx/plgfx_texbackend.h"

namespace {
// The one state record behind every call here. The flags form a ladder: open, then surfaces, then
// the optional z-buffer and the device, then inScene. Each entry point checks the rung it needs
// and returns an error code when it is missing. The setters write into state first and then notify
// the back end, while the getters answer from state alone.
struct Layer {
  std::unique_ptr<PlgfxBackend> backend;
  // Negative means not chosen yet; be() then settles it from the environment on first use.
  int backendKind = -1;
  PlgfxState state{};
  int open = 0;
  int surfaces = 0;       // front and back buffers exist
  // The depth in bits, which doubles as the exists flag: 0 means there is no z-buffer.
  int zbuffer = 0;
  int device = 0;
  int inScene = 0;
  // Size and depth of the back buffer. A request for 24 bits is kept here as 32, so bpp is 16 or
  // 32 once surfaces exist.
  int width = 0, height = 0, bpp = 0;
  int lost = 0;           // PLGFX_SURF_* bits
  // While this is above 0, restoring surfaces is refused too, so a caller must keep testing until
  // it runs out.
  int lossTests = 0;      // cooperative-level tests still to fail
  int locked = 0;
  std::vector<uint8_t> lockBlock;  // kept from lock to lock while the surfaces exist
  int lockPitch = 0;
  // Counts accepted draw calls over the whole run; neither closing nor a new device resets it.
  uint64_t draws = 0;
};
Layer g;

// Creates the back end on first use and returns the same object until plgfxSetBackend drops it.
// TORVANE_GFX is read only when no kind was set; exactly "rec" picks the recording kind, and any
// other value or none picks GL.
PlgfxBackend* be() {
  if (!g.backend) {
    if (g.backendKind < 0) {
      const char* env = getenv("TORVANE_GFX");
      g.backendKind = env && strcmp(env, "rec") == 0 ? PLGFX_BACKEND_REC : PLGFX_BACKEND_GL;
    }
    g.backend.reset(g.backendKind == PLGFX_BACKEND_REC ? plgfxMakeRecBackend() : plgfxMakeGlBackend());
  }
  return g.backend.get();
}

// Elements 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, and they are the multiples of 5
// below 16.
void identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The states a new device starts with.
void resetDeviceState() {
  PlgfxState& s = g.state;
  // Every state not set below starts at 0.
  memset(s.renderState, 0, sizeof s.renderState);
  uint32_t* rs = s.renderState;
  rs[4] = 1;  // perspective-correct textures
  // Depth testing starts on only if the z-buffer already exists, so a z-buffer made after the
  // device needs this state switched on by the caller.
  rs[PLGFX_RS_ZENABLE] = g.zbuffer ? 1 : 0;
  rs[PLGFX_RS_FILLMODE] = PLGFX_FILL_SOLID;
  rs[PLGFX_RS_SHADEMODE] = PLGFX_SHADE_GOURAUD;
  rs[PLGFX_RS_ZWRITEENABLE] = 1;
  rs[16] = 1;  // last pixel
  rs[PLGFX_RS_SRCBLEND] = PLGFX_BLEND_ONE;
  rs[PLGFX_RS_DESTBLEND] = PLGFX_BLEND_ZERO;
  rs[PLGFX_RS_CULLMODE] = PLGFX_CULL_CCW;
  rs[PLGFX_RS_ZFUNC] = PLGFX_CMP_LESSEQUAL;
  rs[PLGFX_RS_ALPHAFUNC] = PLGFX_CMP_ALWAYS;
  rs[PLGFX_RS_FOGEND] = fbits(1.0f);
  rs[PLGFX_RS_FOGDENSITY] = fbits(1.0f);
  rs[PLGFX_RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[PLGFX_RS_CLIPPING] = 1;
  rs[PLGFX_RS_LIGHTING] = 1;
  rs[PLGFX_RS_COLORVERTEX] = 1;
  rs[PLGFX_RS_LOCALVIEWER] = 1;
  rs[PLGFX_RS_DIFFUSEMATERIALSOURCE] = PLGFX_MCS_COLOR1;
  rs[PLGFX_RS_SPECULARMATERIALSOURCE] = PLGFX_MCS_COLOR2;
  memset(s.stageState, 0, sizeof s.stageState);
  // Stages start out so that only stage 0 has an effect: its colour is texture times current and
  // its alpha is the texture's own. Each stage reads the texture coordinate set of its own number.
  for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
    uint32_t* t = s.stageState[i];
    // Modulate on stage 0, every later stage disabled.
    t[PLGFX_TSS_COLOROP] = i == 0 ? PLGFX_TOP_MODULATE : PLGFX_TOP_DISABLE;
    t[PLGFX_TSS_COLORARG1] = PLGFX_TA_TEXTURE;
    t[PLGFX_TSS_COLORARG2] = PLGFX_TA_CURRENT;
    t[PLGFX_TSS_ALPHAOP] = i == 0 ? PLGFX_TOP_SELECTARG1 : PLGFX_TOP_DISABLE;
    t[PLGFX_TSS_ALPHAARG1] = PLGFX_TA_TEXTURE;
    t[PLGFX_TSS_ALPHAARG2] = PLGFX_TA_CURRENT;
    t[PLGFX_TSS_TEXCOORDINDEX] = static_cast<uint32_t>(i);
    // The combined address state and its U and V parts start equal, the same rule
    // plgfxSetTextureStageState keeps when the combined one is set.
    t[PLGFX_TSS_ADDRESS] = t[PLGFX_TSS_ADDRESSU] = t[PLGFX_TSS_ADDRESSV] = PLGFX_TADDRESS_WRAP;
    t[PLGFX_TSS_MAGFILTER] = t[PLGFX_TSS_MINFILTER] = PLGFX_TEXF_POINT;
    t[PLGFX_TSS_MIPFILTER] = PLGFX_TEXF_NONE;
    t[PLGFX_TSS_MAXANISOTROPY] = 1;
  }
  identity(s.world);
  identity(s.view);
  identity(s.projection);
  for (auto& t : s.texture) identity(t);
  // The viewport starts as the whole back buffer with the full depth range 0 to 1, so the
  // surfaces' size has to be known before this runs.
  s.viewport = {0, 0, static_cast<uint32_t>(g.width), static_cast<uint32_t>(g.height), 0.0f, 1.0f};
  memset(s.lights, 0, sizeof s.lights);
  memset(s.lightOn, 0, sizeof s.lightOn);
  memset(&s.material, 0, sizeof s.material);
  memset(s.clipPlanes, 0, sizeof s.clipPlanes);
  // The target and its size are set together because plgfxSetViewport checks against the size, not
  // against the target itself.
  s.target = PLGFX_TARGET_BACKBUFFER;
  s.targetWidth = g.width;
  s.targetHeight = g.height;
}

// Maps a transform number to its matrix in the state copy, shared by the setter and the getter so
// both accept the same numbers. The texture matrices are found by their distance from
// PLGFX_TS_TEXTURE0; an unknown number gives null, which the callers report as invalid parameters.
float* transformSlot(int which) {
  switch (which) {
    case PLGFX_TS_WORLD: return g.state.world;
    case PLGFX_TS_VIEW: return g.state.view;
    case PLGFX_TS_PROJECTION: return g.state.projection;
    default:
      if (which >= PLGFX_TS_TEXTURE0 && which <= PLGFX_TS_TEXTURE7) return g.state.texture[which - PLGFX_TS_TEXTURE0];
      return nullptr;
  }
}
}  // namespace

// A live reference to the state copy, not a snapshot: later setter calls show through it.
const PlgfxState& plgfxState() { return g.state; }

PlgfxBackend* plgfxBackend() { return be(); }
int plgfxInScene() { return g.inScene; }
// Lets draws that do not pass through drawChecked enter the same count.
void plgfxCountDraw() { ++g.draws; }

// 16 bits is 5-6-5, with red in the top five bits; every other depth gets eight bits a channel in
// a 32-bit pixel, matching how 24 is recorded as 32.
PLGFXPIXELFORMAT plgfxFormatForDepth(int bpp) {
  if (bpp == 16) return {16, 0xF800, 0x07E0, 0x001F, 0};
  return {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

// Asking for the kind already running leaves it and its open display alone. Otherwise the display
// is closed while the old back end still exists, since plgfxClose calls into it. The new one is
// made on the next use, and a negative kind returns the choice to the environment.
void plgfxSetBackend(int backend) {
  if (g.backend && backend == g.backendKind) return;
  if (g.open) plgfxClose();
  g.backend.reset();
  g.backendKind = backend;
}

int plgfxGetBackend() {
  // Forces the choice to be made, so the caller gets the kind in use and not the unset marker.
  be();
  return g.backendKind;
}

int plgfxEnumAdapters(PLGFXADAPTER* out, int max) { return be()->enumAdapters(out, max); }
int plgfxEnumModes(int adapter, PLGFXMODE* out, int max) { return be()->enumModes(adapter, out, max); }
int plgfxEnumDevices(int adapter, PLGFXDEVICEDESC* out, int max) { return be()->enumDevices(adapter, out, max); }

int32_t plgfxOpen(int adapter, PLHWND window) {
  if (g.open) plgfxClose();
  int32_t r = be()->open(adapter, window);
  if (r == PLGFX_OK) g.open = 1;
  return r;
}

// Tears down in the reverse order of creation: the device first, which ends an open scene, then
// the surfaces, then the texture and vertex buffer records, and the back end's display last. The
// back end object itself stays, ready for another plgfxOpen.
void plgfxClose() {
  if (!g.open) return;
  plgfxReleaseDevice();
  plgfxReleaseSurfaces();
  plgfxForgetTextures();
  plgfxForgetVertexBuffers();
  be()->close();
  g.open = 0;
  // A loss, real or injected, does not carry over to the next open.
  g.lost = 0;
  g.lossTests = 0;
}

int plgfxIsOpen() { return g.open; }

int32_t plgfxSetCooperativeLevel(int fullScreen) {
  if (!g.open) return PLGFX_ERR_NOTCREATED;
  return be()->setCooperativeLevel(fullScreen);
}

int32_t plgfxSetDisplayMode(const PLGFXMODE* mode) {
  if (!g.open) return PLGFX_ERR_NOTCREATED;
  if (!mode || mode->width <= 0 || mode->height <= 0) return PLGFX_ERR_INVALIDPARAMS;
  return be()->setDisplayMode(*mode);
}

// Replaces any existing surfaces, so the old ones are gone even when the new ones fail. The back
// end receives the depth as asked, 24 included; only the recorded bpp is widened to 32.
int32_t plgfxCreateSurfaces(int width, int height, int bpp, int windowed, int memory) {
  if (!g.open) return PLGFX_ERR_NOTCREATED;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || (bpp != 16 && bpp != 24 && bpp != 32))
    return PLGFX_ERR_INVALIDPARAMS;
  plgfxReleaseSurfaces();
  int32_t r = be()->createSurfaces(width, height, bpp, windowed, memory);
  if (r != PLGFX_OK) return r;
  g.surfaces = 1;
  g.width = width;
  g.height = height;
  g.bpp = bpp == 24 ? 32 : bpp;
  // New front and back buffers have nothing to restore, so their loss bits are dropped; the
  // z-buffer's bit is left to plgfxCreateZBuffer.
  g.lost &= ~(PLGFX_SURF_FRONT | PLGFX_SURF_BACK);
  g.state.targetWidth = width;
  g.state.targetHeight = height;
  return PLGFX_OK;
}

void plgfxReleaseSurfaces() {
  if (!g.surfaces) return;
  // A pending lock is written back first, because the unlock needs both lockBlock and the surface
  // it came from.
  if (g.locked) plgfxUnlockBackBuffer();
  g.lockBlock.clear();
  // clear alone keeps the capacity; this asks for the memory back, about 1.9 MB for an 800 by 600
  // buffer at 32 bits.
  g.lockBlock.shrink_to_fit();
  plgfxReleaseZBuffer();
  be()->releaseSurfaces();
  g.surfaces = 0;
}

// Each output pointer may be null when the caller does not want that value.
int32_t plgfxGetBackBufferFormat(PLGFXPIXELFORMAT* out, int* width, int* height) {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  if (out) *out = plgfxFormatForDepth(g.bpp);
  if (width) *width = g.width;
  if (height) *height = g.height;
  return PLGFX_OK;
}

int32_t plgfxCreateZBuffer(int bits, int memory) {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  if (bits != 16 && bits != 24 && bits != 32) return PLGFX_ERR_INVALIDPARAMS;
  plgfxReleaseZBuffer();
  int32_t r = be()->createZBuffer(bits, memory);
  if (r == PLGFX_OK) {
    g.zbuffer = bits;
    g.lost &= ~PLGFX_SURF_Z;
  }
  return r;
}

void plgfxReleaseZBuffer() {
  if (!g.zbuffer) return;
  be()->releaseZBuffer();
  g.zbuffer = 0;
}

int32_t plgfxCreateDevice(int device) {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  plgfxReleaseDevice();
  // The state copy is reset before the back end creates its device, so a back end reading
  // plgfxState during creation finds the defaults and not the previous device's values.
  resetDeviceState();
  plgfxTexResetStages();
  int32_t r = be()->createDevice(device);
  if (r == PLGFX_OK) g.device = 1;
  return r;
}

void plgfxReleaseDevice() {
  if (!g.device) return;
  // The scene must end while device is still set, because plgfxEndScene refuses to run without
  // one.
  if (g.inScene) plgfxEndScene();
  be()->releaseDevice();
  g.device = 0;
}

int plgfxHasDevice() { return g.device; }

// Injected failures are used up before the back end is asked: after plgfxInjectDeviceLoss(3),
// three calls fail and the fourth gives the real answer. Success here does not clear the lost
// bits; the surfaces still have to be restored.
int32_t plgfxTestCooperativeLevel() {
  if (!g.open) return PLGFX_ERR_NOTCREATED;
  if (g.lossTests > 0) {
    --g.lossTests;
    return PLGFX_ERR_NOEXCLUSIVEMODE;
  }
  int32_t r = be()->testCooperativeLevel();
  // A display taken away takes the surfaces' contents with it.
  if (r != PLGFX_OK) g.lost = PLGFX_SURF_FRONT | PLGFX_SURF_BACK | (g.zbuffer ? PLGFX_SURF_Z : 0);
  return r;
}

// Takes a mask of surfaces. If none of them is lost it succeeds without calling the back end; if
// at least one is, the whole mask is passed on, and its bits are cleared only on success.
int32_t plgfxRestoreSurface(int which) {
  if (!g.open) return PLGFX_ERR_NOTCREATED;
  if (g.lossTests > 0) return PLGFX_ERR_NOEXCLUSIVEMODE;
  if (!(g.lost & which)) return PLGFX_OK;
  int32_t r = be()->restoreSurfaces(which);
  if (r == PLGFX_OK) g.lost &= ~which;
  return r;
}

int32_t plgfxRestoreAllSurfaces() {
  return plgfxRestoreSurface(PLGFX_SURF_FRONT | PLGFX_SURF_BACK | PLGFX_SURF_Z);
}

int plgfxLostSurfaces() { return g.lost; }

// Marks the existing surfaces lost at once and makes the next frames cooperative-level tests fail.
// With 0 or less the surfaces are still lost, but they can be restored straight away.
void plgfxInjectDeviceLoss(int frames) {
  g.lossTests = frames > 0 ? frames : 0;
  g.lost = PLGFX_SURF_FRONT | PLGFX_SURF_BACK | (g.zbuffer ? PLGFX_SURF_Z : 0);
}

int32_t plgfxGetGammaControl() {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  return be()->gammaControl();
}

int32_t plgfxSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  if (!red || !green || !blue) return PLGFX_ERR_INVALIDPARAMS;
  return be()->setGammaRamp(red, green, blue);
}

int32_t plgfxPresent() {
  if (!g.surfaces) return PLGFX_ERR_NOTCREATED;
  // A lost z-buffer alone does not stop presenting, whereas plgfxBeginScene refuses on any lost
  // bit.
  if (g.lost & (PLGFX_SURF_FRONT | PLGFX_SURF_BACK)) return PLGFX_ERR_SURFACELOST;
  return be()->present();
}

int32_t plgfxBeginScene() {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (g.inScene) return PLGFX_ERR_GENERIC;
  if (g.lost) return PLGFX_ERR_SURFACELOST;
  int32_t r = be()->beginScene();
  if (r == PLGFX_OK) g.inScene = 1;
  return r;
}

int32_t plgfxEndScene() {
  if (!g.device || !g.inScene) return PLGFX_ERR_GENERIC;
  // Cleared before the back end is called, so a failing end still leaves the layer outside the
  // scene and a new one can begin.
  g.inScene = 0;
  return be()->endScene();
}

// Render textures live in the texture pool (plgfx_tex.cpp), so that stages can read them.
uint32_t plgfxCreateRenderTexture(int width, int height) {
  uint32_t id = 0;
  if (plgfxCreateTexture(width, height, 1, PLGFX_TEXFMT_A8R8G8B8, PLGFX_TEX_RENDERTARGET, &id) != PLGFX_OK) return 0;
  return id;
}

void plgfxReleaseTexture(uint32_t surface) {
  // Rendering moves back to the back buffer before the texture goes, so the device is not left
  // drawing into a released one. Numbers below 2 are not texture ids.
  if (surface >= 2 && g.state.target == surface) plgfxSetRenderTarget(PLGFX_TARGET_BACKBUFFER);
  plgfxTexRelease(surface);
}

int32_t plgfxSetRenderTarget(uint32_t surface) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  int w = g.width, h = g.height;
  // Only ids from 2 up are looked up in the texture pool; the lower values keep the back buffer's
  // size set above.
  if (surface >= 2 && !plgfxTexTargetSize(surface, &w, &h)) return PLGFX_ERR_INVALIDPARAMS;
  int32_t r = be()->setRenderTarget(surface);
  if (r == PLGFX_OK) {
    g.state.target = surface;
    g.state.targetWidth = w;
    g.state.targetHeight = h;
  }
  return r;
}

uint32_t plgfxGetRenderTarget() { return g.state.target; }

// Hands out a copy of the back buffer, not the surface: the pixels are read into lockBlock, and
// the caller's changes reach the back end only at plgfxUnlockBackBuffer. The pointer is good until
// the surfaces are released or the next lock. Only one lock can be held at a time.
int32_t plgfxLockBackBuffer(PLGFXLOCK* out) {
  if (!g.surfaces || !out) return PLGFX_ERR_NOTCREATED;
  if (g.locked) return PLGFX_ERR_GENERIC;
  if (g.lost & PLGFX_SURF_BACK) return PLGFX_ERR_SURFACELOST;
  int bytes = g.bpp == 16 ? 2 : 4;
  // Rows are packed without padding: 800 pixels at 16 bits give a pitch of 1600 bytes.
  g.lockPitch = g.width * bytes;
  // The back end fills every row.
  g.lockBlock.resize(static_cast<size_t>(g.lockPitch) * static_cast<size_t>(g.height));
  int32_t r = be()->readBackBuffer(g.lockBlock.data(), g.lockPitch);
  if (r != PLGFX_OK) return r;
  g.locked = 1;
  *out = {g.lockBlock.data(), g.lockPitch, g.width, g.height, plgfxFormatForDepth(g.bpp)};
  return PLGFX_OK;
}

int plgfxBackBufferLocked() { return g.locked; }

int32_t plgfxUnlockBackBuffer() {
  if (!g.locked) return PLGFX_ERR_GENERIC;
  // Dropped before the write, so a failed write does not leave the buffer locked for good.
  g.locked = 0;
  return be()->writeBackBuffer(g.lockBlock.data(), g.lockPitch);
}

int32_t plgfxSetRenderState(uint32_t state, uint32_t value) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (state >= PLGFX_RS_COUNT) return PLGFX_ERR_INVALIDPARAMS;
  g.state.renderState[state] = value;
  be()->renderState(state, value);
  return PLGFX_OK;
}

int32_t plgfxGetRenderState(uint32_t state, uint32_t* value) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (state >= PLGFX_RS_COUNT || !value) return PLGFX_ERR_INVALIDPARAMS;
  *value = g.state.renderState[state];
  return PLGFX_OK;
}

int32_t plgfxSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (stage >= PLGFX_MAX_STAGES || type >= PLGFX_TSS_COUNT) return PLGFX_ERR_INVALIDPARAMS;
  g.state.stageState[stage][type] = value;
  // The address mode of both coordinates at once.
  if (type == PLGFX_TSS_ADDRESS) g.state.stageState[stage][PLGFX_TSS_ADDRESSU] = g.state.stageState[stage][PLGFX_TSS_ADDRESSV] = value;
  // The back end gets the combined address state as one call under its own type, not as separate U
  // and V calls.
  be()->stageState(stage, type, value);
  return PLGFX_OK;
}

int32_t plgfxGetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (stage >= PLGFX_MAX_STAGES || type >= PLGFX_TSS_COUNT || !value) return PLGFX_ERR_INVALIDPARAMS;
  *value = g.state.stageState[stage][type];
  return PLGFX_OK;
}

int32_t plgfxSetTransform(int which, const float* matrix) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  float* slot = transformSlot(which);
  if (!slot || !matrix) return PLGFX_ERR_INVALIDPARAMS;
  memcpy(slot, matrix, 16 * sizeof(float));
  // Only the transform's number is passed, so the matrix must already be in the state copy. The
  // viewport, light, material and clip plane setters depend on the same order.
  be()->transform(which);
  return PLGFX_OK;
}

int32_t plgfxGetTransform(int which, float* matrix) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  float* slot = transformSlot(which);
  if (!slot || !matrix) return PLGFX_ERR_INVALIDPARAMS;
  memcpy(matrix, slot, 16 * sizeof(float));
  return PLGFX_OK;
}

// The edges are added in 64 bits so that a huge x or y cannot wrap round and pass: x = 0xFFFFFFFF
// with width 2 would come to 1 in 32 bits. On a target 640 wide, x = 600 with width 50 ends at 650
// and is refused, while width 40 just fits.
int32_t plgfxSetViewport(const PLGFXVIEWPORT* viewport) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (!viewport) return PLGFX_ERR_INVALIDPARAMS;
  // The area must lie inside the render target, as the device checks it.
  uint64_t right = static_cast<uint64_t>(viewport->x) + viewport->width;
  uint64_t bottom = static_cast<uint64_t>(viewport->y) + viewport->height;
  if (right > static_cast<uint64_t>(g.state.targetWidth) || bottom > static_cast<uint64_t>(g.state.targetHeight))
    return PLGFX_ERR_INVALIDPARAMS;
  g.state.viewport = *viewport;
  be()->viewport();
  return PLGFX_OK;
}

int32_t plgfxGetViewport(PLGFXVIEWPORT* viewport) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (!viewport) return PLGFX_ERR_INVALIDPARAMS;
  *viewport = g.state.viewport;
  return PLGFX_OK;
}

int32_t plgfxSetLight(uint32_t index, const PLGFXLIGHT* light) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  // Types 1 to 3 are accepted. A light never set since the device was created is all zero, type 0,
  // which plgfxGetLight can return but this refuses.
  if (index >= PLGFX_MAX_LIGHTS || !light || light->type < 1 || light->type > 3) return PLGFX_ERR_INVALIDPARAMS;
  g.state.lights[index] = *light;
  be()->light(index);
  return PLGFX_OK;
}

int32_t plgfxGetLight(uint32_t index, PLGFXLIGHT* light) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (index >= PLGFX_MAX_LIGHTS || !light) return PLGFX_ERR_INVALIDPARAMS;
  *light = g.state.lights[index];
  return PLGFX_OK;
}

int32_t plgfxLightEnable(uint32_t index, int on) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (index >= PLGFX_MAX_LIGHTS) return PLGFX_ERR_INVALIDPARAMS;
  // Any non-zero value is stored as 1, so plgfxGetLightEnable returns exactly 0 or 1.
  g.state.lightOn[index] = on != 0;
  be()->lightEnable(index);
  return PLGFX_OK;
}

int32_t plgfxGetLightEnable(uint32_t index, int* on) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (index >= PLGFX_MAX_LIGHTS || !on) return PLGFX_ERR_INVALIDPARAMS;
  *on = g.state.lightOn[index];
  return PLGFX_OK;
}

int32_t plgfxSetMaterial(const PLGFXMATERIAL* material) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (!material) return PLGFX_ERR_INVALIDPARAMS;
  g.state.material = *material;
  be()->material();
  return PLGFX_OK;
}

int32_t plgfxGetMaterial(PLGFXMATERIAL* material) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (!material) return PLGFX_ERR_INVALIDPARAMS;
  *material = g.state.material;
  return PLGFX_OK;
}

int32_t plgfxSetClipPlane(uint32_t index, const float* plane) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (index >= PLGFX_MAX_CLIPPLANES || !plane) return PLGFX_ERR_INVALIDPARAMS;
  memcpy(g.state.clipPlanes[index], plane, 4 * sizeof(float));
  be()->clipPlane(index);
  return PLGFX_OK;
}

int32_t plgfxGetClipPlane(uint32_t index, float* plane) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (index >= PLGFX_MAX_CLIPPLANES || !plane) return PLGFX_ERR_INVALIDPARAMS;
  memcpy(plane, g.state.clipPlanes[index], 4 * sizeof(float));
  return PLGFX_OK;
}

// Asking for a depth clear without a z-buffer is an error only while the back buffer is the
// target; for a render texture the back end decides. With no target, or with neither the target
// nor the z-buffer flag, the call succeeds and does nothing.
int32_t plgfxClear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (g.lost) return PLGFX_ERR_SURFACELOST;
  if ((flags & PLGFX_CLEAR_ZBUFFER) && !g.zbuffer && g.state.target == PLGFX_TARGET_BACKBUFFER)
    return PLGFX_ERR_INVALIDPARAMS;
  if (g.state.target == PLGFX_TARGET_NONE || !(flags & (PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER))) return PLGFX_OK;
  return be()->clear(flags, colour, z, stencil);
}

// Adds up the bytes of one vertex from its format bits. A pre-transformed position (16), diffuse
// and specular colours (4 each) and one set of two floats (8) make 32 bytes. An unrecognised
// position type adds nothing; drawChecked rejects such formats separately.
int plgfxFvfSize(uint32_t fvf) {
  int size = 0;
  if (fvf & PLGFX_FVF_DIFFUSE) size += 4;
  if (fvf & PLGFX_FVF_NORMAL) size += 12;
  if (fvf & PLGFX_FVF_SPECULAR) size += 4;
  if ((fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZ) size += 12;
  else if ((fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW) size += 16;
  int sets = static_cast<int>((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT);
  // Only the first eight sets have size bits; a set past them is two floats.
  for (int i = 0; i < sets; ++i) size += i < 8 ? 4 * plgfxFvfTexCoordSize(fvf, i) : 8;
  return size;
}

namespace {
// The common path of both draw calls: it validates everything before the back end sees the
// vertices. The index check costs one pass over the indices for each draw. With no vertices, any
// index at all is out of range, so only a draw without indices can succeed empty.
int32_t drawChecked(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                    const uint16_t* indices, uint32_t indexCount) {
  if (!g.device) return PLGFX_ERR_NOTCREATED;
  if (!g.inScene) return PLGFX_ERR_GENERIC;
  uint32_t pos = fvf & PLGFX_FVF_POSITION_MASK;
  if (primitive < PLGFX_POINTLIST || primitive > PLGFX_TRIANGLEFAN || (pos != PLGFX_FVF_XYZ && pos != PLGFX_FVF_XYZRHW))
    return PLGFX_ERR_INVALIDPARAMS;
  if (vertexCount > 0xFFFF || indexCount > 0xFFFFF || (vertexCount && !vertices) || (indexCount && !indices))
    return PLGFX_ERR_INVALIDPARAMS;
  // Every index must name a vertex that was given: the device never reads past the block.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return PLGFX_ERR_INVALIDPARAMS;
  }
  // Counted once the checks pass, even when there is no target or no vertex and the back end is
  // never called.
  ++g.draws;
  if (g.state.target == PLGFX_TARGET_NONE || vertexCount == 0) return PLGFX_OK;
  return be()->draw(primitive, fvf, vertices, vertexCount, indices, indexCount);
}
}  // namespace

int32_t plgfxDrawPrimitive(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount) {
  return drawChecked(primitive, fvf, vertices, vertexCount, nullptr, 0);
}

int32_t plgfxDrawIndexedPrimitive(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount) {
  // An empty index list returns here, before the scene and format checks, and is not counted as a
  // draw.
  if (indexCount == 0) return g.device ? PLGFX_OK : PLGFX_ERR_NOTCREATED;
  return drawChecked(primitive, fvf, vertices, vertexCount, indices, indexCount);
}

uint64_t plgfxDrawCallCount() { return g.draws; }
