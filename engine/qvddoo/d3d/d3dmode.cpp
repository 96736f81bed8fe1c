// Display modes (gathered per driver, filtered per device, stepped down when creation fails) and
// the z-buffer attached to the back buffer.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "settings/store/regstore.h"

namespace {
// Collects the display modes a driver offers, filters them into each device's mode array and finds
// the next mode to try when one has to be given up. d3dEnumModes fills the driver's raw list
// through ddModeEnumCallback, and d3dBuildModeList copies the entries whose depth the device can
// render. Word 20 of a mode's pixel format, its bits per pixel, links the parts: the builder
// writes it, and d3dNextLowerMode and d3dzCreate read it. d3dRecordPixelFormat fills in the colour
// words from the real back buffer, so it needs one to exist.
int lowestBit(uint32_t mask) {
  // With no bit set the loop below would never end.
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1u)) mask >>= 1, ++s;
  return s;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x07E0 takes six passes.
int bitCount(uint32_t mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}
}  // namespace

void d3dEnumModes(D3DDRIVER* driver) {
  // Emptying the list first keeps a repeated enumeration from adding every mode twice.
  d3dFreeModeList(driver);
  PLGFXMODE modes[512];
  int n = plgfxEnumModes(driver->adapter, modes, 512);
  for (int i = 0; i < n; ++i) ddModeEnumCallback(&modes[i], driver);
}

void ddModeEnumCallback(const PLGFXMODE* mode, D3DDRIVER* driver) {
  if (mode->bpp != 16 && mode->bpp != 24 && mode->bpp != 32) return;
  // One early board cannot show 800 by 600 with less than about 5 MB of memory.
  if (mode->width == 800 && mode->height == 600 && driver->ident.vendorId == 0x121A && driver->ident.deviceId == 1 &&
      driver->totalVideoMemory < 5000000u)
    return;
  auto* node = static_cast<D3DRAWMODE*>(QV_GETMEM(sizeof(D3DRAWMODE), "ddModeEnumCallback() - malloc failed."));
  *node = {nullptr, mode->width, mode->height, mode->bpp, mode->refresh};
  // Appending at the tail keeps the enumeration order, which carries over to the device's array
  // and decides which of several equal modes a search finds.
  D3DRAWMODE** tail = &driver->rawModes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  ++driver->rawCount;
}

void d3dBuildModeList(VIDDEVICE* device, D3DDRIVER* driver) {
  const D3DDEVENTRY* e = device->entry;
  // Sized for every raw mode, so the filter below cannot overrun it; an empty list still gets one
  // slot.
  device->modes = static_cast<VIDMODE**>(GetMem(static_cast<uint32_t>(sizeof(VIDMODE*)) *
                                                static_cast<uint32_t>(driver->rawCount > 0 ? driver->rawCount : 1)));
  device->modeCount = 0;
  for (D3DRAWMODE* r = driver->rawModes; r; r = r->next) {
    bool renders = (r->bpp == 16 && e->render16) || (r->bpp == 24 && e->render24) || (r->bpp == 32 && e->render32);
    if (!renders) continue;
    auto* m = static_cast<VIDMODE*>(GetMem(sizeof(VIDMODE)));
    // The colour words and the windowed flag stay 0 until d3dRecordPixelFormat and qvdevFindMode
    // set them.
    memset(m, 0, sizeof *m);
    snprintf(m->name, sizeof m->name, "%0dx%0d(%0dbpp @ %0dHz)", r->width, r->height, r->bpp, r->refresh);
    m->width = static_cast<uint32_t>(r->width);
    m->height = static_cast<uint32_t>(r->height);
    m->refresh = static_cast<uint32_t>(r->refresh);
    m->pixelFormat[20] = static_cast<uint32_t>(r->bpp);
    m->created = 1;
    m->usable = 1;
    device->modes[device->modeCount++] = m;
  }
}

void d3dFreeModeList(D3DDRIVER* driver) {
  for (D3DRAWMODE* r = driver->rawModes; r;) {
    // The link must be read before its node is freed.
    D3DRAWMODE* next = r->next;
    FreeMem(r);
    r = next;
  }
  driver->rawModes = nullptr;
  driver->rawCount = 0;
}

