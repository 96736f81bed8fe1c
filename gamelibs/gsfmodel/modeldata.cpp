// The readers of the physics data file (models, struts, wheels, engines) and the tyre table.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
// More engine records than any data set needs: a larger count is refused as a failed allocation.
constexpr int32_t kMaxEngineRecords = 4096;

// Where the keywords of the script being read write.
struct READER {
  GSMODELDEF* model;        // in a model block
  GSENGINEDEF* engine;      // in an engine block that took a record
  int inEngine;             // in an engine block (also one that found no free record)
  GSSTRUTDEF* strut;        // in a strut block
  GSWHEELDEF* wheel;        // the current wheel; no keyword ends it
  char lastLabel[GS_NAME_SIZE];
};
READER g_rd;

short lineOf(PARSER* p) { return static_cast<short>(p->lineNumber); }

// Copies the next token as a name of at most 19 characters; a longer one is fatal.
void readName(PARSER* p, char* dst, const char* what) {
  parNextToken(p);
  if (strlen(p->token) >= GS_NAME_SIZE) QV_FATAL("Model.txt - %s too long at line %hd", what, lineOf(p));
  snprintf(dst, GS_NAME_SIZE, "%s", p->token);
}

VEC3 read3(PARSER* p) {
  VEC3 v;
  v.x = parReadFloat(p);
  v.y = parReadFloat(p);
  v.z = parReadFloat(p);
  return v;
}

// A strut's block ends: its direction must have been given inside it.
void endStrut(PARSER* p) {
  if (g_rd.strut && !g_rd.strut->hasOrientation)
    QV_FATAL("Model.txt - STRUT without ORIENTATION at line %hd", lineOf(p));
  g_rd.strut = nullptr;
}

// An engine's block must end with ENDENGINE, which computes its curve scale.
void refuseOpenEngine(PARSER* p) {
  if (g_rd.engine)
    QV_FATAL("Model.txt - ENGINE %s not closed by ENDENGINE at line %hd", g_rd.engine->name, lineOf(p));
  g_rd.inEngine = 0;
}

// A model's block ends: its steering wheels must be able to turn.
void endModel(PARSER* p) {
  endStrut(p);
  GSMODELDEF* m = g_rd.model;
  g_rd.model = nullptr;
  if (!m) return;
  const GSWHEELDEF* first = m->phys.struts ? m->phys.struts->wheel : nullptr;
  for (const GSSTRUTDEF* s = m->phys.struts; s; s = s->next) {
    const GSWHEELDEF* w = s->wheel;
    if (!w || w->steeringIndex == 0) continue;
    if (!first)
      QV_FATAL("Model.txt - Model %s steers a wheel but its first strut has no wheel at line %hd", m->name,
               lineOf(p));
    if (w->steerFactor == 0.0f || first->steerFactor == 0.0f)
      QV_FATAL("Model.txt - Model %s steers a wheel with STEER_FACTOR 0 at line %hd", m->name, lineOf(p));
  }
}

void xMaxEngines(PARSER* p) {
  int32_t n = parReadInt(p);
  if (n > kMaxEngineRecords) QV_FATAL("xMaxEngines - GetMemFailed");
  if (g_gsDefs.engines) FreeMem(g_gsDefs.engines);
  g_gsDefs.engines = nullptr;
  g_gsDefs.engineCount = 0;
  g_rd.engine = nullptr;
  if (n <= 0) return;
  uint32_t size = static_cast<uint32_t>(sizeof(GSENGINEDEF)) * static_cast<uint32_t>(n);
  g_gsDefs.engines = static_cast<GSENGINEDEF*>(GetMem(size));
  memset(g_gsDefs.engines, 0, size);
  g_gsDefs.engineCount = n;
}

void xModel(PARSER* p) {
  if (g_rd.model) endModel(p);
  auto* m = static_cast<GSMODELDEF*>(gsDefAlloc(sizeof(GSMODELDEF)));
  readName(p, m->name, "Model Name label name");
  GSMODELDEF** tail = &g_gsDefs.models;
  while (*tail) tail = &(*tail)->next;
  *tail = m;
  g_rd.model = m;
}

void xEndModel(PARSER* p) {
  refuseOpenEngine(p);
  endModel(p);
}

void xMass(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.model) g_rd.model->phys.mass = v;
}

