// Particles: small models from particle.ptl that fly, bounce, flutter, blend between timed shapes
// and may carry a composite effect; and the collider definitions read from the same script.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// A full turn is 65536 angle units, so one degree is 65536 / 360 units and 90 degrees comes to
// 16384.
constexpr float kDegToAngle = 182.04444f;
constexpr float kLifeForever = 3.4028235e38f;
// The game's ground function answers 3.4028235e38 where there is no ground; anything this high
// counts as none.
constexpr double kNoGround = 3.0e38;

PARTICLEDEF* g_defs = nullptr;
// Each particle is in exactly one of two lists: g_live from CreateParticle until FreeParticle,
// then g_spare. Both lists use the same next field.
FxLiveList<PARTICLE> g_live;
// Freed particle records wait here for the next CreateParticle, so a steady emitter causes no heap
// traffic; the scene's frame pool does the same for their frames.
PARTICLE* g_spare = nullptr;
COLLIDERDEF* g_colliders = nullptr;

ANGLE16 roundAngle(float a) {
  // Only the low 16 bits of an angle count; the range check keeps the conversion defined.
  if (!std::isfinite(a)) return 0;
  // fmod takes off whole turns before the conversion: 70000 becomes 4464.
  double r = std::nearbyint(std::fmod(static_cast<double>(a), 65536.0));
  return static_cast<ANGLE16>(r);
}

// --- Script -------------------------------------------------------------------------------------

// 0 outside a block, 1 counting, 2 filling.
struct Loader {
  // A PARTICLE block is read twice. The first pass only counts its AT lines, because the
  // definition and its shapes share one allocation; the parser then goes back to the start of the
  // block and the second pass fills them in.
  int state;
  int atCount;     // AT lines of the block being counted
  int fileAts;     // AT lines of the file so far
  int fileShapes;  // SHAPE lines of the file so far
  int shape;       // the shape being filled, -1 before the block's first AT
  char name[PTL_NAME_MAX + 1];
  PARPOS after;
  PARTICLEDEF* def;
  COLLIDERDEF* collider;
};
Loader g_ld;

void readName(PARSER* p, char* out) {
  parNextToken(p);
  if (strcmp(p->token, "KATMAI") == 0) {
    parNextToken(p);
    // Such a definition is found only by its name with the letters appended.
    char joined[PTL_NAME_MAX + 8];
    // The precision caps the name at 255 characters, so the six added letters and the terminator
    // still fit in joined. "PARTICLE KATMAI spark" is stored as "sparkKATMAI".
    snprintf(joined, sizeof joined, "%.*sKATMAI", PTL_NAME_MAX, p->token);
    fxCopyName(out, joined, PTL_NAME_MAX);
  } else {
    fxCopyName(out, p->token, PTL_NAME_MAX);
  }
}

// 1 when another word stands on the line (it is left to be read).
int wordFollows(PARSER* p) {
  int16_t at = p->tokenPos;
  parNextToken(p);
  int present = p->token[0] != '\0';
  // Putting tokenPos back makes the next read return the same word, but p->token has been
  // overwritten. Callers must finish with the current token before they ask.
  p->tokenPos = at;
  return present;
}

char* arenaText(PARSER* p, const char* what) {
  parNextToken(p);
  size_t len = strlen(p->token);
  auto* out = static_cast<char*>(fxArenaAlloc(static_cast<int>(len + 1)));
  if (!out) QV_FATAL("unable to alloc space for %s %s at %d", what, p->token, static_cast<int>(p->lineNumber));
  memcpy(out, p->token, len + 1);
  return out;
}

// Gives null outside the second pass, which turns the block keywords that go through it into
// no-ops.
PARTICLEDEF* filling() { return g_ld.state == 2 ? g_ld.def : nullptr; }
PTLSHAPE* currentShape() {
  PARTICLEDEF* d = filling();
  // Before the first AT there is no shape to edit, so SHAPE, VOLUME, SCALE, AVEL and VOL_COLOUR
  // are ignored there.
  if (!d || g_ld.shape < 0) return nullptr;
  return &d->shapes[g_ld.shape];
}

void kwParticle(PARSER* p) {
  if (g_ld.state != 0) QV_FATAL("PARTICLE defined inside PARTICLE block at %d", static_cast<int>(p->lineNumber));
  g_ld.atCount = 0;
  readName(p, g_ld.name);
  g_ld.state = 1;
  // Remembers the place just after the name; kwTopEndParticle rewinds to it for the filling pass.
  parGetPos(p, &g_ld.after);
}

