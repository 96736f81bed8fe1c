// The Direct3D 7 device driver: enumeration of drivers and devices, device creation with its
// windowed and full-screen fall-backs, gamma, the per-frame check, scenes and presentation.
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {
constexpr int kMaxDrivers = 8;
constexpr int kMaxEntries = 32;

// Entries and drivers point at each other and the manager's device records point at the entries,
// so both arrays are fixed in place: moving or resizing them would leave those pointers dangling.
struct Driver {
  int enumerated = 0;
  int enumCount = 0;
  D3DDRIVER drivers[kMaxDrivers];
  int driverCount = 0;
  D3DDEVENTRY entries[kMaxEntries];
  int entryCount = 0;
  // Device objects.
  int created = 0;
  int kept = 0;  // the last create found the platform device open (a mode change)
  // Set by a failed check or by d3dSuspend; cleared by the check that restores the surfaces, or by
  // a new create.
  int lost = 0;
  int inScene = 0;
  BLTMGRSURFACE* target = nullptr;
  int targetIsBackBuffer = 1;
  // Makes the first d3dvpSetRenderInfo of the process reset the material states once; releasing
  // the device does not clear it.
  int renderInfoSeen = 0;
  // Raised in d3dPresent and cleared by whoever calls d3dTakeGrabRequest first.
  int grabRequest = 0;
};
Driver g;

const QVDEVHOOKS& hooks() { return *qvdevHooks(); }

// A value that exists in the store, of whatever type.
bool valuePresent(const char* name) {
  uint32_t n = 0;
  if (regReadNumber(name, &n)) return true;
  char text[64];
  uint32_t size = sizeof text;
  if (regReadString(name, text, &size)) return true;
  uint8_t bytes[64];
  size = sizeof bytes;
  return regReadBinary(name, bytes, &size) != 0;
}

// The fallback stands in only when the read fails; a stored 0 comes back as 0.
uint32_t readNumber(const char* name, uint32_t fallback) {
  uint32_t v = 0;
  return regReadNumber(name, &v) ? v : fallback;
}

// Turns the graphics layer's description into an entry, narrowed by the user's stored settings.
// The entry is wiped first, so the prev and next links start out null and recordDriver sets them
// later.
void fillEntry(D3DDEVENTRY* e, D3DDRIVER* driver, const PLGFXDEVICEDESC& d, int index) {
  memset(e, 0, sizeof *e);
  e->driver = driver;
  memcpy(e->guid, d.guid, sizeof e->guid);
  snprintf(e->name, sizeof e->name, "%s", d.name);
  e->deviceIndex = index;
  e->kind = d.kind;
  e->hardwareTnL = d.hardwareTnL;
  e->surfaceMemory = d.hardwareRaster ? PLGFX_MEM_VIDEO : PLGFX_MEM_SYSTEM;
  e->fogKind = d.vertexFog ? 2 : 0;
  e->rangeFog = readNumber("fogrange", 0) == 1 && d.rangeFog;
  // With "mipmap" other than 1 the filter set stays empty. Otherwise "filter" is a ceiling: a
  // device that reports all three filters gets 1 for filter 0, 3 for filter 1 and 7 for filter 2
  // or more.
  if (readNumber("mipmap", 1) == 1) {
    uint32_t filter = readNumber("filter", 0);
    if (d.filterCaps & PLGFX_FILTER_POINT) e->filterSet |= 1;
    if ((d.filterCaps & PLGFX_FILTER_LINEAR) && filter >= 1) e->filterSet |= 2;
    if ((d.filterCaps & PLGFX_FILTER_ANISOTROPIC) && filter >= 2) e->filterSet |= 4;
  }
  e->textureBlendMode = d.modulateAlpha ? 4 : 2;
  e->destBlendSrcColour = d.destBlendSrcColour;
  e->destBlendInvSrcColour = d.destBlendInvSrcColour;
  e->separateTextureMemories = d.separateTextureMemories;
  e->wideSurfaces = d.wideSurfaces;
  // A reported 0 counts as 2048 here (the texture objects read their own limit).
  e->maxTextureWidth = d.maxTextureWidth ? d.maxTextureWidth : 2048;
  e->maxTextureHeight = d.maxTextureHeight ? d.maxTextureHeight : 2048;
  e->maxActiveLights = d.maxActiveLights;
  e->maxUserClipPlanes = d.maxUserClipPlanes;
  e->render16 = (d.renderDepths & PLGFX_DEPTH16) != 0;
  e->render24 = (d.renderDepths & PLGFX_DEPTH24) != 0;
  e->render32 = (d.renderDepths & PLGFX_DEPTH32) != 0;
  d3dEnumZFormats(&d, e);
}

// One driver: its flags, memory, modes and devices. 0 when it keeps no device.
int recordDriver(int adapter, const PLGFXADAPTER& a) {
  if (g.driverCount >= kMaxDrivers) QV_FATAL("Enumerated too many DirectDraw drivers.");
  // The slot is claimed only by the ++driverCount at the end, so a driver that keeps no device
  // leaves it to the next adapter. That is why it is wiped before use.
  D3DDRIVER* drv = &g.drivers[g.driverCount];
  memset(drv, 0, sizeof *drv);
  drv->ident = a;
  drv->adapter = adapter;
  drv->canRenderWindowed = a.canRenderWindowed && !a.multiMonitor;
  drv->primary = a.primary;
  drv->has3d = a.has3d;
  drv->dynamicTextures = readNumber("Dynamic Textures", 0) != 0;
  drv->multiMonitor = a.multiMonitor;
  memcpy(drv->guid, a.guid, sizeof drv->guid);
  // The primary driver's identifier is overwritten with 0xFF bytes, and this is what
  // d3dGetDeviceGUID then hands out for its devices.
  if (a.primary) memset(drv->guid, 0xFF, sizeof drv->guid);
  drv->gammaKind = a.gammaKind;
  drv->agp = a.totalNonLocalMemory > 0;
  drv->totalVideoMemory = a.totalVideoMemory;
  drv->totalTextureMemory = a.totalTextureMemory;
  drv->totalNonLocalMemory = a.totalNonLocalMemory;
  // The desktop's size counted at two bytes a pixel whatever its real depth: 1024 by 768 gives
  // 1,572,864.
  drv->desktopBytes = static_cast<uint32_t>(a.desktopWidth) * static_cast<uint32_t>(a.desktopHeight) * 2u;
  d3dEnumModes(drv);
  PLGFXDEVICEDESC devices[8];
  int n = plgfxEnumDevices(adapter, devices, 8);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const PLGFXDEVICEDESC& d = devices[i];
    if (d.kind == PLGFX_DEVICE_TNLHAL) {
      if (readNumber("ForceSWTnL", 0) != 0) continue;
    } else if (d.kind != PLGFX_DEVICE_HAL) {
      continue;
    }
    // A device is kept only if it has both perspective-correct texturing and texture alpha; one
    // that lacks either is passed over without an error.
    if (!d.perspectiveTextures || !d.textureAlpha) continue;
    D3DDEVENTRY entry;
    // The index is the position in the adapter's full list, skipped devices included, because
    // plgfxCreateDevice is later given this number.
    fillEntry(&entry, drv, d, i);
    if (g.entryCount >= kMaxEntries) QV_FATAL("Enumerated too many Direct3D devices.");
    D3DDEVENTRY* e = &g.entries[g.entryCount++];
    *e = entry;
    // Appends to the driver's own list. The list runs through the shared entries array, in which
    // one driver's devices lie next to each other.
    e->prev = drv->last;
    if (drv->last) drv->last->next = e;
    else drv->first = e;
    drv->last = e;
    ++kept;
  }
  // The raw modes were gathered before the devices were looked at, so they have to be freed here:
  // driverCount does not grow, and the clean-up in d3dEnumerateDevices will not reach this slot.
  if (!kept) {
    d3dFreeModeList(drv);
    return 0;
  }
  ++g.driverCount;
  return 1;
}

