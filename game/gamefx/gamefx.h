// The game's side of the effects library: its hooks, the fade overlay, the track's terrain
// effects, tyre tracks, and the sky with its sun, lens flares and horizon.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"
#include "engine/qvmats/qvmat.h"

struct SCENE;
struct CRD;
struct ENVOBJ;
struct VERTEXBUFFER;
struct EFFECT;
struct VIEWPORT;

// ---- Fade overlay: one flat translucent colour over the current viewport. ----

struct FADEVB {
  VERTEXBUFFER* vb;
  uint16_t* indices;  // 6: two triangles over the corners top-left, top-right, bottom-right, bottom-left
  MATERIAL material;  // the shared "FADEVBMAT"
  uint32_t colour;    // ARGB; alpha 0 draws nothing
};

// Makes the buffer and index list and takes the shared material; returns 1 (failures are fatal).
int fadevbCreate(FADEVB* fade);
void fadevbSetColour(FADEVB* fade, uint32_t colour);
// Covers the current viewport with the colour; returns 1.
int fadevbDraw(FADEVB* fade);
// Releases the buffer and index list; the shared material stays for the rest of the run.
void fadevbFree(FADEVB* fade);
// The shared material, null before the first overlay (tests).
MATERIAL fadevbSharedMaterial();
// Forgets the shared material after the material system was shut down (tests).
void fadevbForgetSharedMaterial();

// ---- The game's sound as the track effects reach it. ----

struct aeEngine;
struct emitter;
// The game's audio engine (null: none), a 3-D sound by name (0: none), a looping 3-D emitter of a
// sound made into *out and not started (null: none; the arguments as the sound layer takes them:
// level, rolloff, trigger, flag bits, offset) and the sound-only random draw. The race installs
// them as the program starts (game/general's fxlink.cpp), so that the track effects include
// nothing of the rooms above them.
struct FXGAMESOUND {
  aeEngine* (*audioEngine)();
  uint32_t (*find3DSample)(const char* name);
  void (*loopEmitter)(emitter** out, uint32_t sound, int level, float rolloff, int trigger, int flags,
                      const float* offset);
  int (*soundRand)();
};
// A null entry, or a null table, keeps the defaults of effects without the game: no engine, no
// sound, no emitter, draws of 0.
void SetFXGameSound(const FXGAMESOUND* sound);
const FXGAMESOUND& FXGameSound();

// ---- Hooks into the effects library. ----

// Sets the library's world scale, starts it and installs the game's hooks.
void fxInstallGameHooks(SCENE* scene);
// Hands the world's wind (four floats) to the effects library.
void fxSetTrackWind(const float* wind);
// Starts the particles, cloth and effects of an environment layer's objects, from its first object
// read (first) on in the order they were read, while their layer type is layerType.
void fxStartLayerEffects(int layerType, ENVOBJ* first);

// ---- Terrain effect definitions (the track's "env\<track>.trk"). ----

enum { TERRAINDEF_MAX = 30, TERRAINDEF_MAX_IDS = 20, TERRAINDEF_MAX_DEBRIS = 12, TERRAINDEF_NAME_SIZE = 32 };
enum { DEBRIS_LEFT = 0, DEBRIS_RIGHT = 1, DEBRIS_OTHER = 2 };

struct TERRAINDEBRIS {
  int32_t count;
  EFFECT* effect[TERRAINDEF_MAX_DEBRIS];
  float speedLimit[TERRAINDEF_MAX_DEBRIS];  // physics units per second; the largest float: no limit
};

struct TERRAINDEF {
  char name[TERRAINDEF_NAME_SIZE];
  MATERIAL trackMaterial;
  int32_t ids[TERRAINDEF_MAX_IDS];  // indices into the terrain database
  int32_t idCount;
  void* reserved;  // a list the script never fills; only released
  int32_t reservedCount;
  uint32_t sound;  // the 3-D sound's handle, 0 for none
  // Fed to the vehicle physics through the wheel-surface callbacks, in this order.
  float rollingFriction, staticFriction, bumpFrequency, bumpAmplitude;
  float persist, persistFactor;  // seconds; 1 / persist², 0 when persist is 0
  TERRAINDEBRIS debris[3];
  int32_t cameraWater, track, skid, road;
};

