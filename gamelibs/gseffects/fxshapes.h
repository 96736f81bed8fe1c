// Effect parts that show models of their own: morphs (a vertex-buffer model blended through timed
// target shapes) and animated shapes (a sequence of level-of-detail models on a frame of their own).
#pragma once
#include <cstdint>

#include "gamelibs/gseffects/fx.h"

struct FVFMODEL;
struct DMF;

// --- Morphs -------------------------------------------------------------------------------------

constexpr int MORPH_SOURCE_SIZE = 256;

struct MORPHTARGET {
  float time;
  FVFMODEL* model;  // read privately: only its vertices are used
};

struct MORPHDEF {
  float life;
  char* name;
  int32_t targetCount;
  MORPHTARGET* targets;
  int32_t loadSource;
  FVFMODEL* source;
  char sourceFile[MORPH_SOURCE_SIZE];
  int32_t unique;
  int32_t vertexNormals;
  float slow;
  FXRANGE scale[3];
  FXRANGE offset[3];
  int32_t loopCount;
  MORPHDEF* next;
  MORPHDEF* prev;
};

struct MORPHINST {
  EFFECTINST* effect;
  MORPHDEF* def;
  FXCALLBACK end;
  float clock;
  int32_t target;
  int32_t loopsLeft;
  float scale[3];
  float offset[3];
  MORPHINST* next;
  MORPHINST* prev;
};

void morphInit();
void LoadMorphDesc(const char* name);
MORPHDEF* FindMorphDef(const char* name);
int fxTriggerMorph(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef);
void morphUpdate(float step);
void morphRender();
void morphShutdown();
// Blends the source's positions and normals from a and b by t, and its bounding sphere.
void morphBlend(FVFMODEL* source, const FVFMODEL* a, const FVFMODEL* b, float t);
MORPHINST* morphFirstInst();
void morphAbandonLoad();

// --- Animated shapes ----------------------------------------------------------------------------

enum { ANIM_FLAT = 1, ANIM_PERPENDICULAR = 2 };
enum { ANIM_ATTACHED = 1 };

struct ANIMEVENT {
  float time;
  DMF* shape;
  float scale[3];
};

struct ANIM {
  FXRANGE offset[3];
  FXRANGE avel[3];
  FXRANGE ang[3];
  int32_t flags;
  int32_t flatUp;
  int32_t attach;
  int32_t eventCount;
  int32_t repeat;
  char* name;
  char* nextName;
  ANIM* nextDef;
  ANIMEVENT* events;
  ANIM* next;
  ANIM* prev;
};

struct ANIMINST {
  CRD* frame;
  DVEC3 position;
  float localOffset[4];
  int32_t angles[3];
  int32_t avel[3];
  float clock;
  int32_t event;
  float scale[4];
  float effectScale[3];
  int32_t repeatsLeft;
  int32_t inView;
  ANIM* def;
  FXCALLBACK end;
  EFFECTINST* effect;
  ANIMINST* next;
  ANIMINST* prev;
};

void animInit();
void LoadAnimDesc(const char* name);
ANIM* FindAnimDef(const char* name);
int fxTriggerAnim(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef);
void animUpdate(float step);
void animRender();
void animShutdown();
ANIMINST* animFirstInst();
void animAbandonLoad();
