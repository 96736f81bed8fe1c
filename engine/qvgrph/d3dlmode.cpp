// The four lighting modes: the device's lighting switch and colour sources, and the material
// layer's permission to light.
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvmats/matint.h"
#include "platform/gfx/plgfx.h"

namespace {
// Colour sources as the device numbers them.
constexpr uint32_t kMaterial = 0, kColour1 = 1;

void sources(uint32_t ambient, uint32_t emissive, uint32_t diffuse, uint32_t specular) {
  d3dmatSetRenderState(PLGFX_RS_LIGHTING, 1);
  plgfxSetRenderState(PLGFX_RS_AMBIENTMATERIALSOURCE, ambient);
  plgfxSetRenderState(PLGFX_RS_EMISSIVEMATERIALSOURCE, emissive);
  plgfxSetRenderState(PLGFX_RS_DIFFUSEMATERIALSOURCE, diffuse);
  plgfxSetRenderState(PLGFX_RS_SPECULARMATERIALSOURCE, specular);
  d3dmatSetLightingAllowed(1);
}
}  // namespace

void d3dLightMode0() {
  d3dmatSetRenderState(PLGFX_RS_LIGHTING, 0);
  d3dmatSetLightingAllowed(0);
}
void d3dLightMode1() { sources(kMaterial, kMaterial, kMaterial, kMaterial); }
void d3dLightMode2() { sources(kMaterial, kColour1, kMaterial, kMaterial); }
void d3dLightMode3() { sources(kMaterial, kMaterial, kColour1, kMaterial); }

int d3dLightMode(int mode) {
  static void (*const modes[4])() = {&d3dLightMode0, &d3dLightMode1, &d3dLightMode2, &d3dLightMode3};
  if (mode < 0 || mode > 3) return 0;
  modes[mode]();
  return 1;
}
