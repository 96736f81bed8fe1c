// The cars in the 3-D pass: each with its own sun colour that fades as it enters and leaves the
// light zones of the environment, headlights at night and network players' name tags; and the
// race actions beside the views: choosing the player's car, restarting and watching the replay.
#include "game/general/cardraw.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvhook.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/car/carparts.h"
#include "game/collision/collision.h"
#include "game/gamefx/gamefx.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/loader.h"
#include "game/general/options.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hobj/hobj.h"
#include "game/hud/hud.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
struct DrawState {
  LIGHTSOURCE* sun = nullptr;
  MAT34 sunRotation{};
  float sunColour[3] = {255.0f, 255.0f, 255.0f};
  int night = 0;
  int carInTurn = 0;
  CARZONEQUERY zoneQuery = nullptr;
  IFont* tagFont = nullptr;
  int zoneLookups = 0;
};
DrawState g;

constexpr float kFadeRate = 1000.0f;

void setTarget(CAR* car, const float* c) {
  for (int i = 0; i < 3; ++i) car->targetColour[i] = c[i];
}

void lookUpZones(CAR* car) {
  CARZONES z{};
  ++g.zoneLookups;
  if (auto* query = qvHookEntry(g.zoneQuery, "SetCarZoneQuery", "query")) query(&car->position, &z);
  int& scale = car->zone[CAR_ZONE_SCALE];
  if (z.found[0] && !scale) {
    scale = 1;
    const float f = z.values[0] ? z.values[0][0] : 1.0f;
    const float c[3] = {g.sunColour[0] * f, g.sunColour[1] * f, g.sunColour[2] * f};
    setTarget(car, c);
  } else if (!z.found[0] && scale) {
    scale = 0;
    setTarget(car, g.sunColour);
  }
  int& effect = car->zone[CAR_ZONE_EFFECT];
  if (z.found[3]) {
    if (car == GetPlayerCAR() && !effect && z.values[3]) {
      effect = 1;
      const CARZONEEFFECT* e = reinterpret_cast<const CARZONEEFFECT*>(z.values[3]);
      if (e->effect) fxStartEffectAtPos(&e->position, nullptr, e->effect);
    }
  } else {
    effect = 0;
  }
  int& colour = car->zone[CAR_ZONE_COLOUR];
  if (z.found[1]) {
    colour = 1;
    if (z.values[1]) setTarget(car, z.values[1]);
  } else if (colour) {
    colour = 0;
    setTarget(car, g.sunColour);
  }
  int& ambient = car->zone[CAR_ZONE_AMBIENT];
  if (z.found[2] && !ambient) {
    ambient = 1;
    if (z.values[2]) {
      setTarget(car, z.values[2]);
      for (int i = 0; i < 3; ++i) car->colour[i] = z.values[2][i];
    }
  } else if (!z.found[2] && ambient) {
    ambient = 0;
    setTarget(car, g.sunColour);
    for (int i = 0; i < 3; ++i) car->colour[i] = g.sunColour[i];
  }
}

void renderHierarchy(HOBJ* h) {
  if (!h) return;
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) RenderHOBJECTModel(n);
}

void renderShape(CAR* car, DMF* shape) {
  if (!shape || !car->frame) return;
  rndrSetModelCrd(car->frame);
  dmfRender(shape);
}
}  // namespace

void SetCarZoneQuery(CARZONEQUERY query) { g.zoneQuery = query; }
void SetNameTagFont(IFont* font) { g.tagFont = font; }
int IsNightRace() { return g.night; }
int GetCarZoneLookups() { return g.zoneLookups; }

void PrepareCarDrawing() {
  InitCarSystem();
  // The effects library has read its scripts by now.
  ResolveCarDescEffects();
  InitCARs();
  InitCarLighting();
  g.carInTurn = 0;
  g.zoneLookups = 0;
}

void InitCarLighting() {
  g.sun = Game.scene ? qvscnGetFirstLight(Game.scene, 3) : nullptr;
  g.night = 0;
  if (!g.sun) {
    for (float& c : g.sunColour) c = 255.0f;
    return;
  }
  if (CRD* crd = qvlightGetCrd(g.sun)) qvMtxCopy3x3(&g.sunRotation, qvcrdGetLocalMatrix(crd));
  qvlightGetColour(g.sun, &g.sunColour[0], &g.sunColour[1], &g.sunColour[2]);
  g.night = g.sunColour[0] == 0.0f && g.sunColour[1] == 0.0f && g.sunColour[2] == 0.0f;
}

