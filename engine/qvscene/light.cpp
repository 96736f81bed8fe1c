// Lights: creation on a frame, colour, range and switch; the device maximum bounds a scene's lights.
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvscene/scnlocal.h"

namespace {
// Creates lights, links them into their scene's list for the kind and holds their settings in the
// form the device needs. Nothing is sent from here: d3dLightsBegin copies the descriptions to the
// device and d3dLightsSelect reads the switch and the sphere for each model. A light counts as a
// reference on its frame from creation to destruction.
int (*g_maxLightsQuery)() = nullptr;

constexpr float kColourScale = 0.003921569f;  // 1/255
constexpr float kBeamUnit = 0.34906587f;      // 20 degrees in radians

void setColour(LIGHTSOURCE* l, float r, float g, float b) {
  l->red = r;
  l->green = g;
  l->blue = b;
  // Colours come in on a scale of 0 to 255 and are not clamped: 51 becomes 0.2.
  l->d3d.diffuse = {r * kColourScale, g * kColourScale, b * kColourScale, 1.0f};
  l->d3d.specular = l->d3d.diffuse;
  l->d3d.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
}

// Takes a slot for a light of the kind; fatal (with the caller's message) when the scene would
// then hold as many lights as the device can switch on.
LIGHTSOURCE* makeLight(CRD* crd, uint32_t kind, float r, float g, float b, int on, const char* tooMany) {
  SCENE* scene = crd->scene;
  // Matched by the decrement in qvlightDestroy; while it stands, qvcrdDestroy refuses the frame.
  ++crd->int_refs;
  LIGHTSOURCE* l = qvscnAllocLight(scene);
  // The count already includes the slot just taken, so with a maximum of 8 the eighth light is
  // fatal and seven fit.
  if (qvscnGetNumLights(scene) == qvscnGetMaxLights()) QV_FATAL("%s", tooMany);
  memset(&l->d3d, 0, sizeof l->d3d);
  l->d3d.type = kind;
  setColour(l, r, g, b);
  l->index = 0;
  l->sphere = {};
  l->crd = crd;
  l->scene = scene;
  l->beam_width = 0;
  l->on = on ? 1 : 0;
  // The device knows nothing of this light yet, so index 0 means nothing until d3dLightsBegin
  // numbers it.
  l->enabled = 0;
  LIGHTSOURCE** head = scnLightList(scene, kind);
  l->prev = nullptr;
  l->next = *head;
  if (*head) (*head)->prev = l;
  *head = l;
  return l;
}

// The sphere's squared radius must follow the range, as the selection per model uses the sphere.
// The purely linear attenuation makes the light fall off as 1 / distance: half at 2, a quarter at
// 4.
void setRangeValues(LIGHTSOURCE* l, float range) {
  l->d3d.range = range;
  l->sphere.r2 = range * range;
  l->d3d.attenuation0 = 0.0f;
  l->d3d.attenuation1 = 1.0f;
  l->d3d.attenuation2 = 0.0f;
}
}  // namespace

// An installed query takes the place of the device's count; setting it to null brings the device's
// count back.
int qvscnGetMaxLights() { return g_maxLightsQuery ? g_maxLightsQuery() : d3dGetMaxActiveLights(); }

void qvscnSetMaxLightsQuery(int (*query)()) { g_maxLightsQuery = query; }

float qvSphereGap(const SPHERE* a, const SPHERE* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz - (a->r2 + b->r2);
}

LIGHTSOURCE* qvlightCreateDir(CRD* crd, float red, float green, float blue, int on) {
  return makeLight(crd, QVLIGHT_DIR, red, green, blue, on, "qvlightCreateDir() - Too many lights!");
}

LIGHTSOURCE* qvlightCreateOmni(CRD* crd, float red, float green, float blue, float range, int on) {
  LIGHTSOURCE* l = makeLight(crd, QVLIGHT_OMNI, red, green, blue, on, "qvlightCreateOmni() - Too many lights!");
  setRangeValues(l, range);
  return l;
}

LIGHTSOURCE* qvlightCreateSpot(CRD* crd, float red, float green, float blue, float range, int beamWidth, int on) {
  LIGHTSOURCE* l = makeLight(crd, QVLIGHT_SPOT, red, green, blue, on, "qvlightCreateSpot() - Too many lights!");
  setRangeValues(l, range);
  l->d3d.falloff = 1.0f;
  l->beam_width = beamWidth;
  // Equal inner and outer angles give a cone without a soft edge. A beamWidth of 3 gives about
  // 1.047 radians, or 60 degrees.
  l->d3d.theta = l->d3d.phi = static_cast<float>(beamWidth) * kBeamUnit;
  return l;
}

void qvlightDestroy(LIGHTSOURCE* light) {
  // The frame is reached through the light, so this comes before the light's slot is given back.
  --light->crd->int_refs;
  qvscnDeallocLight(light->scene, light);
}

CRD* qvlightGetCrd(LIGHTSOURCE* light) { return light->crd; }

void qvlightGetColour(const LIGHTSOURCE* light, float* red, float* green, float* blue) {
  *red = light->red;
  *green = light->green;
  *blue = light->blue;
}

void qvlightSetColour(LIGHTSOURCE* light, float red, float green, float blue) { setColour(light, red, green, blue); }

void qvlightSetRange(LIGHTSOURCE* light, float range) {
  // A range of zero or less is ignored and the old one stays.
  if (range > 0.0f) {
    light->d3d.range = range;
    light->sphere.r2 = range * range;
  }
}

int qvlightIsOn(const LIGHTSOURCE* light) { return static_cast<int>(light->on); }
// Takes effect at the next d3dLightsSelect, whereas a new colour or range waits for d3dLightsBegin
// to reach the device.
void qvlightSetOn(LIGHTSOURCE* light, int on) { light->on = on ? 1 : 0; }
