// The routing of device notifications to their handlers, and the post function the music
// workers use to hand their ends to the main thread.
#include "engine/qvaudio/aenotify.h"

#include <atomic>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"

namespace {

struct DeviceEntry {
  uint32_t id;
  AEDEVICECALLBACK callback;
};
DeviceEntry g_devices[aeMAX_DEV_IDS];
uint32_t g_deviceCount = 0;

std::atomic<AEPOSTMESSAGE> g_post{nullptr};

}  // namespace

void aeSetPostFunction(AEPOSTMESSAGE fn) { g_post = fn; }

int aePostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Without a post function (no main window) the end is not heard by anyone.
  const AEPOSTMESSAGE fn = g_post.load();
  return fn ? fn(message, wParam, lParam) : 0;
}

void aeRegisterDeviceCallback(uint32_t deviceId, AEDEVICECALLBACK callback) {
  if (g_deviceCount >= aeMAX_DEV_IDS) QV_FATAL("%s", "MAX_DEV_IDS too small");
  g_devices[g_deviceCount++] = DeviceEntry{deviceId, callback};
}

void aeResetDeviceCallbacks() { g_deviceCount = 0; }

void aeMciNotify(uintptr_t wParam, intptr_t lParam) {
  for (uint32_t i = 0; i < g_deviceCount; ++i)
    if (g_devices[i].id == static_cast<uint32_t>(lParam) && g_devices[i].callback) g_devices[i].callback(wParam);
}