void xInertia(PARSER* p) {
  VEC3 v = read3(p);
  if (g_rd.model) g_rd.model->phys.inertia = v;
}

void xCofG(PARSER* p) {
  VEC3 v = read3(p);
  if (g_rd.model) g_rd.model->phys.cofg = v;
}

void xEngineType(PARSER* p) {
  char name[GS_NAME_SIZE];
  readName(p, name, "Engine type name");
  if (g_rd.model) memcpy(g_rd.model->engineType, name, GS_NAME_SIZE);
}

void xEngine(PARSER* p) {
  refuseOpenEngine(p);
  char name[GS_NAME_SIZE];
  readName(p, name, "Engine name");
  g_rd.inEngine = 1;
  for (int32_t i = 0; i < g_gsDefs.engineCount; ++i) {
    GSENGINEDEF* e = &g_gsDefs.engines[i];
    if (e->inUse) continue;
    memcpy(e->name, name, GS_NAME_SIZE);
    e->inUse = 1;
    g_rd.engine = e;
    return;
  }
}

void xThrottleIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.engine) g_rd.engine->throttleIndex = static_cast<int8_t>(v);
}

void xEngineCofG(PARSER* p) {
  VEC3 v = read3(p);
  if (g_rd.engine) g_rd.engine->cofg = v;
}

// Reads "n, then n floats" into at most max slots; the rest of the line is skipped.
int32_t readList(PARSER* p, float* dst, int32_t max) {
  int32_t n = parReadInt(p);
  if (n < 0) n = 0;
  if (n > max) n = max;
  for (int32_t i = 0; i < n; ++i) {
    float v = parReadFloat(p);
    if (dst) dst[i] = v;
  }
  return n;
}

void xTorqueCurve(PARSER* p) {
  GSENGINEDEF* e = g_rd.engine;
  int32_t n = readList(p, e ? e->torqueCurve : nullptr, GS_MAX_CURVE_POINTS);
  if (e) e->curvePoints = n;
}

void xMaxTorque(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.engine) g_rd.engine->maxTorque = v;
}

void xIdleRevs(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.engine) g_rd.engine->idleRevs = v;
}

void xMaxRevs(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.engine) g_rd.engine->maxRevs = v;
}

void xGearRatios(PARSER* p) {
  GSENGINEDEF* e = g_rd.engine;
  int32_t n = readList(p, e ? e->gearRatios : nullptr, GS_MAX_GEARS);
  if (e) e->gearCount = n;
}

void xFinalDrive(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.engine) g_rd.engine->finalDrive = v;
}

void xFriction(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.engine) g_rd.engine->friction = v;
}

void xClutchBiteMin(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.engine) g_rd.engine->clutchBiteMin = v;
}

void xClutchBiteMax(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.engine) g_rd.engine->clutchBiteMax = v;
}

void xEndEngine(PARSER* p) {
  GSENGINEDEF* e = g_rd.engine;
  g_rd.engine = nullptr;
  g_rd.inEngine = 0;
  if (!e) return;
  // The torque look-up interpolates between two neighbouring points.
  if (e->curvePoints < 2)
    QV_FATAL("Model.txt - ENGINE %s needs a TORQUE_CURVE of at least 2 points at line %hd", e->name, lineOf(p));
  int64_t span = static_cast<int64_t>(e->maxRevs) - e->idleRevs;
  e->curveScale = span > 0 ? static_cast<float>(e->curvePoints - 1) / static_cast<float>(span) : 0.0f;
}

void xStrut(PARSER* p) {
  VEC3 pos = read3(p);
  if (!g_rd.model) return;
  endStrut(p);
  auto* s = static_cast<GSSTRUTDEF*>(gsDefAlloc(sizeof(GSSTRUTDEF)));
  s->position = pos;
  GSSTRUTDEF** tail = &g_rd.model->phys.struts;
  while (*tail) tail = &(*tail)->next;
  *tail = s;
  g_rd.strut = s;
}