struct TRACKTIMINGS {
  float length;           // distance between fixed vertex pairs of a strip
  float renderDistance2;  // squared
  float time, fadeTime;
  float skidTime, skidFadeTime;
};

void InitTerrainDefs();
// Reads "<trackPath folder>env\<track>.trk" (trackPath is "tracks\<t>\<t>").
void ReadTerrainDefs(const char* trackPath);
// Reads one ".trk" script by its path (the loader's and the tests' entry).
void ReadTerrainDefsFile(const char* path);
void FreeTerrainDefs();
// The first definition that lists the terrain id, or null.
TERRAINDEF* FindTerrainDef(int id);
// The effect of the first entry of the block whose limit is above the speed, or null.
EFFECT* FindDebrisEffect(const TERRAINDEF* def, int block, float speed);
int GetTerrainDefCount();
TERRAINDEF* GetTerrainDef(int index);
const TRACKTIMINGS* GetTrackTimings();
// Gives back a script that a fatal hook threw out of (harnesses only).
void AbandonTerrainDefsForRecovery();

// ---- Tyre tracks. ----

enum { TRACK_SEG_VERTS = 22, TRACK_INDEX_COUNT = 60 };

struct TRACKBUFFER;

struct TRACKVERT {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct TRACKSEG {
  TRACKBUFFER* owner;
  int32_t inUse, open, visible;
  float life, fadeTime, alphaRate;
  uint16_t vertexCount, indexCount;
  MATERIAL material;
  float last[3];
  float side[3];  // the last unit side vector, kept while the wheel gives no direction
  TRACKSEG* prev;
  TRACKSEG* next;
};

struct TRACKBUFFER {
  int32_t count;
  VERTEXBUFFER* vb;
  TRACKVERT* verts;  // count * 22, segment k owns 22k .. 22k + 21
  TRACKSEG* segs;
  TRACKSEG* freeList;
  TRACKSEG* used;  // newest first
  TRACKSEG* oldest;
};

void InitTrackIndices();
void ResetTrackIndices();
const uint16_t* GetTrackIndices();
void SetTrackRenderDistance(float distance);
TRACKBUFFER* CreateTrackBuffer(int segments);
void ResetTrackBuffer(TRACKBUFFER* buffer);
void FreeTrackBuffer(TRACKBUFFER* buffer);
void UpdateTracks(TRACKBUFFER* buffer, float dt);
void DrawTracks(TRACKBUFFER* buffer);
// A new open segment, or null when the buffer is full of open ones. With no direction of travel
// (or one along the strut) the side falls back to the x axis: callers pass the car's forward axis.
TRACKSEG* CreateTrack(TRACKBUFFER* buffer, const VEC3* p, const VEC3* travel, const VEC3* strut, float width,
                      MATERIAL material, float life, float fadeTime, int alpha);
TRACKSEG* ExtendTrack(TRACKSEG* seg, const VEC3* p, const VEC3* strut, float width, MATERIAL material, float step,
                      float life, float fadeTime, int alpha);
void EndTrack(TRACKSEG* seg);
// The race's two buffers of 200 segments (the wheels lay theirs in the second); made at race load.
void CreateRaceTrackBuffers();
TRACKBUFFER* GetRaceTrackBuffer(int index);
void FreeRaceTrackBuffers();

// ---- Sky: sun, lens flares and horizon. ----

// One lens-flare element: a square fan of half-size s around its centre.
struct SUNFLARE {
  float points[9][2];  // (0, -s), (s, -s), (s, 0), (s, s), (0, s), (-s, s), (-s, 0), (-s, -s), centre
  uint32_t minIn, maxIn, minOut, maxOut;
  int32_t near2, far2;  // squared screen distances
  float position;       // along the flare axis: 0 at the sun, 0.5 at the screen centre
  float halfSize;
  MATERIAL material;
  SUNFLARE* next;
};

struct SUN {
  CRD* frame;
  float offset[4];  // from the camera
  int32_t shape;    // -1: none
  SUNFLARE* flares; // the element defined last first
};

// What the sky needs of the race's camera: its frame, the 3-D viewport, the camera view (view 1
// shows no flares), the options' flag bits (4: sun flares) and a line-of-sight test against the
// collision shape of the car the camera is on (null: none). The race loop sets it before every
// drawn frame, paused or not; FreeSun forgets it with the race.
struct SKYVIEW {
  CRD* camera;
  VIEWPORT* viewport3d;
  int view;
  uint32_t options;
  int (*carBlocks)(const VEC3* from, const VEC3* to);
};
void SetSkyView(const SKYVIEW* view);

enum { SUN_FLARE_VERTS = 1500, SUN_OPT_FLARES = 4 };

void ClearSky();
void InitSun();
// Reads "<name>.sun"; the sun, or null when the script has no DEFSUN.
SUN* LoadSun(const char* name);
SUN* GetSun();
// The vertices the last DrawSunFlares wrote and the glare's alpha (tests).
int GetSunFlareVertexCount();
uint32_t GetSunGlareColour();
// Gives back a script that a fatal hook threw out of (harnesses only).
void AbandonSunForRecovery();
void SetHorizon(const char* name, const char* second, int number);
void UpdateSky();
void DrawSun();
void DrawSunFlares();
// Frees the sun's frame, flares, buffers and glare, and forgets the race's view.
void FreeSun();
void FreeHorizon();

// ---- Wheel effect struts: tracks, debris and surface sound per strut of a car. ----

struct GSSTRUT;
struct GSMODEL;
struct EFFECTINST;

struct FXSTRUT {
  GSSTRUT* strut;  // the physics strut node, also the key of the wheel-surface callbacks
  emitter* sound;
  float baseFreq;
  EFFECT* debris;
  EFFECTINST* debrisInst;
  TRACKSEG* track;
  TERRAINDEF* current;
  TERRAINDEF* previous;
  TERRAINDEF* persisted;
  float persistTimer;
  int32_t lastId;  // -1: no ground known
  FXSTRUT* next;
};

// What the wheel effects read of a car after its physics step; the car module fills it. Velocities
// are in physics units per second, the local one in the car's axes (x sideways, z forward).
struct FXCARSTATE {
  CRD* frame;
  GSMODEL* model;
  VEC3 localVelocity;
  VEC3 worldVelocity;
  FXSTRUT* struts;  // the car's records, newest first
  // The ground material under a strut (null: none known).
  MATERIAL (*groundMaterial)(const GSSTRUT* strut);
};

// The surface sound as the wheel effects use it: a looping 3-D sound attached to a frame at an
// offset and playing, its frequency, its end, and the sound-only random draw. The game's sound
// layer is the default; tests install a recording one (null restores the default).
struct FXSTRUTSOUND {
  // Starts a looping sound into *out, the record's own field: the audio engine keeps that address
  // as the emitter's owner and clears it when the emitter goes.
  void (*start)(emitter** out, uint32_t sound, CRD* frame, const float* offset);
  void (*setFreq)(emitter* e, int hz);
  void (*destroy)(emitter** e);
  int (*rand)();
};
void SetFXStrutSound(const FXSTRUTSOUND* sound);

enum { FX_OPT_WHEEL_EFFECTS = 2 };

void CreateFXStruts(FXCARSTATE* car);
void FreeFXStruts(FXCARSTATE* car);
// Frees a car's records and makes them anew (replays): the pass over every car is the car module's.
void ResetFXStruts(FXCARSTATE* car);
// After each physics step of the car: options are the options' flag bits, slowMotion the scale.
void UpdateFXStruts(FXCARSTATE* car, float dt, uint32_t options, float slowMotion);
void EndFXTracks(FXSTRUT* first);
void StopFXDebris(FXSTRUT* first);
void StopFXSounds(FXSTRUT* first);
// The car's record of a strut node, or null.
FXSTRUT* FindWheelStrutFx(FXCARSTATE* car, const void* key);