void GetSunLightColour(CAR* car) {
  for (int i = 0; i < 3; ++i) car->colour[i] = car->targetColour[i] = g.sunColour[i];
}

void FadeCarLight(CAR* car, float dt) {
  const float step = kFadeRate * dt;
  for (int i = 0; i < 3; ++i) {
    float& c = car->colour[i];
    const float t = car->targetColour[i];
    if (c < t) c = c + step > t ? t : c + step;
    else if (c > t) c = c - step < t ? t : c - step;
    c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
  }
}

// A car whose body the camera's near plane cuts through would be seen from inside: the camera
// standing within its box grown by the near plane's reach (a rival pulled alongside the cockpit,
// or one that drives through the camera). The watched car's own body is the views' to keep the
// camera out of, or to hide.
bool NearPlaneInsideBody(const CAR* car) {
  const VIEWPORT* vp = Game.viewport3d;
  if (!vp || !car->body || !car->frame || car == GetViewedCAR()) return false;
  const float tx = std::tan(vp->fovH * 0.5f), ty = std::tan(vp->fovV * 0.5f);
  const float m = vp->nearClip * std::sqrt(1.0f + tx * tx + ty * ty);
  const VEC3& p = vp->invView.t;
  const MAT34* inv = qvcrdGetInverseMatrix(car->frame);
  const float local[3] = {p.x * inv->x.x + p.y * inv->y.x + p.z * inv->z.x + inv->t.x,
                          p.x * inv->x.y + p.y * inv->y.y + p.z * inv->z.y + inv->t.y,
                          p.x * inv->x.z + p.y * inv->y.z + p.z * inv->z.z + inv->t.z};
  const float* b = car->body->box.bounds;
  for (int i = 0; i < 3; ++i)
    if (local[i] < b[2 * i] - m || local[i] > b[2 * i + 1] + m) return false;
  return true;
}

void DrawCar(CAR* car) {
  if (car->display[0]) {
    if (!NearPlaneInsideBody(car)) {
      renderHierarchy(car->body);
      if (car->reverse) renderShape(car, car->reverseLight);
      if (g.night) renderShape(car, car->headLight);
    }
  } else if (car->display[1]) {
    renderHierarchy(car->interior);
  }
  if (car->display[2]) renderHierarchy(car->driver);
}

void DrawCars() {
  const int count = GetNumCARs();
  // No cars: nothing to take in turn.
  if (count <= 0) return;
  g.carInTurn = (g.carInTurn + 1) % count;
  const int oldMode = Game.viewport3d ? qvvpSetLightMode(Game.viewport3d, 1) : 0;
  int index = 0;
  for (CAR* car = NextCAR(nullptr); car; car = car->next, ++index) {
    if (car->shadowFrame) {
      qvcrdSetWorldMatrix(car->shadowFrame, nullptr);
      qvcrdRotateLocal(car->shadowFrame, 0, 16384, 0);
    }
    if (index == g.carInTurn && (Options.flags & OPT_HIDETAIL)) lookUpZones(car);
    FadeCarLight(car, Game.dt);
    if (g.sun) {
      if (car->colour[0] == 0.0f && car->colour[1] == 0.0f && car->colour[2] == 0.0f) {
        qvlightSetColour(g.sun, 0.0f, 0.0f, 0.0f);
        qvlightSetOn(g.sun, 0);
      } else {
        qvlightSetOn(g.sun, 1);
        qvlightSetColour(g.sun, car->colour[0], car->colour[1], car->colour[2]);
      }
      if (Game.scene) d3dLightsBegin(Game.scene, 0);
    }
    DrawCar(car);
  }
  if (Game.viewport3d) qvvpSetLightMode(Game.viewport3d, oldMode);
  if (g.sun) {
    if (!qvlightIsOn(g.sun)) qvlightSetOn(g.sun, 1);
    qvlightSetColour(g.sun, g.sunColour[0], g.sunColour[1], g.sunColour[2]);
    if (Game.scene) d3dLightsBegin(Game.scene, 0);
  }
}

