// Effect media (pooled records that give a world object a chain of levels of detail), the cloth
// definitions and cloth levels that fill them, the grid cloth solver, and explosion definitions.
#pragma once
#include <cstdint>

#include "gamelibs/gseffects/fx.h"

struct CRD;
struct MUF;

// --- Effect media -------------------------------------------------------------------------------

constexpr int FX_MEDIUM_POOL = 200;  // record 0 is never handed out: 199 live media at most
constexpr int FX_MEDIUM_SLOTS = 10;

enum { FXMEDIUM_NONE = 0, FXMEDIUM_CLOTH = 1, FXMEDIUM_PERTURB = 2, FXMEDIUM_XPLODE = 3 };

using FXSLOTFN = void (*)(void* object, void* data, CRD* frame);
using FXLODSWITCHFN = void (*)(void* prevObject, void* prevData, void* curObject, void* curData);
struct FXMEDIUM;
using FXMEDIUMCLONEFN = FXMEDIUM* (*)(FXMEDIUM* medium);
using FXMEDIUMDESTROYFN = void (*)(FXMEDIUM* medium);
using FXMEDIUMBINDFN = int (*)(FXMEDIUM* medium, CRD* frame);

struct FXMEDIUM {
  int32_t type;
  void* slotObject[FX_MEDIUM_SLOTS];
  void* slotData[FX_MEDIUM_SLOTS];
  int32_t slotEntered[FX_MEDIUM_SLOTS];
  FXSLOTFN slotUpdate[FX_MEDIUM_SLOTS];
  FXSLOTFN slotRender[FX_MEDIUM_SLOTS];
  FXSLOTFN slotDestroy[FX_MEDIUM_SLOTS];
  FXLODSWITCHFN lodSwitch;
  int32_t slotCount;
  int32_t currentLOD;
  int32_t previousLOD;
  float lodScale;
  int32_t poolIndex;
  CRD* frame;
  DVEC3 worldPos;
  int32_t notPlaced;
  int32_t isTemplate;
  FXMEDIUMCLONEFN clone;
  FXMEDIUMDESTROYFN destroy;
  FXMEDIUMBINDFN bind;
};

FXMEDIUM* fxMediumAlloc();
void fxMediumFree(FXMEDIUM* medium);
FXMEDIUM* fxMediumClone(FXMEDIUM* medium);
// Copies the position when given (the medium is placed from then on); returns bind(medium, frame).
int fxMediumPlace(FXMEDIUM* medium, CRD* frame, const DVEC3* position);
FXMEDIUM* fxMediumFindFirst(int type);
FXMEDIUM* fxMediumFindNext(int type, FXMEDIUM* medium);
void fxMediumSetTemplate(FXMEDIUM* medium, int on);
// Picks every medium's level from the camera distance, the far clip and the measured frame rate.
void fxMediumSelectLODs();
// The level a distance gives: the coarsest when the frame rate is unknown (0), the scale is not
// above 0 or the result is not finite.
int fxMediumChooseLOD(float distance, float farClip, float frameRate, int slotCount, float lodScale);
// The per-frame step of all media: levels, explosions, updates and switches, then drawing.
void fxUpdateMedia(float step);
// Draws every medium at its current level as it stands, stepping nothing: a paused world.
void fxDrawMediaStill();
// Frees every live medium (shutdown and tests).
void fxMediumFreeAll();
int fxMediumLiveCount();

// --- Cloth definitions and levels ---------------------------------------------------------------

constexpr int CLOTH_MUF_NAME_SIZE = 256;

struct CLOTHANCHOR {
  int32_t node;
  float x, y, z;
};

struct CLOTHDEF {
  int32_t id;
  float width, depth;
  int32_t nodesAcross, nodesDeep;
  int32_t nodeCount;
  int32_t clothType;
  float mass;
  char* material;
  float repeatX, repeatZ;
  CLOTHANCHOR* anchors;
  int32_t anchorCount;
  char initialMuf[CLOTH_MUF_NAME_SIZE];
};