int d3dNextLowerMode() {
  VIDMODE* cur = qvdevCurrentMode();
  // Each call strikes out the current mode, so repeated calls run out of modes and end with 0.
  cur->usable = 0;
  VIDDEVICE* d = qvdevSelected();
  VIDMODE* best = nullptr;
  uint32_t bw = 0, bh = 0, bd = 0;
  for (int i = 0; i < d->modeCount; ++i) {
    VIDMODE* m = d->modes[i];
    if (!m->usable) continue;
    uint32_t depth = m->pixelFormat[20];
    // The first qualifying mode sets the bar for the rest, as the list is walked once.
    if ((m->width < cur->width && m->width > bw) || (m->height < cur->height && m->height > bh) ||
        (depth <= cur->pixelFormat[20] && depth > bd)) {
      best = m;
      bw = m->width;
      bh = m->height;
      bd = depth;
    }
  }
  if (!best) return 0;
  // Only the current pointer moves; the caller still has to create the device in the new mode.
  qvdevMakeCurrent(best);
  return 1;
}

void d3dRecordPixelFormat() {
  PLGFXPIXELFORMAT f;
  int32_t r = plgfxGetBackBufferFormat(&f, nullptr, nullptr);
  if (r != PLGFX_OK) QV_FATAL("d3dRecordPixelFormat() - failed to get back buffer surface description : %s", d3dErrorText(r));
  uint32_t* pf = qvdevCurrentMode()->pixelFormat;
  const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
  // For a green mask of 0x07E0 the shift is 5, the maximum 63, the bit count 6 and the loss 8 - 6
  // = 2. The alpha words and word 20 are left as they were.
  for (int c = 0; c < 3; ++c) {
    int shift = lowestBit(masks[c]);
    int bits = bitCount(masks[c]);
    pf[c] = masks[c];
    pf[4 + c] = static_cast<uint32_t>(shift);
    pf[8 + c] = masks[c] >> shift;
    pf[12 + c] = static_cast<uint32_t>(bits);
    pf[16 + c] = static_cast<uint32_t>(8 - bits);
  }
}

void d3dEnumZFormats(const PLGFXDEVICEDESC* desc, D3DDEVENTRY* entry) {
  // d3dzCreate tests this set with 1 << index, so it relies on the three flags being bits 0, 1 and
  // 2 in this order.
  entry->zSet = desc->zFormats & (PLGFX_DEPTH16 | PLGFX_DEPTH24 | PLGFX_DEPTH32);
}

int d3dzCreate() {
  D3DDEVENTRY* e = d3dSelectedEntry();
  if (!e) return 0;
  int index;
  uint32_t vendor = e->driver->ident.vendorId;
  if (vendor == 0x10DE || vendor == 0x12D2) {
    // These chips want the z-buffer as deep as the colour buffer.
    uint32_t depth = qvdevCurrentMode()->pixelFormat[20];
    index = depth == 16 ? 0 : depth == 24 ? 1 : 2;
  } else {
    uint32_t zmode = 0;
    if (!regReadNumber("Z Mode", &zmode)) zmode = 0;
    // Values above 2 are held at 2, the 32-bit entry of kBits; a missing setting asks for 16 bits.
    index = zmode > 2 ? 2 : static_cast<int>(zmode);
  }
  d3dzRelease();
  PLGFXPIXELFORMAT f;
  if (plgfxGetBackBufferFormat(&f, nullptr, nullptr) != PLGFX_OK) QV_FATAL("d3dzCreate() - failed to get back buffer surface description.");
  static const int kBits[3] = {16, 24, 32};
  for (;;) {
    // Depths are tried downward only: a wish for 32 bits on a device with just the 16-bit flag
    // moves index from 2 through 1 to 0.
    while (!(e->zSet & (1u << index))) {
      if (index == 0) QV_FATAL("d3dzCreate() - no z-buffer support detected.");
      --index;
    }
    int32_t r = plgfxCreateZBuffer(kBits[index], e->surfaceMemory);
    if (r == PLGFX_OK) return 1;
    // Lack of memory or support is worth a retry with a shallower buffer; other errors end the
    // attempt at once.
    if (r != PLGFX_ERR_OUTOFMEMORY && r != PLGFX_ERR_OUTOFVIDEOMEMORY && r != PLGFX_ERR_UNSUPPORTED) return 0;
    if (index == 0) return 0;
    --index;
  }
}

void d3dzRelease() { plgfxReleaseZBuffer(); }
