// What the two burst families (the sparks and the debris) share: the fixed pools of their emitters
// and bursts, the table of their definitions, the set-up and update of their emitters, the
// generator and alpha that regenerate a burst, and the family's own start, end and frame.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/sys/plsys.h"

// The most definitions, and pieces per burst, a script may ask for: far above any use, and low
// enough that the counts derived from them stay in range.
constexpr int FX_BURST_MAX_DEFS = 65536;
constexpr int FX_BURST_MAX_PIECES = 1 << 24;

// A fixed pool of records with a free list and a used list: records are taken from the free list
// and appended to the used list, so that the used list keeps the order in which they were taken.
template <typename T, int N>
struct FxPool {
  T items[N];
  T* freeList;
  T* used;
  T* usedTail;
  int live;

  void reset() {
    memset(items, 0, sizeof items);
    freeList = nullptr;
    for (int i = N - 1; i >= 0; --i) {
      items[i].next = freeList;
      freeList = &items[i];
    }
    used = usedTail = nullptr;
    live = 0;
  }
  // A zeroed record on the used list's end, or null when none is free.
  T* take() {
    T* r = freeList;
    if (!r) return nullptr;
    freeList = r->next;
    memset(r, 0, sizeof *r);
    r->prev = usedTail;
    if (usedTail) {
      usedTail->next = r;
    } else {
      used = r;
    }
    usedTail = r;
    ++live;
    return r;
  }
  void give(T* r) {
    if (r->prev) {
      r->prev->next = r->next;
    } else {
      used = r->next;
    }
    if (r->next) {
      r->next->prev = r->prev;
    } else {
      usedTail = r->prev;
    }
    r->prev = nullptr;
    r->next = freeList;
    freeList = r;
    --live;
  }
};

// The generator that regenerates a burst from its seed: the same sequence every frame, apart
// from the project generator, so that drawing never disturbs the game's draws.
struct FxBurstRng {
  uint32_t s;
  float next() {
    s = 214013u * s + 2531011u;
    return static_cast<float>((s >> 16) & 0x7FFF) * 3.0518509e-5f;
  }
};

// The alpha byte of 255 - a^2 * fade, rounded, 0 when negative (the inputs come from scripts, so a
// value that is not a number is 0 as well).
inline uint32_t fxBurstAlpha(float a, float fade) {
  float x = 255.0f - a * a * fade;
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<uint32_t>(x + 0.5f);
}

// A family's own words in the reports of a bad definition script.
struct FxBurstTexts {
  const char* allocFailed;  // the table's size out of range, or no memory for it
  const char* begin;        // the block opener's function, for its reports
  const char* noTable;      // a block before the table's size
  const char* full;         // a block beyond the table's size
  const char* notOpen;      // a keyword outside a block
  const char* unknown;      // an emitter asked for by a name no definition has (the name follows)
};

// The definitions of a family: a table sized by the script's first keyword and filled block by
// block, each block named by GenID of its name, one open at a time.
template <typename D>
struct FxDefTable {
  D* defs = nullptr;
  int cap = 0, count = 0;
  bool haveTable = false;
  D* open = nullptr;  // the block being read

  // Gives the table back, and before it what each definition holds (release may be null).
  void clear(void (*release)(D*)) {
    if (release) {
      for (int i = 0; i < cap; ++i) release(&defs[i]);
    }
    if (defs) FreeMem(defs);
    defs = nullptr;
    cap = count = 0;
    haveTable = false;
    open = nullptr;
  }
  // A new zeroed table of n definitions; n may be 0, never below it nor above most.
  void make(int32_t n, int32_t most, const FxBurstTexts& t, void (*release)(D*)) {
    if (n < 0 || n > most) QV_FATAL("%s", t.allocFailed);
    clear(release);
    if (n > 0) {
      defs = static_cast<D*>(QV_GETMEM(static_cast<uint32_t>(sizeof(D)) * static_cast<uint32_t>(n), "%s", t.allocFailed));
      memset(defs, 0, sizeof(D) * static_cast<size_t>(n));
    }
    cap = n;
    haveTable = true;
  }
  // Opens the next definition under name; a name whose GenID another already has is fatal.
  D* begin(const char* name, const FxBurstTexts& t) {
    if (!haveTable) QV_FATAL("%s", t.noTable);
    if (count >= cap) QV_FATAL("%s", t.full);
    uint32_t id = GenID(name);
    for (int i = 0; i < count; ++i) {
      if (defs[i].id == id) {
        QV_FATAL("%s() : GenID() produced duplicate value. Either '%s' already exists or try a different name",
                 t.begin, name);
      }
    }
    open = &defs[count];
    open->id = id;
    return open;
  }
  D* openDef(const FxBurstTexts& t) {
    if (!open) QV_FATAL("%s", t.notOpen);
    return open;
  }
  void close() {
    ++count;
    open = nullptr;
  }
  D* find(const char* name) {
    uint32_t id = GenID(name);
    for (int i = 0; i < count; ++i) {
      if (defs[i].id == id) return &defs[i];
    }
    return nullptr;
  }
};

// Where an emitter stands: the offset point of its effect instance's frame.
inline VEC3 fxBurstEmitterPoint(const EFFECTINST* inst) {
  VEC3 p;
  qvcrdTransformPoint(inst->frame, &inst->offset, nullptr, &p);
  return p;
}