// Byte 20 of the mode's pixel format holds the bits per pixel; surface creation, the display mode
// and the screen record all take the depth from here.
int modeDepth(const VIDMODE* m) { return static_cast<int>(m->pixelFormat[20]); }

// Front and back buffers; 0 when the caller should step down to another mode.
int createSurfaces(const VIDMODE* mode, int windowed) {
  D3DDEVENTRY* e = d3dSelectedEntry();
  int32_t r = plgfxCreateSurfaces(static_cast<int>(mode->width), static_cast<int>(mode->height), modeDepth(mode),
                                  windowed, e ? e->surfaceMemory : PLGFX_MEM_VIDEO);
  if (r == PLGFX_OK) return 1;
  if (r == PLGFX_ERR_OUTOFMEMORY || r == PLGFX_ERR_OUTOFVIDEOMEMORY || r == PLGFX_ERR_WRONGMEMORY) return 0;
  QV_FATAL("Back buffer creation failed. %s", d3dErrorText(r));
}

void sizeWindow(const VIDMODE* mode, int fullScreen) {
  PLHWND hwnd = qvdevWindow();
  if (!hwnd) return;
  plwinSetFullScreen(hwnd, fullScreen);
  plwinSetClientSize(hwnd, static_cast<int>(mode->width), static_cast<int>(mode->height));
}

