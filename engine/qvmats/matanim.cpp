// Material animation: stages that scroll their texture (linearly or on a sine) or step through a
// frame sheet (looping or ping-pong), advanced once per frame while their material is active.
#include <cmath>
#include <cstring>

#include "engine/qvmath/qvmath.h"
#include "engine/qvmats/matlib.h"

namespace {
MATSTAGEINFO* g_head = nullptr;

// A stage alone on the list has two null links, so the head must be compared as well. This works
// only while stages off the list keep both links null.
bool onList(const MATSTAGEINFO* s) { return g_head == s || s->next || s->prev; }

void push(MATSTAGEINFO* s) {
  if (onList(s)) return;
  s->prev = nullptr;
  s->next = g_head;
  if (g_head) g_head->prev = s;
  g_head = s;
}

void unlink(MATSTAGEINFO* s) {
  if (!onList(s)) return;
  if (s->prev) s->prev->next = s->next;
  else g_head = s->next;
  if (s->next) s->next->prev = s->prev;
  // Null links are what onList reads as being off the list, and they make a second unlink
  // harmless.
  s->next = s->prev = nullptr;
}

uint32_t kind(const MATSTAGEINFO& s) { return s.animFlags & QVMAT_ANIM_KINDMASK; }

// The angle of rate × time turns, in the low 16 bits of the rounded product.
ANGLE16 turns(float rate, float time) {
  double a = std::nearbyint(static_cast<double>(rate) * static_cast<double>(time) * 65536.0);
  // An infinite or NaN product has no angle and could not be converted to an integer.
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, 65536.0);
  // fmod keeps the sign of its argument, so negative angles are moved up into range: a rate of
  // -0.25 at time 1 gives -16384, then 49152, three quarters of a turn.
  if (a < 0) a += 65536.0;
  return static_cast<ANGLE16>(a);
}

// Keeps the part of a period already run instead of restarting at zero: with a period of 2, a
// clock at 5 becomes 1. A clock exactly at the period is left alone.
void wrapClock(float* t, float period) {
  if (*t > period) {
    float q = *t / period;
    *t = (q - std::floor(q)) * period;
  }
}

void scroll(MATSTAGEINFO& s, float dt) {
  // A zero period would divide by zero in wrapClock, so a zero on either axis holds both still.
  if (s.uPeriod == 0.0f || s.vPeriod == 0.0f) return;
  s.timeU += dt;
  s.timeV += dt;
  wrapClock(&s.timeU, s.uPeriod);
  wrapClock(&s.timeV, s.vPeriod);
  // Linear wins when both flags are set. With neither, the clocks advance but the offsets stay as
  // they were.
  if (s.animFlags & QVMAT_ANIM_LINEAR) {
    s.curU = s.uRate * s.timeU;
    s.curV = s.vRate * s.timeV;
  } else if (s.animFlags & QVMAT_ANIM_SINE) {
    s.curU = qvSin(turns(s.uRate, s.timeU));
    s.curV = qvCos(turns(s.vRate, s.timeV));
  }
}

void frames(MATSTAGEINFO& s, float dt) {
  if (s.frameRate == 0.0f || s.frameCount == 0 || s.columns == 0 || s.rows == 0) return;
  s.timeU += dt;
  double f = static_cast<double>(s.timeU) * static_cast<double>(s.frameRate);
  if (!std::isfinite(f)) return;
  double n = std::floor(f);
  const double count = s.frameCount;
  // Wraps the frame number and rewrites the clock to match, keeping the fraction so that playback
  // stays even. At 10 frames a second with 4 frames, a clock of 0.45 gives 4.5, so frame 0 is
  // shown and the clock becomes 0.05.
  auto wrap = [&] {
    double frac = f - n;
    n = std::fmod(n, count);
    s.timeU = static_cast<float>((n + frac) / static_cast<double>(s.frameRate));
  };
  if (s.animFlags & QVMAT_ANIM_LOOP) {
    if (n >= count) wrap();
  } else if (s.animFlags & QVMAT_ANIM_PINGPONG) {
    if (n >= 2 * count) wrap();
    else if (n >= count) n = 2 * count - n;
  }
  // A negative step or rate can take the number below zero; the first frame is held then.
  if (n < 0) n = 0;
  // Frames run along a row first: with 4 columns and 2 rows, frame 6 is column 2, row 1, giving
  // offsets 0.5 and -0.5. The rate words must hold the cell size here, as qvmatSetStageFrameAnim
  // leaves them.
  double column = std::fmod(n, static_cast<double>(s.columns));
  double row = std::floor(n / static_cast<double>(s.columns));
  s.curU = static_cast<float>(column * static_cast<double>(s.uRate));
  s.curV = static_cast<float>(-(row * static_cast<double>(s.vRate)));
}

// On an error *out is not written, so callers must test the result before using the stage.
int stageInfo(MATREC* m, uint32_t stage, MATSTAGEINFO** out) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (!err) *out = &m->stageInfo[i];
  return err;
}
}  // namespace

