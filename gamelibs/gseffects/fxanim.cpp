// Animated shapes: a timed sequence of level-of-detail models on a frame of their own, scaled
// between the events, spinning, facing the camera or lying along the ground, repeating or handing
// over to a next animation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxmodules.h"
#include "gamelibs/gseffects/fxshapes.h"

namespace {

// Longest name kept; the loader's buffer has one more byte for the terminator.
constexpr int kNameMax = 255;
// A full turn is 65536 units, so a degree is 65536 / 360 = 182.04445 of them; 90 degrees come to
// 16384.
constexpr float kDegToAngle = 182.04445f;

// Head of the definitions, linked through next. Instances point into this list, so it may only be
// dropped once they have ended.
ANIM* g_defs = nullptr;
FxLiveList<ANIMINST> g_live;
// Ended instances chained through next. fxTriggerAnim reuses them before it allocates, and
// animShutdown frees them.
ANIMINST* g_spare = nullptr;

// Each block is read twice, because its size must be known before it is allocated: the first
// reading only counts the AT lines, the second starts again at `after` and fills `def`.
struct Loader {
  int state;  // 0 outside a block, 1 counting, 2 filling
  int atCount;
  int event;
  char name[kNameMax + 1];
  PARPOS after;
  ANIM* def;
};
Loader g_ld;

// Rounds to whole angle units and drops full turns but keeps the sign: 65540 gives 4 and -70000
// gives -4464. Infinities and NaN give 0.
int32_t roundAngle(float a) {
  // Only the low 16 bits of an angle count; the range check keeps the conversion defined.
  if (!std::isfinite(a)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::fmod(static_cast<double>(a), 65536.0)));
}

// Null outside a block and during the counting pass, which is how the keyword handlers below skip
// their line until there is a definition to fill.
ANIM* filling() { return g_ld.state == 2 ? g_ld.def : nullptr; }

// 1 when another word stands on the line (it is left to be read).
int wordFollows(PARSER* p) {
  // Only the position is put back: p->token still holds the word that was looked at until the next
  // read.
  const int16_t at = p->tokenPos;
  parNextToken(p);
  const int present = p->token[0] != '\0';
  p->tokenPos = at;
  return present;
}

void kwAnimation(PARSER* p) {
  if (g_ld.state != 0) QV_FATAL("ANIM defined inside ANIM block at %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  fxCopyName(g_ld.name, p->token, kNameMax);
  g_ld.atCount = 0;
  g_ld.state = 1;
  // Saved after the name, so the second reading starts with the block's body and does not meet
  // ANIMATION again.
  parGetPos(p, &g_ld.after);
}

// Reached twice per block. The first time it allocates the definition for the counted events and
// sends the parser back; the second time it closes the block.
void kwEndAnimation(PARSER* p) {
  const int line = static_cast<int>(p->lineNumber);
  if (g_ld.state == 0) QV_FATAL("ENDANIMATION without ANIMATION block at %d", line);
  if (g_ld.state == 2) {
    g_ld.state = 0;
    g_ld.def = nullptr;
    return;
  }
  // Since a definition has at least one event, the trigger, update and render code reads events[0]
  // without a check.
  if (g_ld.atCount == 0) QV_FATAL("ANIM statement without any EVENTS at %d", line);
  ANIM* d = fxNewBlockDef<ANIMEVENT>(g_ld.name, g_ld.atCount, "ANIM", line, &g_defs);
  d->eventCount = g_ld.atCount;
  // The events lie directly behind the ANIM header in the same allocation, so they have no
  // lifetime of their own.
  d->events = reinterpret_cast<ANIMEVENT*>(d + 1);
  for (int i = 0; i < d->eventCount; ++i) d->events[i].scale[0] = d->events[i].scale[1] = d->events[i].scale[2] = 1.0f;
  g_ld.def = d;
  g_ld.event = 0;
  g_ld.state = 2;
  parSetPos(p, &g_ld.after);
}

// Counts in the first pass. In the second it reads the time, an optional SHAPE word and the model
// name, then scale words in any order until the line ends.
void kwAt(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.atCount;
    return;
  }
  ANIM* d = filling();
  if (!d || g_ld.event >= d->eventCount) return;
  ANIMEVENT* e = &d->events[g_ld.event++];
  e->time = parReadFloat(p);
  fxReadOptKeyword(p, "SHAPE");
  parNextToken(p);
  char path[PMAX_TOKEN_LENGTH + 16];
  snprintf(path, sizeof path, "dmf\\%s.dmf", p->token);
  e->shape = fxLoadDmf(path);
  e->scale[0] = e->scale[1] = e->scale[2] = 1.0f;
  for (;;) {
    parNextToken(p);
    if (p->token[0] == '\0') break;
    if (strcmp(p->token, "SCALE") == 0) {
      const float x = parReadFloat(p);
      float y = 0.0f, z = 0.0f;
      // SCALE takes one number or three. Looking ahead tells "SCALE 2 XSCALE 3" from "SCALE 1 2
      // 3", as a keyword must be left for the loop. A second number of 0 also means uniform, and
      // then no third is read.
      if (wordFollows(p)) {
        const int16_t at = p->tokenPos;
        parNextToken(p);
        const bool number = p->token[0] && (strchr("+-.0123456789", p->token[0]) != nullptr);
        p->tokenPos = at;
        if (number) {
          y = parReadFloat(p);
          if (y != 0.0f) z = parReadFloat(p);
        }
      }
      if (y == 0.0f) {
        e->scale[0] = e->scale[1] = e->scale[2] = x;
      } else {
        e->scale[0] = x;
        e->scale[1] = y;
        e->scale[2] = z;
      }
    } else if (strcmp(p->token, "XSCALE") == 0) {
      e->scale[0] = parReadFloat(p);
    } else if (strcmp(p->token, "YSCALE") == 0) {
      e->scale[1] = parReadFloat(p);
    } else if (strcmp(p->token, "ZSCALE") == 0) {
      e->scale[2] = parReadFloat(p);
    }
  }
}

