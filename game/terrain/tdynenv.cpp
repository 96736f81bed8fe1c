// Environment objects that move: each a hierarchy driven by its own rigid-body model.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmath/qvmath.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

// Loads moving scenery from a layer's .env file into a fixed pool, steps each object's physics
// model and moves its hierarchy to match. A MAXOBJ line sizes the pool and must come before the
// ADDOBJ lines, which take records from the free list and push them at the head of the used list.
// UpdateDynamicEnv copies each model's state into its record and on to the hierarchy; segment
// probes then test the hierarchies' boxes and report the recorded velocities. All of this shares
// the state in D, which FreeDynamicEnv empties.
struct DYNAMENVOBJ {
  HOBJ* hobj;
  float velocity[3];
  uint32_t word0;
  float position[3];
  uint32_t word1;
  float radians[3];
  uint32_t word2;
  int32_t angles[3];
  DYNAMENVOBJ* next;
  DYNAMENVOBJ* prev;
  GSMODEL* model;
};

namespace {

constexpr float kRadiansPerUnit = 9.58738e-05f;  // 2 pi / 65536
constexpr float kUnitsPerRadian = 10430.378f;

struct DynState {
  DYNAMENVOBJ* pool;
  int capacity;
  int used;
  DYNAMENVOBJ* freeHead;
  DYNAMENVOBJ* usedHead;
  // The object whose model is being advanced, null outside UpdateDynamicEnv; probes skip it, so it
  // cannot hit its own box.
  DYNAMENVOBJ* stepping;
  FSHANDLE file;
  PARSER* parser;
};
DynState D;

void xDynMaxObj(PARSER* p) {
  int32_t n = parReadInt(p);
  // The pool is allocated once: a repeated MAXOBJ has its number read and then ignored, since used
  // records point into the first pool.
  if (D.pool) return;
  if (n < 0 || n > 100000) QV_FATAL("Unable to allocate %d DYNAMENVOBJS list at line %u", n, p->lineNumber);
  // At least one record is allocated, so a count of 0 still gives a non-null pool while the
  // capacity stays 0.
  D.pool = static_cast<DYNAMENVOBJ*>(calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(DYNAMENVOBJ)));
  if (!D.pool) QV_FATAL("Unable to allocate %d DYNAMENVOBJS list at line %u", n, p->lineNumber);
  D.capacity = n;
  // Linking from the last record down leaves pool[0] at the head, so records are handed out in
  // ascending order.
  for (int i = n - 1; i >= 0; --i) {
    D.pool[i].next = D.freeHead;
    D.freeHead = &D.pool[i];
  }
}

// Rounds to the nearest angle unit and wraps it into 0..65535: -1.5708 radians becomes -16384
// units and is returned as 49152.
int32_t low16(float radians) {
  const double units = std::nearbyint(static_cast<double>(radians) * kUnitsPerRadian);
  // Only the low 16 bits are kept; a value beyond the integer range has no meaningful angle.
  if (!(units > -2147483648.0 && units < 2147483647.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(units)) & 0xFFFF);
}

void place(DYNAMENVOBJ* o) {
  MoveHOBJTo(o->hobj, o->position[0], o->position[1], o->position[2]);
  SetHOBJAngles(o->hobj, o->angles);
}

void xDynAddObj(PARSER* p) {
  parNextToken(p);
  char name[PMAX_TOKEN_LENGTH];
  snprintf(name, sizeof name, "%s", p->token);
  if (char* dot = strchr(name, '.')) *dot = 0;
  if (D.used >= D.capacity) QV_FATAL("LoadDynamicEnv() - %d >= %d too many objects", D.used, D.capacity);
  DYNAMENVOBJ* o = D.freeHead;
  if (!o) return;
  // The free-list link has to be read before the record is cleared, because clearing wipes next.
  D.freeHead = o->next;
  *o = DYNAMENVOBJ{};
  ++D.used;
  o->next = D.usedHead;
  if (D.usedHead) D.usedHead->prev = o;
  D.usedHead = o;
  o->hobj = CreateHOBJ(name, 0, 0, 0, 1);
  if (!o->hobj) QV_FATAL("LoadDynamicEnv() - Unable to load object %s at line %u", name, p->lineNumber);
  parNextToken(p);
  parReadFloat(p);
  parNextToken(p);
  for (float& v : o->position) v = parReadFloat(p);
  parNextToken(p);
  for (int i = 0; i < 3; ++i) {
    // The radians are derived from the wrapped value, so both forms agree: -16384 in the file is
    // stored as 49152 and about 4.712 radians.
    o->angles[i] = static_cast<int32_t>(static_cast<uint32_t>(parReadInt(p)) & 0xFFFF);
    o->radians[i] = static_cast<float>(o->angles[i]) * kRadiansPerUnit;
  }
  parNextToken(p);
  parNextToken(p);
  o->model = p->token[0] ? gsCreateModel(p->token) : nullptr;
  // Without a model the object stays in the used list, but UpdateDynamicEnv passes over it.
  if (!o->model) return;
  const VEC3 pos{o->position[0], o->position[1], o->position[2]};
  const VEC3 ang{o->radians[0], o->radians[1], o->radians[2]};
  const VEC3 zero{0, 0, 0};
  // The angles first: the model keeps its centre of gravity, and the position puts the object's
  // origin where the file says only under the orientation it already has.
  gsSetAngles(o->model, &ang);
  gsSetPosition(o->model, &pos);
  gsSetLocalVelocity(o->model, &zero);
  gsSetAngularVelocity(o->model, &zero);
  place(o);
}

