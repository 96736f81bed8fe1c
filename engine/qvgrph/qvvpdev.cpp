// The device side of the viewports: scenes, begin and end, and what each sends to the device.
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvmats/matint.h"
#include "engine/qvscene/qvscene.h"

namespace {

struct SceneState {
  int open = 0;
  BLTMGRSURFACE* target = nullptr;  // the scene's render target, kept after the scene ends
};
SceneState g;
QVVPTEXTHOOKS g_text;

void state(uint32_t which, uint32_t value) { d3dmatSetRenderState(which, value); }

// What the viewport's type and flags clear, over the device viewport.
void clearViewport(VIEWPORT* vp) { d3dClear(vp->type, static_cast<int>(vp->clearFlags), vp->clearColour); }

}  // namespace

QVVPTEXTHOOKS* qvvpTextHooks() { return &g_text; }

void qvvpGetTarget(QVVPTARGET* out) {
  BLTMGRSURFACE* t = g.target;
  if (!t && plgfxHasDevice()) qvdevGetScreenSurface(&t);
  if (t && t->width > 0 && t->height > 0) {
    out->width = t->width;
    out->height = t->height;
    out->pitch = t->pitch;
    out->pixels = static_cast<uint8_t*>(t->pixels);
    return;
  }
  // No device yet: the window's size.
  out->width = qvScreenWidth;
  out->height = qvScreenHeight;
  out->pitch = 0;
  out->pixels = nullptr;
}

int qvvpBeginScene(BLTMGRSURFACE* target) {
  if (g.open) return 0;
  if (!target) qvdevGetScreenSurface(&target);
  d3dvpSetRenderInfo(target);
  g.target = target;
  d3dBeginScene();
  g.open = 1;
  return 1;
}

void qvvpEndScene() {
  if (!g.open) return;
  d3dEndScene();
  d3dPresent();
  g.open = 0;
  qvScreenGrab(g.target);
}

void qvvpDeviceSendPosition(VIEWPORT* vp) {
  const PLGFXVIEWPORT dv = {vp->devX, vp->devY, vp->devWidth, vp->devHeight, vp->minZ, vp->maxZ};
  if (plgfxSetViewport(&dv) != PLGFX_OK) {
    QV_TRACE(3, "qvvpSetPosition() : Failed to set viewport params.");
    return;
  }
  // The record's projection was just built for these rectangles.
  d3dSetProjectionTransform(vp->projection);
}

void qvvpDeviceSendView(VIEWPORT* vp) {
  float m[16];
  d3dMatrixFromMat34(m, &vp->view);
  d3dSetViewTransform(m);
}

// Through the material manager's fog operations, never straight to the device: the material
// state cache must know the fog switch, or a material that refuses fog (the sun, the sky) selected
// after a fogged viewport begins would find the cache saying "off" and be drawn in the fog.
void qvvpDeviceSendFog(VIEWPORT* vp) {
  matmgrSetFogEnable(vp->fogEnable ? 1 : 0);
  matmgrSetFogColour(vp->fogColour);
  matmgrSetFogStart(vp->fogStart);
  matmgrSetFogEnd(vp->fogEnd);
  matmgrSetFogDensity(vp->fogDensity);
  matmgrSetFogVertexMode(vp->fogVertexMode);
  vp->fogPending = 0;
}

void qvvpDeviceBeginLights(VIEWPORT* vp) {
  if (vp->type == QVVP_3D && vp->scene) d3dLightsBegin(vp->scene, vp->lightMode == 3);
}

void qvvpDeviceLightMode(VIEWPORT* vp, int oldMode, int mode) {
  d3dLightMode(mode);
  if (vp->started && (oldMode == 3) != (mode == 3)) qvvpDeviceBeginLights(vp);
}

