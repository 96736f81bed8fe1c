// The effect modules that fly things through the world: particles and their emitters, wind
// emitters, and the modules that stay silent here (perturbations, volumes, effect sounds).
#pragma once
#include <cstdint>

#include "gamelibs/gseffects/fx.h"

struct DMF;

// --- Wind emitters ------------------------------------------------------------------------------

constexpr int WIND_MAX_DEFS = 10;
constexpr int WIND_MAX_EMITTERS = 30;

struct WINDDEF {
  int32_t id;
  float strength;
  float radius2;
  float invRadius2;
  float lift;
};

// Starts the module afresh: no live emitters, handle ids from 1, the definitions read from name.
void windInit(const char* name);
// Reads "scripts\" + name (the name carries its extension); a missing file is skipped.
void LoadWindDesc(const char* name);
WINDDEF* FindWindDef(const char* name);
// A new emitter's handle, or 0 for an unknown name or a full table.
int CreateWindEmitter(const char* name);
void DestroyWindEmitter(int id);
// 1 when the emitter is live: it follows the frame from now on.
int AttachWindEmitter(int id, CRD* frame);
// Measures the attached emitters' speeds over a frame step of step seconds.
void windStep(float step);
// The wind of every live emitter at a world position.
VEC3 windField(const DVEC3* pos);
// Live emitters and definitions (tests).
int windEmitterCount();
int windDefCount();

// --- Perturbations (the module stays off) -------------------------------------------------------

using PERTCALLBACK = int (*)();
int CreatePertEmitter(const char* name);
void DestroyPertEmitter(int id);
int AttachPertEmitter(int id, CRD* frame);
void pertSetCallback(PERTCALLBACK fn);
PERTCALLBACK pertGetCallback();
void pertSetBit(int n);
int pertGetBit(int n);
// The two per-frame steps of the media: nothing to disturb while the module is off.
void pertUpdateSurface(float dt);
void pertUpdateJoin(float dt);

// --- Volumes (no voxel texture is ever made, so no instance either) -----------------------------
// A particle whose shapes name a volume asks for an instance when it is made, updates and draws
// it with itself and frees it with itself; without a voxel texture the answer is no instance.

struct VOLUMEDEF {
  int32_t texWidth, texHeight;
  int32_t trilinear;
  int32_t parallelRays;
  int32_t wrap[3];
  int32_t colour[3];
  void* texture;  // always null: nothing builds the voxel texture
  char* name;
  char* voxels;
  VOLUMEDEF* next;
  VOLUMEDEF* prev;
};

struct VOLUMEINST {
  void* owner;
  VOLUMEDEF* def;
  void* texture;
  VOLUMEINST* next;
  VOLUMEINST* prev;
};

void volInit();
void LoadVolumeDesc(const char* name);
VOLUMEDEF* FindVolumeDef(const char* name);
VOLUMEINST* volCreateForParticle(void* owner, VOLUMEDEF* def);
VOLUMEINST* ALLOCVOLUME(const char* name);
void volUpdate(VOLUMEINST* inst, float dt);
void volRender(VOLUMEINST* inst);
// Unlinks and frees an instance; one that is not live (freed already) is left alone.
void volFree(VOLUMEINST* inst);
void volShutdown();
// The live instances, newest first (tests).
VOLUMEINST* volFirstInst();

// --- Effect sounds (never given an audio engine: silent) ----------------------------------------

void soundInit();
void LoadSoundDesc(const char* name);
void* FindSoundDef(const char* name);
int fxTriggerSound(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef);
void soundUpdate(float step);
void soundShutdown();

// --- Particles ----------------------------------------------------------------------------------

constexpr int PTL_NAME_MAX = 255;

enum { PTL_DIR_GIVEN = 1, PTL_DIR_WORLD = 2, PTL_DIR_FLAT = 4 };
enum { PTL_BOUNCE = 1, PTL_GNDKILL = 2, PTL_ALIGNVEL = 4, PTL_WIND = 8, PTL_FLUTTER = 16, PTL_AIRFLOW = 32 };

struct PTLSHAPE {
  float time;
  VOLUMEDEF* volume;
  DMF* model;
  float scale[4];
  uint32_t colour;  // 0x00RRGGBB
  FXRANGE avel[3];
  uint32_t ownAvel;
  int32_t kind;        // 0 model, 1 volume
  uint32_t ownsModel;  // 1 when this shape's SHAPE line loaded the model (a later shape's copy borrows it)
};

struct PARTICLEDEF {
  float volPeakAlpha, volInitAlpha, volFadeIn, volFadeOut;
  float wind;
  FXRANGE ivel[3];
  FXRANGE offset[3];
  FXRANGE accel[3];
  FXRANGE heading, pitch, speed, distance;
  FXRANGE life;
  uint32_t dirFlags;
  int32_t gravity;
  float groundOffset;
  uint32_t motionFlags;
  uint32_t impactId;
  PARTICLEDEF* impact;
  FXRANGE flutter;
  char* bounceFx;
  float bounce;
  int32_t groundContacts;
  char* effect;
  int32_t shapeCount;
  PTLSHAPE* shapes;
  char* name;
  uint32_t nameId;
  int32_t volBlend;
  PARTICLEDEF* next;
  PARTICLEDEF* prev;
};