void xOrientation(PARSER* p) {
  float a = parReadFloat(p);
  float b = parReadFloat(p);
  if (g_rd.strut) {
    GSSTRUTDEF* s = g_rd.strut;
    s->angles[0] = a;
    s->angles[1] = b;
    float ra = a * kDegToRad, rb = b * kDegToRad;
    s->direction = VEC3{std::sin(ra) * std::sin(rb), -std::cos(rb), std::cos(ra) * std::sin(rb)};
    s->hasOrientation = 1;
  } else if (g_rd.model && g_rd.model->phys.struts) {
    // After the strut's block only the angles are kept; the direction stays.
    GSSTRUTDEF* s = g_rd.model->phys.struts;
    while (s->next) s = s->next;
    s->angles[0] = a;
    s->angles[1] = b;
  }
}

void xLength(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.strut) g_rd.strut->length = v;
}

void xMinLen(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.strut) g_rd.strut->minLength = v;
}

void xStiffness(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.strut) g_rd.strut->stiffness = v;
}

void xDamping(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.strut) g_rd.strut->damping = v;
}

void xMaxForce(PARSER* p) {
  float v = parReadFloat(p);
  if (g_rd.strut) g_rd.strut->maxForce = v;
}

void xEndStrut(PARSER* p) { endStrut(p); }

void xAttLabel(PARSER* p) {
  char name[GS_NAME_SIZE];
  readName(p, name, "Attachment label name");
  if (!g_rd.strut || !g_rd.model) return;
  auto* l = static_cast<GSATTLABEL*>(gsDefAlloc(sizeof(GSATTLABEL)));
  memcpy(l->name, name, GS_NAME_SIZE);
  l->kind = 1;
  l->strut = g_rd.strut;
  GSATTLABEL** tail = &g_rd.model->phys.labels;
  while (*tail) tail = &(*tail)->next;
  *tail = l;
  g_rd.model->phys.labelCount++;
  memcpy(g_rd.lastLabel, name, GS_NAME_SIZE);
}

void xWheel(PARSER*) {
  if (!g_rd.strut) return;
  auto* w = static_cast<GSWHEELDEF*>(gsDefAlloc(sizeof(GSWHEELDEF)));
  if (g_rd.lastLabel[0]) memcpy(w->label, g_rd.lastLabel, GS_NAME_SIZE);
  g_rd.strut->wheel = w;
  g_rd.wheel = w;
}

void xBrakeIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.wheel) g_rd.wheel->brakeIndex = static_cast<int8_t>(v);
}

void xEngineIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.wheel) g_rd.wheel->engineIndex = static_cast<int8_t>(v);
}

void xSteeringIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (g_rd.wheel) g_rd.wheel->steeringIndex = static_cast<int8_t>(v);
}

void xModelIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (!g_rd.wheel) return;
  if (v < 0 || v >= GS_WHEEL_SLOTS) QV_FATAL("XWHEEL - unexpected wheel model index");
  g_rd.wheel->modelIndex = static_cast<int8_t>(v);
}

// The wheel's float fields, one handler each.
#define GS_WHEEL_FLOAT(fn, field)          \
  void fn(PARSER* p) {                     \
    float v = parReadFloat(p);             \
    if (g_rd.wheel) g_rd.wheel->field = v; \
  }
GS_WHEEL_FLOAT(xRadius, radius)
GS_WHEEL_FLOAT(xWheelFriction, friction)
GS_WHEEL_FLOAT(xSkidThreshold, skidThreshold)
GS_WHEEL_FLOAT(xSlipThreshold, slipThreshold)
GS_WHEEL_FLOAT(xSlideThreshold, slideThreshold)
GS_WHEEL_FLOAT(xSkidFriction, skidFriction)
GS_WHEEL_FLOAT(xSlipFriction, slipFriction)
GS_WHEEL_FLOAT(xSlideFriction, slideFriction)
GS_WHEEL_FLOAT(xSteerFactor, steerFactor)
#undef GS_WHEEL_FLOAT

