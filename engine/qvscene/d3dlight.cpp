// The device side of lights: descriptions sent when a viewport begins, lights switched per model
// by the gap between the light's reach and the model's sphere, all switched off at the end.
#include <initializer_list>
#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/scnlocal.h"
#include "platform/gfx/plgfx.h"

namespace {
SCENE* g_scene = nullptr;  // the scene of the last d3dLightsBegin

PLGFXLIGHT toDevice(const QVD3DLIGHT& l) {
  PLGFXLIGHT d{};
  d.type = l.type;
  d.diffuse = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
  d.specular = {l.specular.r, l.specular.g, l.specular.b, l.specular.a};
  d.ambient = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
  d.position[0] = l.position.x;
  d.position[1] = l.position.y;
  d.position[2] = l.position.z;
  d.direction[0] = l.direction.x;
  d.direction[1] = l.direction.y;
  d.direction[2] = l.direction.z;
  d.range = l.range;
  d.falloff = l.falloff;
  d.attenuation0 = l.attenuation0;
  d.attenuation1 = l.attenuation1;
  d.attenuation2 = l.attenuation2;
  d.theta = l.theta;
  d.phi = l.phi;
  return d;
}

void worldAxisZ(LIGHTSOURCE* l) {
  float v[4];
  qvcrdGetAxis(l->crd, l->scene->root, v, 'z');
  l->d3d.direction = {v[0], v[1], v[2]};
}

void worldPosition(LIGHTSOURCE* l) {
  float v[4];
  qvcrdGetPosition(l->crd, l->scene->root, v);
  l->d3d.position = {v[0], v[1], v[2]};
  l->sphere.x = v[0];
  l->sphere.y = v[1];
  l->sphere.z = v[2];
}

// Lights numbered past the device's table are never sent nor enabled.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

void enable(LIGHTSOURCE* l, bool want) {
  if (l->index == kNoIndex) return;
  if (want && !l->enabled) {
    if (plgfxLightEnable(l->index, 1) == 0) l->enabled = 1;
  } else if (!want && l->enabled) {
    plgfxLightEnable(l->index, 0);
    l->enabled = 0;
  }
}
}  // namespace

void d3dLightsBegin(SCENE* scene, int doubleDir) {
  g_scene = scene;
  if (plgfxSetRenderState(PLGFX_RS_AMBIENT, scene->ambient) != 0) QV_FATAL("d3dLightsBegin() - Can't set ambient!");
  // The device's own count bounds the numbers, and so does the graphics layer's light table.
  const int table = static_cast<int>(PLGFX_MAX_LIGHTS);
  const int max = qvscnGetMaxLights() < table ? qvscnGetMaxLights() : table;
  uint32_t number = 0;
  auto place = [&](LIGHTSOURCE* l) {
    // A light still switched on under its number of the last begin (a second begin inside one
    // viewport) is switched off first, so that the device never keeps a light the flags forgot.
    if (l->enabled && l->index != kNoIndex) plgfxLightEnable(l->index, 0);
    l->enabled = 0;
    l->index = (static_cast<int>(number) < max) ? number : kNoIndex;
    ++number;
    return l->index != kNoIndex;
  };
  for (LIGHTSOURCE* l = scene->dir_lights; l; l = l->next) {
    worldAxisZ(l);
    if (!place(l)) continue;
    PLGFXLIGHT d = toDevice(l->d3d);
    if (doubleDir) {
      d.diffuse.r *= 2.0f;
      d.diffuse.g *= 2.0f;
      d.diffuse.b *= 2.0f;
    }
    if (plgfxSetLight(l->index, &d) != 0) QV_FATAL("d3dLightsBegin() - Can't set dir!");
  }
  for (LIGHTSOURCE* l = scene->omni_lights; l; l = l->next) {
    worldPosition(l);
    if (!place(l)) continue;
    PLGFXLIGHT d = toDevice(l->d3d);
    if (plgfxSetLight(l->index, &d) != 0) QV_FATAL("d3dLightsBegin() - Can't set omni!");
  }
  for (LIGHTSOURCE* l = scene->spot_lights; l; l = l->next) {
    worldAxisZ(l);
    worldPosition(l);
    if (!place(l)) continue;
    PLGFXLIGHT d = toDevice(l->d3d);
    if (plgfxSetLight(l->index, &d) != 0) QV_FATAL("d3dLightsBegin() - Can't set spot!");
  }
}

void d3dLightsSelect(const SPHERE* sphere) {
  if (!g_scene) return;
  for (LIGHTSOURCE* l = g_scene->dir_lights; l; l = l->next) enable(l, l->on != 0);
  for (LIGHTSOURCE* head : {g_scene->omni_lights, g_scene->spot_lights}) {
    for (LIGHTSOURCE* l = head; l; l = l->next) {
      if (!l->on || !sphere) enable(l, false);
      else enable(l, qvSphereGap(&l->sphere, sphere) <= 0.0f);
    }
  }
}

void d3dLightsEnd() {
  if (!g_scene) return;
  for (LIGHTSOURCE* head : {g_scene->dir_lights, g_scene->omni_lights, g_scene->spot_lights})
    for (LIGHTSOURCE* l = head; l; l = l->next) enable(l, false);
  g_scene = nullptr;
}

void d3dLightsForget(SCENE* scene) {
  if (g_scene == scene) g_scene = nullptr;
}