void kwOffset(PARSER* p) {
  if (ANIM* d = filling()) {
    for (FXRANGE& r : d->offset) fxReadScaledRange(p, &r);
  }
}
void kwAvel(PARSER* p) {
  if (ANIM* d = filling()) {
    for (FXRANGE& r : d->avel) fxReadRange(p, &r);
  }
}
void kwAng(PARSER* p) {
  if (ANIM* d = filling()) {
    for (FXRANGE& r : d->ang) fxReadRange(p, &r);
  }
}
void kwRepeat(PARSER* p) {
  if (ANIM* d = filling()) {
    const int n = parReadInt(p);
    // REPEAT counts the extra passes, so 2 plays the sequence three times. 0 becomes the largest
    // int, which in practice means without end.
    d->repeat = n == 0 ? 2147483647 : n;
  }
}
void kwNext(PARSER* p) {
  ANIM* d = filling();
  if (!d) return;
  // The counting pass has already returned above, so a single NEXT line is not mistaken for a
  // second one.
  if (d->nextName) QV_FATAL("NEXT anim redefined at %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  const size_t len = strlen(p->token);
  // The token buffer is overwritten by the next read, so the name needs its own copy. It is looked
  // up only when first needed, which lets NEXT name an animation defined later in the script.
  auto* copy = static_cast<char*>(fxArenaAlloc(static_cast<int>(len + 1)));
  if (!copy) QV_FATAL("unable to alloc space for NEXT anim name");
  memcpy(copy, p->token, len + 1);
  d->nextName = copy;
}
void traceFlatBoth(const ANIM* d) { QV_TRACE(4, "Its wrong to use FLAT and FLATUP in %s (anims.anm file)", d->name); }
// With both FLAT and FLATUP set the load goes on with a trace, and animRender lets FLAT win.
void kwFlat(PARSER*) {
  if (ANIM* d = filling()) {
    if (d->flatUp) traceFlatBoth(d);
    d->flags |= ANIM_FLAT;
  }
}
void kwFlatUp(PARSER*) {
  if (ANIM* d = filling()) {
    if (d->flags & ANIM_FLAT) traceFlatBoth(d);
    d->flatUp = 1;
  }
}
void kwPerpendicular(PARSER*) {
  if (ANIM* d = filling()) d->flags |= ANIM_PERPENDICULAR;
}
void kwAttached(PARSER*) {
  if (ANIM* d = filling()) d->attach |= ANIM_ATTACHED;
}

const COMTABLE kKeywords[] = {
    {"ANIMATION", kwAnimation},
    {"ENDANIMATION", kwEndAnimation},
    {"AT", kwAt},
    {"OFFSET", kwOffset},
    {"AVEL", kwAvel},
    {"ANG", kwAng},
    {"REPEAT", kwRepeat},
    {"NEXT", kwNext},
    {"FLAT", kwFlat},
    {"FLATUP", kwFlatUp},
    {"PERPENDICULAR", kwPerpendicular},
    {"ATTACHED", kwAttached},
    {nullptr, nullptr},
};

// Clearing each pointer means a second call on the same definition finds nothing to destroy.
void releaseShapes(ANIM* d) {
  for (int i = 0; i < d->eventCount; ++i) {
    if (d->events[i].shape) dmfDestroy(d->events[i].shape);
    d->events[i].shape = nullptr;
  }
}

void setScale(ANIMINST* a, const float s[3]) {
  a->scale[0] = s[0];
  a->scale[1] = s[1];
  a->scale[2] = s[2];
  a->scale[3] = 1.0f;
}

// Takes the instance off the live list, destroys its frame and puts it on the spare list. The
// callback is copied first and called last, because it may trigger a new animation that reuses
// this very instance.
void endInst(ANIMINST* a) {
  g_live.unlink(a);
  if (a->frame) qvcrdDestroy(a->frame);
  const FXCALLBACK end = a->end;
  a->frame = nullptr;
  // A null def marks the instance as ended; stopAnim tests it, so a stop that comes while the
  // instance lies on the spare list does nothing.
  a->def = nullptr;
  a->prev = nullptr;
  a->next = g_spare;
  g_spare = a;
  if (end.fn) end.fn(end.arg);
}

void stopAnim(void* arg) {
  auto* a = static_cast<ANIMINST*>(arg);
  if (a->def) endInst(a);
}

// For an attached instance the frame is what moves, so the world position is read back from the
// frame's origin.
void frameOrigin(ANIMINST* a) {
  const VEC3 zero{0, 0, 0};
  VEC3 o;
  qvcrdTransformPoint(a->frame, &zero, nullptr, &o);
  fxFloatToWorld(&a->position, &o);
}

// Moves one instance on by a step. With events at 0, 1 and 3 and the clock at 2, k is 2, p is 1
// and the scale is (2 - 1) / (3 - 1) = half way between events 1 and 2.
void updateInst(ANIMINST* a, float step) {
  const ANIM* d = a->def;
  // The search can resume at the last event reached, because the clock only grows within a pass;
  // whatever sets the clock back must also reset event, as the end of this function does.
  int k = a->event;
  while (k < d->eventCount && !(d->events[k].time > a->clock)) ++k;
  const int p = k > 0 ? k - 1 : 0;
  // The pass ends when the clock reaches the last event's time. With two or more events the last
  // one is therefore only an end time and a scale to reach; its shape is not drawn.
  const bool finished = k >= d->eventCount;
  if (!finished) {
    if (k == 0) {
      setScale(a, d->events[0].scale);
    } else {
      const ANIMEVENT& ep = d->events[p];
      const ANIMEVENT& ek = d->events[k];
      const float span = ek.time - ep.time;
      const float t = span != 0.0f ? (a->clock - ep.time) / span : 1.0f;
      float s[3];
      for (int i = 0; i < 3; ++i) s[i] = ep.scale[i] + (ek.scale[i] - ep.scale[i]) * t;
      setScale(a, s);
    }
  }
  // Advanced after the scale was worked out, so the first update shows the sequence at time 0.
  a->clock += step;
  a->event = p;
  // A free instance is placed from its world position on each step. An attached one follows its
  // parent's frame, and the position is only kept for the view test below.
  if (!(d->attach & ANIM_ATTACHED)) {
    VEC3 at;
    fxWorldToFloat(&at, &a->position);
    qvcrdSetPosition(a->frame, nullptr, &at);
  } else {
    frameOrigin(a);
  }
  if (fxIsNearView(&a->position)) {
    int32_t inc[3];
    for (int i = 0; i < 3; ++i) {
      // The frame is turned by the increment alone, as it keeps its earlier turns; the running
      // total in angles is for flat shapes, whose rotation is rebuilt at each draw.
      inc[i] = roundAngle(static_cast<float>(a->avel[i]) * step);
      a->angles[i] += inc[i];
    }
    fxRotateZXY(a->frame, inc[2], inc[0], inc[1]);
    a->inView = 1;
  } else {
    a->inView = 0;
  }
  if (!finished) return;
  if (a->repeatsLeft > 0) {
    --a->repeatsLeft;
  } else if (d->nextName) {
    // Found by name once and then kept in the definition, so later hand-overs need no search.
    ANIM* self = a->def;
    if (!self->nextDef) {
      self->nextDef = FindAnimDef(self->nextName);
      if (!self->nextDef) QV_FATAL("unable to find anim definition %s", self->nextName);
    }
    // The instance carries its frame, position, spin and end callback over; the next definition's
    // own offset and spin ranges are not drawn.
    a->def = self->nextDef;
    a->repeatsLeft = a->def->repeat;
  } else {
    // endInst clears def, and its callback may already have reused the instance, so it must not be
    // touched after this call.
    endInst(a);
    return;
  }
  a->clock = step;
  a->event = 0;
  setScale(a, a->def->events[0].scale);
}

}  // namespace