// d3dCreateDevice calls this when it gives up on windowed modes, so that the full-screen search
// does not inherit marks left by the windowed one.
void markAllUsable() {
  VIDDEVICE* d = qvdevSelected();
  for (int i = 0; i < d->modeCount; ++i) d->modes[i]->usable = 1;
}

// Gamma is optional: each failure here is traced and the device goes on without a ramp. The mere
// presence of "NoGamma" turns it off, whatever its value.
void setGamma(const D3DDRIVER* drv) {
  if (drv && drv->gammaKind == 2) return;
  if (valuePresent("NoGamma")) {
    plsysDebugTrace("Gamma correction is disabled in the registry.\n");
    return;
  }
  if (plgfxGetGammaControl() != PLGFX_OK) {
    plsysDebugTrace("Failed to obtain gamma control interface.\n");
    return;
  }
  uint16_t r[256], gr[256], b[256];
  d3dGammaRamp(r, gr, b);
  if (plgfxSetGammaRamp(r, gr, b) != PLGFX_OK) plsysDebugTrace("Failed to set gamma ramp.\n");
}

// One channel of the ramp: 0 up to the first anchor, then straight lines between the anchors,
// each value cut down to a multiple of 256.
void rampChannel(uint16_t* out, int zeroUpTo, int v128, int v192, int v255) {
  for (int i = 0; i < 256; ++i) {
    double v;
    if (i <= zeroUpTo) v = 0;
    else if (i <= 128) v = v128 * static_cast<double>(i - zeroUpTo) / (128 - zeroUpTo);
    else if (i <= 192) v = v128 + (v192 - v128) * static_cast<double>(i - 128) / 64.0;
    else v = v192 + (v255 - v192) * static_cast<double>(i - 192) / 63.0;
    int step = static_cast<int>(v) / 256 * 256;
    // Past the dark end every entry is lit at least one step.
    if (i > zeroUpTo && step < 256) step = 256;
    out[i] = static_cast<uint16_t>(step);
  }
}
}  // namespace

void d3dGammaRamp(uint16_t* red, uint16_t* green, uint16_t* blue) {
  rampChannel(red, 47, 11264, 32512, 60928);
  rampChannel(green, 31, 11520, 32512, 63744);
  rampChannel(blue, 47, 11264, 32768, 61440);
}

// The next call overwrites the text, so use or copy it before asking for another.
const char* d3dErrorText(long result) {
  static char text[64];
  snprintf(text, sizeof text, "DirectX error code : %ld.", result);
  return text;
}

