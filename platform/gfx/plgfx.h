// The graphics device layer: adapters, modes, caps, surfaces, scenes, device states and draws,
// offered the way the engine's Direct3D 7 driver uses them, over an OpenGL or a recording back end.
#pragma once
#include <cstdint>

#include "platform/window/plwin.h"

// Results. 0 is success; the failures keep the meanings the device code tells apart.
enum : int32_t {
  PLGFX_OK = 0,
  PLGFX_ERR_GENERIC = -1,          // any other failure
  PLGFX_ERR_OUTOFMEMORY = -2,      // system memory exhausted
  PLGFX_ERR_OUTOFVIDEOMEMORY = -3, // device memory exhausted
  PLGFX_ERR_SURFACELOST = -4,      // a surface must be restored before use
  PLGFX_ERR_NOEXCLUSIVEMODE = -5,  // the device is lost (another program holds the display)
  PLGFX_ERR_INVALIDPARAMS = -6,
  PLGFX_ERR_UNSUPPORTED = -7,
  PLGFX_ERR_NOTCREATED = -8,       // the object the call needs does not exist
  PLGFX_ERR_WRONGMEMORY = -9,      // a surface could not be placed in the memory asked for
};

// Back ends.
enum { PLGFX_BACKEND_GL = 0, PLGFX_BACKEND_REC = 1 };

// Device kinds of an adapter: plain hardware rasteriser, hardware transform and lighting.
enum { PLGFX_DEVICE_HAL = 0, PLGFX_DEVICE_TNLHAL = 1 };

// Surface memory.
enum { PLGFX_MEM_VIDEO = 1, PLGFX_MEM_SYSTEM = 2 };

// Surfaces that a loss takes away, one bit each.
enum { PLGFX_SURF_FRONT = 1, PLGFX_SURF_BACK = 2, PLGFX_SURF_Z = 4 };

// Render targets: none, the back buffer, or a texture surface handle (>= 2).
enum : uint32_t { PLGFX_TARGET_NONE = 0, PLGFX_TARGET_BACKBUFFER = 1 };

// One display adapter (a display, or a display driver).
struct PLGFXADAPTER {
  char description[128];   // what the driver calls itself; may be empty
  char driverName[64];
  uint8_t guid[16];        // all 0xFF for the primary adapter
  int primary;             // the display driver of the desktop
  int multiMonitor;        // the adapter came with a monitor of its own
  int canRenderWindowed;
  int has3d;
  int gammaKind;           // 0 no gamma ramp, 1 ramp without calibration, 2 ramp with calibration
  uint32_t vendorId, deviceId, revision;  // 0 where the back end cannot tell
  uint64_t totalVideoMemory, totalTextureMemory, totalNonLocalMemory;
  int desktopWidth, desktopHeight, desktopBpp;  // a 24-bit desktop counts as 32
};

// One display mode of an adapter.
struct PLGFXMODE {
  int width, height, bpp, refresh;  // refresh 0: the default
};

// Texture filter capability bits, for magnification and minification alike.
enum { PLGFX_FILTER_POINT = 1, PLGFX_FILTER_LINEAR = 2, PLGFX_FILTER_ANISOTROPIC = 4, PLGFX_FILTER_MIPPOINT = 8,
       PLGFX_FILTER_MIPLINEAR = 16 };
// Depth bits: render depths and z-buffer formats, bit 0 16 bits, bit 1 24 bits, bit 2 32 bits.
enum { PLGFX_DEPTH16 = 1, PLGFX_DEPTH24 = 2, PLGFX_DEPTH32 = 4 };

// One rendering device of an adapter with the capabilities the engine reads.
struct PLGFXDEVICEDESC {
  char name[64];
  uint8_t guid[16];
  int kind;                       // PLGFX_DEVICE_HAL or PLGFX_DEVICE_TNLHAL
  int hardwareTnL;
  int hardwareRaster;             // surfaces live in video memory
  int perspectiveTextures, textureAlpha;
  int vertexFog, rangeFog;
  uint32_t filterCaps;            // PLGFX_FILTER_* bits
  int modulateAlpha;              // texture blend "modulate with alpha"
  int destBlendSrcColour, destBlendInvSrcColour;
  int separateTextureMemories, wideSurfaces;
  int maxTextureWidth, maxTextureHeight;  // never 0
  int texturePow2, textureSquareOnly;
  int maxTextureBlendStages, maxSimultaneousTextures;
  int maxActiveLights, maxUserClipPlanes;
  uint32_t renderDepths;          // PLGFX_DEPTH* bits
  uint32_t zFormats;              // PLGFX_DEPTH* bits, z only (no stencil)
};

