// What the three trail files share: the two-pass reading of their definition blocks, the search of
// a definition list by name, and the world point at an offset of a frame.
#pragma once

#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxmodules.h"
#include "gamelibs/gseffects/fxtrail.h"

namespace fxtrailload {

constexpr int kNameMax = 255;

// Every block is read twice: the first pass only notes the name and where the block starts; its
// close makes the definition and goes back; the second pass fills it.
struct TwoPass {
  int state;  // 0 outside, 1 first pass, 2 second pass
  char name[kNameMax + 1];
  PARPOS after;
  void* def;
};

inline void passOpen(TwoPass* t, PARSER* p, const char* keyword) {
  if (t->state != 0) QV_FATAL("%s defined inside %s block at %d", keyword, keyword, static_cast<int>(p->lineNumber));
  parNextToken(p);
  fxCopyName(t->name, p->token, kNameMax);
  t->state = 1;
  parGetPos(p, &t->after);
}

// At the first pass's close: the new definition (its name behind it), and back to the block's start.
template <typename T>
T* passClose(TwoPass* t, PARSER* p, const char* close, const char* open, T** list) {
  const int line = static_cast<int>(p->lineNumber);
  if (t->state == 0) QV_FATAL("%s without %s block at %d", close, open, line);
  if (t->state == 2) {
    t->state = 0;
    t->def = nullptr;
    return nullptr;
  }
  T* d = fxNewBlockDef<char>(t->name, 0, open, line, list);
  t->def = d;
  t->state = 2;
  parSetPos(p, &t->after);
  return d;
}

template <typename T>
T* passDef(TwoPass* t) {
  return t->state == 2 ? static_cast<T*>(t->def) : nullptr;
}

template <typename T>
T* findByName(T* list, const char* name) {
  if (!name) return nullptr;
  for (T* d = list; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

inline void worldPoint(CRD* frame, const float offset[3], DVEC3* out) {
  const VEC3 in{offset[0], offset[1], offset[2]};
  VEC3 o;
  qvcrdTransformPoint(frame, &in, nullptr, &o);
  fxFloatToWorld(out, &o);
}

}  // namespace fxtrailload

// Let the definitions of one family go when a load is abandoned (the particles', the segments').
void fxAbandonTrailPartLoad();
void fxAbandonTrailSegLoad();
