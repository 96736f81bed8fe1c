// The readers of the physics data file (models, struts, wheels, engines) and the tyre table.
#include <cmath>
#include <cstdarg>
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

// Geometry further from the model's origin than this (model units: a million game units) is no
// car: products of such lengths with the forces leave the float range.
constexpr float kMaxExtent = 1.0e4f;
// No number of the physics data is larger than this: beyond it (and at infinity, 1e39 overflowing,
// or NaN) one product with another value leaves the float range, and NaN follows.
constexpr float kMaxNumber = 1.0e30f;

// Where the keywords of the script being read write.
struct READER {
  GSMODELDEF* model;        // in a model block
  GSENGINEDEF* engine;      // in an engine block that took a record
  GSSTRUTDEF* strut;        // in a strut block
  GSWHEELDEF* wheel;        // the current wheel; no keyword ends it
  char lastLabel[GS_NAME_SIZE];
  int hasMass;              // the open model gave MASS and INERTIA
  int hasInertia;
  int refused;              // the data was refused: the rest of the file is not read
  char error[256];          // the report of the refusal
};
READER g_rd;

short lineOf(PARSER* p) { return static_cast<short>(p->lineNumber); }

// Refuses the data with a report; the first refusal is kept, later ones are dropped. Readers go
// on (harmlessly) to the end of their handler and the file is read no further.
void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void refuse(const char* format, ...) {
  if (g_rd.refused) return;
  g_rd.refused = 1;
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_rd.error, sizeof g_rd.error, format, ap);
  va_end(ap);
}

// Copies the next token as a name of at most 19 characters; a longer one is refused.
void readName(PARSER* p, char* dst, const char* what) {
  parNextToken(p);
  if (strlen(p->token) >= GS_NAME_SIZE) refuse("Model.txt - %s too long at line %hd", what, lineOf(p));
  snprintf(dst, GS_NAME_SIZE, "%s", p->token);
}

// The next number; one beyond kMaxNumber (or a word the number reader takes as infinity or NaN)
// is refused, since it would poison every state it reaches.
float readFloat(PARSER* p) {
  float v = parReadFloat(p);
  if (!(std::fabs(v) <= kMaxNumber))
    refuse("Model.txt - number %.40s out of range at line %hd", p->token, lineOf(p));
  return v;
}

VEC3 read3(PARSER* p) {
  VEC3 v;
  v.x = readFloat(p);
  v.y = readFloat(p);
  v.z = readFloat(p);
  return v;
}

// Three numbers giving a place on the model, each within kMaxExtent.
VEC3 readPoint(PARSER* p, const char* what) {
  VEC3 v = read3(p);
  if (!(std::fabs(v.x) <= kMaxExtent && std::fabs(v.y) <= kMaxExtent && std::fabs(v.z) <= kMaxExtent))
    refuse("Model.txt - %s beyond %g at line %hd", what, kMaxExtent, lineOf(p));
  return v;
}

// The value of a keyword that only stores it, read as its field's type.
template <typename T>
T readValue(PARSER* p);
template <>
float readValue<float>(PARSER* p) { return readFloat(p); }
template <>
int32_t readValue<int32_t>(PARSER* p) { return parReadInt(p); }
template <>
int8_t readValue<int8_t>(PARSER* p) { return static_cast<int8_t>(parReadInt(p)); }

// The open record a field keyword writes, or null outside its block (the value is still read).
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

// A strut's block ends: its lengths must be in order (the force works on the travel between
// them). One without ORIENTATION keeps the direction 0: it never reaches the ground.
void endStrut(PARSER* p) {
  GSSTRUTDEF* s = g_rd.strut;
  g_rd.strut = nullptr;
  if (!s) return;
  if (!(0.0f <= s->minLength && s->minLength <= s->length && s->length <= kMaxExtent))
    refuse("Model.txt - STRUT needs 0 <= MINLEN <= LENGTH <= %g, has MINLEN %g LENGTH %g at line %hd", kMaxExtent,
           static_cast<double>(s->minLength), static_cast<double>(s->length), lineOf(p));
}

// An engine's block ends (at ENDENGINE, ENDMODEL, the next ENGINE or the end of the file):
// computes its curve scale. A curve of one point or none gives a scale of 0 or below, with which
// the torque look-up reads the first point (0 when there is none).
void endEngine() {
  GSENGINEDEF* e = g_rd.engine;
  g_rd.engine = nullptr;
  if (!e) return;
  int64_t span = static_cast<int64_t>(e->maxRevs) - e->idleRevs;
  e->curveScale = span > 0 ? static_cast<float>(e->curvePoints - 1) / static_cast<float>(span) : 0.0f;
}