// The data of a cloth slot: kind 0 simulated, 1 simulated and followed by a static copy, 2 the copy.
struct CLOTHSLOT {
  CLOTHDEF* def;
  int32_t kind;
};

void clothInit();
void clothFree();
int LoadClothDesc(const char* name);
CLOTHDEF* FindClothDef(const char* name);
int clothDefCount();
FXMEDIUM* clothCreateMedium(float lodScale);
int clothMediumAddLODByName(FXMEDIUM* medium, const char* name);
int clothMediumAddLOD(FXMEDIUM* medium, CLOTHDEF* def, int withStatic);
int clothMediumBind(FXMEDIUM* medium, CRD* frame);
FXMEDIUM* clothMediumClone(FXMEDIUM* medium);
void clothLODSwitch(void* prevObject, void* prevData, void* curObject, void* curData);
void clothCopyMasterMUF(MUF* copy, MUF* master, const CLOTHDEF* def);
// Face and vertex normals of a two-sided grid mesh's first group (front half, back half negated).
void clothCalcNormals(MUF* mesh);
// Gives back what a cloth script that a fatal report cut short had read (harnesses only).
void clothAbandonLoad();

// --- The grid cloth solver ----------------------------------------------------------------------

using FX4 = float[4];

struct KLOTH {
  int32_t nodesAcross, nodesDeep;
  float* px;
  float* py;
  float* pz;
  float* vx;
  float* vy;
  float* vz;
  CLOTHDEF* def;
  float stiffness;
  float damping;
  MUF* mesh;
  CLOTHANCHOR* anchors;
  int32_t anchorCount;
  alignas(16) float rest[4][4];  // 2dx, dx, dz, 2dz in all four lanes
};

// Lane masks of one (group, row) position: X bend, X structural, Z structural, Z bend.
struct KLOTHMASKS {
  alignas(16) float m[4][4];
};
enum { KLOTH_MASK_XBEND, KLOTH_MASK_XSTRUCT, KLOTH_MASK_ZSTRUCT, KLOTH_MASK_ZBEND };
// Inner group, then last group of a row, for inner rows, row H - 2 and row H - 1.
extern const KLOTHMASKS g_klothMasks[6];

// The three kernels the solver reaches through a table, four nodes at a time.
struct KLOTHKERNELS {
  void (*spring)(KLOTH* k, int a, int b, const float* rest, float stiffness, const float* mask);
  void (*accelerate)(KLOTH* k, const VEC3* accel);
  void (*integrate)(KLOTH* k);
};
extern const KLOTHKERNELS g_klothKernels;

// Null (traced) when the grid cannot be a mesh; a short or missing initial mesh is fatal.
KLOTH* klothCreate(CLOTHDEF* def);
void klothSetStiffness(KLOTH* k, float stiffness);
void klothSetDamping(KLOTH* k, float damping);
void klothStep(KLOTH* k, CRD* frame);
void klothDestroy(KLOTH* k);
void klothRowSprings(KLOTH* k, int row, const KLOTHMASKS* inner, const KLOTHMASKS* last, float stiffness);
void klothWind(KLOTH* k, CRD* frame);
void klothWriteMuf(KLOTH* k);
// Writes a grid mesh's moved positions and normals into its buffer in place (made when missing).
void clothRefreshMesh(MUF* mesh);

// --- Explosions ---------------------------------------------------------------------------------

struct XPLODEDEF {
  int32_t id;
  float mass, spin, speed, speedVar, spinVar, maxWait;
  float clumpSize, clumpSize2, clumpVar, upthrust;
  int32_t maxTris;
  float maxEdge;
};

// The data record of an explosion medium's slot 0: its time left.
struct XPLODESLOT {
  float timer;
};

void xplodeInit();
void xplodeFree();
void LoadXplodeDesc(const char* name);
XPLODEDEF* FindXplodeDef(const char* name);
int xplodeDefCount();
float xplodeSetGravity(float g);
void xplodeStep(float step);
void xplodeAbandonLoad();