void d3dInstallDriver(VIDDRIVER* slots) {
  slots->create = &d3dCreateDevice;
  slots->release = &d3dReleaseDevice;
  // The material code's hook is preferred; without it the fill mode is set directly, and only
  // while a device exists.
  slots->wireframe = [](int on) {
    if (auto* f = qvHookEntry(hooks().d3dmatSetWireframe, "QVDEVHOOKS", "d3dmatSetWireframe")) f(on);
    else if (plgfxHasDevice()) plgfxSetRenderState(PLGFX_RS_FILLMODE, on ? PLGFX_FILL_WIREFRAME : PLGFX_FILL_SOLID);
  };
  slots->check = &d3dTestCooperativeLevel;
  slots->suspend = &d3dSuspend;
  slots->resume = &d3dResume;
  slots->restore = &d3dRestoreSurfaces;
  slots->recreate = &d3dRecreateVertexBuffers;
  slots->free = [] {
    if (hooks().qvvbFreeAll) hooks().qvvbFreeAll();
  };
}

// Later calls return the stored count and append nothing, so the manager's records are not
// doubled. The order inside matters: adapters are recorded first, then the device records and mode
// lists are built from them, and the raw modes are freed last.
int d3dEnumerateDevices(int* count) {
  if (g.enumerated) {
    *count = g.enumCount;
    return 0;
  }
  g.enumerated = 1;
  g.driverCount = g.entryCount = 0;
  // One place more than kMaxDrivers, so that a ninth usable driver reaches the fatal error in
  // recordDriver and is not silently cut off.
  PLGFXADAPTER adapters[kMaxDrivers + 1];
  int n = plgfxEnumAdapters(adapters, kMaxDrivers + 1);
  for (int i = 0; i < n; ++i) recordDriver(i, adapters[i]);
  if (g.entryCount == 0) QV_FATAL("Failed to enumerate HAL and failed to enumerate TnlHAL.");
  for (int i = 0; i < g.entryCount; ++i) {
    D3DDEVENTRY* e = &g.entries[i];
    D3DDRIVER* drv = e->driver;
    VIDDEVICE* d = qvdevAppendDevice();
    const char* desc = drv->ident.description;
    // Multi-monitor wins over primary in the choice of name, but an adapter without a description
    // is named only as primary or secondary.
    const char* form = drv->multiMonitor ? "MultiMon Direct3D (%s)" : drv->primary ? "Primary Direct3D (%s)" : "Secondary Direct3D (%s)";
    if (!desc[0]) snprintf(d->name, sizeof d->name, "%s", drv->primary ? "Primary Direct3D" : "Secondary Direct3D");
    else snprintf(d->name, sizeof d->name, form, desc);
    d->entry = e;
    d->install = &d3dInstallDriver;
    d3dBuildModeList(d, drv);
  }
  for (int i = 0; i < g.driverCount; ++i) d3dFreeModeList(&g.drivers[i]);
  g.enumCount = g.entryCount;
  *count = g.enumCount;
  return 0;
}

// Copies the driver's identifier, not the device's own, so two devices on one adapter give the
// same 16 bytes. An index out of range returns 1 and leaves the buffer untouched.
int d3dGetDeviceGUID(int device, uint8_t* guid) {
  if (device < 0 || device >= g.entryCount) return 1;
  memcpy(guid, g.entries[device].driver->guid, 16);
  return 0;
}

int d3dGetDeviceKind(int device, int* kind) {
  if (device < 0 || device >= g.entryCount) return 1;
  *kind = g.entries[device].kind;
  return 0;
}

// Null here means that the selected record has no entry; the capability getters below answer 0 in
// that case.
D3DDEVENTRY* d3dSelectedEntry() { return qvdevSelected()->entry; }

int d3dHasHardwareTnL() {
  D3DDEVENTRY* e = d3dSelectedEntry();
  return e ? e->hardwareTnL : 0;
}

// The answer goes through the pointer; the return value is 0 in either case.
int d3dCanBlendInvSrcColour(int* flag) {
  D3DDEVENTRY* e = d3dSelectedEntry();
  *flag = e ? e->destBlendInvSrcColour : 0;
  return 0;
}

int d3dGetMaxActiveLights() {
  D3DDEVENTRY* e = d3dSelectedEntry();
  return e ? e->maxActiveLights : 0;
}

int d3dGetMaxUserClipPlanes() {
  D3DDEVENTRY* e = d3dSelectedEntry();
  return e ? e->maxUserClipPlanes : 0;
}

