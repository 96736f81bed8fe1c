// The video device manager: the dummy driver until a device is chosen, device and mode choice
// from the stored settings, the mode search, mode switches and the per-frame check.
#include "engine/qvddoo/qvdev.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"
#include "platform/gfx/plgfx.h"
#include "settings/store/regstore.h"

namespace {
// Keeps all display state in one Manager object and reaches the rendering driver through its table
// of slots. Dummy slots, a dummy device and a dummy mode are in place first, so calls made before
// a device is chosen still have a target. The first qvdevOpen enumerates, picks a device and mode,
// then lets the device install its slots and create itself. A mode switch releases and creates
// again, while qvdevClose releases but keeps the choice for the next open.
int dummyOne() { return 1; }
int dummyZero() { return 0; }
void dummyNone() {}
void dummyWire(int) {}

// The slots that report success return 1, but the check slot returns 0, so no frame is drawn on
// the dummy driver.
constexpr VIDDRIVER kDummyDriver = {&dummyOne, &dummyNone, &dummyWire, &dummyZero, &dummyNone,
                                    &dummyNone, &dummyOne, &dummyOne, &dummyNone};

VIDMODE makeDummyMode() {
  VIDMODE m{};
  snprintf(m.name, sizeof m.name, "Dummy mode");
  m.width = 640;
  m.height = 480;
  m.refresh = 60;
  // A 16-bit 5-6-5 layout: green has mask 0x07E0, shift 5, maximum 63, 6 bits and a loss of 2.
  const uint32_t format[21] = {0xF800, 0x07E0, 0x001F, 0, 11, 5, 0, 0, 31, 63, 31, 0, 5, 6, 5, 0, 3, 2, 3, 0, 16};
  memcpy(m.pixelFormat, format, sizeof format);
  m.created = 1;
  m.windowed = 1;
  m.usable = 1;
  return m;
}

struct Manager {
  int initialised = 0;
  VIDMODE dummyMode = makeDummyMode();
  VIDDEVICE dummyDevice{};
  VIDMODE* current = nullptr;
  int open = 0;
  int chosen = 0;
  PLHWND window = nullptr;
  int deviceCount = 0;
  VIDDEVICE* devices = nullptr;
  int deviceCapacity = 0;
  VIDDEVICE* selected = nullptr;
  VIDDRIVER slots = kDummyDriver;
  BLTMGRSURFACE screen{};
  int exitRegistered = 0;
  int enumCount = 0;
  int enumError = 0;
  int changingMode = 0;
};
Manager g;
QVDEVHOOKS g_hooks{};
const QVDEVDRIVER* g_driver = nullptr;

// The pitch of 1280 is 640 pixels of two bytes each.
void resetScreenSurface() { g.screen = {0, 1, 0, 640, 480, 16, 1280, nullptr}; }

// Frees the mode records and arrays that the driver attached to each device. The selected and
// current pointers are not reset here, so a caller that goes on must set them again, as initialise
// does.
void freeDevices() {
  for (int i = 0; i < g.deviceCount; ++i) {
    VIDDEVICE& d = g.devices[i];
    for (int k = 0; k < d.modeCount; ++k) FreeMem(d.modes[k]);
    if (d.modes) FreeMem(d.modes);
  }
  if (g.devices) FreeMem(g.devices);
  g.devices = nullptr;
  g.deviceCount = g.deviceCapacity = 0;
}

void shutdownManager() {
  freeDevices();
  if (auto* f = qvHookEntry(g_hooks.matmgrDeleteAll, "QVDEVHOOKS", "matmgrDeleteAll")) f();
  g.slots.free();
}

void installDummy() {
  g.slots = kDummyDriver;
  if (auto* f = qvHookEntry(g_hooks.bltResetHooks, "QVDEVHOOKS", "bltResetHooks")) f();
  if (auto* f = qvHookEntry(g_hooks.matmgrResetFogHooks, "QVDEVHOOKS", "matmgrResetFogHooks")) f();
  if (auto* f = qvHookEntry(g_hooks.matmgrReset, "QVDEVHOOKS", "matmgrReset")) f();
  g.current = &g.dummyMode;
}

// First-time initialisation; later calls give the count of the first enumeration.
int initialise(int* count) {
  if (g.initialised) {
    *count = g.enumCount;
    return g.enumError;
  }
  // Set before enumerating, so a failed enumeration is not repeated: later calls return the stored
  // error and count.
  g.initialised = 1;
  if (!g.exitRegistered) {
    qvAddExitFunction(&shutdownManager);
    g.exitRegistered = 1;
  }
  resetScreenSurface();
  g.open = 0;
  freeDevices();
  g.dummyDevice = {};
  snprintf(g.dummyDevice.name, sizeof g.dummyDevice.name, "Dummy device");
  g.selected = &g.dummyDevice;
  installDummy();
  g.enumCount = 0;
  // Without a driver this is no error but leaves no devices, and qvdevOpen then stops with its own
  // fatal message.
  g.enumError = g_driver ? g_driver->enumerate(&g.enumCount) : 0;
  *count = g.enumCount;
  return g.enumError;
}

uint32_t readNumber(const char* name, uint32_t fallback) {
  uint32_t v = 0;
  return regReadNumber(name, &v) ? v : fallback;
}

// Searches the selected device's modes from the last to the first.
VIDMODE* searchModes(int w, int h, int depth, int refresh, bool matchRefresh) {
  VIDDEVICE* d = g.selected;
  // When the refresh rate is not matched, the mode listed last wins: with 60, 75 and 85 Hz in that
  // order the result is 85 Hz.
  for (int i = d->modeCount - 1; i >= 0; --i) {
    VIDMODE* m = d->modes[i];
    if (static_cast<int>(m->width) == w && static_cast<int>(m->height) == h &&
        static_cast<int>(m->pixelFormat[20]) == depth && (!matchRefresh || static_cast<int>(m->refresh) == refresh))
      return m;
  }
  return nullptr;
}

// Takes the primary adapter's depth, else the first adapter's, else 32 when none is reported.
int desktopDepth() {
  PLGFXADAPTER a[8];
  int n = plgfxEnumAdapters(a, 8);
  for (int i = 0; i < n; ++i) {
    if (a[i].primary) return a[i].desktopBpp;
  }
  return n > 0 ? a[0].desktopBpp : 32;
}

int createSelected() {
  // The create call below goes through the slots, so the device has to fill them first.
  g.selected->install(&g.slots);
  // The slot gives non-zero on success, while this function gives 0 on success.
  if (!g.slots.create()) return 1;
  g.open = 1;
  return 0;
}

// The selected device's mode for the stored preferences, else 640 by 480 full screen; fatal when
// it has neither.
VIDMODE* preferredMode() {
  const int width = static_cast<int>(readNumber("Preferred Width", 640));
  const int height = static_cast<int>(readNumber("Preferred Height", 480));
  const int bpp = static_cast<int>(readNumber("Preferred BPP", 16));
  const int windowed = static_cast<int>(readNumber("Windowed", 1));
  // No refresh rate is stored, so 0 is passed and the search normally settles on its second pass,
  // which accepts any rate.
  VIDMODEREQ request = {width, height, bpp, 0, windowed};
  VIDMODE* mode = nullptr;
  if (qvdevFindMode(&request, &mode) != 0) {
    VIDMODEREQ fallback = {640, 480, 16, 0, 0};
    const int err = qvdevFindMode(&fallback, &mode);
    if (err) QV_FATAL("Device doesn't support 640x480 fullscreen - %s", qvInterpretErrorCode(err));
  }
  return mode;
}
}  // namespace

