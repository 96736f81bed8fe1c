// Cars of the race: the pool of CAR records, their descriptions, their per-frame update and drawing.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aelist.h"
#include "engine/qvmath/qvmath.h"

struct CRD;
struct HOBJ;
struct HOBJECT;
struct HCAM;
struct HANIM;
struct DMF;
struct SHDW;
struct GSMODEL;
struct EFFECTINST;
struct CARDESC;
struct MOVPART;
struct STRUTEXT;
struct emitter;

constexpr int MAXCARS = 10;

// The five engine emitters of a car.
enum { CAR_IDLE_FX = 0, CAR_EXT_FX = 1, CAR_INT_FX = 2, CAR_SPLUTTER_FX = 3, CAR_WHINE_FX = 4, CAR_ENGINE_FX = 5 };
// The four zone kinds a car's light answers to (the box kinds are 0 scale, 1 colour, 2 ambient, 3 effect).
enum { CAR_ZONE_SCALE = 0, CAR_ZONE_EFFECT = 1, CAR_ZONE_COLOUR = 2, CAR_ZONE_AMBIENT = 3 };

// One wheel, in wheel-position order (0 rear left, 1 rear right, 2 front left, 3 front right).
struct CARWHEEL {
  emitter* sound;
  uint8_t contact;
  int32_t soundIndex;  // -1 until a surface sound is chosen
  float compression;
  float rate;          // the model's spin of this wheel
  int32_t skidding, slipping, sliding;
  uint32_t surface;
};

// One car of the race.
struct CAR {
  // Drawing (zones and light colour).
  int32_t zone[4];
  float targetColour[3];
  float colour[3];
  SHDW* shadow;
  CRD* shadowFrame;
  CAR* next;
  CAR* prev;
  char driverName[80];
  emitter* engineFx[CAR_ENGINE_FX];
  uint32_t display[3];    // body, interior, driver: what the views draw
  HOBJ* body;
  HOBJ* interior;
  HOBJ* driver;
  HOBJ* shadowHobj;
  HOBJECT* bodyNode;
  HOBJECT* brakeNode;     // "blt", or null
  DMF* headLight;
  DMF* brakeOn;
  DMF* brakeOff;
  DMF* reverseLight;
  DMF* bonnet;
  HCAM* exhaustCam[2];
  EFFECTINST* exhaustFx[2];
  int32_t windEmitter;    // the car's own "CAR" wind emitter, 0 none
  int32_t wakeEmitter;    // the car's own "WAKE" perturbation emitter, 0 none
  EFFECTINST* strobeFx;
  HANIM* driverAnim;
  HANIM* driverAnimInst;
  CARWHEEL wheels[4];
  MOVPART* movParts;
  char descName[32];      // the description the car was made from
  int32_t descIndex;
  int32_t controller;     // 0 player, 1 computer driver, 2 network
  int32_t poolIndex;      // 0..9
  GSMODEL* playerModel;
  GSMODEL* aiModel;
  GSMODEL* model;         // the one driven
  int32_t attach[4];      // the model's slots of "REARLEFT", "REARRIGHT", "FRONTLEFT", "FRONTRIGHT"
  STRUTEXT* struts;
  CRD* frame;
  VEC3 position;
  VEC3 prevPosition;
  VEC3 velocity;          // world
  VEC3 localVelocity;     // body axes; z is the car's signed speed
  VEC3 force, torque;
  float angles[3];        // radians
  int32_t angles16[3];    // 16-bit angle units; [1] is the heading
  VEC3 spin;
  void* strutEffects;
  int32_t revs;
  int32_t started;
  int32_t manualShift;
  int32_t braking;
  int32_t reverse;
  uint8_t aiId;
  float drive;            // -1 full throttle .. +1 full brake or reverse
  float steer;
  float displaySteer;
  uint32_t netPlayerId;
  int32_t remoteBlend;
  int32_t stepper;        // the physics model's integrator
  float blendTime;
  uint32_t paused;
  aeFrame soundFrame;     // the car's pose as the audio engine follows it
  float outOfWorld;       // seconds the car has been below the ground or beyond the world's edges
};

// ---- The pool (runs without the simulation: the mission reader makes bare records). ----

// What the game's car simulation does for the pool; the pool works alone when none is installed.
struct CARSYSTEM {
  void (*build)(CAR* car, CARDESC* desc);
  void (*release)(CAR* car);
  void (*freeHierarchies)(CAR* car);
  void (*place)(CAR* car);
  void (*settle)(CAR* car);
};
void SetCarSystem(const CARSYSTEM* system);

