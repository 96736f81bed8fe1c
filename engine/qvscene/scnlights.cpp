// The light script: an ambient colour and a list of lights read into a scene. Its numbers and
// words are read as every keyword script's are: a number reads up to its first stray character
// ("2x" is 2, "100.0f" is 100), a missing one is 0, and a script that ends inside a light block
// makes no light of it. Only an unknown or unset light type and a shadow strength outside 0..255
// are fatal.
#include <initializer_list>
#include <cmath>
#include <strings.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/scnlocal.h"
#include "platform/gfx/plgfx.h"

namespace {

// The light being described and the scene being loaded (one script at a time).
struct LightDesc {
  int type;
  VEC3 direction, position;
  float atten_rate, atten_dist;
  float red, green, blue;
  int beam_width;
  int on;
  int shdw_strength;
};
LightDesc g_desc;
SCENE* g_scene = nullptr;
PARSER* g_parser = nullptr;  // the script being read, for qvscnAbortLoadLights
FSHANDLE g_handle = 0;

// The next word of the line, empty when the line has no more.
const char* readWord(PARSER* p) {
  parNextToken(p);
  return p->token;
}

void resetDesc() {
  g_desc = {};
  g_desc.type = 0;
  g_desc.direction = {1.0f, -1.0f, 1.0f};
  g_desc.position = {0.0f, 0.0f, 0.0f};
  g_desc.atten_rate = 0.01f;
  g_desc.atten_dist = 100.0f;
  g_desc.red = g_desc.green = g_desc.blue = 255.0f;
  g_desc.beam_width = 0;
  g_desc.on = 1;
  g_desc.shdw_strength = 128;
}

uint32_t clampByte(float v) {
  const float r = std::nearbyint(v);
  if (!(r > 0.0f)) return 0;
  return r >= 255.0f ? 255u : static_cast<uint32_t>(r);
}

// Turns a new frame so that its Z axis points along the direction; straight up or down turns it
// about its own X axis, a zero direction leaves it unturned.
void turnTo(CRD* crd, const VEC3& d) {
  if (d.x == 0.0f && d.z == 0.0f) {
    if (d.y > 0.0f) qvcrdRotateLocal(crd, 0, -16384, 0);
    else if (d.y < 0.0f) qvcrdRotateLocal(crd, 0, 16384, 0);
    return;
  }
  qvcrdAlignAxis(crd, qvscnGetRootCrd(g_scene), &d, 'z');
}

void onBegin(PARSER*) { resetDesc(); }

void onEnd(PARSER* p) {
  const float r = g_desc.red, g = g_desc.green, b = g_desc.blue;
  CRD* root = qvscnGetRootCrd(g_scene);
  switch (g_desc.type) {
    case 5: {
      g_scene->ambient = (g_scene->ambient & 0xFF000000u) | (clampByte(r) << 16) | (clampByte(g) << 8) | clampByte(b);
      if (plgfxHasDevice()) {
        if (plgfxSetRenderState(PLGFX_RS_AMBIENT, g_scene->ambient) != 0) QV_FATAL("d3dLightsBegin() - Can't set ambient!");
      }
      break;
    }
    case 3: {
      CRD* crd = crdCreate(root);
      turnTo(crd, g_desc.direction);
      qvlightCreateDir(crd, r, g, b, g_desc.on);
      break;
    }
    case 1: {
      CRD* crd = crdCreate(root);
      qvcrdTranslateParent(crd, g_desc.position.x, g_desc.position.y, g_desc.position.z);
      qvlightCreateOmni(crd, r, g, b, g_desc.atten_dist, g_desc.on);
      break;
    }
    case 2: {
      CRD* crd = crdCreate(root);
      qvcrdTranslateParent(crd, g_desc.position.x, g_desc.position.y, g_desc.position.z);
      turnTo(crd, g_desc.direction);
      qvlightCreateSpot(crd, r, g, b, g_desc.atten_dist, g_desc.beam_width, g_desc.on);
      break;
    }
    default:
      QV_FATAL("Light type not set at %d", static_cast<int>(p->lineNumber));
  }
  g_desc.type = 0;
}

void onType(PARSER* p) {
  const char* w = readWord(p);
  if (!strcasecmp(w, "AMBIENT")) g_desc.type = 5;
  else if (!strcasecmp(w, "DIRECTIONAL")) g_desc.type = 3;
  else if (!strcasecmp(w, "OMNI")) g_desc.type = 1;
  else if (!strcasecmp(w, "SPOT")) g_desc.type = 2;
  else QV_FATAL("Unknown type of light at %d", static_cast<int>(p->lineNumber));
}

void onIntensity(PARSER* p) {
  g_desc.red = parReadFloat(p);
  g_desc.green = parReadFloat(p);
  g_desc.blue = parReadFloat(p);
}

void onDirection(PARSER* p) {
  if (!strcasecmp(readWord(p), "ang")) {
    const int ax = parReadInt(p), ay = parReadInt(p);
    // Degrees to 1/65536 turns, truncating towards zero, in 64 bits so no angle overflows.
    const auto toAngle = [](int deg) { return static_cast<ANGLE16>((static_cast<int64_t>(deg) * 65536) / 360); };
    VEC3 d{0.0f, 0.0f, 1.0f};
    qvVecRotateX(&d, &d, toAngle(ax));
    qvVecRotateY(&d, &d, toAngle(ay));
    g_desc.direction = d;
    return;
  }
  // Any other word names the form of the three components that follow.
  g_desc.direction.x = parReadFloat(p);
  g_desc.direction.y = parReadFloat(p);
  g_desc.direction.z = parReadFloat(p);
}

void onPosition(PARSER* p) {
  g_desc.position.x = parReadFloat(p);
  g_desc.position.y = parReadFloat(p);
  g_desc.position.z = parReadFloat(p);
}

void onAttenRate(PARSER* p) { g_desc.atten_rate = parReadFloat(p); }
void onAttenDist(PARSER* p) { g_desc.atten_dist = parReadFloat(p); }
void onBeamWidth(PARSER* p) { g_desc.beam_width = parReadInt(p); }
void onSwitch(PARSER* p) { g_desc.on = !strcasecmp(readWord(p), "on") ? 1 : 0; }
void onShdwStrength(PARSER* p) {
  const int v = parReadInt(p);
  if (v < 0 || v > 255) QV_FATAL("xShdwStrength() - Shadow strength out of range!");
  g_desc.shdw_strength = v;
}

const COMTABLE kLightTable[] = {
    {"[BEGINLIGHT]", onBegin},   {"[ENDLIGHT]", onEnd},      {"TYPE", onType},
    {"INTENSITY", onIntensity},  {"DIRECTION", onDirection}, {"POSITION", onPosition},
    {"ATTENRATE", onAttenRate},  {"ATTENDIST", onAttenDist}, {"BEAMWIDTH", onBeamWidth},
    {"LIGHTSWITCH", onSwitch},   {"SHDWSTRENGTH", onShdwStrength}, {nullptr, nullptr},
};
}  // namespace

void qvscnFreeLights(SCENE* scene) {
  if (!scene) return;
  for (LIGHTSOURCE** head : {&scene->dir_lights, &scene->omni_lights, &scene->spot_lights}) {
    while (*head) {
      CRD* crd = (*head)->crd;
      qvlightDestroy(*head);
      if (crd->int_refs == 0 && crd->ext_refs == 0) qvcrdDestroy(crd);
    }
  }
}

int qvscnLoadLights(SCENE* scene, const char* fileName, int replace) {
  FSHANDLE f = qvfsOpen(fileName, 1);
  if (!f) return 0;
  PARSER* p = parOpen(f);
  if (!p) {
    qvfsClose(f);
    return 0;
  }
  if (replace) qvscnFreeLights(scene);
  resetDesc();
  parSetCom(p, kLightTable);
  g_scene = scene;
  g_parser = p;
  g_handle = f;
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  qvscnAbortLoadLights();
  return 1;
}

void qvscnAbortLoadLights() {
  if (g_parser) parClose(g_parser);
  if (g_handle) qvfsClose(g_handle);
  g_parser = nullptr;
  g_handle = 0;
  g_scene = nullptr;
}