void kwTopAt(PARSER*) {
  if (g_ld.state != 1) return;
  ++g_ld.atCount;
  ++g_ld.fileAts;
}
void kwTopShape(PARSER*) {
  if (g_ld.state == 1) ++g_ld.fileShapes;
}

void whiteShape(PTLSHAPE* s) {
  s->scale[0] = s->scale[1] = s->scale[2] = 1.0f;
  s->colour = 0x00FFFFFF;
}

COMTREE g_blockTree;
COMTREENODE g_blockNodes[32];
int g_blockTreeBuilt = 0;
extern const COMTABLE kBlockKeywords[];

void kwTopEndParticle(PARSER* p) {
  int line = static_cast<int>(p->lineNumber);
  if (g_ld.state != 1) QV_FATAL("ENDPARTICLE without PARTICLE at %d", line);
  if (g_ld.atCount == 0) QV_FATAL("PARTICLE statement without any SHAPES at %d", line);
  PARTICLEDEF* d = fxNewBlockDef<PTLSHAPE>(g_ld.name, g_ld.atCount, "PARTICLE", line, &g_defs);
  d->shapeCount = g_ld.atCount;
  // The shapes lie directly behind the definition in the same block, so their number is fixed here
  // and they are never freed on their own.
  d->shapes = reinterpret_cast<PTLSHAPE*>(d + 1);
  for (int i = 0; i < d->shapeCount; ++i) whiteShape(&d->shapes[i]);
  d->nameId = GenID(d->name);
  if (g_ld.fileShapes != g_ld.fileAts) QV_FATAL("Error in particle %s", d->name);
  g_ld.def = d;
  g_ld.shape = -1;
  // State 2 is what makes filling() hand out the new definition. From here the parser goes back
  // over the same lines with the block's keywords, whose handlers store values instead of
  // counting.
  g_ld.state = 2;
  parSetPos(p, &g_ld.after);
  parPushCom(p, kBlockKeywords);
  // The keyword table never changes, so its search tree is built for the first block and reused by
  // the later ones.
  if (!g_blockTreeBuilt) {
    parBuildComTree(&g_blockTree, g_blockNodes, kBlockKeywords);
    g_blockTreeBuilt = 1;
  }
  parSetComTree(p, &g_blockTree);
}

void kwCollider(PARSER* p) {
  parNextToken(p);
  uint32_t id = GenID(p->token);
  for (COLLIDERDEF* c = g_colliders; c; c = c->next) {
    // Only the id is kept, so two different names that hash to the same id are refused just like a
    // repeated name.
    if (c->id == id) QV_FATAL("particle.ptl: Collider definition name ID conflict %s", p->token);
  }
  auto* c = static_cast<COLLIDERDEF*>(GetMem(sizeof(COLLIDERDEF)));
  memset(c, 0, sizeof *c);
  c->id = id;
  c->next = g_colliders;
  if (g_colliders) g_colliders->prev = c;
  g_colliders = c;
  // SHIFT and RADIUS write to this collider until COLLIDEREND clears it; outside that span they
  // are fatal.
  g_ld.collider = c;
}
void kwShift(PARSER* p) {
  if (!g_ld.collider) QV_FATAL("particle.ptl: line %d SHIFT keyword not within COLLIDER/END", static_cast<int>(p->lineNumber));
  fxReadScaledRangeVec(p, g_ld.collider->shift);
}
void kwRadius(PARSER* p) {
  if (!g_ld.collider) QV_FATAL("particle.ptl: line %d RADIUS keyword not within COLLIDER/END", static_cast<int>(p->lineNumber));
  fxReadScaledRange(p, &g_ld.collider->radius);
}
void kwColliderEnd(PARSER*) { g_ld.collider = nullptr; }

const COMTABLE kTopKeywords[] = {
    {"PARTICLE", kwParticle}, {"AT", kwTopAt},         {"SHAPE", kwTopShape},   {"ENDPARTICLE", kwTopEndParticle},
    {"COLLIDER", kwCollider}, {"SHIFT", kwShift},      {"RADIUS", kwRadius},    {"COLLIDEREND", kwColliderEnd},
    {nullptr, nullptr},
};

// --- The block's own keywords (second pass) ------------------------------------------------------