QVDEVHOOKS* qvdevHooks() { return &g_hooks; }
void qvdevSetDriver(const QVDEVDRIVER* driver) { g_driver = driver; }

int qvdevOpen(PLHWND window) {
  // The choice is made once; opening again after qvdevClose reuses the same device and mode.
  if (!g.chosen) {
    int count = 0;
    int err = initialise(&count);
    if (err) QV_FATAL("Failed to enumerate devices - %s", qvInterpretErrorCode(err));
    uint8_t wanted[16];
    uint32_t size = sizeof wanted;
    // A stored value of another size is ignored, and the choice falls back to the device names.
    bool haveId = regReadBinary("Preferred Video Device", wanted, &size) && size == sizeof wanted;
    VIDDEVICE *byId = nullptr, *primary = nullptr, *secondary = nullptr;
    for (int i = 0; i < g.deviceCount; ++i) {
      VIDDEVICE* d = &g.devices[i];
      char name[64];
      snprintf(name, sizeof name, "%s", d->name);
      uint8_t guid[16] = {};
      if (g_driver) g_driver->deviceGuid(i, guid);
      if (haveId && memcmp(guid, wanted, sizeof guid) == 0) byId = d;
      if (strstr(name, "Primary Direct3D")) primary = d;
      if (strstr(name, "Secondary Direct3D")) secondary = d;
    }
    // The stored identifier comes first, then the primary device, then the secondary.
    VIDDEVICE* pick = byId ? byId : primary ? primary : secondary;
    if (!pick) QV_FATAL("Failed to find suitable device : try re-running config utility.");
    // Must precede preferredMode, which searches the selected device's modes.
    g.selected = pick;
    g.current = preferredMode();
    g.chosen = 1;
  }
  g.window = window;
  return createSelected();
}

int qvdevSetMode(VIDMODE* mode) {
  if (!mode) return 46;
  g.current = mode;
  // With no open device the mode is only remembered, and the next qvdevOpen creates the device in
  // it.
  if (!g.open) return 0;
  g.changingMode = 1;
  g.slots.release();
  // Cleared before creating, so a failure leaves the manager closed; createSelected sets it again
  // on success.
  g.open = 0;
  const int failed = createSelected();
  g.changingMode = 0;
  if (failed) return 1;
  // Runs only once the new device exists, and after the changing flag has been cleared.
  g.slots.recreate();
  return 0;
}

int qvdevSetPreferredMode() { return qvdevSetMode(preferredMode()); }
int qvdevChangingMode() { return g.changingMode; }

