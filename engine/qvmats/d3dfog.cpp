// Fog on the device: the manager's seven fog slots filled with entries that send a render state
// only when its value changed, and the fog states sent again after the device's states were reset.
#include <cstring>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvmats/matint.h"
#include "platform/gfx/plgfx.h"

namespace {
// Values last sent; they outlive the device, so that a new device gets them again.
struct FogCache {
  uint32_t colour = 0xFFFFFFFF;
  float start = 0, end = 0, density = 0;
  uint32_t vertexMode = 0;
  uint8_t typeBit = 0;
};
FogCache f;

uint32_t bits(float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  return u;
}
bool linearMode() { return matmgrGetFogMode() == PLGFX_FOG_LINEAR; }
}  // namespace

void d3dFogInstall() {
  MATFOGSLOTS* s = matmgrFogSlots();
  *s = {&d3dmatSetFogEnable, &d3dFogSetColour, &d3dFogSetStart, &d3dFogSetEnd,
        &d3dFogSetDensity, &d3dFogSetVertexMode, &d3dFogSetTypeFlags};
}

void d3dFogSetColour(uint32_t argb) {
  if (argb == f.colour) return;
  f.colour = argb;
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, argb);
}

// Start and end mean something only to linear fog, the density only to the exponential modes.
void d3dFogSetStart(float v) {
  if (v == f.start || !linearMode()) return;
  plgfxSetRenderState(PLGFX_RS_FOGSTART, bits(v));
  f.start = v;
}

void d3dFogSetEnd(float v) {
  if (v == f.end || !linearMode()) return;
  plgfxSetRenderState(PLGFX_RS_FOGEND, bits(v));
  f.end = v;
}

void d3dFogSetDensity(float v) {
  if (v == f.density || linearMode()) return;
  plgfxSetRenderState(PLGFX_RS_FOGDENSITY, bits(v));
  f.density = v;
}

void d3dFogSetVertexMode(uint32_t mode) {
  if (mode == f.vertexMode) return;
  f.vertexMode = mode;
  plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, mode);
}

void d3dFogNoteSent(uint32_t state, uint32_t value) {
  float v;
  memcpy(&v, &value, 4);
  switch (state) {
    case PLGFX_RS_FOGCOLOR: f.colour = value; break;
    case PLGFX_RS_FOGSTART: f.start = v; break;
    case PLGFX_RS_FOGEND: f.end = v; break;
    case PLGFX_RS_FOGDENSITY: f.density = v; break;
    case PLGFX_RS_FOGVERTEXMODE: f.vertexMode = value; break;
    default: break;
  }
}

void d3dFogSetTypeFlags(uint32_t flags) { f.typeBit = static_cast<uint8_t>(flags & 1u); }

void d3dFogRestore() {
  plgfxSetRenderState(PLGFX_RS_FOGTABLEMODE, PLGFX_FOG_NONE);
  plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, matmgrGetFogMode());
  f.vertexMode = matmgrGetFogMode();
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, matmgrGetFogRequest() ? 1u : 0u);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, f.colour);
  // A new device starts with its own defaults: the range the game set must reach it again.
  if (linearMode()) {
    plgfxSetRenderState(PLGFX_RS_FOGSTART, bits(f.start));
    plgfxSetRenderState(PLGFX_RS_FOGEND, bits(f.end));
  } else {
    plgfxSetRenderState(PLGFX_RS_FOGDENSITY, bits(f.density));
  }
  D3DDEVENTRY* e = d3dSelectedEntry();
  if (e && e->rangeFog == 1) plgfxSetRenderState(PLGFX_RS_RANGEFOGENABLE, 1);
}

// Tests start from a fresh process state.
void d3dFogResetForTest() { f = FogCache{}; }
