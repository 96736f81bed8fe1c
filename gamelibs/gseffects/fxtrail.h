// The trail family: trail particles (camera-facing puffs), trail segments (ribbon pieces in one
// shared ring and vertex buffer) and trails (an effect part that lays segments behind a point).
#pragma once
#include <cstdint>

#include "gamelibs/gseffects/fx.h"

struct PARTICLEDEF;
struct VERTEXBUFFER;
struct TRAILINST;

constexpr int TRAILSEG_RING = 2000;
constexpr int TRAILSEG_VERTICES = 4 * TRAILSEG_RING;
constexpr uint32_t TRAILSEG_FVF = 0x142;   // position, colour, one texture pair
constexpr uint32_t TRAILPART_FVF = 0x152;  // position, normal, colour, one texture pair

// --- Trail particles ----------------------------------------------------------------------------

struct TRAILPART {
  MATERIAL material;
  float initialSize, dispersion, initialAlpha, peakAlpha, fadeIn, fadeOut;
  char* name;
  TRAILPART* next;
  TRAILPART* prev;
};

struct TRAILPARTICLE {
  EFFECTINST* effect;
  TRAILPART* def;
  FXCALLBACK end;
  float age;
  DVEC3 position;
  float drift[3];
  TRAILPARTICLE* next;
  TRAILPARTICLE* prev;
};

void InitTrailParts();
void LoadTrailPartDesc(const char* name);
TRAILPART* FindTrailPartDef(const char* name);
TRAILPARTICLE* CreateTrailParticle(TRAILPART* def, const DVEC3* a, const DVEC3* b);
void FreeTrailParticle(TRAILPARTICLE* p);
void UpdateTrailParts(float dt);
void DrawTrailParts();
void FreeTrailParts();
void TrailPointBetween(DVEC3* out, const DVEC3* a, const DVEC3* b);
// The switch of the whole family: off after a missing particle material.
int fxTrailsOn();
void fxSetTrailsOn(int on);
// The alpha of a particle of that age.
float TrailPartAlpha(const TRAILPART* def, float age);
TRAILPARTICLE* fxFirstTrailParticle();

// --- Trail segments -----------------------------------------------------------------------------

struct TRAILSEG {
  float life, initialSize, dispersion, initialAlpha, latency;
  int32_t particleNum;
  MATERIAL mainMaterial, endMaterial;
  TRAILPART* trailParticle;
  PARTICLEDEF* emitParticle;
  char* name;
  TRAILSEG* next;
  TRAILSEG* prev;
  uint16_t firstVertex, vertexCount;
  int32_t indexStart, indexCount;
};

struct TRAILSEGINST {
  TRAILSEG* def;
  FXCALLBACK end;
  TRAILSEGINST* older;
  TRAILSEGINST* newer;
  CRD* frame;
  DVEC3 start, endPoint;
  int32_t newest;
  float drift[3];
  float direction[3];
  float tiling;
  float age;
  float localOffset[3];
  TRAILINST* owner;
  TRAILSEGINST* next;
  TRAILSEGINST* prev;
  int32_t live;
};

void InitTrailSegs();
void LoadTrailSegDesc(const char* name);
TRAILSEG* FindTrailSegDef(const char* name);
// Null for a null frame or definition (a null definition is fatal).
TRAILSEGINST* StartTrailSeg(CRD* frame, TRAILSEG* def, TRAILSEGINST* older, const float offset[3], TRAILINST* owner);
void ExtendTrailSeg(CRD* frame, TRAILSEGINST* seg, int force);
void SetTrailSegDirection(CRD* frame, TRAILSEGINST* seg);
void UpdateTrailSegs(float dt);
void DrawTrailSegs();
void FreeTrailSegs();
TRAILSEGINST* fxTrailSegRing();
TRAILSEGINST* fxFirstTrailSeg();
// The vertices written by the last draw (tests).
const uint8_t* fxTrailSegVertices();

// --- Trails -------------------------------------------------------------------------------------

struct TRAIL {
  TRAILSEG* seg;
  float interval;
  float offset[3];
  float reserved;
  float life;
  char* name;
  TRAIL* next;
  TRAIL* prev;
};

struct TRAILINST {
  EFFECTINST* effect;
  TRAIL* def;
  FXCALLBACK end;
  TRAILSEGINST* newest;
  float timer;
  float age;
  TRAILINST* next;
  TRAILINST* prev;
};

void InitTrails();
void LoadTrailDesc(const char* name);
TRAIL* FindTrailDef(const char* name);
int fxTriggerTrail(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef);
void StopTrail(TRAILINST* trail);
void UpdateTrails(float dt);
void FreeTrails();
TRAILINST* fxFirstTrail();
void fxAbandonTrailLoad();