// Unlinks whatever the animation kind, unlike qvmatUnlinkAnims. The list nodes lie inside the
// record, so none may stay linked once the record goes away.
void matUnlinkStages(MATREC* m) {
  for (uint32_t i = 0; i < m->stageCount && i < MAT_MAX_STAGES; ++i) unlink(&m->stageInfo[i]);
}

int qvmatSetStageAnim(MATERIAL m, uint32_t stage, uint32_t flags) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (err) return MATRESULT(err);
  s->animFlags = flags;
  // New flags can start or stop an animation, so list membership is worked out again; stages
  // already in the right state are untouched.
  qvmatLinkAnims(m);
  return MATRESULT(0);
}

int qvmatGetStageAnim(MATERIAL m, uint32_t stage, uint32_t* out) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (!err) *out = s->animFlags;
  return MATRESULT(err);
}

int qvmatSetStageScroll(MATERIAL m, uint32_t stage, const MATSCROLL* in) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (err) return MATRESULT(err);
  // The frame animation keeps its cell size in these same two words, so whichever setter ran last
  // decides them. The clocks are not reset.
  s->uRate = in->uRate;
  s->vRate = in->vRate;
  s->uPeriod = in->uPeriod;
  s->vPeriod = in->vPeriod;
  return MATRESULT(0);
}

int qvmatGetStageScroll(MATERIAL m, uint32_t stage, MATSCROLL* out) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (!err) *out = {s->uRate, s->vRate, s->uPeriod, s->vPeriod};
  return MATRESULT(err);
}

int qvmatSetStageFrameAnim(MATERIAL m, uint32_t stage, const MATFRAMEANIM* in) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (err) return MATRESULT(err);
  s->frameRate = in->rate;
  s->frameCount = in->count;
  s->columns = in->columns;
  s->rows = in->rows;
  // The cell size lives in the two rate words; a zero count keeps the stage still.
  s->uRate = in->columns ? 1.0f / static_cast<float>(in->columns) : 0.0f;
  s->vRate = in->rows ? 1.0f / static_cast<float>(in->rows) : 0.0f;
  return MATRESULT(0);
}

int qvmatGetStageFrameAnim(MATERIAL m, uint32_t stage, MATFRAMEANIM* out) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (!err) *out = {s->frameRate, s->frameCount, s->columns, s->rows};
  return MATRESULT(err);
}

int qvmatIsStageAnimating(MATERIAL m, uint32_t stage, uint32_t* out) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  // Answers from the flags alone: a stage of an inactive group still counts as animating although
  // it is off the list.
  if (!err) *out = kind(*s) != 0;
  return MATRESULT(err);
}

int qvmatGetStageAnimOffset(MATERIAL m, uint32_t stage, float* u, float* v) {
  MATSTAGEINFO* s = nullptr;
  int err = stageInfo(m, stage, &s);
  if (!err) {
    *u = s->curU;
    *v = s->curV;
  }
  return MATRESULT(err);
}

int qvmatLinkAnims(MATERIAL m) {
  // One shared bit between the material's group mask and the active mask is enough.
  bool active = !m->orphan && (m->group & matmgrGetActiveGroup()) != 0;
  for (uint32_t i = 0; i < m->stageCount && i < MAT_MAX_STAGES; ++i) {
    MATSTAGEINFO& s = m->stageInfo[i];
    if (kind(s) == 0 || !active) unlink(&s);
    else push(&s);
  }
  return MATRESULT(0);
}

int qvmatUnlinkAnims(MATERIAL m) {
  for (uint32_t i = 0; i < m->stageCount && i < MAT_MAX_STAGES; ++i) {
    if (kind(m->stageInfo[i])) unlink(&m->stageInfo[i]);
  }
  return MATRESULT(0);
}

int qvmatRebuildAnimList() {
  qvmatClearAnimList();
  MATREC* m = nullptr;
  // The walk starts from a null record and ends when it gets null back.
  for (matmgrNextInGroup(&m); m; matmgrNextInGroup(&m)) {
    for (uint32_t i = 0; i < m->stageCount && i < MAT_MAX_STAGES; ++i) {
      if (kind(m->stageInfo[i])) push(&m->stageInfo[i]);
    }
  }
  return MATRESULT(0);
}

// Stages are unlinked one at a time because dropping the head alone would leave their links set,
// and push would then take them as already listed.
int qvmatClearAnimList() {
  while (g_head) unlink(g_head);
  return MATRESULT(0);
}

// Costs only the listed stages. Changes to flags or groups take effect here once the list has been
// relinked or rebuilt.
int qvmatUpdateAnims(float dt) {
  for (MATSTAGEINFO* s = g_head; s; s = s->next) {
    if (kind(*s) == QVMAT_ANIM_SCROLL) scroll(*s, dt);
    else if (kind(*s) == QVMAT_ANIM_FRAMES) frames(*s, dt);
  }
  return MATRESULT(0);
}