// A model's block ends: its steering wheels must be able to turn, and the body must have a mass
// and an inertia to divide by, and wheels with a radius.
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
      refuse("Model.txt - Model %s steers a wheel but its first strut has no wheel at line %hd", m->name,
             lineOf(p));
    else if (w->steerFactor == 0.0f || first->steerFactor == 0.0f)
      refuse("Model.txt - Model %s steers a wheel with STEER_FACTOR 0 at line %hd", m->name, lineOf(p));
  }
  if (!g_rd.hasMass) refuse("Model.txt - Model %s has no MASS at line %hd", m->name, lineOf(p));
  if (!g_rd.hasInertia) refuse("Model.txt - Model %s has no INERTIA at line %hd", m->name, lineOf(p));
  // Every RADIUS given is checked where it is read; here the wheels that were given none.
  for (const GSSTRUTDEF* s = m->phys.struts; s; s = s->next)
    if (s->wheel && s->wheel->radius == 0.0f)
      refuse("Model.txt - Model %s has a wheel without RADIUS at line %hd", m->name, lineOf(p));
  g_rd.hasMass = g_rd.hasInertia = 0;
}

void xMaxEngines(PARSER* p) {
  int32_t n = parReadInt(p);
  if (n > kMaxEngineRecords) {
    refuse("xMaxEngines - GetMemFailed");
    return;
  }
  if (g_gsDefs.engines) FreeMem(g_gsDefs.engines);
  g_gsDefs.engines = nullptr;
  g_gsDefs.engineCount = 0;
  g_rd.engine = nullptr;
  if (n <= 0) return;
  uint32_t size = static_cast<uint32_t>(sizeof(GSENGINEDEF)) * static_cast<uint32_t>(n);
  g_gsDefs.engines = static_cast<GSENGINEDEF*>(QV_GETMEM(size, "xMaxEngines - GetMemFailed"));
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
  g_rd.hasMass = g_rd.hasInertia = 0;
}

// ENDMODEL also closes an engine block, as the format allows.
void xEndModel(PARSER* p) {
  endEngine();
  endModel(p);
}

// The accelerations divide by the mass and Euler's equations by each inertia: each must be a
// positive number (NaN fails the test as well). The report quotes the word as written.
void xMass(PARSER* p) {
  float v = parReadFloat(p);
  if (!g_rd.model) return;
  if (!(v > 0.0f && v <= kMaxNumber))
    refuse("Model.txt - MASS %.40s is not a positive mass at line %hd", p->token, lineOf(p));
  g_rd.model->phys.mass = v;
  g_rd.hasMass = 1;
}

void xInertia(PARSER* p) {
  float v[3];
  int good = 1;
  for (float& c : v) {
    c = parReadFloat(p);
    if (!(c > 0.0f && c <= kMaxNumber)) good = 0;
  }
  if (!g_rd.model) return;
  if (!good) refuse("Model.txt - INERTIA needs three positive values at line %hd", lineOf(p));
  g_rd.model->phys.inertia = VEC3{v[0], v[1], v[2]};
  g_rd.hasInertia = 1;
}

void xCofG(PARSER* p) {
  VEC3 v = readPoint(p, "C_OF_G");
  if (g_rd.model) g_rd.model->phys.cofg = v;
}

void xEngineCofG(PARSER* p) {
  VEC3 v = readPoint(p, "COFG");
  if (g_rd.engine) g_rd.engine->cofg = v;
}

void xEngineType(PARSER* p) {
  char name[GS_NAME_SIZE];
  readName(p, name, "Engine type name");
  if (g_rd.model) memcpy(g_rd.model->engineType, name, GS_NAME_SIZE);
}

