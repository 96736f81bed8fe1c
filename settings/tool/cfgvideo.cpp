// Display enumeration over the graphics layer's adapters, devices and modes. The id kept for a
// device is the adapter's, as the game's device choice compares it.
#include "settings/tool/cfgvideo.h"

#include <cstdio>
#include <cstring>

#include "platform/window/plwin.h"

namespace {

// A rendering device the tool accepts: it must texture with perspective correction and alpha.
bool acceptDevice(const PLGFXDEVICEDESC& d) { return d.perspectiveTextures && d.textureAlpha; }

bool rendersAt(const PLGFXDEVICEDESC& d, int bpp) {
  switch (bpp) {
    case 16: return d.renderDepths & PLGFX_DEPTH16;
    case 24: return d.renderDepths & PLGFX_DEPTH24;
    case 32: return d.renderDepths & PLGFX_DEPTH32;
    default: return false;
  }
}

// The hidden 32 x 32 window "Texture Enumeration", never shown, held while the OpenGL back end
// probes its adapters: with a window of the display open, the graphics library and the renderer's
// texts stay loaded until the probe has copied them.
struct EnumWindow {
  PLHWND hwnd = nullptr;
  EnumWindow() {
    if (plgfxGetBackend() != PLGFX_BACKEND_GL) return;
    plwinRegisterClass("BUTTON", plwinDefWindowProc, 0);
    hwnd = plwinCreateWindow(0, "BUTTON", "Texture Enumeration", WS_POPUP, 32, 32);
  }
  ~EnumWindow() {
    if (hwnd) plwinDestroyWindow(hwnd);
  }
  EnumWindow(const EnumWindow&) = delete;
  EnumWindow& operator=(const EnumWindow&) = delete;
};

}  // namespace

void EnumDisplayDevices(VIDEOTABLE* table, std::vector<std::string>* list) {
  std::vector<PLGFXADAPTER> adapters(64);
  int adapterCount = 0;
  {
    EnumWindow window;
    adapterCount = plgfxEnumAdapters(adapters.data(), static_cast<int>(adapters.size()));
  }
  std::vector<PLGFXMODE> modes(VIDEO_MAX_MODES);
  for (int a = 0; a < adapterCount; ++a) {
    if (table->devices.size() >= VIDEO_MAX_DEVICES) break;
    const PLGFXADAPTER& info = adapters[static_cast<size_t>(a)];
    if (!info.has3d) continue;
    VIDEODEVICE dev{};
    PLGFXDEVICEDESC descs[8];
    int n = plgfxEnumDevices(a, descs, 8);
    bool found = false;
    // Every accepted device overwrites the description: the last one stands.
    for (int i = 0; i < n; ++i) {
      if (!acceptDevice(descs[i])) continue;
      dev.d3d = descs[i];
      found = true;
    }
    if (!found) continue;
    char text[64];
    snprintf(text, sizeof text, "%s", info.description[0] ? info.description : info.driverName);
    dev.description = text;
    if (info.primary) {
      dev.listName = "Primary display";
    } else {
      dev.listName = "Display " + std::to_string(a + 1);
    }
    dev.canRenderWindowed = info.canRenderWindowed;
    // Every adapter of the graphics layer can make memory surfaces.
    dev.offscreen = 1;
    dev.primary = info.primary ? 1 : 0;
    if (info.primary) {
      memset(dev.guid, 0xFF, sizeof dev.guid);
    } else {
      memcpy(dev.guid, info.guid, sizeof dev.guid);
    }
    dev.firstMode = static_cast<int>(table->modes.size());
    int modeCount = plgfxEnumModes(a, modes.data(), static_cast<int>(modes.size()));
    for (int m = 0; m < modeCount && table->modes.size() < VIDEO_MAX_MODES; ++m) {
      const PLGFXMODE& mode = modes[static_cast<size_t>(m)];
      if (rendersAt(dev.d3d, mode.bpp)) table->modes.push_back({mode.width, mode.height, mode.bpp});
    }
    dev.endMode = static_cast<int>(table->modes.size());
    table->devices.push_back(dev);
    list->push_back(dev.listName);
  }
}