struct PARTICLE {
  CRD* frame;
  DVEC3 position;
  VEC3 velocity;
  VEC3 accel;
  float rotation[3];
  float avelNow[4], avelStart[4], avelEnd[4];
  float scale[4];
  uint32_t colour;
  float age, life;
  float flutterFloor;
  int32_t contactsLeft;
  int32_t shape;
  int32_t nearView;
  int32_t dead;
  EFFECTINST* effect;
  VOLUMEINST* volume;  // the volume it carries, or null
  PARTICLEDEF* def;
  PARTICLE* next;
  PARTICLE* prev;
};

struct COLLIDERDEF {
  FXRANGE radius;
  FXRANGE shift[3];
  COLLIDERDEF* next;
  COLLIDERDEF* prev;
  uint32_t id;
};

void LoadParticleDesc(const char* name);
PARTICLEDEF* FindParticleDef(const char* name);
PARTICLEDEF* FindParticleDefByID(uint32_t id);
PARTICLE* CreateParticle(CRD* frame, const DVEC3* position, PARTICLEDEF* def);
void FreeParticle(PARTICLE* p);
void fxInitParticles();
void fxUpdateParticles(float dt);
void fxRenderParticles();
void fxFreeParticles();
// The colliders are read with the particles and never placed; emptying the list frees them.
void fxEmptyColliders();
// Gives back what a particle script that a fatal report cut short had loaded (harnesses only).
void fxAbandonParticleLoad();
PARTICLE* fxFirstParticle();
COLLIDERDEF* fxFirstCollider();
PARTICLEDEF* fxFirstParticleDef();

// --- Emitters -----------------------------------------------------------------------------------

struct EMITLINE {
  float time;
  FXRANGE count;
  FXRANGE interval;
  PARTICLEDEF* particle;
};

struct EMITTERDEF {
  float life;
  FXRANGE offset[3];
  EMITLINE* lines;
  int32_t lineCount;
  char* name;
  EMITTERDEF* next;
  EMITTERDEF* prev;
};

struct EMITTER {
  EFFECTINST* inst;
  EMITTERDEF* def;
  FXCALLBACK end;
  float age;
  int32_t line;
  float timer;
  EMITTER* next;
  EMITTER* prev;
};

void LoadEmitterDesc(const char* name);
EMITTERDEF* FindEmitterDef(const char* name);
EMITTER* ALLOCEMITTER(const char* name, void** cachedDef);
int fxTriggerEmitter(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                     void** cachedDef);
void fxStopEmitter(void* emitter);
void DestroyEmitter(EMITTER* e);
void fxInitEmitters();
void fxUpdateEmitters(float dt);
void fxFreeEmitters();
EMITTER* fxFirstEmitter();

// --- Sparks and debris --------------------------------------------------------------------------

constexpr int SPARK_MAX_EMITTERS = 100;
constexpr int SPARK_MAX_BURSTS = 500;
constexpr int SPARK_BUFFER_VERTS = 3000;
constexpr int BITZ_MAX_EMITTERS = 100;
constexpr int BITZ_MAX_BURSTS = 500;
constexpr int BITZ_BUFFER_VERTS = 4000;
constexpr int BITZ_MAX_RUNS = 500;

struct SPARKDEF {
  uint32_t id;
  float life;
  float invCount;
  float spread, gravity, sparkLife;
  float speed, thrust, length;
  uint32_t colour;  // 0xAARRGGBB, alpha 255
  float width;
  float fade;  // 255 / sparkLife^2, 0 for a life of 0
  int32_t vertexCount;
};

struct SPARKEMITTER {
  SPARKEMITTER* next;
  SPARKEMITTER* prev;
  EFFECTINST* inst;
  SPARKDEF* def;
  VEC3 prevPos;
  VEC3 lastBurst;
  FXCALLBACK end;
};

struct SPARKBURST {
  SPARKBURST* next;
  SPARKBURST* prev;
  SPARKDEF* def;
  float age;
  VEC3 origin;
  VEC3 dir;
  VEC3 carrierVel;
  uint32_t seed;
  float firstTime;
  int32_t vertsLeft;
};

// The clock that seeds new bursts (milliseconds; the system clock unless a harness pins it).
using FXMSCLOCK = uint32_t (*)();
void fxSetSparkClock(FXMSCLOCK clock);