void kwAt(PARSER* p) {
  PARTICLEDEF* d = filling();
  if (!d) return;
  // The counting pass saw these same lines; the check keeps the index inside the block anyway.
  if (g_ld.shape + 1 >= d->shapeCount) return;
  ++g_ld.shape;
  PTLSHAPE* s = &d->shapes[g_ld.shape];
  if (g_ld.shape == 0) {
    memset(s, 0, sizeof *s);
    whiteShape(s);
    s->ownAvel = 1;
  } else {
    *s = d->shapes[g_ld.shape - 1];
    // A new shape starts as a copy of the one before, so a script states only what changes. The
    // bit is cleared because it marks an AVEL line of the shape's own; without one the particle
    // keeps its earlier spin instead of drawing a new one.
    s->ownAvel &= ~1u;
    // The model belongs to the shape that loaded it; a copy only borrows it.
    s->ownsModel = 0;
  }
  s->time = parReadFloat(p);
}

void readShapeScales(PARSER* p, PTLSHAPE* s) {
  // The scales are optional and may stop early: "SHAPE rock 2" sets only scale[0], and the other
  // two keep the values white or copied from the previous shape.
  for (int i = 0; i < 3 && wordFollows(p); ++i) s->scale[i] = parReadFloat(p);
}

void kwShape(PARSER* p) {
  PTLSHAPE* s = currentShape();
  if (!s) return;
  parNextToken(p);
  char path[PMAX_TOKEN_LENGTH + 16];
  snprintf(path, sizeof path, "dmf\\%s.dmf", p->token);
  // Only the newest shape can be edited, so when its own model is replaced no later shape has
  // borrowed that pointer yet. A model borrowed from an earlier shape is just overwritten, as
  // ownsModel is 0 for it.
  DMF* model = fxLoadDmf(path);
  // A second SHAPE line for one shape replaces the model it loaded before.
  if (s->ownsModel && s->model) dmfDestroy(s->model);
  s->model = model;
  s->ownsModel = 1;
  s->kind = 0;
  readShapeScales(p, s);
}

void kwVolume(PARSER* p) {
  PTLSHAPE* s = currentShape();
  if (!s) return;
  parNextToken(p);
  s->volume = FindVolumeDef(p->token);
  // A model loaded earlier for this shape stays in place and is still given back by releaseShapes;
  // kind decides which of the two is drawn.
  s->kind = 1;
  readShapeScales(p, s);
}

