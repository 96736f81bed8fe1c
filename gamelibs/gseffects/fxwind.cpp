// Wind emitters: sources of moving air from winddef.txt, loose or riding on a frame, whose summed
// field pushes particles and cloth.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Loads wind definitions into a fixed table and keeps a packed table of live emitters that point
// into it. Callers hold emitter ids, not table positions. windStep measures how fast each attached
// emitter's frame has moved and stores its new position; windField then uses both to sum the push
// at a point, so it reflects the latest step.
struct WINDEMITTER {
  int32_t id;
  WINDDEF* def;
  CRD* frame;
  DVEC3 position;
  float speed;
  int32_t attached;
};

WINDDEF g_defs[WIND_MAX_DEFS];
int g_defCount = 0;
WINDEMITTER g_emitters[WIND_MAX_EMITTERS];
int g_emitterCount = 0;
// Starts at 1 because CreateWindEmitter returns 0 for failure.
int32_t g_nextId = 1;
// The table position of the open block, or -1 outside one.
int g_open = -1;

WINDEMITTER* findEmitter(int id) {
  for (int i = 0; i < g_emitterCount; ++i) {
    if (g_emitters[i].id == id) return &g_emitters[i];
  }
  return nullptr;
}

void kwWindEmitter(PARSER* p) {
  parNextToken(p);
  // A WINDEMITTER inside an open block starts that block again at the same table position.
  int at = g_open >= 0 ? g_open : g_defCount;
  if (at >= WIND_MAX_DEFS) QV_FATAL("Maximum wind emitter definitions reached !");
  uint32_t id = GenID(p->token);
  for (int i = 0; i < g_defCount; ++i) {
    // Only closed definitions are compared, so a block that is started again does not clash with
    // itself. Repeating a closed block's name is fatal.
    if (static_cast<uint32_t>(g_defs[i].id) == id) QV_FATAL("Wind emitter definition name ID conflict, see R&D");
  }
  g_defs[at].id = static_cast<int32_t>(id);
  g_open = at;
}

WINDDEF* openDef() {
  if (g_open < 0) QV_FATAL("Parameter outside wind emitter block");
  return &g_defs[g_open];
}

void kwStrength(PARSER* p) { openDef()->strength = parReadFloat(p); }
void kwLift(PARSER* p) { openDef()->lift = parReadFloat(p); }
// Stores the square and its inverse for windField: radius 20 gives 400 and 0.0025. A zero radius
// gives 0 for both, and windField's range test then rejects every point.
void kwRadius(PARSER* p) {
  WINDDEF* d = openDef();
  float r = parReadFloat(p);
  d->radius2 = r * r;
  d->invRadius2 = d->radius2 != 0.0f ? 1.0f / d->radius2 : 0.0f;
}

void kwEndWindEmitter(PARSER*) {
  // Outside a block the line is ignored, so the count never passes the table.
  if (g_open < 0) return;
  // A definition counts, and can be found by FindWindDef, only once its block is closed.
  g_defCount = g_open + 1;
  g_open = -1;
}

const COMTABLE kWindKeywords[] = {
    {"WINDEMITTER", kwWindEmitter}, {"STRENGTH", kwStrength}, {"RADIUS", kwRadius},
    {"LIFT", kwLift},               {"ENDWINDEMITTER", kwEndWindEmitter}, {nullptr, nullptr},
};

}  // namespace

void windInit(const char* name) {
  g_emitterCount = 0;
  g_nextId = 1;
  g_defCount = 0;
  LoadWindDesc(name);
}

void LoadWindDesc(const char* name) {
  char path[300];
  snprintf(path, sizeof path, "scripts\\%s", name);
  g_open = -1;
  fxRunDefScript("LoadPertDesc", path, kWindKeywords, 0);
  if (g_open >= 0) {
    // Cleared before the fatal call, so a fatal hook that throws leaves no block open.
    g_open = -1;
    QV_FATAL("Could not find ENDWINDEMITTER at end of script");
  }
}

WINDDEF* FindWindDef(const char* name) {
  uint32_t id = GenID(name);
  for (int i = 0; i < g_defCount; ++i) {
    if (static_cast<uint32_t>(g_defs[i].id) == id) return &g_defs[i];
  }
  return nullptr;
}