void fxInitSparks();
void fxFreeSparks();
SPARKDEF* FindSparkDef(const char* name);
SPARKEMITTER* CreateSparks(const char* name);
int fxTriggerSpark(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef);
void fxStopSparks(void* emitter);
void fxUpdateSparks(float dt);
void fxRenderSparks();
int fxSparksUp();
int fxSparkDefCount();
SPARKBURST* fxFirstSparkBurst();
SPARKEMITTER* fxFirstSparkEmitter();
// The vertices the last draw of the sparks made (tests and benches).
int fxSparkVertsDrawn();
// The sparks' vertex buffer (tests read back what the last draw wrote).
struct VERTEXBUFFER* fxSparkBuffer();

struct BITZDEF {
  uint32_t id;
  float distance;
  float invCount;
  float spread;  // SPREAD x 0.01
  float gravity, life;
  float size;    // half width, at most 25
  float jitter;  // POS_XZ_VAR
  VEC3 dir;      // IVEL x 0.01
  uint32_t spare;
  MATERIAL material;
  float fade;  // 255 / life^2 with FADE, else 0
  int32_t vertexCount;
};

struct BITZEMITTER {
  BITZEMITTER* next;
  BITZEMITTER* prev;
  EFFECTINST* inst;
  BITZDEF* def;
  VEC3 prevPos;
  VEC3 lastBurst;
  FXCALLBACK end;
};

struct BITZBURST {
  BITZBURST* next;
  BITZBURST* prev;
  BITZDEF* def;
  float age;
  VEC3 origin;
  VEC3 carrierVel;
  VEC3 dir;
  float carrierSpeed;
  float window;
  uint32_t seed;
  float firstTime;
  int32_t vertsLeft;
};

struct BITZRUN {
  MATERIAL material;
  int32_t count;
};

void fxSetBitzClock(FXMSCLOCK clock);
void fxInitBitz();
void fxFreeBitz();
BITZDEF* FindBitzDef(const char* name);
BITZEMITTER* CreateBitz(const char* name);
int fxTriggerBitz(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                  void** cachedDef);
void fxStopBitz(void* emitter);
void fxUpdateBitz(float dt);
void fxRenderBitz();
int fxBitzUp();
int fxBitzDefCount();
BITZBURST* fxFirstBitzBurst();
BITZEMITTER* fxFirstBitzEmitter();
// The material runs of the last draw of the debris (tests).
int fxBitzRunCount();
const BITZRUN* fxBitzRuns();
struct VERTEXBUFFER* fxBitzBuffer();

// --- Effect lights ------------------------------------------------------------------------------

struct LIGHTSOURCE;

struct LIGHTPHASE {
  float time;
  float colour[3];
  float range, second;
  float height;
};

struct LIGHTDEF {
  int32_t phaseCount;
  LIGHTPHASE* phases;
  char* name;
  float life;
  int32_t attached;
  LIGHTDEF* next;
  LIGHTDEF* prev;
};

struct EFFECTLIGHT {
  LIGHTSOURCE* light;
  CRD* frame;
  float age, life;
  float colour[3];
  float range, second;
  float height;
  int32_t phase;
  LIGHTDEF* def;
  EFFECTINST* inst;
  FXCALLBACK end;
  EFFECTLIGHT* next;
  EFFECTLIGHT* prev;
};

void LoadLightDesc(const char* name);
void fxInitLights();
LIGHTDEF* FindLightDef(const char* name);
int fxTriggerLight(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef);
void fxStopLight(void* light);
void DestroyEffectLight(EFFECTLIGHT* light);
void fxUpdateLights(float dt);
void fxFreeLights();
EFFECTLIGHT* fxFirstEffectLight();
LIGHTDEF* fxFirstLightDef();

// --- Screen flashes -----------------------------------------------------------------------------

constexpr int FLASH_NAME_MAX = 31;

struct FLASHDEF {
  float delay;
  float fadeIn, full, fadeOut;
  float total;
  uint32_t colour;  // 0xAARRGGBB; alpha is the strength at full
  MATERIAL material;
  FLASHDEF* next;
  FLASHDEF* prev;
  float window[4];  // x, y, width, height
  char video[300];
  char name[FLASH_NAME_MAX + 1];
};

struct FLASH {
  int32_t strength;
  uint32_t spare[2];
  FLASHDEF* def;
  EFFECTINST* inst;
  FXCALLBACK end;
  FLASH* next;
  FLASH* prev;
};

struct FLASHQUAD {
  float x, y, u, v;
};

void LoadFlashDesc(const char* name);
void fxInitFlashes();
FLASHDEF* FindFlashDef(const char* name);
int fxTriggerFlash(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef);
void fxStopFlash(void* flash);
void DestroyFlash(FLASH* flash);
void fxUpdateFlashes();
void fxFreeFlashes();
FLASH* fxFirstFlash();
FLASHDEF* fxFirstFlashDef();
// The screen quad (four corners) and the material "fade" the module keeps.
const FLASHQUAD* fxFlashQuad();
MATERIAL fxFlashFadeMaterial();
// The flashes' step in the module table's form: flashes read their instance's age, not dt.
void fxFlashesStep(float dt);