// Opens the adapter unless a mode change left it open, finds a mode whose surfaces and z-buffer
// can both be made, then creates the device and refills what depends on it. It returns 1 or ends
// in a fatal error.
int d3dCreateDevice() {
  D3DDEVENTRY* e = d3dSelectedEntry();
  if (!e) QV_FATAL("DD creation failed - %s", d3dErrorText(PLGFX_ERR_NOTCREATED));
  int32_t r = PLGFX_OK;
  g.kept = plgfxIsOpen();
  if (!g.kept) r = plgfxOpen(e->driver->adapter, qvdevWindow());
  if (r != PLGFX_OK) QV_FATAL("DD creation failed - %s", d3dErrorText(r));
  // Remembered because d3dNextLowerMode moves the current mode, and the full-screen fall-back must
  // begin again from the one asked for.
  VIDMODE* start = qvdevCurrentMode();
  bool fullScreen = !start->windowed;
  if (!fullScreen) {
    plgfxSetCooperativeLevel(0);
    for (;;) {
      if (createSurfaces(qvdevCurrentMode(), 1) && d3dzCreate()) break;
      if (d3dNextLowerMode()) {
        // The step down made another mode current, and that mode's own flag has to say windowed
        // too.
        qvdevCurrentMode()->windowed = 1;
        continue;
      }
      // No windowed mode works: the mode asked for, full screen.
      start->windowed = 0;
      qvdevMakeCurrent(start);
      markAllUsable();
      fullScreen = true;
      break;
    }
  }
  if (fullScreen) {
    r = plgfxSetCooperativeLevel(1);
    if (r != PLGFX_OK) QV_FATAL("Failed to set fullscreen cooperative level - %s", d3dErrorText(r));
    for (;;) {
      VIDMODE* m = qvdevCurrentMode();
      PLGFXMODE pm = {static_cast<int>(m->width), static_cast<int>(m->height), modeDepth(m), static_cast<int>(m->refresh)};
      // The order is needed: the surfaces are made for the display mode just set, and the z-buffer
      // after them. A failure at any of the three moves on to the next lower mode.
      if (plgfxSetDisplayMode(&pm) == PLGFX_OK && createSurfaces(m, 0) && d3dzCreate()) break;
      if (!d3dNextLowerMode()) QV_FATAL("Couldn't find a suitable display mode.");
      qvdevCurrentMode()->windowed = 0;
    }
  }
  // Read again because the loops may have settled on another mode than the one in start.
  VIDMODE* mode = qvdevCurrentMode();
  sizeWindow(mode, fullScreen);
  d3dRecordPixelFormat();
  r = plgfxCreateDevice(e->deviceIndex);
  if (r != PLGFX_OK) QV_FATAL("Failed to create D3D device - %s", d3dErrorText(r));
  g.created = 1;
  g.lost = 0;
  g.inScene = 0;
  g.target = nullptr;
  g.targetIsBackBuffer = 1;
  // The fog slots belong to the device: they are filled whenever it is made.
  if (auto* f = qvHookEntry(hooks().d3dFogInstall, "QVDEVHOOKS", "d3dFogInstall")) f();
  if (auto* f = qvHookEntry(hooks().d3dmatResetStates, "QVDEVHOOKS", "d3dmatResetStates")) f();
  setGamma(e->driver);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  // The shared screen record is refreshed on each create, so its users see the size and depth
  // actually obtained, which may be lower than those requested.
  screen->surface = PLGFX_TARGET_BACKBUFFER;
  screen->width = static_cast<int>(mode->width);
  screen->height = static_cast<int>(mode->height);
  screen->bpp = modeDepth(mode);
  if (auto* f = qvHookEntry(hooks().bltInstallD3DHooks, "QVDEVHOOKS", "bltInstallD3DHooks")) f();
  if (auto* f = qvHookEntry(hooks().d3dmatInit, "QVDEVHOOKS", "d3dmatInit")) f();
  if (auto* f = qvHookEntry(hooks().d3dmatInstallZHooks, "QVDEVHOOKS", "d3dmatInstallZHooks")) f();
  return 1;
}