void qvvpDeviceUserClipPlane(const QVPLANE* plane) {
  if (!plane) {
    d3dEnableClipPlane(0, 0);
    return;
  }
  // The viewport's planes are positive outside; the device keeps the positive side.
  const float p[4] = {-plane->a, -plane->b, -plane->c, -plane->d};
  if (!d3dSetClipPlane(0, p)) {
    QV_TRACE(3, "Failed to create arbitrary clipping plane.");
    return;
  }
  d3dEnableClipPlane(0, 1);
}

void qvvpQueueTextClip(const QVRECT* r) {
  if (auto* f = qvHookEntry(g_text.queueClipRect, "QVVPTEXTHOOKS", "queueClipRect")) f(r->left, r->top, r->right, r->bottom);
}

int qvvpBegin(VIEWPORT* vp) {
  if (!vp) {
    QV_TRACE(3, "qvvpBegin() - NULL viewport handle!");
    return 0;
  }
  if (vp->started) {
    QV_TRACE(3, "qvvpBegin() - Viewport already started!");
    return 0;
  }
  // Another started viewport is replaced: at most one is ever started.
  VIEWPORT* old = qvvpGetCurrent();
  if (old) old->started = 0;
  qvvpSetCurrent(nullptr);
  vp->started = 1;
  qvvpSetPosition(vp);
  if (vp->empty) {
    vp->started = 0;
    if (auto* f = qvHookEntry(g_text.discardText, "QVVPTEXTHOOKS", "discardText")) f();
    return 0;
  }
  qvvpSetCurrent(vp);
  qvvpSetObjectCull(QVVP_CULL_NOSPHERE, nullptr);
  qvvpSetShadowReceiving(0);
  qvvpRebuildView(vp);
  qvvpDeviceSendFog(vp);
  clearViewport(vp);
  qvvpDeviceBeginLights(vp);
  // Asked of the material layer, which sends it with every material it applies.
  d3dmatSetNormalize(vp->normalizeNormals);
  return 1;
}

void qvvpEnd() {
  VIEWPORT* vp = qvvpGetCurrent();
  if (!vp) {
    QV_TRACE(3, "qvvpEnd() - No active viewport!");
    return;
  }
  if (!vp->empty && !d3dFlushSemiOpaque()) QV_FATAL("Failed to flush semi-opaque polys.");
  // Text lies on top of everything else drawn in the viewport.
  if (auto* text = vp->empty ? qvHookEntry(g_text.discardText, "QVVPTEXTHOOKS", "discardText")
                              : qvHookEntry(g_text.flushText, "QVVPTEXTHOOKS", "flushText"))
    text();
  if (!vp->empty && vp->type == QVVP_3D && vp->scene) d3dLightsEnd();
  vp->started = 0;
  qvvpSetCurrent(nullptr);
}

int qvvpBeginShdws(VIEWPORT* vp) {
  if (!vp) {
    QV_TRACE(3, "qvvpBeginShdws() - NULL viewport handle!");
    return 0;
  }
  if (vp->started) {
    QV_TRACE(3, "qvvpBeginShdws() - Viewport already started!");
    return 0;
  }
  qvvpComputeRects(vp);
  if (vp->empty) return 0;
  VIEWPORT* old = qvvpGetCurrent();
  if (old) old->started = 0;
  qvvpSetCurrent(vp);
  vp->started = 1;
  // No mesh of a shadow pass receives shadows, as no mesh does at the start of a viewport.
  qvvpSetShadowReceiving(0);
  const PLGFXVIEWPORT dv = {vp->devX, vp->devY, vp->devWidth, vp->devHeight, vp->minZ, vp->maxZ};
  d3dSetViewport(&dv);
  clearViewport(vp);
  state(PLGFX_RS_ZENABLE, 0);
  return 1;
}

void qvvpEndShdws() {
  VIEWPORT* vp = qvvpGetCurrent();
  if (!vp) {
    QV_TRACE(3, "qvvpEndShdws() - No active viewport!");
    return;
  }
  if (vp->empty) return;
  vp->started = 0;
  qvvpSetCurrent(nullptr);
}

void qvvpSceneResetForTest() { g = SceneState(); }