// Sets up a family's emitter for an effect instance: its stop call in the instance's slot, the
// end notice it gives, and both positions at the current point, so that the first burst comes after
// the first stretch of travel, never from a position left by an earlier use of the record.
template <typename E>
int fxBurstTrigger(E* e, EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, void (*stop)(void*)) {
  if (!e) return 0;
  e->inst = inst;
  *stopSlot = {stop, e};
  if (endNotify) e->end = *endNotify;
  e->prevPos = e->lastBurst = fxBurstEmitterPoint(inst);
  return 1;
}

// An emitter stopped: its record goes back to the pool, then its end notice is given.
template <typename E, int N>
void fxBurstStop(FxPool<E, N>* emitters, E* e) {
  FXCALLBACK end = e->end;
  emitters->give(e);
  if (end.fn) end.fn(end.arg);
}

// A frame of a family: every emitter moves (and may leave a burst), then every burst ages.
template <typename E, int NE, typename B, int NB>
void fxBurstUpdate(FxPool<E, NE>* emitters, FxPool<B, NB>* bursts, float dt, void (*update)(E*, float)) {
  for (E* e = emitters->used; e; e = e->next) update(e, dt);
  for (B* b = bursts->used; b; b = b->next) b->age += dt;
}

// A definition's count of pieces a burst throws, of vertsEach vertices each: the count is held
// within the most a script may ask for, either way, and kept as its inverse.
template <typename D>
void fxBurstSetPieces(D* d, int32_t n, int vertsEach) {
  if (n > FX_BURST_MAX_PIECES) n = FX_BURST_MAX_PIECES;
  if (n < -FX_BURST_MAX_PIECES) n = -FX_BURST_MAX_PIECES;
  d->invCount = 1.0f / static_cast<float>(n);
  d->vertexCount = vertsEach * n;
}

inline float fxBurstDist2(const VEC3& a, const VEC3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// A family: its definitions, its pools, its vertex buffer and the clock that seeds its bursts, with
// what its calls do alike whatever a burst draws.
template <typename D, typename E, int NE, typename B, int NB>
struct FxBurstFamily {
  FxDefTable<D> table;
  FxPool<E, NE> emitters;
  FxPool<B, NB> bursts;
  VERTEXBUFFER* vb = nullptr;
  bool up = false;
  FXMSCLOCK clock = plsysMilliseconds;

  void setClock(FXMSCLOCK c) { clock = c ? c : plsysMilliseconds; }

  // Empties the pools and reads the definitions script (routine names it in reports), then makes
  // the vertex buffer, fatal (noBuffer) when it cannot; false, with no table left, when there is
  // no script. The family is up once the caller has made what its drawing needs besides.
  bool start(const char* routine, const char* script, const COMTABLE* keywords, void (*release)(D*), uint32_t fvf,
             int verts, const char* noBuffer) {
    table.clear(release);
    emitters.reset();
    bursts.reset();
    if (!fxRunDefScript(routine, script, keywords, 0)) {
      table.clear(release);
      return false;
    }
    table.open = nullptr;
    if (!qvvbCreate(fvf, verts, 0, &vb, nullptr, 0)) QV_FATAL("%s", noBuffer);
    return true;
  }

  // Gives the table back (a table that a script cut short by a fatal report left behind goes as
  // well) and, when the family is up, its vertex buffer; true when it was up, for the caller to
  // give back what else its drawing held.
  bool end(void (*release)(D*)) {
    table.clear(release);
    if (!up) return false;
    qvvbRelease(&vb);
    up = false;
    return true;
  }

  // An emitter of the named definition, or null when the pool has none left; a name no definition
  // has is fatal.
  E* create(const char* name, const FxBurstTexts& t) {
    E* e = emitters.take();
    if (!e) return nullptr;
    e->def = table.find(name);
    if (!e->def) QV_FATAL("%s, %s", t.unknown, name);
    return e;
  }

  void stop(void* emitter) {
    if (!up) return;
    fxBurstStop(&emitters, static_cast<E*>(emitter));
  }

  void update(float dt, void (*updateEmitter)(E*, float)) {
    if (!up) return;
    fxBurstUpdate(&emitters, &bursts, dt, updateEmitter);
  }

  // Readies a frame's drawing: the identity model matrix and no lighting in the current viewport,
  // whose old light mode and camera position it gives. Null, with nothing changed, when the family
  // is down, has no bursts or there is no viewport.
  VIEWPORT* beginDraw(int* oldMode, VEC3* cam) const {
    if (!up || !bursts.used) return nullptr;
    VIEWPORT* vp = qvvpGetCurrent();
    if (!vp) return nullptr;
    MAT34 identity;
    qvMtxIdentity(&identity);
    rndrSetModelMatrix(&identity);
    *oldMode = qvvpSetLightMode(vp, 0);
    *cam = qvvpGetInvViewMatrix(vp)->t;
    return vp;
  }

  // A burst whose pieces have all ended, or that the camera is too far from to see, is done with.
  static bool spent(const B* b, const VEC3& cam) {
    constexpr float kFarAway2 = 2.5e7f;
    return b->vertsLeft <= 0 || fxBurstDist2(cam, b->origin) > kFarAway2;
  }
};