// Undoes d3dCreateDevice in reverse: the device goes before the z-buffer, and the z-buffer before
// the front and back buffers.
void d3dReleaseDevice() {
  plgfxReleaseDevice();
  d3dzRelease();
  plgfxReleaseSurfaces();
  // A mode change keeps the window, and the platform device lives as long as its window: every
  // texture, render target and buffer made on it stays, and only the mode's surfaces are made anew.
  // Made again from their sources, the textures would be looked for in whatever folder is current.
  if (!qvdevChangingMode()) plgfxClose();
  g.created = 0;
  g.inScene = 0;
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  screen->surface = 0;
}

int d3dKeptDeviceObjects() { return g.kept; }

// Returns 1 when drawing may go on. The pass that notices the loss returns 0; later passes keep
// returning 0 until the platform reports OK, and that pass restores everything and returns 1.
int d3dTestCooperativeLevel() {
  if (!plgfxIsOpen()) return 0;
  if (!g.lost) {
    if (plgfxTestCooperativeLevel() != PLGFX_OK) {
      g.lost = 1;
      return 0;
    }
    return 1;
  }
  if (plgfxTestCooperativeLevel() != PLGFX_OK) return 0;
  if (!d3dRestoreSurfaces()) QV_FATAL("Failed to restore surfaces.");
  g.lost = 0;
  return 1;
}

void d3dSuspend() {
  // Marking the device lost makes the next successful check restore the surfaces even if the
  // platform never reported a loss.
  g.lost = 1;
  QV_TRACE(0, "going to suspend.\n");
}

void d3dResume() { QV_TRACE(0, "going to resume.\n"); }

// Surfaces come back first, then the vertex buffers, then the textures. Either of the first two
// failing returns 0, which d3dTestCooperativeLevel treats as fatal.
int d3dRestoreSurfaces() {
  if (plgfxRestoreAllSurfaces() != PLGFX_OK) return 0;
  if (hooks().d3dvbRestoreAll && !hooks().d3dvbRestoreAll()) return 0;
  if (auto* f = qvHookEntry(hooks().texRestoreAll, "QVDEVHOOKS", "texRestoreAll")) f();
  return 1;
}

// With no hook installed there is nothing to recreate, and that counts as success.
int d3dRecreateVertexBuffers() { return hooks().d3dvbRecreateAll ? hooks().d3dvbRecreateAll() : 1; }

// Calling it again inside an open scene is harmless and returns 1. Scenes are not counted, so a
// single d3dEndScene closes the scene however often it was begun.
int d3dBeginScene() {
  if (g.inScene) return 1;
  int32_t r = plgfxBeginScene();
  if (r == PLGFX_ERR_SURFACELOST) {
    // A lost surface gets one repair: front, back and z are restored in turn and the scene is
    // begun once more. If that fails too, the caller gets 0 and no scene is open.
    for (int which : {PLGFX_SURF_FRONT, PLGFX_SURF_BACK, PLGFX_SURF_Z}) {
      if (plgfxRestoreSurface(which) != PLGFX_OK) return 0;
    }
    if (plgfxBeginScene() != PLGFX_OK) return 0;
    // The restored device forgot what was sent to it.
    if (auto* f = qvHookEntry(hooks().d3dmatResetStates, "QVDEVHOOKS", "d3dmatResetStates")) f();
  } else if (r != PLGFX_OK) {
    return 0;
  }
  g.inScene = 1;
  return 1;
}

void d3dEndScene() {
  if (!plgfxHasDevice() || !g.inScene) return;
  plgfxEndScene();
  g.inScene = 0;
}

void d3dPresent() {
  // While a texture is the target there is nothing to show, so neither the present nor the
  // end-of-frame texture work runs.
  if (!g.targetIsBackBuffer) return;
  plgfxPresent();
  if (auto* f = qvHookEntry(hooks().texEndFrame, "QVDEVHOOKS", "texEndFrame")) f();
  if (plwinFramePresented()) g.grabRequest = 1;
  // Whichever road the loop took to present, a frame the harness names is grabbed now, from the
  // image just shown; the viewport's end of scene then finds no request left.
  if (g.grabRequest) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    qvScreenGrab(screen);
  }
}

int d3dTakeGrabRequest() {
  int r = g.grabRequest;
  g.grabRequest = 0;
  return r;
}