void LoadAnimDesc(const char* name) {
  // Clears whatever an interrupted load left behind, so that the first ANIMATION is not taken for
  // a nested one.
  g_ld = Loader{};
  fxLoadDefScript("LoadAnimDesc", name, ".anm", kKeywords);
  g_ld = Loader{};
}

void animInit() {
  animShutdown();
  LoadAnimDesc("anims");
}

ANIM* FindAnimDef(const char* name) {
  if (!name) return nullptr;
  for (ANIM* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

// Starts an animation and returns 1, or returns 0 for an unknown name or when no frame can be
// made; in that case neither slot is written. A null inst is allowed and places the shape around
// the world origin.
int fxTriggerAnim(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  float effectScale[3] = {1.0f, 1.0f, 1.0f};
  if (inst && inst->def && inst->nextEvent >= 0 && inst->nextEvent < inst->def->eventCount) {
    const EFFECTEVENT& ev = inst->def->events[inst->nextEvent];
    for (int i = 0; i < 3; ++i) effectScale[i] = fxDrawRange(&ev.scale[i]) * inst->scale[i];
  } else if (inst) {
    for (int i = 0; i < 3; ++i) effectScale[i] = inst->scale[i];
  }
  // A cached definition spares the search by name; the cache is only read here, not filled.
  ANIM* d = cachedDef && *cachedDef ? static_cast<ANIM*>(*cachedDef) : FindAnimDef(name);
  if (!d) return 0;
  // ATTACHED needs a carrier with a frame. Without one the shape is placed in the world like any
  // other.
  const bool attached = (d->attach & ANIM_ATTACHED) && inst && inst->frame;
  CRD* parent = nullptr;
  if (attached) {
    parent = inst->frame;
  } else if (SCENE* scene = fxGetScene()) {
    parent = qvscnGetRootCrd(scene);
  }
  // Made before an instance is taken, so a failure here leaves nothing to undo.
  CRD* frame = parent ? crdCreate(parent) : nullptr;
  if (!frame) return 0;
  ANIMINST* a = g_spare;
  if (a) {
    g_spare = a->next;
  } else {
    a = static_cast<ANIMINST*>(GetMem(sizeof(ANIMINST)));
  }
  memset(a, 0, sizeof *a);
  a->frame = frame;
  a->def = d;
  a->effect = inst;
  a->repeatsLeft = d->repeat;
  memcpy(a->effectScale, effectScale, sizeof effectScale);
  g_live.push(a);
  if (stopSlot) *stopSlot = {stopAnim, a};
  if (endNotify) a->end = *endNotify;
  VEC3 off;
  fxDrawRangeVec(d->offset, &off);
  if (inst) {
    off.x += inst->offset.x;
    off.y += inst->offset.y;
    off.z += inst->offset.z;
  }
  if (!attached) {
    qvcrdSetLocalMatrix(frame, nullptr);
    const DVEC3 base = inst ? inst->position : DVEC3{0, 0, 0};
    a->position = {base.x + off.x, base.y + off.y, base.z + off.z};
  } else {
    a->localOffset[0] = off.x;
    a->localOffset[1] = off.y;
    a->localOffset[2] = off.z;
    qvcrdTranslate(frame, off.x, off.y, off.z);
    frameOrigin(a);
  }
  for (int i = 0; i < 3; ++i) a->avel[i] = roundAngle(fxDrawRange(&d->avel[i]) * kDegToAngle);
  setScale(a, d->events[0].scale);
  if (!attached) {
    VEC3 at;
    fxWorldToFloat(&at, &a->position);
    qvcrdSetPosition(frame, nullptr, &at);
    if (d->flags & ANIM_PERPENDICULAR) {
      fxGroundHeight(&a->position);
      float plane[4];
      if (fxGroundPlane(plane)) {
        const VEC3 n{plane[0], plane[1], plane[2]};
        qvcrdAlignAxis(frame, nullptr, &n, 'y');
      }
    }
  }
  return 1;
}

void animUpdate(float step) {
  // updateInst may unlink the instance it is given, so this goes through walk and not through a
  // plain loop over next as animRender does.
  g_live.walk([&](ANIMINST* a) {
    updateInst(a, step);
  });
}

void animRender() {
  for (ANIMINST* a = g_live.first; a; a = a->next) {
    if (!a->inView) continue;
    const ANIM* d = a->def;
    MAT34 m = *qvcrdGetWorldMatrix(a->frame);
    if ((d->flags & ANIM_FLAT) || d->flatUp) {
      // Copying the camera's axes discards the frame's own rotation, so the spin about z is put
      // back by hand afterwards.
      int32_t spin = a->angles[2];
      if (VIEWPORT* vp = qvvpGetCurrent()) {
        const MAT34* camera = qvvpGetInvViewMatrix(vp);
        qvMtxCopy3x3(&m, camera);
        // FLATUP takes the camera's own roll back out of the turn, so that the shape faces the
        // camera yet keeps its up towards the sky when the camera leans (a car rolling over).
        if (!(d->flags & ANIM_FLAT)) {
          int32_t roll = 0, pitch = 0, yaw = 0;
          qvMtxToAngles(camera, &roll, &pitch, &yaw);
          spin -= roll;
        }
      }
      qvMtxRotateLocalZ(&m, spin);
    }
    // Has to follow the flat turn, since copying the camera's 3x3 part would wipe out any scale
    // already applied.
    qvMtxScaleLocal(&m, a->effectScale[0] * a->scale[0], a->effectScale[1] * a->scale[1],
                    a->effectScale[2] * a->scale[2]);
    rndrSetModelMatrix(&m);
    const int e = a->event < d->eventCount ? a->event : d->eventCount - 1;
    if (d->events[e].shape) dmfRender(d->events[e].shape);
  }
}

void animShutdown() {
  while (g_live.first) endInst(g_live.first);
  // The instances have to be ended before this, as they draw the shapes released here; the spare
  // list is freed last because ending them adds to it.
  for (ANIM* d = g_defs; d; d = d->next) releaseShapes(d);
  g_defs = nullptr;
  while (g_spare) {
    ANIMINST* a = g_spare;
    g_spare = a->next;
    FreeMem(a);
  }
}

// Drops a half-read set of definitions and resets the loader, leaving the instance lists alone.
void animAbandonLoad() {
  for (ANIM* d = g_defs; d; d = d->next) releaseShapes(d);
  g_defs = nullptr;
  g_ld = Loader{};
}

ANIMINST* animFirstInst() { return g_live.first; }

void fxAnimsInit() { animInit(); }
void fxAnimsUpdate(float dt) { animUpdate(dt); }
void fxAnimsRender() { animRender(); }
void fxAnimsFree() { animShutdown(); }
int fxAnimTrigger(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  return fxTriggerAnim(inst, stopSlot, endNotify, name, cachedDef);
}
void* fxAnimFind(const char* name) { return FindAnimDef(name); }