// The pixel layout of a locked surface.
struct PLGFXPIXELFORMAT {
  int bpp;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

// A locked surface: pixels top row first, pitch in bytes.
struct PLGFXLOCK {
  void* pixels;
  int pitch, width, height;
  PLGFXPIXELFORMAT format;
};

// The device viewport in pixels of the render target.
struct PLGFXVIEWPORT {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

// Colour of lights and materials (r, g, b, a in 0..1).
struct PLGFXCOLOUR {
  float r, g, b, a;
};

// One light as the device keeps it.
struct PLGFXLIGHT {
  uint32_t type;  // 1 point, 2 spot, 3 directional; 0 unset
  PLGFXCOLOUR diffuse, specular, ambient;
  float position[3], direction[3];
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

// The device material.
struct PLGFXMATERIAL {
  PLGFXCOLOUR diffuse, ambient, specular, emissive;
  float power;
};

// Transform slots.
enum { PLGFX_TS_WORLD = 1, PLGFX_TS_VIEW = 2, PLGFX_TS_PROJECTION = 3 };
// Texture coordinate transforms of stages 0..7: a stage's coordinates (u, v padded to u, v, 1, 0;
// three to u, v, w, 1) times the matrix, as many results kept as its TEXTURETRANSFORMFLAGS count.
enum { PLGFX_TS_TEXTURE0 = 16, PLGFX_TS_TEXTURE7 = 23 };
// Clear flags.
enum { PLGFX_CLEAR_TARGET = 1, PLGFX_CLEAR_ZBUFFER = 2 };
// Primitive types.
enum { PLGFX_POINTLIST = 1, PLGFX_LINELIST = 2, PLGFX_LINESTRIP = 3, PLGFX_TRIANGLELIST = 4,
       PLGFX_TRIANGLESTRIP = 5, PLGFX_TRIANGLEFAN = 6 };

// Flexible vertex format bits.
enum : uint32_t {
  PLGFX_FVF_XYZ = 0x002, PLGFX_FVF_XYZRHW = 0x004, PLGFX_FVF_POSITION_MASK = 0x00E, PLGFX_FVF_NORMAL = 0x010,
  PLGFX_FVF_DIFFUSE = 0x040, PLGFX_FVF_SPECULAR = 0x080, PLGFX_FVF_TEXCOUNT_MASK = 0xF00,
  PLGFX_FVF_TEXCOUNT_SHIFT = 8,
  // Two bits per coordinate set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
  PLGFX_FVF_TEXCOORDSIZE_SHIFT = 16,
};
// The float count of coordinate set i of a format.
inline int plgfxFvfTexCoordSize(uint32_t fvf, int i) {
  static const int kSizes[4] = {2, 3, 4, 1};
  return kSizes[(fvf >> (PLGFX_FVF_TEXCOORDSIZE_SHIFT + 2 * i)) & 3u];
}

// Render states the back ends act on (others are kept and reported back).
enum : uint32_t {
  PLGFX_RS_ZENABLE = 7, PLGFX_RS_FILLMODE = 8, PLGFX_RS_SHADEMODE = 9, PLGFX_RS_ZWRITEENABLE = 14,
  PLGFX_RS_ALPHATESTENABLE = 15, PLGFX_RS_SRCBLEND = 19, PLGFX_RS_DESTBLEND = 20, PLGFX_RS_CULLMODE = 22,
  PLGFX_RS_ZFUNC = 23, PLGFX_RS_ALPHAREF = 24, PLGFX_RS_ALPHAFUNC = 25, PLGFX_RS_DITHERENABLE = 26,
  PLGFX_RS_ALPHABLENDENABLE = 27, PLGFX_RS_FOGENABLE = 28, PLGFX_RS_SPECULARENABLE = 29, PLGFX_RS_FOGCOLOR = 34,
  PLGFX_RS_FOGTABLEMODE = 35, PLGFX_RS_FOGSTART = 36, PLGFX_RS_FOGEND = 37, PLGFX_RS_FOGDENSITY = 38,
  PLGFX_RS_RANGEFOGENABLE = 48, PLGFX_RS_TEXTUREFACTOR = 60, PLGFX_RS_CLIPPING = 136, PLGFX_RS_LIGHTING = 137,
  PLGFX_RS_AMBIENT = 139, PLGFX_RS_FOGVERTEXMODE = 140, PLGFX_RS_COLORVERTEX = 141, PLGFX_RS_LOCALVIEWER = 142,
  PLGFX_RS_NORMALIZENORMALS = 143, PLGFX_RS_DIFFUSEMATERIALSOURCE = 145, PLGFX_RS_SPECULARMATERIALSOURCE = 146,
  PLGFX_RS_AMBIENTMATERIALSOURCE = 147, PLGFX_RS_EMISSIVEMATERIALSOURCE = 148, PLGFX_RS_CLIPPLANEENABLE = 152,
  PLGFX_RS_COUNT = 256,
};
// Values of the fill, shade, cull, compare and blend states.
enum { PLGFX_FILL_POINT = 1, PLGFX_FILL_WIREFRAME = 2, PLGFX_FILL_SOLID = 3 };
enum { PLGFX_SHADE_FLAT = 1, PLGFX_SHADE_GOURAUD = 2 };
enum { PLGFX_CULL_NONE = 1, PLGFX_CULL_CW = 2, PLGFX_CULL_CCW = 3 };
enum { PLGFX_CMP_NEVER = 1, PLGFX_CMP_LESS, PLGFX_CMP_EQUAL, PLGFX_CMP_LESSEQUAL, PLGFX_CMP_GREATER,
       PLGFX_CMP_NOTEQUAL, PLGFX_CMP_GREATEREQUAL, PLGFX_CMP_ALWAYS };
enum { PLGFX_BLEND_ZERO = 1, PLGFX_BLEND_ONE, PLGFX_BLEND_SRCCOLOR, PLGFX_BLEND_INVSRCCOLOR, PLGFX_BLEND_SRCALPHA,
       PLGFX_BLEND_INVSRCALPHA, PLGFX_BLEND_DESTALPHA, PLGFX_BLEND_INVDESTALPHA, PLGFX_BLEND_DESTCOLOR,
       PLGFX_BLEND_INVDESTCOLOR, PLGFX_BLEND_SRCALPHASAT, PLGFX_BLEND_BOTHSRCALPHA, PLGFX_BLEND_BOTHINVSRCALPHA };
// Fog modes (table and vertex) and the sources of material colours.
enum { PLGFX_FOG_NONE = 0, PLGFX_FOG_EXP = 1, PLGFX_FOG_EXP2 = 2, PLGFX_FOG_LINEAR = 3 };
enum { PLGFX_MCS_MATERIAL = 0, PLGFX_MCS_COLOR1 = 1, PLGFX_MCS_COLOR2 = 2 };
// Light kinds.
enum { PLGFX_LIGHT_POINT = 1, PLGFX_LIGHT_SPOT = 2, PLGFX_LIGHT_DIRECTIONAL = 3 };
// Texture stages and their state slots.
enum { PLGFX_MAX_STAGES = 8, PLGFX_TSS_COUNT = 32, PLGFX_MAX_LIGHTS = 8, PLGFX_MAX_CLIPPLANES = 32 };
enum : uint32_t {
  PLGFX_TSS_COLOROP = 1, PLGFX_TSS_COLORARG1 = 2, PLGFX_TSS_COLORARG2 = 3, PLGFX_TSS_ALPHAOP = 4,
  PLGFX_TSS_ALPHAARG1 = 5, PLGFX_TSS_ALPHAARG2 = 6, PLGFX_TSS_BUMPENVMAT00 = 7, PLGFX_TSS_BUMPENVMAT01 = 8,
  PLGFX_TSS_BUMPENVMAT10 = 9, PLGFX_TSS_BUMPENVMAT11 = 10, PLGFX_TSS_TEXCOORDINDEX = 11, PLGFX_TSS_ADDRESS = 12,
  PLGFX_TSS_ADDRESSU = 13, PLGFX_TSS_ADDRESSV = 14, PLGFX_TSS_BORDERCOLOR = 15, PLGFX_TSS_MAGFILTER = 16,
  PLGFX_TSS_MINFILTER = 17, PLGFX_TSS_MIPFILTER = 18, PLGFX_TSS_MIPMAPLODBIAS = 19, PLGFX_TSS_MAXMIPLEVEL = 20,
  PLGFX_TSS_MAXANISOTROPY = 21, PLGFX_TSS_BUMPENVLSCALE = 22, PLGFX_TSS_BUMPENVLOFFSET = 23,
  PLGFX_TSS_TEXTURETRANSFORMFLAGS = 24, PLGFX_TSS_COLORARG0 = 26, PLGFX_TSS_ALPHAARG0 = 27,
};
// Stage operations.
enum : uint32_t {
  PLGFX_TOP_DISABLE = 1, PLGFX_TOP_SELECTARG1, PLGFX_TOP_SELECTARG2, PLGFX_TOP_MODULATE, PLGFX_TOP_MODULATE2X,
  PLGFX_TOP_MODULATE4X, PLGFX_TOP_ADD, PLGFX_TOP_ADDSIGNED, PLGFX_TOP_ADDSIGNED2X, PLGFX_TOP_SUBTRACT,
  PLGFX_TOP_ADDSMOOTH, PLGFX_TOP_BLENDDIFFUSEALPHA, PLGFX_TOP_BLENDTEXTUREALPHA, PLGFX_TOP_BLENDFACTORALPHA,
  PLGFX_TOP_BLENDTEXTUREALPHAPM, PLGFX_TOP_BLENDCURRENTALPHA, PLGFX_TOP_PREMODULATE,
  PLGFX_TOP_MODULATEALPHA_ADDCOLOR, PLGFX_TOP_MODULATECOLOR_ADDALPHA, PLGFX_TOP_MODULATEINVALPHA_ADDCOLOR,
  PLGFX_TOP_MODULATEINVCOLOR_ADDALPHA, PLGFX_TOP_BUMPENVMAP, PLGFX_TOP_BUMPENVMAPLUMINANCE, PLGFX_TOP_DOTPRODUCT3,
  PLGFX_TOP_LAST = PLGFX_TOP_DOTPRODUCT3,
};
// Stage arguments: a source and its modifiers.
enum : uint32_t {
  PLGFX_TA_DIFFUSE = 0, PLGFX_TA_CURRENT = 1, PLGFX_TA_TEXTURE = 2, PLGFX_TA_TFACTOR = 3, PLGFX_TA_SPECULAR = 4,
  PLGFX_TA_SELECTMASK = 0x0F, PLGFX_TA_COMPLEMENT = 0x10, PLGFX_TA_ALPHAREPLICATE = 0x20,
};
// Texture coordinate generation (the high half of TEXCOORDINDEX) and texture transform flags.
enum : uint32_t {
  PLGFX_TCI_PASSTHRU = 0, PLGFX_TCI_CAMERASPACENORMAL = 0x10000, PLGFX_TCI_CAMERASPACEPOSITION = 0x20000,
  PLGFX_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
enum : uint32_t { PLGFX_TTFF_DISABLE = 0, PLGFX_TTFF_COUNT1 = 1, PLGFX_TTFF_COUNT2, PLGFX_TTFF_COUNT3,
                  PLGFX_TTFF_COUNT4, PLGFX_TTFF_PROJECTED = 256 };
// Texture addressing and filters as the stage states take them.
enum { PLGFX_TADDRESS_WRAP = 1, PLGFX_TADDRESS_MIRROR, PLGFX_TADDRESS_CLAMP, PLGFX_TADDRESS_BORDER };
enum { PLGFX_TEXF_NONE = 1, PLGFX_TEXF_POINT, PLGFX_TEXF_LINEAR, PLGFX_TEXF_ANISOTROPIC };

// --- Back end and adapters ---------------------------------------------------------------------

// Chooses the back end for the rest of the process (before the first call that needs one).
// Without a choice, TORVANE_GFX=rec selects the recorder, anything else OpenGL.
void plgfxSetBackend(int backend);
int plgfxGetBackend();
// Fills up to max adapters; returns the count (probed once per process).
int plgfxEnumAdapters(PLGFXADAPTER* out, int max);
// Fills up to max display modes of an adapter, in the order the adapter lists them; returns the count.
int plgfxEnumModes(int adapter, PLGFXMODE* out, int max);
// Fills up to max rendering devices of an adapter; returns the count.
int plgfxEnumDevices(int adapter, PLGFXDEVICEDESC* out, int max);

// --- Device objects ----------------------------------------------------------------------------

// Opens the adapter for the window (the DirectDraw object); 0 on success.
int32_t plgfxOpen(int adapter, PLHWND window);
// Releases every object the open made (surfaces, z-buffer, device, context).
void plgfxClose();
// 1 while an adapter is open.
int plgfxIsOpen();
// Normal (windowed) or exclusive full-screen use of the display.
int32_t plgfxSetCooperativeLevel(int fullScreen);
// Full screen: the display mode to show.
int32_t plgfxSetDisplayMode(const PLGFXMODE* mode);
// Makes the front and back buffers at the size and depth in the memory asked for.
int32_t plgfxCreateSurfaces(int width, int height, int bpp, int windowed, int memory);
// Releases the front and back buffers (and the z-buffer attached to the back buffer).
void plgfxReleaseSurfaces();
// The pixel format of the back buffer; 0 on success.
int32_t plgfxGetBackBufferFormat(PLGFXPIXELFORMAT* out, int* width, int* height);
// Makes a z-buffer of 16, 24 or 32 bits and attaches it to the back buffer.
int32_t plgfxCreateZBuffer(int bits, int memory);
void plgfxReleaseZBuffer();
// Makes the rendering device of the open adapter on the back buffer; every state takes its default.
int32_t plgfxCreateDevice(int device);
void plgfxReleaseDevice();
// 1 while the rendering device exists.
int plgfxHasDevice();

// --- Loss, gamma, presentation -----------------------------------------------------------------

// 0 while the display is ours; PLGFX_ERR_NOEXCLUSIVEMODE while the device is lost.
int32_t plgfxTestCooperativeLevel();
// Restores every lost surface; 0 on success.
int32_t plgfxRestoreAllSurfaces();
// Restores one surface (PLGFX_SURF_*); 0 on success.
int32_t plgfxRestoreSurface(int which);
// PLGFX_SURF_* bits of the surfaces lost now.
int plgfxLostSurfaces();
// Loses the device: the next `frames` cooperative-level tests fail and every surface is lost
// until restored (tests stand in for a switch to another program).
void plgfxInjectDeviceLoss(int frames);
// Whether the window offers a gamma ramp; 0 on success.
int32_t plgfxGetGammaControl();
// Sets a ramp of 256 entries per channel; 0 on success.
int32_t plgfxSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
// Shows the back buffer: page flip full screen, a copy into the window otherwise.
int32_t plgfxPresent();

// --- Scenes and render targets -----------------------------------------------------------------

int32_t plgfxBeginScene();
int32_t plgfxEndScene();
// A texture surface that can be rendered into; 0 on failure.
uint32_t plgfxCreateRenderTexture(int width, int height);
void plgfxReleaseTexture(uint32_t surface);
// Makes a surface the render target (PLGFX_TARGET_NONE discards drawing); 0 on success.
int32_t plgfxSetRenderTarget(uint32_t surface);
uint32_t plgfxGetRenderTarget();

// Locks the whole back buffer for reading and writing (pixels in the back buffer's format).
int32_t plgfxLockBackBuffer(PLGFXLOCK* out);
// Unlocks it; what was written reaches the back buffer.
int32_t plgfxUnlockBackBuffer();

// --- Device states -----------------------------------------------------------------------------

int32_t plgfxSetRenderState(uint32_t state, uint32_t value);
int32_t plgfxGetRenderState(uint32_t state, uint32_t* value);
int32_t plgfxSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
int32_t plgfxGetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value);
// Transforms are 4 by 4 row-vector matrices (p' = p * M), 16 floats row by row.
int32_t plgfxSetTransform(int which, const float* matrix);
int32_t plgfxGetTransform(int which, float* matrix);
int32_t plgfxSetViewport(const PLGFXVIEWPORT* viewport);
int32_t plgfxGetViewport(PLGFXVIEWPORT* viewport);
int32_t plgfxSetLight(uint32_t index, const PLGFXLIGHT* light);
int32_t plgfxGetLight(uint32_t index, PLGFXLIGHT* light);
int32_t plgfxLightEnable(uint32_t index, int on);
int32_t plgfxGetLightEnable(uint32_t index, int* on);
int32_t plgfxSetMaterial(const PLGFXMATERIAL* material);
int32_t plgfxGetMaterial(PLGFXMATERIAL* material);
// User clip planes (a, b, c, d); enabled through PLGFX_RS_CLIPPLANEENABLE.
int32_t plgfxSetClipPlane(uint32_t index, const float* plane);
int32_t plgfxGetClipPlane(uint32_t index, float* plane);

// --- Drawing -----------------------------------------------------------------------------------

// Clears the device viewport: colour (ARGB), depth, stencil.
int32_t plgfxClear(uint32_t flags, uint32_t colour, float z, uint32_t stencil);
// Bytes per vertex of a flexible vertex format.
int plgfxFvfSize(uint32_t fvf);
// Draws vertices from memory.
int32_t plgfxDrawPrimitive(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount);
// Draws indexed vertices from memory (16-bit indices).
int32_t plgfxDrawIndexedPrimitive(int primitive, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount);

// Draw calls made since the process started (for figures, not logic).
uint64_t plgfxDrawCallCount();

// --- Vertex buffers ----------------------------------------------------------------------------

// Creation capabilities: write-only use; system memory (the processor transforms the vertices).
enum : uint32_t { PLGFX_VB_WRITEONLY = 1, PLGFX_VB_SYSTEMMEMORY = 2 };
// Lock flags.
enum : uint32_t { PLGFX_LOCK_WAIT = 0x1, PLGFX_LOCK_WRITEONLY = 0x20, PLGFX_LOCK_NOSYSLOCK = 0x800,
                  PLGFX_LOCK_NOOVERWRITE = 0x1000, PLGFX_LOCK_DISCARD = 0x2000 };

// Makes a buffer of vertexCount vertices of the format; *out is its handle (never 0).
int32_t plgfxCreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, uint32_t caps, uint32_t* out);
// Releases a buffer (0 and unknown handles are ignored).
void plgfxReleaseVertexBuffer(uint32_t vb);
// Locks the whole buffer; *data points at its vertices until the unlock, *bytes (optional) is its size.
// Discarding gives a block whose contents are undefined. An optimised buffer cannot be locked.
int32_t plgfxLockVertexBuffer(uint32_t vb, uint32_t flags, void** data, uint32_t* bytes);
// Locks the whole buffer like plgfxLockVertexBuffer, saying that only vertexCount vertices from
// firstVertex will be written: only those reach the device at the unlock (a count of 0 means up to
// the end, a range that does not fit is cut at the end, a first vertex past the end locks the whole
// buffer). With NOOVERWRITE the other vertices stay as they were for
// draws of this frame; with DISCARD alone the device's copy of them becomes undefined.
int32_t plgfxLockVertexBufferRange(uint32_t vb, uint32_t flags, uint32_t firstVertex, uint32_t vertexCount,
                                   void** data, uint32_t* bytes);
// Unlocks; what was written (the locked range) reaches the device. A draw issued before the
// unlock keeps drawing what the buffer held when it was issued.
int32_t plgfxUnlockVertexBuffer(uint32_t vb);
// Lets the device reorder the buffer for drawing; it can no longer be locked.
int32_t plgfxOptimizeVertexBuffer(uint32_t vb);
// Draws indexed vertices of a buffer: the indices count from firstVertex, each below vertexCount.
int32_t plgfxDrawIndexedPrimitiveVB(int primitive, uint32_t vb, uint32_t firstVertex, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount);
// The next n creations fail with PLGFX_ERR_OUTOFVIDEOMEMORY (tests).
void plgfxFailVertexBufferCreates(int n);
// Buffers alive (tests).
int plgfxVertexBufferCount();

// The texture objects, formats, conversions and blits.
#include "platform/gfx/plgfx_tex.h"