int qvdevGetMode(VIDMODE** out) {
  *out = g.current ? g.current : &g.dummyMode;
  return 0;
}

int qvdevFindMode(const VIDMODEREQ* request, VIDMODE** out) {
  *out = nullptr;
  if (!request || !g.selected) return 46;
  // A window shares the desktop's depth, so the requested one is set aside at first. Asking for a
  // 16-bit 640 by 480 window on a 32-bit desktop looks for 640 by 480 at 32 bits, with the exact
  // refresh rate and then with any.
  int depth = request->windowed ? desktopDepth() : request->bpp;
  VIDMODE* m = searchModes(request->width, request->height, depth, request->refresh, true);
  if (!m) m = searchModes(request->width, request->height, depth, 0, false);
  if (m) {
    // This writes to the device's own mode record, so the latest search decides the flag for
    // everyone holding that mode.
    m->windowed = request->windowed;
    *out = m;
    return 0;
  }
  // The last resort uses the requested depth and turns a windowed request into full screen.
  m = searchModes(request->width, request->height, request->bpp, 0, false);
  if (m) {
    m->windowed = 0;
    *out = m;
    return 0;
  }
  return 46;
}

int qvdevClose() {
  if (!g.open) return 3;
  // Materials are deleted while the device still exists, before the release slot runs.
  if (auto* f = qvHookEntry(g_hooks.matmgrDeleteAll, "QVDEVHOOKS", "matmgrDeleteAll")) f();
  g.slots.release();
  g.open = 0;
  return 0;
}

int qvdevModeGetWidth(const VIDMODE* mode, int* out) {
  *out = static_cast<int>(mode->width);
  return 0;
}
int qvdevModeGetHeight(const VIDMODE* mode, int* out) {
  *out = static_cast<int>(mode->height);
  return 0;
}
int qvdevModeIsWindowed(const VIDMODE* mode, int* out) {
  *out = mode->windowed;
  return 0;
}
int qvdevModeGetDesc(const VIDMODE* mode, VIDMODEREQ* out) {
  *out = {static_cast<int>(mode->width), static_cast<int>(mode->height), static_cast<int>(mode->pixelFormat[20]),
          static_cast<int>(mode->refresh), mode->windowed};
  return 0;
}

int qvdevGetPixelFormat(uint32_t* out) {
  memcpy(out, qvdevCurrentMode()->pixelFormat, sizeof(VIDMODE::pixelFormat));
  return 0;
}

int qvdevGetScreenSurface(BLTMGRSURFACE** out) {
  // A kind of 0 means the record was never filled, which can only be so before initialise has run.
  if (!g.initialised && !g.screen.kind) resetScreenSurface();
  *out = &g.screen;
  return 0;
}

int qvdevSetWireFrame(int on) {
  g.slots.wireframe(on);
  return 0;
}
int qvdevSuspend() {
  g.slots.suspend();
  return 0;
}
int qvdevResume() {
  g.slots.resume();
  return 0;
}
int qvdevCheck() { return g.slots.check(); }

const char* qvInterpretErrorCode(int code) {
  // One buffer serves every call, so a caller must use or copy the text before asking for another.
  static char text[128];
  // Only the low byte counts: 302 is read as 46.
  code &= 0xFF;
  if (code >= 92) QV_FATAL("qvInterpretErrorCode() - Invalid/unknown error code : %d.", code);
  snprintf(text, sizeof text, "ERROR %d (error interpretation is only available in debug builds).\n", code);
  return text;
}

VIDDEVICE* qvdevAppendDevice() {
  if (g.deviceCount == g.deviceCapacity) {
    // Capacity goes 8, 16, 32 and so on. Growing may move the array, so a pointer returned for an
    // earlier device must not be kept across another append.
    int capacity = g.deviceCapacity ? g.deviceCapacity * 2 : 8;
    g.devices = static_cast<VIDDEVICE*>(ReallocMem(g.devices, sizeof(VIDDEVICE) * static_cast<size_t>(capacity)));
    g.deviceCapacity = capacity;
  }
  VIDDEVICE* d = &g.devices[g.deviceCount++];
  *d = VIDDEVICE{};
  return d;
}

VIDDEVICE* qvdevSelected() { return g.selected ? g.selected : &g.dummyDevice; }
VIDMODE* qvdevCurrentMode() { return g.current ? g.current : &g.dummyMode; }
void qvdevMakeCurrent(VIDMODE* mode) { g.current = mode ? mode : &g.dummyMode; }
PLHWND qvdevWindow() { return g.window; }

void qvdevResetForTest() {
  if (g.open) qvdevClose();
  freeDevices();
  if (g_driver) g_driver->reset();
  // The exit function stays registered across a reset, so the flag is carried over to prevent a
  // second registration.
  int registered = g.exitRegistered;
  // Manager frees nothing by itself, which is why the device is closed and the arrays are freed
  // before it is rebuilt in place.
  g.~Manager();
  new (&g) Manager();
  g.exitRegistered = registered;
  g_hooks = QVDEVHOOKS{};
}
