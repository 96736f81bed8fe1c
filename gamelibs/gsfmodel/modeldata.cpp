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

// The value of a keyword that only stores it, read as its field's type.
template <typename T>
T readValue(PARSER* p);
template <>
float readValue<float>(PARSER* p) { return parReadFloat(p); }
template <>
int32_t readValue<int32_t>(PARSER* p) { return parReadInt(p); }
template <>
int8_t readValue<int8_t>(PARSER* p) { return static_cast<int8_t>(parReadInt(p)); }
template <>
VEC3 readValue<VEC3>(PARSER* p) { return read3(p); }

// The open record a field keyword writes, or null outside its block (the value is still read).
GSPHYSDEF* openRecord(GSPHYSDEF*) { return g_rd.model ? &g_rd.model->phys : nullptr; }
GSENGINEDEF* openRecord(GSENGINEDEF*) { return g_rd.engine; }
GSSTRUTDEF* openRecord(GSSTRUTDEF*) { return g_rd.strut; }
GSWHEELDEF* openRecord(GSWHEELDEF*) { return g_rd.wheel; }

template <typename>
struct FieldOf;
template <typename R, typename T>
struct FieldOf<T R::*> {
  using Record = R;
  using Value = T;
};

// The handler of a keyword that stores one value in a field of the open model, engine, strut or wheel.
template <auto Field>
void xField(PARSER* p) {
  using F = FieldOf<decltype(Field)>;
  typename F::Value v = readValue<typename F::Value>(p);
  if (typename F::Record* r = openRecord(static_cast<typename F::Record*>(nullptr))) r->*Field = v;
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

void xEngineType(PARSER* p) {
  char name[GS_NAME_SIZE];
  readName(p, name, "Engine type name");
  if (g_rd.model) memcpy(g_rd.model->engineType, name, GS_NAME_SIZE);
}

void xEngine(PARSER* p) {
  refuseOpenEngine(p);
  char name[GS_NAME_SIZE];
  readName(p, name, "Engine name");
  for (int32_t i = 0; i < g_gsDefs.engineCount; ++i) {
    GSENGINEDEF* e = &g_gsDefs.engines[i];
    if (e->inUse) continue;
    memcpy(e->name, name, GS_NAME_SIZE);
    e->inUse = 1;
    g_rd.engine = e;
    return;
  }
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

void xGearRatios(PARSER* p) {
  GSENGINEDEF* e = g_rd.engine;
  int32_t n = readList(p, e ? e->gearRatios : nullptr, GS_MAX_GEARS);
  if (e) e->gearCount = n;
}

void xEndEngine(PARSER* p) {
  GSENGINEDEF* e = g_rd.engine;
  g_rd.engine = nullptr;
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

void xModelIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (!g_rd.wheel) return;
  if (v < 0 || v >= GS_WHEEL_SLOTS) QV_FATAL("XWHEEL - unexpected wheel model index");
  g_rd.wheel->modelIndex = static_cast<int8_t>(v);
}

const COMTABLE kModelKeywords[] = {
    {"MAX_ENGINES", xMaxEngines},
    {"MODEL", xModel},
    {"ENDMODEL", xEndModel},
    {"MASS", xField<&GSPHYSDEF::mass>},
    {"INERTIA", xField<&GSPHYSDEF::inertia>},
    {"C_OF_G", xField<&GSPHYSDEF::cofg>},
    {"ENGINE_TYPE", xEngineType},
    {"ENGINE", xEngine},
    {"THROTTLE_INDEX", xField<&GSENGINEDEF::throttleIndex>},
    {"COFG", xField<&GSENGINEDEF::cofg>},
    {"TORQUE_CURVE", xTorqueCurve},
    {"MAX_TORQUE", xField<&GSENGINEDEF::maxTorque>},
    {"IDLE_REVS", xField<&GSENGINEDEF::idleRevs>},
    {"MAX_REVS", xField<&GSENGINEDEF::maxRevs>},
    {"GEAR_RATIOS", xGearRatios},
    {"FINAL_DRIVE", xField<&GSENGINEDEF::finalDrive>},
    {"FRICTION", xField<&GSENGINEDEF::friction>},
    {"CLUTCH_BITE_MIN", xField<&GSENGINEDEF::clutchBiteMin>},
    {"CLUTCH_BITE_MAX", xField<&GSENGINEDEF::clutchBiteMax>},
    {"ENDENGINE", xEndEngine},
    {"STRUT", xStrut},
    {"ORIENTATION", xOrientation},
    {"LENGTH", xField<&GSSTRUTDEF::length>},
    {"MINLEN", xField<&GSSTRUTDEF::minLength>},
    {"STIFFNESS", xField<&GSSTRUTDEF::stiffness>},
    {"DAMPING", xField<&GSSTRUTDEF::damping>},
    {"MAXFORCE", xField<&GSSTRUTDEF::maxForce>},
    {"ENDSTRUT", xEndStrut},
    {"ATT_LABEL", xAttLabel},
    {"WHEEL", xWheel},
    {"BRAKE_INDEX", xField<&GSWHEELDEF::brakeIndex>},
    {"ENGINE_INDEX", xField<&GSWHEELDEF::engineIndex>},
    {"STEERING_INDEX", xField<&GSWHEELDEF::steeringIndex>},
    {"MODEL_INDEX", xModelIndex},
    {"RADIUS", xField<&GSWHEELDEF::radius>},
    {"WHEEL_FRICTION", xField<&GSWHEELDEF::friction>},
    {"SKID_THRESHOLD", xField<&GSWHEELDEF::skidThreshold>},
    {"SLIP_THRESHOLD", xField<&GSWHEELDEF::slipThreshold>},
    {"SLIDE_THRESHOLD", xField<&GSWHEELDEF::slideThreshold>},
    {"SKID_FRICTION", xField<&GSWHEELDEF::skidFriction>},
    {"SLIP_FRICTION", xField<&GSWHEELDEF::slipFriction>},
    {"SLIDE_FRICTION", xField<&GSWHEELDEF::slideFriction>},
    {"STEER_FACTOR", xField<&GSWHEELDEF::steerFactor>},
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
