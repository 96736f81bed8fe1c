// The Direct3D 7 device driver: enumeration, device creation with its mode fall-backs, the per-frame
// check, scenes, presentation, render targets and the device layer's small services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/qvddoo/qvdev.h"
#include "platform/gfx/plgfx.h"

struct D3DDRIVER;

// One display mode as an adapter reported it, before the devices' lists are built.
struct D3DRAWMODE {
  D3DRAWMODE* next;
  int width, height, bpp, refresh;
};

// One kept Direct3D device.
struct D3DDEVENTRY {
  D3DDRIVER* driver;
  D3DDEVENTRY *prev, *next;
  uint8_t guid[16];
  char name[64];
  int deviceIndex;  // the graphics layer's device number on the adapter
  int kind;         // 0 HAL, 1 T&L HAL
  int hardwareTnL;
  int surfaceMemory;  // PLGFX_MEM_*
  int fogKind;        // 2 vertex fog, else 0
  int rangeFog;
  uint32_t filterSet;  // bit 0 point, bit 1 bilinear, bit 2 anisotropic
  int textureBlendMode;  // 4 modulate with alpha, else 2 modulate
  int destBlendSrcColour, destBlendInvSrcColour;
  int separateTextureMemories, wideSurfaces;
  int maxTextureWidth, maxTextureHeight;
  int maxActiveLights, maxUserClipPlanes;
  int render16, render24, render32;
  uint32_t zSet;  // bit 0 16 bits, bit 1 24 bits, bit 2 32 bits
};

// One display driver (adapter).
struct D3DDRIVER {
  PLGFXADAPTER ident;
  int adapter;  // the graphics layer's adapter number
  D3DDEVENTRY *first, *last;
  int canRenderWindowed, primary, has3d, dynamicTextures, no2dDuring3d, multiMonitor;
  uint8_t guid[16];
  int gammaKind;
  D3DRAWMODE* rawModes;
  int rawCount;
  int agp;
  uint64_t totalVideoMemory, totalTextureMemory, totalNonLocalMemory;
  uint32_t desktopBytes;
};

// Makes Direct3D the driver the device manager enumerates (before the device is opened).
void d3dUseDriver();
// Installs the Direct3D routines into the slot table (the install function of every device).
void d3dInstallDriver(VIDDRIVER* slots);
// Enumerates once per process, appending one device record per kept device; 0 or 15.
int d3dEnumerateDevices(int* count);
int d3dGetDeviceGUID(int device, uint8_t* guid);
int d3dGetDeviceKind(int device, int* kind);
// Capabilities of the selected device.
int d3dHasHardwareTnL();
int d3dCanBlendInvSrcColour(int* flag);
int d3dGetMaxActiveLights();
int d3dGetMaxUserClipPlanes();
// The selected device's entry, or null before a choice.
D3DDEVENTRY* d3dSelectedEntry();

// The driver slots.
int d3dCreateDevice();
void d3dReleaseDevice();
// 1 when the last create kept the platform device's textures and buffers (a mode change).
int d3dKeptDeviceObjects();
int d3dTestCooperativeLevel();
void d3dSuspend();
void d3dResume();
int d3dRestoreSurfaces();
int d3dRecreateVertexBuffers();

// Scenes, presentation and render targets.
int d3dBeginScene();
void d3dEndScene();
void d3dPresent();
void d3dvpSetRenderInfo(BLTMGRSURFACE* target);
// 1 once after a present whose frame the harness asked to grab.
int d3dTakeGrabRequest();
// Takes a pending grab when the surface is the screen: the back buffer as it was presented goes to
// "grab%03d.bmp" (the first free number) in the per-user state folder. Nothing without a request.
void qvScreenGrab(BLTMGRSURFACE* surface);
// The grab's BMP of a block of 16- or 32-bit pixels (top row first): 24 bits, sides rounded up to
// a multiple of 4 with black, rows bottom up. 0 for another depth or an empty or huge block.
int d3dGrabEncode(const uint8_t* pixels, int pitch, int width, int height, const PLGFXPIXELFORMAT& format,
                  std::vector<uint8_t>* out);
// Locks the back buffer into the record (pitch and pixels); unlock clears both.
void d3dLockBackBuffer(BLTMGRSURFACE* record);
void d3dUnlockBackBuffer(BLTMGRSURFACE* record);
// Clears the device viewport: 2-D (type 1) clears only colour, 3-D (type 2) by the flags.
void d3dClear(int type, int flags, uint32_t colour);

// "DirectX error code : %ld." in one static buffer.
const char* d3dErrorText(long result);
// The built-in gamma ramp: 256 entries each of red, green and blue.
void d3dGammaRamp(uint16_t* red, uint16_t* green, uint16_t* blue);

// Display modes and z-buffers.
void d3dEnumModes(D3DDRIVER* driver);
// Keeps a reported mode unless excluded; the raw node is appended.
void ddModeEnumCallback(const PLGFXMODE* mode, D3DDRIVER* driver);
void d3dBuildModeList(VIDDEVICE* device, D3DDRIVER* driver);
void d3dFreeModeList(D3DDRIVER* driver);
int d3dNextLowerMode();
void d3dRecordPixelFormat();
void d3dEnumZFormats(const PLGFXDEVICEDESC* desc, D3DDEVENTRY* entry);
int d3dzCreate();
void d3dzRelease();

// The index pool of numbered nodes.
struct D3DPOOLNODE {
  uint32_t index;
  int32_t prev, next;  // -1 ends a list
  int used;
};
struct D3DPOOL {
  uint32_t capacity;
  D3DPOOLNODE* nodes;
  int32_t usedHead, usedTail, freeHead, freeTail;
  uint32_t usedCount, freeCount;
};
int d3dPoolCreate(uint32_t capacity, D3DPOOL** out);
int d3dPoolGrow(uint32_t capacity, D3DPOOL* pool);
void d3dPoolFree(D3DPOOL* pool);
int d3dPoolAlloc(D3DPOOL* pool, uint32_t* out);
int d3dPoolRelease(D3DPOOL* pool, uint32_t index);
uint32_t d3dPoolCapacity(const D3DPOOL* pool);

// Zero-filled block (null for size 0) and its resize.
void* d3dAlloc(size_t size);
void* d3dRealloc(void* block, size_t size);

// Forgets the enumeration (tests only; the manager's reset calls it).
void d3dResetForTest();

// Draws an indexed triangle list from memory with the current device states; true on success.
bool d3dDrawIndexedTriList(uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                           uint32_t indexCount);