void kwScale(PARSER* p) {
  if (PTLSHAPE* s = currentShape()) {
    for (int i = 0; i < 3; ++i) s->scale[i] = parReadFloat(p);
  }
}
void kwAvel(PARSER* p) {
  if (PTLSHAPE* s = currentShape()) {
    for (FXRANGE& r : s->avel) fxReadRange(p, &r);
    s->ownAvel |= 1u;
  }
}
void kwVolColour(PARSER* p) {
  if (PTLSHAPE* s = currentShape()) {
    // Each component keeps its low 8 bits, so 256 wraps to 0. The values 255 128 0 pack to
    // 0x00FF8000.
    uint32_t r = static_cast<uint32_t>(parReadInt(p)) & 255u;
    uint32_t g = static_cast<uint32_t>(parReadInt(p)) & 255u;
    uint32_t b = static_cast<uint32_t>(parReadInt(p)) & 255u;
    s->colour = r << 16 | g << 8 | b;
  }
}
void kwLife(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    fxReadRange(p, &d->life);
    // A life of -1 means endless: the base becomes the largest float, which the age does not reach
    // in practice.
    if (d->life.base == -1.0f) d->life.base = kLifeForever;
  }
}
void kwOffset(PARSER* p) {
  if (PARTICLEDEF* d = filling()) fxReadScaledRangeVec(p, d->offset);
}
void kwAccel(PARSER* p) {
  if (PARTICLEDEF* d = filling()) fxReadScaledRangeVec(p, d->accel);
}
void kwIvel(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    for (FXRANGE& r : d->ivel) fxReadRange(p, &r);
  }
}
void readDirection(PARSER* p, PARTICLEDEF* d) {
  d->dirFlags |= PTL_DIR_GIVEN;
  fxReadRange(p, &d->heading);
  fxReadRange(p, &d->pitch);
  fxReadScaledRange(p, &d->speed);
  // The fourth range, how far along the direction the particle starts, is optional; without it the
  // particle starts at its offset position.
  if (wordFollows(p)) {
    fxReadScaledRange(p, &d->distance);
  } else {
    d->distance = {0.0f, 0.0f, 0.0f};
  }
}
void kwIdir(PARSER* p) {
  if (PARTICLEDEF* d = filling()) readDirection(p, d);
}
void kwWidir(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->dirFlags |= PTL_DIR_WORLD;
    readDirection(p, d);
  }
}
void kwFlat(PARSER*) {
  if (PARTICLEDEF* d = filling()) d->dirFlags |= PTL_DIR_FLAT;
}
void kwAlignVel(PARSER*) {
  if (PARTICLEDEF* d = filling()) d->motionFlags |= PTL_ALIGNVEL;
}
void kwAirflow(PARSER*) {
  if (PARTICLEDEF* d = filling()) d->motionFlags |= PTL_AIRFLOW;
}
void kwWind(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->motionFlags |= PTL_WIND;
    d->wind = parReadFloat(p);
  }
}
void kwFlutter(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->motionFlags |= PTL_FLUTTER;
    fxReadScaledRange(p, &d->flutter);
  }
}
void kwGravity(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->gravity = 1;
    d->groundOffset = parReadFloat(p);
  }
}
void kwBounce(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->motionFlags |= PTL_BOUNCE;
    // Stored negated so that one multiplication turns a fall into a rise: BOUNCE 0.5 gives -0.5,
    // and a vertical speed of -40 becomes 20.
    d->bounce = -parReadFloat(p);
  }
}
void kwBounceFx(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->bounceFx = arenaText(p, "BOUNCEFX");
}
void kwEffect(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->effect = arenaText(p, "EFFECT");
}
void kwGndKill(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    d->motionFlags |= PTL_GNDKILL;
    // The number is how many contacts the particle survives. With 2 it dies on the third, with 0
    // on the first.
    if (wordFollows(p)) d->groundContacts = parReadInt(p);
  }
}
void kwImpact(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    parNextToken(p);
    // Only the id is stored, since the named particle may be defined further down the script.
    // fxInitParticles turns ids into pointers once everything is read.
    d->impactId = GenID(p->token);
  }
}
void kwVolInit(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->volInitAlpha = parReadFloat(p);
}
void kwVolPeak(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->volPeakAlpha = parReadFloat(p);
}
void kwVolFadeIn(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->volFadeIn = parReadFloat(p);
}
void kwVolFadeOut(PARSER* p) {
  if (PARTICLEDEF* d = filling()) d->volFadeOut = parReadFloat(p);
}
void kwVolBlend(PARSER* p) {
  if (PARTICLEDEF* d = filling()) {
    parNextToken(p);
    d->volBlend = strcmp(p->token, "ADDITIVE") == 0 ? 1 : 0;
  }
}
void kwEndParticle(PARSER* p) {
  if (g_ld.state != 2) QV_FATAL("Endparticle without BeginParticle at %d", static_cast<int>(p->lineNumber));
  g_ld.state = 0;
  g_ld.def = nullptr;
  // Brings back the top-level keywords, so the next PARTICLE is counted again rather than filled.
  parPopCom(p);
}

}  // namespace