int CreateWindEmitter(const char* name) {
  WINDDEF* def = FindWindDef(name);
  if (!def) {
    QV_TRACE(4, "Unknown wind emitter definition: %s", name);
    return 0;
  }
  if (g_emitterCount >= WIND_MAX_EMITTERS) return 0;
  WINDEMITTER* e = &g_emitters[g_emitterCount++];
  // A loose emitter blows from the world origin.
  *e = WINDEMITTER{g_nextId++, def, nullptr, {0, 0, 0}, 0.0f, 0};
  return e->id;
}

// The last emitter moves into the freed slot: with three emitters, destroying the first puts the
// third in slot 0. Ids survive this, but pointers and indices into the table do not.
void DestroyWindEmitter(int id) {
  if (g_emitterCount == 0) return;
  WINDEMITTER* e = findEmitter(id);
  if (!e) {
    QV_TRACE(5, "Attempt to destroy invalid wind emitter");
    return;
  }
  *e = g_emitters[--g_emitterCount];
}

int AttachWindEmitter(int id, CRD* frame) {
  WINDEMITTER* e = findEmitter(id);
  if (!e) {
    QV_TRACE(5, "Attempt to attach invalid wind emitter");
    return 0;
  }
  e->frame = frame;
  e->attached = 1;
  // Starting from where the frame is makes the first measured speed 0 rather than a jump from
  // wherever the emitter stood before.
  if (frame) {
    float origin[4];
    qvcrdGetPosition(frame, nullptr, origin);
    VEC3 o{origin[0], origin[1], origin[2]};
    fxFloatToWorld(&e->position, &o);
  }
  e->speed = 0.0f;
  return 1;
}

// Speed is distance over step: a frame that moved 3 units in a step of 0.5 gets 3 * 2 = 6. A zero
// step gives speed 0.
void windStep(float step) {
  float inv = step != 0.0f ? 1.0f / step : 0.0f;
  for (int i = g_emitterCount - 1; i >= 0; --i) {
    WINDEMITTER* e = &g_emitters[i];
    if (!e->attached || !e->frame) {
      e->speed = 0.0f;
      continue;
    }
    float origin[4];
    qvcrdGetPosition(e->frame, nullptr, origin);
    VEC3 o{origin[0], origin[1], origin[2]};
    DVEC3 p;
    fxFloatToWorld(&p, &o);
    DVEC3 d;
    qvDVecSub(&d, &p, &e->position);
    e->speed = static_cast<float>(qvDVecLength(&d)) * inv;
    e->position = p;
  }
}

VEC3 windField(const DVEC3* pos) {
  VEC3 w{0, 0, 0};
  for (int i = g_emitterCount - 1; i >= 0; --i) {
    const WINDEMITTER* e = &g_emitters[i];
    float dx = static_cast<float>(pos->x - e->position.x);
    float dy = static_cast<float>(pos->y - e->position.y);
    float dz = static_cast<float>(pos->z - e->position.z);
    // Horizontal offsets nearer than 10 become -10, so r2 is at least 200 and the division below
    // never meets zero.
    if (-10.0f < dx && dx < 10.0f) dx = -10.0f;
    if (-10.0f < dz && dz < 10.0f) dz = -10.0f;
    float r2 = dx * dx + dy * dy + dz * dz;
    if (!(r2 < e->def->radius2)) continue;
    // The push fades with squared distance. For offsets 30, 0, 40, radius 100, strength 2 and no
    // lift, r2 is 2500 and the fade 0.75; with a root of 50, m is 0.03 and the push is 0.9, 0,
    // 1.2.
    float m = (1.0f - r2 * e->def->invRadius2) * e->def->strength / qvSqrtFast(r2);
    // An attached emitter whose frame stands still gives no wind, and doubling its speed gives
    // four times the push.
    if (e->attached) m *= e->speed * e->speed;
    w.x += m * dx;
    // Lift is added after r2 is taken, so it changes the y push but not the emitter's reach.
    w.y += m * (dy + e->def->lift);
    w.z += m * dz;
  }
  return w;
}

int windEmitterCount() { return g_emitterCount; }
int windDefCount() { return g_defCount; }