void xEngine(PARSER* p) {
  // An engine block still open ends here: this one takes the next record.
  endEngine();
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
    float v = readFloat(p);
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

void xEndEngine(PARSER*) { endEngine(); }

void xStrut(PARSER* p) {
  VEC3 pos = readPoint(p, "STRUT");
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
  float a = readFloat(p);
  float b = readFloat(p);
  if (g_rd.strut) {
    GSSTRUTDEF* s = g_rd.strut;
    s->angles[0] = a;
    s->angles[1] = b;
    float ra = a * kDegToRad, rb = b * kDegToRad;
    s->direction = VEC3{std::sin(ra) * std::sin(rb), -std::cos(rb), std::cos(ra) * std::sin(rb)};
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

// The current wheel outlives its strut and model (no keyword ends it), so its radius is checked
// at every write.
void xRadius(PARSER* p) {
  float v = readFloat(p);
  if (!g_rd.wheel) return;
  if (!(v > 0.0f && v <= kMaxExtent))
    refuse("Model.txt - RADIUS %.40s needs 0 < RADIUS <= %g at line %hd", p->token, kMaxExtent, lineOf(p));
  g_rd.wheel->radius = v;
}

void xModelIndex(PARSER* p) {
  int32_t v = parReadInt(p);
  if (!g_rd.wheel) return;
  if (v < 0 || v >= GS_WHEEL_SLOTS) {
    refuse("XWHEEL - unexpected wheel model index");
    return;
  }
  g_rd.wheel->modelIndex = static_cast<int8_t>(v);
}

const COMTABLE kModelKeywords[] = {
    {"MAX_ENGINES", xMaxEngines},
    {"MODEL", xModel},
    {"ENDMODEL", xEndModel},
    {"MASS", xMass},
    {"INERTIA", xInertia},
    {"C_OF_G", xCofG},
    {"ENGINE_TYPE", xEngineType},
    {"ENGINE", xEngine},
    {"THROTTLE_INDEX", xField<&GSENGINEDEF::throttleIndex>},
    {"COFG", xEngineCofG},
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
    {"RADIUS", xRadius},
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

// Refuses the table unless the axis values increase strictly (the look-up divides by their
// differences).
void checkAxis(PARSER* p, const float* axis, int count, const char* what) {
  for (int i = 0; i + 1 < count; ++i)
    if (!(axis[i] < axis[i + 1])) {
      refuse("Tyrdat.dat - %s axis values do not increase strictly at line %hd", what, lineOf(p));
      return;
    }
}

// Reads the next line of the tyre table: 0 (refused) when the file ends early.
int tyreLine(PARSER* p) {
  parReadLine(p);
  if (!p->line[0]) refuse("Tyrdat.dat - tyre table ends early at line %hd", lineOf(p));
  return !g_rd.refused;
}

// The next value of the tyre table; one beyond kMaxNumber is refused.
float tyreFloat(PARSER* p) {
  float v = parReadFloat(p);
  if (!(std::fabs(v) <= kMaxNumber))
    refuse("Tyrdat.dat - number %.40s out of range at line %hd", p->token, lineOf(p));
  return v;
}

// The tyre table's lines in order; stops at the first refusal.
void readTyres(PARSER* p) {
  GSTYRETABLE& t = g_gsTyres;
  t = GSTYRETABLE{};
  if (!tyreLine(p)) return;
  t.load[0] = 0.0f;
  for (int i = 1; i < 7; ++i) t.load[i] = tyreFloat(p);
  checkAxis(p, t.load, 7, "Load");
  const int perLine[3] = {7, 7, 3};
  int a = 0;
  for (int line = 0; line < 3; ++line) {
    if (!tyreLine(p)) return;
    for (int i = 0; i < perLine[line]; ++i, ++a) t.angle[a] = static_cast<float>(parReadInt(p)) * kDegToRad;
  }
  checkAxis(p, t.angle, 17, "Slip angle");
  if (!tyreLine(p)) return;
  for (int i = 0; i < 5; ++i) t.third[i] = static_cast<float>(parReadInt(p));
  checkAxis(p, t.third, 5, "Third");
  for (int r = 0; r < 85; ++r) {
    if (!tyreLine(p)) return;
    float* row = t.value[r / 17][r % 17];
    row[0] = 0.0f;
    for (int l = 1; l < 7; ++l) row[l] = tyreFloat(p);
  }
}

// Ends a read: GS_READ_OK, or GS_READ_REFUSED with the report copied out.
int readOutcome(char* error, size_t errorSize) {
  int refused = g_rd.refused;
  if (error && errorSize) snprintf(error, errorSize, "%s", refused ? g_rd.error : "");
  g_rd = READER{};
  return refused ? GS_READ_REFUSED : GS_READ_OK;
}
}  // namespace

int gsReadModelData(const char* fileName, char* error, size_t errorSize) {
  if (error && errorSize) error[0] = 0;
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) return GS_READ_MISSING;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadModelData() : Failed to open parser");
  g_rd = READER{};
  parSetCom(p, kModelKeywords);
  for (parReadLine(p); p->line[0] && !g_rd.refused; parReadLine(p)) parNextCom(p);
  if (!g_rd.refused) {
    // The end of the file closes the blocks that are still open. A file of engines only (or of
    // nothing) is read as it stands: a car that names a model it lacks is refused when it is made.
    endEngine();
    endModel(p);
  }
  parClose(p);
  qvfsClose(f);
  return readOutcome(error, errorSize);
}

int LoadModelData(const char* fileName) {
  char error[256];
  int r = gsReadModelData(fileName, error, sizeof error);
  if (r == GS_READ_REFUSED) QV_FATAL("%s", error);
  return r;
}

int gsReadTyreData(const char* fileName, char* error, size_t errorSize) {
  if (error && errorSize) error[0] = 0;
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) return GS_READ_MISSING;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("Failed to open tyre data file");
  g_rd = READER{};
  readTyres(p);
  parClose(p);
  qvfsClose(f);
  return readOutcome(error, errorSize);
}

void gsLoadTyreData(const char* fileName) {
  char error[256];
  int r = gsReadTyreData(fileName, error, sizeof error);
  if (r == GS_READ_MISSING) QV_FATAL("Failed to open tyre data file");
  if (r == GS_READ_REFUSED) QV_FATAL("%s", error);
}

void gsInitModels() {
  // Definitions of an earlier call are forgotten (and freed): no model may outlive them.
  g_gsLoaded = 0;
  gsFreeDefinitions();
  LoadModelData("scripts\\model.txt");
  gsLoadTyreData("scripts\\tyrdat.dat");
  g_gsLoaded = 1;
}