namespace {
// AT, SHAPE and ENDPARTICLE are also in kTopKeywords with other handlers: those count, these fill.
// A keyword that must work inside a block belongs here.
const COMTABLE kBlockKeywords[] = {
    {"WIND", kwWind},
    {"FLUTTER", kwFlutter},
    {"AIRFLOW", kwAirflow},
    {"IMPACTPARTICLE", kwImpact},
    {"OFFSET", kwOffset},
    {"FLAT", kwFlat},
    {"IVEL", kwIvel},
    {"ACCEL", kwAccel},
    {"AVEL", kwAvel},
    {"SCALE", kwScale},
    {"LIFE", kwLife},
    {"AT", kwAt},
    {"SHAPE", kwShape},
    {"IDIR", kwIdir},
    {"WIDIR", kwWidir},
    {"GRAVITY", kwGravity},
    {"BOUNCE", kwBounce},
    {"BOUNCEFX", kwBounceFx},
    {"GNDKILL", kwGndKill},
    {"EFFECT", kwEffect},
    {"ALIGNVEL", kwAlignVel},
    {"VOLUME", kwVolume},
    {"VOL_INITALPHA", kwVolInit},
    {"VOL_PEAKALPHA", kwVolPeak},
    {"VOL_FADEIN", kwVolFadeIn},
    {"VOL_FADEOUT", kwVolFadeOut},
    {"VOL_COLOUR", kwVolColour},
    {"VOL_ALPHABLEND", kwVolBlend},
    {"ENDPARTICLE", kwEndParticle},
    {nullptr, nullptr},
};
// The last entry is the null terminator and needs no node. The 29 words fit the 32 nodes; a 33rd
// stops the build until g_blockNodes grows.
static_assert(sizeof kBlockKeywords / sizeof kBlockKeywords[0] - 1 <= sizeof g_blockNodes / sizeof g_blockNodes[0]);

// --- Particles ----------------------------------------------------------------------------------

void drawAvel(const PTLSHAPE* s, float out[4]) {
  // Script spins are in degrees per second and become angle units per second: 360 gives about
  // 65536.
  for (int i = 0; i < 3; ++i) out[i] = fxDrawRange(&s->avel[i]) * kDegToAngle;
  out[3] = 0.0f;
}

// Runs when the riding effect ends before its particle, so that FreeParticle does not stop an
// instance that is already gone.
void clearEffect(void* particle) { static_cast<PARTICLE*>(particle)->effect = nullptr; }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

uint32_t lerpColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    float ca = static_cast<float>((a >> shift) & 255u), cb = static_cast<float>((b >> shift) & 255u);
    long c = std::lround(lerp(ca, cb, t));
    // The clamp matters when t lies outside 0 to 1, where a component could otherwise spill into
    // its neighbour. The top byte of the result is 0.
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

void flutterStep(PARTICLE* p, float dt) {
  // Long frames count as at most 0.1 seconds, which keeps the lift below from growing out of hand
  // on a slow frame.
  float step = dt < 0.1f ? dt : 0.1f;
  MAT34 m = *qvcrdGetWorldMatrix(p->frame);
  VEC3 up = m.y;
  p->velocity.y -= 200.0f * step;
  VEC3 w{-p->velocity.x, -p->velocity.y, -p->velocity.z};
  // The air pushes along the particle's up axis in proportion to how squarely it meets it, so a
  // flat particle brakes and an edge-on one drops. Lying flat at -10 with a step of 0.01, gravity
  // makes the speed -12, the lift is 12 * 0.01 * 20 = 2.4, and -9.6 remains.
  float lift = (w.x * up.x + w.y * up.y + w.z * up.z) * step * 20.0f;
  VEC3 upN;
  if (qvVecLength(&up) > 0.0f) {
    qvVecNormalise(&upN, &up);
    qvVecAddScaled(&p->velocity, &upN, lift);
  }
  VEC3 axis;
  qvVecCross(&axis, &w, &up);
  float len = qvVecLength(&axis);
  // When the air runs straight along the up axis the cross product is zero, so there is no axis to
  // normalise and no turn.
  if (len > 0.0f) {
    qvVecNormalise(&axis, &axis);
    axis.z = -axis.z;
    MAT34 r;
    qvMtxFromAxisAngle(&r, roundAngle(-20.0f * len), &axis);
    MAT34 turned = m;
    qvMtxMultiply3x3(&turned, &m, &r);
    qvcrdSetWorldMatrix(p->frame, &turned);
  }
  qvVecScale(&p->velocity, &p->velocity, 0.9995f);
}

// Moves one particle by a step: velocity and position first, then wind, ground, the blend between
// shapes, flutter, spin and the frame. It may end by freeing p, so nothing may use p after the
// call.
void updateParticle(PARTICLE* p, float dt) {
  const PARTICLEDEF* d = p->def;
  // Decides both whether the frame is moved below and whether fxRenderParticles draws the
  // particle. Away from the view, position and rotation go on while the frame's position is left
  // behind.
  p->nearView = fxIsNearView(&p->position);
  qvVecAddScaled(&p->velocity, &p->accel, dt);
  VEC3 moved;
  qvVecScale(&moved, &p->velocity, dt);
  p->position.x += moved.x;
  p->position.y += moved.y;
  p->position.z += moved.z;
  if (d->motionFlags & PTL_WIND) {
    VEC3 w = windField(&p->position);
    const float* lib = fxGetWind();
    VEC3 sum{w.x + lib[0], w.y + lib[1], w.z + lib[2]};
    // Applied after the move, so the wind shows in the position from the next step on.
    qvVecAddScaled(&p->velocity, &sum, dt * d->wind);
  }
  // Only a falling particle is tested, so one that has just bounced is not caught again while it
  // rises.
  if ((d->motionFlags & (PTL_BOUNCE | PTL_GNDKILL)) && p->velocity.y < 0.0f) {
    double ground = fxGroundHeight(&p->position);
    // Where there is no ground the particle goes on falling rather than landing at the sky's top.
    if (ground < kNoGround) {
      double g = ground + d->groundOffset;
      if (g >= p->position.y) {
        if ((d->motionFlags & PTL_GNDKILL) && --p->contactsLeft < 0) p->dead = 1;
        p->velocity.y *= d->bounce;
        p->position.y = g;
        if (d->bounceFx && d->bounceFx[0]) {
          DVEC3 at{p->position.x, g + 1.0, p->position.z};
          fxStartNamedEffectAtPos(&at, nullptr, d->bounceFx);
        }
      }
    }
  }
  p->age += dt;
  // Finds the first shape still ahead of the current age; the blend runs from the one before it.
  // Past the last time nothing is blended, and scale and colour keep their last values.
  int i = p->shape;
  while (i < d->shapeCount && !(d->shapes[i].time > p->age)) ++i;
  if (i < d->shapeCount) {
    if (i == 0) {
      memcpy(p->scale, d->shapes[0].scale, sizeof p->scale);
      p->colour = d->shapes[0].colour;
    } else {
      const PTLSHAPE* a = &d->shapes[i - 1];
      const PTLSHAPE* b = &d->shapes[i];
      float span = b->time - a->time;
      // With shapes at times 1 and 3 and an age of 1.5, t is 0.25, so a scale going from 1 to 2 is
      // 1.25. Two shapes at the same time would divide by zero, hence the jump to 1.
      float t = span != 0.0f ? (p->age - a->time) / span : 1.0f;
      for (int k = 0; k < 3; ++k) {
        p->scale[k] = lerp(a->scale[k], b->scale[k], t);
        p->avelNow[k] = lerp(p->avelStart[k], p->avelEnd[k], t);
      }
      p->colour = lerpColour(a->colour, b->colour, t);
    }
  }
  if (d->motionFlags & PTL_FLUTTER) {
    // At its floor the particle is held there and loses 2% of its speed per update instead of
    // fluttering.
    if (p->flutterFloor > p->position.y) {
      p->position.y = p->flutterFloor;
      qvVecScale(&p->velocity, &p->velocity, 0.98f);
    } else {
      flutterStep(p, dt);
    }
  }
  // The running total matters for flat particles, whose roll drawParticle takes from rotation[2].
  // The frame itself is turned below by this step's increment alone.
  for (int k = 0; k < 3; ++k) p->rotation[k] += p->avelNow[k] * dt;
  if (p->nearView) {
    VEC3 at;
    fxWorldToFloat(&at, &p->position);
    qvcrdSetPosition(p->frame, p->frame->parent, &at);
    if (d->motionFlags & PTL_ALIGNVEL) {
      // A step without movement has no direction to align to, so the frame keeps its last one.
      if (moved.x != 0.0f || moved.y != 0.0f || moved.z != 0.0f) qvcrdAlignAxis(p->frame, nullptr, &moved, 'z');
    } else {
      fxRotateZXY(p->frame, roundAngle(p->avelNow[2] * dt), roundAngle(p->avelNow[0] * dt),
                  roundAngle(p->avelNow[1] * dt));
    }
  }
  // Moves on by at most one shape per update. The spin just reached becomes the new start, and a
  // new target is drawn only if the following shape has its own AVEL; otherwise start and target
  // are equal and the spin stays constant.
  if (p->shape < d->shapeCount - 1 && p->age >= d->shapes[p->shape + 1].time) {
    ++p->shape;
    memcpy(p->avelNow, p->avelEnd, sizeof p->avelNow);
    memcpy(p->avelStart, p->avelEnd, sizeof p->avelStart);
    if (p->shape + 1 < d->shapeCount && (d->shapes[p->shape + 1].ownAvel & 1u)) drawAvel(&d->shapes[p->shape + 1], p->avelEnd);
  }
  if (p->volume) volUpdate(p->volume, dt);
  // Freed last, because every step above still needs the frame and the volume.
  if (p->age >= p->life || p->dead) FreeParticle(p);
}

// The volume a particle carries: the first one its shapes name.
VOLUMEDEF* volumeOf(const PARTICLEDEF* d) {
  for (int i = 0; i < d->shapeCount; ++i)
    if (d->shapes[i].kind == 1 && d->shapes[i].volume) return d->shapes[i].volume;
  return nullptr;
}

void drawParticle(PARTICLE* p) {
  // The model switches at once when p->shape advances, while the scale comes from the particle's
  // blended values.
  const PTLSHAPE* s = &p->def->shapes[p->shape];
  if (s->kind == 1) {
    if (p->volume) volRender(p->volume);
    return;
  }
  if (!s->model) return;
  MAT34 m = *qvcrdGetWorldMatrix(p->frame);
  if (p->def->dirFlags & PTL_DIR_FLAT) {
    VIEWPORT* vp = qvvpGetCurrent();
    // Replacing only the rotation part turns the particle to face the viewer and leaves its place
    // alone. The roll must follow, or this copy would wipe it out.
    if (vp) qvMtxCopy3x3(&m, qvvpGetInvViewMatrix(vp));
    qvMtxRotateLocalZ(&m, roundAngle(p->rotation[2]));
  }
  qvMtxScaleLocal(&m, p->scale[0], p->scale[1], p->scale[2]);
  rndrSetModelMatrix(&m);
  fxRenderDmf(s->model);
}

void releaseShapes(PARTICLEDEF* d) {
  for (int i = 0; i < d->shapeCount; ++i) {
    PTLSHAPE* s = &d->shapes[i];
    // Later shapes may hold the same pointer as borrowers, so only the owner destroys the model.
    // Clearing both fields lets a second pass over the same definition do nothing.
    if (s->ownsModel && s->model) dmfDestroy(s->model);
    s->model = nullptr;
    s->ownsModel = 0;
  }
}

}  // namespace