// Kind 1 is the back buffer, 2 no target, and 4 a texture with its own surface number. A null
// target counts as kind 0 and is fatal, so the code after the switch can use the pointer freely.
void d3dvpSetRenderInfo(BLTMGRSURFACE* target) {
  uint32_t surface;
  switch (target ? target->kind : 0) {
    case 1: surface = PLGFX_TARGET_BACKBUFFER; break;
    case 2: surface = PLGFX_TARGET_NONE; break;
    case 4: surface = target->surface; break;
    default: QV_FATAL("d3dvpSetRenderInfo() - Surface is neither back buffer nor texture.");
  }
  g.targetIsBackBuffer = target->kind == 1;
  // The target is switched only when it differs from the one the platform has now, which spares a
  // needless change.
  if (plgfxGetRenderTarget() != surface) {
    int32_t r = plgfxSetRenderTarget(surface);
    if (r != PLGFX_OK) QV_FATAL("Failed to set render target - %s.", d3dErrorText(r));
  }
  if (!g.renderInfoSeen) {
    g.renderInfoSeen = 1;
    if (auto* f = qvHookEntry(hooks().d3dmatResetStates, "QVDEVHOOKS", "d3dmatResetStates")) f();
  }
  g.target = target;
}

// Pitch and pixels are valid only until d3dUnlockBackBuffer, which clears them so that a stale
// pointer is not used by mistake.
void d3dLockBackBuffer(BLTMGRSURFACE* record) {
  PLGFXLOCK lock;
  if (plgfxLockBackBuffer(&lock) != PLGFX_OK) QV_FATAL("Back buffer surface Lock failed.");
  record->pitch = lock.pitch;
  record->pixels = lock.pixels;
}

void d3dUnlockBackBuffer(BLTMGRSURFACE* record) {
  if (plgfxUnlockBackBuffer() != PLGFX_OK) QV_FATAL("Back buffer surface UnLock failed.");
  record->pitch = 0;
  record->pixels = nullptr;
}

// For type 2, flag 1 clears depth alone, 2 colour alone and 3 both, with depth set to 1.0, the far
// end. Other combinations leave the mask at 0 and nothing is cleared.
void d3dClear(int type, int flags, uint32_t colour) {
  uint32_t what = 0;
  float z = 0.0f;
  if (type == 1) {
    if (flags != 0) what = PLGFX_CLEAR_TARGET;
  } else if (type == 2) {
    if (flags == 1) what = PLGFX_CLEAR_ZBUFFER, z = 1.0f, colour = 0;
    else if (flags == 2) what = PLGFX_CLEAR_TARGET;
    else if (flags == 3) what = PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, z = 1.0f;
  }
  if (!what) return;
  int32_t r = plgfxClear(what, colour, z, 0);
  if (r != PLGFX_OK) QV_FATAL("Failed to clear viewport. %s", d3dErrorText(r));
}

void* d3dAlloc(size_t size) {
  // The allocator takes a 32-bit size, so a larger request is refused before the cast: 0x100000010
  // would otherwise shrink to 16 bytes.
  if (size == 0 || size > 0xFFFFFFF0u) return nullptr;
  void* p = GetMem(static_cast<uint32_t>(size));
  memset(p, 0, size);
  return p;
}

void* d3dRealloc(void* block, size_t size) {
  if (size > 0xFFFFFFF0u) return nullptr;
  return ReallocMem(block, static_cast<uint32_t>(size));
}

void d3dUseDriver() {
  // Static because the manager is given its address, which must outlive this call.
  static const QVDEVDRIVER driver = {&d3dEnumerateDevices, &d3dGetDeviceGUID, &d3dResetForTest};
  qvdevSetDriver(&driver);
}

void d3dResetForTest() {
  if (plgfxIsOpen()) plgfxClose();
  // The raw mode lists hang on plain pointers that the destructor does not free, so they go before
  // the state is rebuilt in place with its initial values.
  for (int i = 0; i < g.driverCount; ++i) d3dFreeModeList(&g.drivers[i]);
  g.~Driver();
  new (&g) Driver();
}