const COMTABLE kDynTable[] = {{"ADDOBJ", xDynAddObj}, {"MAXOBJ", xDynMaxObj}, {nullptr, nullptr}};

}  // namespace

void InitDynamicEnv() { D = DynState{}; }

// Also the normal end of a load. The parser goes first because it was opened on the file; clearing
// both makes a repeated call do nothing.
void AbandonDynamicEnvReadForRecovery() {
  if (D.parser) parClose(D.parser);
  if (D.file) qvfsClose(D.file);
  D.parser = nullptr;
  D.file = 0;
}

void LoadDynamicEnv(const char* layerFile) {
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%s.env", layerFile);
  D.file = qvfsOpen(path, QVFS_READ);
  if (!D.file) QV_FATAL("LoadEnv - unable to read file %s", path);
  D.parser = parOpen(D.file);
  if (!D.parser) QV_FATAL("LoadEnv - unable to open parser library");
  parSetCom(D.parser, kDynTable);
  for (parReadLine(D.parser); D.parser->line[0]; parReadLine(D.parser)) parNextCom(D.parser);
  AbandonDynamicEnvReadForRecovery();
}

void UpdateDynamicEnv() {
  const WORLDHOOKS* hooks = GetWorldHooks();
  const float dt = hooks->frameStep ? hooks->frameStep() : 1.0f / 60.0f;
  for (DYNAMENVOBJ* o = D.usedHead; o; o = o->next) {
    if (!o->model) continue;
    D.stepping = o;
    gsUpdateModel(o->model, dt);
    VEC3 v;
    gsGetPosition(o->model, &v);
    o->position[0] = v.x, o->position[1] = v.y, o->position[2] = v.z;
    gsGetAngles(o->model, &v);
    o->radians[0] = v.x, o->radians[1] = v.y, o->radians[2] = v.z;
    gsGetVelocity(o->model, &v);
    o->velocity[0] = v.x, o->velocity[1] = v.y, o->velocity[2] = v.z;
    // The hierarchy is turned by whole angle units, so these must be refreshed from the model's
    // radians before place().
    for (int i = 0; i < 3; ++i) o->angles[i] = low16(o->radians[i]);
    place(o);
  }
  D.stepping = nullptr;
}

// Keeps the nearest box hit among the objects. Without a hit only distance is written, as the
// largest float.
int ProbeDynamicEnvObjects(const VEC3* start, const VEC3* end, VEC3* point, VEC3* normal, VEC3* velocity,
                           float* distance) {
  *distance = 3.4028235e38f;
  int hitAny = 0;
  for (DYNAMENVOBJ* o = D.usedHead; o; o = o->next) {
    if (o == D.stepping || !o->hobj) continue;
    HOBJECT* root = FindRootHOBJECT(o->hobj);
    if (!root || !root->frame) continue;
    const int r = HitTestFrameBox(root->frame, o->hobj->box.bounds, start, end);
    // Zero means a miss. Distances are whole numbers, and on a tie the object found first is kept.
    if (r == 0 || static_cast<float>(r) >= *distance) continue;
    *distance = static_cast<float>(r);
    hitAny = 1;
    VEC3 n{0, 0, 0};
    // The normal and point getters are not told which box they answer for, so they are read before
    // the next object is tested.
    GetBoxHitNormal(&n);
    const MAT34* m = qvcrdGetWorldMatrix(root->frame);
    // Turns the box normal into world space by the matrix rows and keeps only its horizontal part,
    // without rescaling: (1, 0, 0) gives (m->x.x, 0, m->x.z).
    normal->x = n.x * m->x.x + n.y * m->y.x + n.z * m->z.x;
    normal->y = 0.0f;
    normal->z = n.x * m->x.z + n.y * m->y.z + n.z * m->z.z;
    *velocity = VEC3{o->velocity[0], o->velocity[1], o->velocity[2]};
    GetBoxHitPoint(point);
  }
  return hitAny;
}

// The used list runs through the pool's own records, so the models are destroyed before the pool
// is freed.
void FreeDynamicEnv() {
  for (DYNAMENVOBJ* o = D.usedHead; o; o = o->next) {
    if (o->model) gsDestroyModel(o->model);
    o->model = nullptr;
  }
  free(D.pool);
  D = DynState{};
}

DYNAMENVOBJ* FirstDynamicEnvObject() { return D.usedHead; }
DYNAMENVOBJ* NextDynamicEnvObject(DYNAMENVOBJ* o) { return o ? o->next : nullptr; }
HOBJ* GetDynamicEnvHOBJ(DYNAMENVOBJ* o) { return o ? o->hobj : nullptr; }
void GetDynamicEnvState(DYNAMENVOBJ* o, float position[3], float radians[3], int32_t angles[3]) {
  for (int i = 0; i < 3; ++i) {
    position[i] = o->position[i];
    radians[i] = o->radians[i];
    angles[i] = o->angles[i];
  }
}