void LoadParticleDesc(const char* name) {
  // The reset before loading drops any state left by a load that stopped halfway; the one after
  // leaves no pointer into the finished script.
  g_ld = Loader{};
  fxLoadDefScript("LoadParticleDesc", name, ".ptl", kTopKeywords);
  g_ld = Loader{};
}

PARTICLEDEF* FindParticleDef(const char* name) {
  for (PARTICLEDEF* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

PARTICLEDEF* FindParticleDefByID(uint32_t id) {
  for (PARTICLEDEF* d = g_defs; d; d = d->next) {
    if (d->nameId == id) return d;
  }
  return nullptr;
}

// Makes a live particle at position plus a drawn offset. The frame is optional and only turns the
// offset and, unless WIDIR was given, the velocity. Returns null without a definition, a position,
// a scene or a new frame.
PARTICLE* CreateParticle(CRD* frame, const DVEC3* position, PARTICLEDEF* def) {
  if (!def || !position) return nullptr;
  SCENE* scene = fxGetScene();
  if (!scene) return nullptr;
  // The frame hangs from the scene's root, so the particle does not follow whatever emitted it. It
  // is made before a record is taken, so a failure here leaves both lists untouched.
  CRD* own = crdCreate(qvscnGetRootCrd(scene));
  if (!own) return nullptr;
  PARTICLE* p = g_spare;
  if (p) {
    g_spare = p->next;
  } else {
    p = static_cast<PARTICLE*>(GetMem(sizeof(PARTICLE)));
  }
  // A reused record still holds its former particle's values; zeroing also sets nearView to 0, so
  // nothing is drawn before the first update.
  memset(p, 0, sizeof *p);
  p->frame = own;
  p->def = def;
  g_live.push(p);

  VEC3 off;
  fxDrawRangeVec(def->offset, &off);
  if (frame) qvcrdTransformVector(frame, &off, nullptr, &off);
  p->position = {position->x + off.x, position->y + off.y, position->z + off.z};

  const int turnByFrame = frame && !(def->dirFlags & PTL_DIR_WORLD);
  if (def->dirFlags & PTL_DIR_GIVEN) {
    float h = fxDrawRange(&def->heading);
    float s = fxDrawRange(&def->speed);
    float pitch = fxDrawRange(&def->pitch);
    float dist = fxDrawRange(&def->distance);
    // Heading 0 and pitch 0 give 49152 and 32768 units. The same two angles are kept in rotation,
    // so the frame starts out turned to match the flight.
    float ax = (270.0f - pitch) * kDegToAngle, ay = (h + 180.0f) * kDegToAngle;
    VEC3 u{0, 0, 1};
    qvVecRotateX(&u, &u, roundAngle(ax));
    qvVecRotateY(&u, &u, roundAngle(ay));
    if (turnByFrame) qvcrdTransformVector(frame, &u, nullptr, &u);
    qvVecScale(&p->velocity, &u, s);
    p->position.x += u.x * dist;
    p->position.y += u.y * dist;
    p->position.z += u.z * dist;
    p->rotation[0] = ax;
    p->rotation[1] = ay;
    p->rotation[2] = 0.0f;
  } else {
    fxDrawRangeVec(def->ivel, &p->velocity);
    if (turnByFrame) qvcrdTransformVector(frame, &p->velocity, nullptr, &p->velocity);
  }
  fxDrawRangeVec(def->accel, &p->accel);
  // GRAVITY adds to whatever ACCEL gave, so a script may use both.
  if (def->gravity) p->accel.y -= 1000.0f * fxGetWorldScale();

  drawAvel(&def->shapes[0], p->avelStart);
  memcpy(p->avelNow, p->avelStart, sizeof p->avelNow);
  // The target spin starts equal to the first one, which keeps the spin steady unless the second
  // shape has its own AVEL.
  memcpy(p->avelEnd, p->avelStart, sizeof p->avelEnd);
  if (def->shapeCount > 1 && (def->shapes[1].ownAvel & 1u)) drawAvel(&def->shapes[1], p->avelEnd);

  p->life = fxDrawRange(&def->life);
  p->contactsLeft = def->groundContacts;
  memcpy(p->scale, def->shapes[0].scale, sizeof p->scale);
  p->colour = def->shapes[0].colour;

  if (def->motionFlags & PTL_FLUTTER) {
    // The floor is measured once, under the starting point, and does not follow the ground as the
    // particle drifts.
    double ground = fxGroundHeight(&p->position);
    float lift = fxDrawRange(&def->flutter);
    // No ground, no floor: the particle flutters down freely.
    p->flutterFloor = ground < kNoGround ? static_cast<float>(ground + lift) : -kLifeForever;
    // Overwrites the angles set from the direction, so fluttering particles start at random
    // attitudes; the frame is turned by them below.
    for (float& r : p->rotation) r = static_cast<float>(qvRand());
  }

  qvcrdSetLocalMatrix(own, nullptr);
  VEC3 at;
  fxWorldToFloat(&at, &p->position);
  qvcrdTranslate(own, at.x, at.y, at.z);
  fxRotateZXY(own, roundAngle(p->rotation[2]), roundAngle(p->rotation[0]), roundAngle(p->rotation[1]));
  if (VOLUMEDEF* v = volumeOf(def)) p->volume = volCreateForParticle(p, v);
  // The riding effect starts once the frame stands at the particle, so that the instance's start
  // position is the particle's and not the world origin.
  if (def->effect) {
    FXCALLBACK end{clearEffect, p};
    p->effect = fxStartNamedEffectOnObject(own, &end, def->effect);
  }
  return p;
}

void FreeParticle(PARTICLE* p) {
  if (!p) return;
  // The effect rides on the particle's frame, so it is stopped before the frame is destroyed.
  if (p->effect) fxStopEffect(p->effect);
  p->effect = nullptr;
  if (p->volume) volFree(p->volume);
  p->volume = nullptr;
  g_live.unlink(p);
  if (p->frame) qvcrdDestroy(p->frame);
  p->frame = nullptr;
  p->prev = nullptr;
  p->next = g_spare;
  // The record goes to the spare list and not to the heap, and a later CreateParticle may hand it
  // out again. Pointers to it must be dropped now.
  g_spare = p;
}

void fxEmptyColliders() {
  while (g_colliders) {
    COLLIDERDEF* c = g_colliders;
    // The link is read before the memory goes back.
    g_colliders = c->next;
    FreeMem(c);
  }
}

void fxInitParticles() {
  while (g_live.first) FreeParticle(g_live.first);
  g_defs = nullptr;
  fxEmptyColliders();
  LoadParticleDesc("particle");
  // Runs after the whole script is read, so the order of definitions does not matter. An id of 0
  // means no IMPACTPARTICLE was given.
  for (PARTICLEDEF* d = g_defs; d; d = d->next) {
    if (d->impactId) d->impact = FindParticleDefByID(d->impactId);
  }
}

void fxUpdateParticles(float dt) {
  // updateParticle may free the particle being visited, and FreeParticle then points its next at
  // the spare list. A plain loop over next would wander into that list, so the walk is left to the
  // live list.
  g_live.walk([&](PARTICLE* p) {
    updateParticle(p, dt);
  });
}

void fxRenderParticles() {
  for (PARTICLE* p = g_live.first; p; p = p->next) {
    if (p->nearView) drawParticle(p);
  }
}

void fxFreeParticles() {
  // Must come before g_defs is cleared, since that list is the only way to the models.
  for (PARTICLEDEF* d = g_defs; d; d = d->next) releaseShapes(d);
  g_defs = nullptr;
  while (g_live.first) FreeParticle(g_live.first);
  // Comes after the live particles are freed, because each of them adds its record to this list.
  while (g_spare) {
    PARTICLE* p = g_spare;
    g_spare = p->next;
    FreeMem(p);
  }
  fxEmptyColliders();
}

void fxAbandonParticleLoad() {
  // Models loaded by a script that a fatal report cut short are given back with the definitions.
  for (PARTICLEDEF* d = g_defs; d; d = d->next) releaseShapes(d);
  // Drops the half-read block as well, so the next load starts outside any block.
  g_ld = Loader{};
}

PARTICLE* fxFirstParticle() { return g_live.first; }
COLLIDERDEF* fxFirstCollider() { return g_colliders; }
PARTICLEDEF* fxFirstParticleDef() { return g_defs; }