const COMTABLE kModelKeywords[] = {
    {"MAX_ENGINES", xMaxEngines},
    {"MODEL", xModel},
    {"ENDMODEL", xEndModel},
    {"MASS", xMass},
    {"INERTIA", xInertia},
    {"C_OF_G", xCofG},
    {"ENGINE_TYPE", xEngineType},
    {"ENGINE", xEngine},
    {"THROTTLE_INDEX", xThrottleIndex},
    {"COFG", xEngineCofG},
    {"TORQUE_CURVE", xTorqueCurve},
    {"MAX_TORQUE", xMaxTorque},
    {"IDLE_REVS", xIdleRevs},
    {"MAX_REVS", xMaxRevs},
    {"GEAR_RATIOS", xGearRatios},
    {"FINAL_DRIVE", xFinalDrive},
    {"FRICTION", xFriction},
    {"CLUTCH_BITE_MIN", xClutchBiteMin},
    {"CLUTCH_BITE_MAX", xClutchBiteMax},
    {"ENDENGINE", xEndEngine},
    {"STRUT", xStrut},
    {"ORIENTATION", xOrientation},
    {"LENGTH", xLength},
    {"MINLEN", xMinLen},
    {"STIFFNESS", xStiffness},
    {"DAMPING", xDamping},
    {"MAXFORCE", xMaxForce},
    {"ENDSTRUT", xEndStrut},
    {"ATT_LABEL", xAttLabel},
    {"WHEEL", xWheel},
    {"BRAKE_INDEX", xBrakeIndex},
    {"ENGINE_INDEX", xEngineIndex},
    {"STEERING_INDEX", xSteeringIndex},
    {"MODEL_INDEX", xModelIndex},
    {"RADIUS", xRadius},
    {"WHEEL_FRICTION", xWheelFriction},
    {"SKID_THRESHOLD", xSkidThreshold},
    {"SLIP_THRESHOLD", xSlipThreshold},
    {"SLIDE_THRESHOLD", xSlideThreshold},
    {"SKID_FRICTION", xSkidFriction},
    {"SLIP_FRICTION", xSlipFriction},
    {"SLIDE_FRICTION", xSlideFriction},
    {"STEER_FACTOR", xSteerFactor},
    {nullptr, nullptr},
};

// Fails unless the axis values increase strictly (the look-up divides by their differences).
void checkAxis(PARSER* p, const float* axis, int count, const char* what) {
  for (int i = 0; i + 1 < count; ++i)
    if (!(axis[i] < axis[i + 1]))
      QV_FATAL("Tyrdat.dat - %s axis values do not increase strictly at line %hd", what, lineOf(p));
}

// Reads the next line of the tyre table; the file ending early is fatal.
void tyreLine(PARSER* p) {
  parReadLine(p);
  if (!p->line[0]) QV_FATAL("Tyrdat.dat - tyre table ends early at line %hd", lineOf(p));
}
}  // namespace

int LoadModelData(const char* fileName) {
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) return 0;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadModelData() : Failed to open parser");
  g_rd = READER{};
  parSetCom(p, kModelKeywords);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  // The end of the file closes the blocks that are still open.
  refuseOpenEngine(p);
  endModel(p);
  g_rd = READER{};
  parClose(p);
  qvfsClose(f);
  return 1;
}

void gsLoadTyreData(const char* fileName) {
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) QV_FATAL("Failed to open tyre data file");
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("Failed to open tyre data file");
  GSTYRETABLE& t = g_gsTyres;
  t = GSTYRETABLE{};
  tyreLine(p);
  t.load[0] = 0.0f;
  for (int i = 1; i < 7; ++i) t.load[i] = parReadFloat(p);
  checkAxis(p, t.load, 7, "Load");
  const int perLine[3] = {7, 7, 3};
  int a = 0;
  for (int line = 0; line < 3; ++line) {
    tyreLine(p);
    for (int i = 0; i < perLine[line]; ++i, ++a) t.angle[a] = static_cast<float>(parReadInt(p)) * kDegToRad;
  }
  checkAxis(p, t.angle, 17, "Slip angle");
  tyreLine(p);
  for (int i = 0; i < 5; ++i) t.third[i] = static_cast<float>(parReadInt(p));
  checkAxis(p, t.third, 5, "Third");
  for (int r = 0; r < 85; ++r) {
    tyreLine(p);
    float* row = t.value[r / 17][r % 17];
    row[0] = 0.0f;
    for (int l = 1; l < 7; ++l) row[l] = parReadFloat(p);
  }
  parClose(p);
  qvfsClose(f);
}

void gsInitModels() {
  // Definitions of an earlier call are forgotten (and freed): no model may outlive them.
  g_gsLoaded = 0;
  gsFreeDefinitions();
  LoadModelData("scripts\\model.txt");
  gsLoadTyreData("scripts\\tyrdat.dat");
  g_gsLoaded = 1;
}