int NameTagText(const CAR* car, char* out, size_t size) {
  // The in-game text in the player's language, as the pause menu's title shows it.
  if (car->paused) return snprintf(out, size, "%s (%s)", car->driverName, GetGameText(GT_PAUSED));
  return snprintf(out, size, "%s", car->driverName);
}

void DrawNameTags() {
  VIEWPORT* vp = Game.viewport3d;
  if (!vp) return;
  // Until a tag font of its own is set, the tags use the race display's label font.
  qvfontSetFont(g.tagFont ? g.tagFont : GetGameFonts()->label);
  int32_t height = 0;
  qvfontGetLineHeight(&height);
  struct Tag {
    char text[64];
    int32_t x, y, width;
    float depth;
  };
  Tag tags[32];
  int count = 0;
  for (CAR* car = NextCAR(nullptr); car && count < 32; car = car->next) {
    if (car->controller != 2 || !car->frame) continue;
    const float sphere[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (qvvpSphereVisible(vp, qvcrdGetWorldMatrix(car->frame), sphere) == 0) continue;
    const float top = car->body ? car->body->box.bounds[5] : 0.0f;
    const VEC3 at{car->position.x, car->position.y + top + 10.0f, car->position.z};
    float screen[4] = {};
    if (!qvvpProjectPoint(vp, screen, &at)) continue;
    Tag& t = tags[count++];
    NameTagText(car, t.text, sizeof t.text);
    t.width = qvfontGetTextWidth(t.text);
    t.x = hobjRoundSat(screen[0] - static_cast<float>(t.width / 2));
    t.y = hobjRoundSat(screen[1]);
    t.depth = screen[2];
  }
  // Cars in line would print their tags over each other: the nearest car's tag is drawn, and a
  // farther one only where it covers no tag drawn before it.
  std::sort(tags, tags + count, [](const Tag& a, const Tag& b) { return a.depth < b.depth; });
  qvfontSetColour(0x7FFFFFFFu);
  for (int i = 0; i < count; ++i) {
    bool covers = false;
    for (int j = 0; j < i && !covers; ++j) {
      const Tag& a = tags[i];
      const Tag& b = tags[j];
      covers = b.width >= 0 && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + height && b.y < a.y + height;
    }
    if (covers) {
      tags[i].width = -1;  // not drawn: later tags may use its place
      continue;
    }
    qvfontMoveTo(tags[i].x, tags[i].y);
    qvfontPrint(tags[i].text);
  }
}

void SetPlayerCar(int index, int playerControls) {
  if (CAR* old = GetPlayerCAR()) old->controller = 1;
  CAR* car = GetCARByIndex(index);
  SetPlayerCAR(car);
  if (!car) {
    SetFocusCAR(GetCARByIndex(0));
    return;
  }
  if (playerControls) {
    car->controller = 0;
    if (car->playerModel) car->model = car->playerModel;
    if (car->model) ResetCarMotion(car);
    aiSetPlayerVehicle(car->aiId);
  } else {
    car->controller = 1;
    if (car->aiModel) car->model = car->aiModel;
    if (car->model) ResetCarMotion(car);
  }
  SetFocusCAR(car);
  car->stepper = 2;
  if (car->model) gsSetIntegrator(car->model, 2);
  BindVehicleControls();
}

void RestartRace(int playerControl) {
  aiFreePositions();
  FreeAllCARs();
  const int gridPlayer = LoadGridPositions(Game.trackPath);
  aiInitPositions();
  aiBuildNeighbourLists();
  aiRequestStart();
  if (Game.network) {
    // A network race keeps the player on the grid position the session gave it.
    SetPlayerCar(gridPlayer, 1);
  } else if (playerControl) {
    SetPlayerCar(0, 1);
  } else {
    SetPlayerCar(gridPlayer, 0);
  }
  Game.playerCar = GetPlayerCAR() ? GetPlayerCAR()->poolIndex : -1;
  if (Game.gameMode == GM_RACE) {
    ResetReplay();
    SetReplayState(3);
  }
  if (Game.paused) ResumeGame();
  // The menu the restart was chosen from (the race-complete or replay-complete menu, which leave
  // the race running) goes at once, before the frame that follows draws it once more.
  hudOpenMenu(0);
  SetView(9);
}

void WatchReplay() {
  StartReplay();
  ResetAllFXStruts();
  StopAllCars();
  ResetTrackBuffer(GetRaceTrackBuffer(0));
  ResetTrackBuffer(GetRaceTrackBuffer(1));
  SetReplayState(REPLAY_PLAYING);
  UpdateReplayPlayback();
  hudOpenMenu(0);
  if (Game.paused) ResumeGame();
  SetView(8);
}

// ---- The hooks that tie the cars to the bindings, the collision queries and the zone boxes.
namespace {
CARINPUT g_lastInput{};

float analogOf(const char* name) {
  const ALG* c = FindControlType(name);
  return c ? c->value : 0.0f;
}
int heldOf(const char* name) {
  const ALG* c = FindControlType(name);
  return c && c->bits ? 1 : 0;
}

void readBoundControls(CARINPUT* out) {
  out->drive = analogOf("DRIVE");
  out->turn = analogOf("TURN");
  out->gearUp = heldOf("GEAR_UP");
  out->gearDown = heldOf("GEAR_DOWN");
  out->resetCar = heldOf("RESET_CAR");
  out->handBrake = heldOf("HAND_BRAKE");
  out->view = heldOf("VIEW");
  g_lastInput = *out;
}

int readCarCollision(CAR* car, CARCOLLISION* out) {
  if (!car) return 0;
  const HOBJBOX* box = car->body ? &car->body->box : nullptr;
  *out = CARCOLLISION{car->frame, car->position, car->prevPosition, car->velocity, box ? box->bounds : nullptr,
                      box ? box->radius : 0.0f};
  return 1;
}

// One look-up's answers, filled by the boxes' callback (the query passes no context). The
// answers are read before the next look-up, so one set serves every car.
CARZONES g_zones{};
float g_shadowScale[ENVCOL_MAXSHADOWS];
int g_shadowUsed = 0;
CARZONEEFFECT g_zoneEffect{};

void CarZoneCallback(int kind, void* record) {
  switch (kind) {
    case ENVCOL_SHADOW: {
      // A shadow box's first word, read as the light scale (the word 0 hides the sun).
      const auto* r = static_cast<const ENVSHADOW*>(record);
      float& f = g_shadowScale[g_shadowUsed < ENVCOL_MAXSHADOWS ? g_shadowUsed++ : ENVCOL_MAXSHADOWS - 1];
      f = 0.0f;
      if (r) memcpy(&f, &r->word, sizeof f);
      g_zones.found[0] = 1;
      g_zones.values[0] = &f;
      break;
    }
    case ENVCOL_LIGHT:
      g_zones.found[1] = 1;
      g_zones.values[1] = record ? static_cast<const ENVLIGHT*>(record)->values : nullptr;
      break;
    case ENVCOL_DIRLIGHT:
      g_zones.found[2] = 1;
      g_zones.values[2] = record ? static_cast<const ENVDIRLIGHT*>(record)->values : nullptr;
      break;
    case ENVCOL_EFFECT:
      g_zones.found[3] = 1;
      if (const auto* r = static_cast<const ENVEFFECT*>(record)) {
        g_zoneEffect.position = DVEC3{r->position[0], r->position[1], r->position[2]};
        g_zoneEffect.effect = r->effect;
        g_zones.values[3] = reinterpret_cast<const float*>(&g_zoneEffect);
      }
      break;
    default:
      break;
  }
}

void envZones(const VEC3* position, CARZONES* out) {
  g_zones = CARZONES{};
  g_shadowUsed = 0;
  QueryEnvColBoxes(position, &CarZoneCallback);
  *out = g_zones;
}
}  // namespace

void InstallCarHooks() {
  InstallCarRaceHooks();
  SetCarInputReader(&readBoundControls);
  const CARQUERYHOOKS q{&NextCAR, &readCarCollision, &GetUpdateCAR};
  SetCarQueryHooks(&q);
  SetCarZoneQuery(&envZones);
}

const CARINPUT* GetLastCarInput() { return &g_lastInput; }