// The pool of cars: 10 free records.
void InitCARs();
// Makes a car from a description name: fatal "MakeCAR() - Unknown CAR type %s" when unknown,
// "MAXCARS %d reached" when the pool is empty.
CAR* MakeCAR(const char* descName);
// Takes a record for a description: fatal "MAXCARS %d reached" when the pool is empty.
CAR* AllocCAR(CARDESC* desc);
// Releases a car's parts and gives its record back.
void ReleaseCAR(CAR* car);
// As ReleaseCAR; the camera's focus leaves it first.
void FreeCAR(CAR* car);
void FreeAllCARs();
// Releases every car and empties both lists.
void ReleaseAllCARs();
int GetNumCARs();
// The car of a pool index 0..9, else null.
CAR* GetCARByIndex(int index);
// The next used car (null gives the first).
CAR* NextCAR(CAR* car);
CAR* FindNetCAR(uint32_t playerId);
CAR* FindCARByAI(uint8_t id);
void SetFocusCAR(CAR* car);
CAR* GetFocusCAR();
// The player's car, null when none.
void SetPlayerCAR(CAR* car);
CAR* GetPlayerCAR();
// Puts the car at a position, turned by its 16-bit angles, 50 above the ground.
void PlaceCAR(CAR* car, float x, float y, float z);
// Puts the car's pose into its physics model and settles it.
void ResetCarMotion(CAR* car);
// Gives a network car its stepper.
void SetCAREdgePush(CAR* car);
// The car of the physics queries and whether it touches another car.
CAR* GetUpdateCAR();
int IsUpdateCARSet();
int GetUpdateCARContact();
void SetUpdateCAR(CAR* car, int contact);

// ---- The simulation (game_carsim). ----

// The player's inputs this frame, read from the control bindings.
struct CARINPUT {
  float drive, turn;
  int gearUp, gearDown, resetCar, handBrake, view;
};
using CARINPUTREADER = void (*)(CARINPUT* out);
// Installs the bindings' reader; without one the player's inputs are all 0.
void SetCarInputReader(CARINPUTREADER reader);

// Installs the simulation into the pool and empties the moving-part and extension pools.
void InitCarSystem();
// Looks up both effect names of every description in the effects library (null when unknown).
void ResolveCarDescEffects();
// Per frame: every car's controls and physics step; network cars even while paused.
void UpdateCars();
void UpdateNetCars();
void SetAllCARsStarted(int flag);
void SetCARPosition(CAR* car, float x, float y, float z);
void ResetCAR(CAR* car, int withAI);
void StopAllCars();
// The physics model's wheel index of the car's wheel k (its attachment's strut), as the physics
// step reads wheel k; k itself when that strut has no wheel.
int GetCARWheelSlot(const CAR* car, int k);
// Every car's wheel-effect struts freed and made anew (a replay starts, the replay panel seeks).
void ResetAllFXStruts();
int IsPointInAnyCAR(const VEC3* point);
// The steps of one car's frame, for the race loop and tests.
void UpdateCARControls(CAR* car, float dt);
void UpdateSteerDisplay(CAR* car, float dt);
void PlayerControls(CAR* car, float dt);
// Drive and steer from the car's computer driver.
void AIControls(CAR* car);
void AutoGears(CAR* car);
void AutoPedals(CAR* car);
void ManualGears(CAR* car);
void ManualPedals(CAR* car);
void StepCARPhysics(CAR* car, float dt);
void SyncCARFrame(CAR* car);
void PostStepCAR(CAR* car, float dt);
void UpdateWheelVisuals(CAR* car, float dt);
void EdgePush(CAR* car);
// Keeps a car out of the solid scenery (tyre walls, gantry legs, trunks, rocks): its nose and
// its tail are pushed out of any box they entered and the speed into the box turned back a
// little, so that a car driven into a wall stops there.
void CollideCARWithScenery(CAR* car);
// A car below the ground or beyond the world's edges for a quarter of a second is put back on
// the course as RESET_CAR puts it (the player's view chosen again), whoever drives it.
void KeepCARInWorld(CAR* car, float dt);
void CrashCheck(CAR* car);
// The smoothed steering of the player.
float GetPlayerSteer();
void SetPlayerSteer(float steer);
// The world's half extent the edge push keeps cars inside (0: none).
void SetCarWorldExtent(float halfWidth, float halfDepth);

// Engine sounds, exhaust and brake lights.
void UpdateEngineSounds(CAR* car);
void ExhaustBackfire(CAR* car, int n);
void StopExhaustEffects(CAR* car);
void UpdateBrakeLight(CAR* car);
// The splutter choice of the last engine-sound update (shared by all cars).
int GetSplutterChoice();

// Car descriptions read from the "vehicles" script.
void LoadVehicleDesc(const char* scriptName);
int GetNumCarDescs();
// The description name of an index; fatal beyond the count.
const char* GETCARNAME(int index);

// Car drawing, lights and name tags (game/general).
void PrepareCarDrawing();
void InitCarLighting();
void GetSunLightColour(CAR* car);
void DrawCars();
void DrawNameTags();
void SetPlayerCar(int index, int playerControls);
// Puts the cars back on the grid, the player's under control unless it is the demonstration.
void RestartRace(int playerControl);
void WatchReplay();
