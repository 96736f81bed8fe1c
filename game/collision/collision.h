// The world's collision queries: the vehicle physics' ground contact, strut caches and wheel
// surfaces; the environment's zone boxes; and the cars' overlap and segment queries.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct GSSTRUT;
struct PARSER;
struct CRD;
struct CAR;
struct COLLISIONBOX;
struct EFFECT;

// Looks between a strut's top and end (model units) for the ground; non-zero on contact.
int CarGroundQuery(const float end[4], const float top[4], float contact[3], float normal[4], float surfaceVelocity[4],
                   float* compression);
// Copy a strut's four user words into the terrain query's cache and back.
void CarStrutBefore(uint32_t* userWords);
void CarStrutAfter(uint32_t* userWords);
// Friction scale and rolling drag under a wheel: 1.0 and 0 when no terrain kind answers.
void CarSurfaceFriction(const float position[4], float* friction, float* drag, GSSTRUT* strut);
// Bump rate and size under a wheel: 0 and 0 when none.
void CarSurfaceBumps(const float position[4], float* rate, float* size, GSSTRUT* strut);

// ---- Environment zone boxes: regions in shadow, lit, bound to an effect, with a sound environment. ----

enum { ENVCOL_SHADOW = 0, ENVCOL_LIGHT = 1, ENVCOL_DIRLIGHT = 2, ENVCOL_EFFECT = 3 };
enum {
  ENVCOL_MAXBOXES = 150,
  ENVCOL_MAXSHADOWS = 100,
  ENVCOL_MAXLIGHTS = 50,
  ENVCOL_MAXDIRLIGHTS = 50,
  ENVCOL_MAXEFFECTS = 16
};
// The sound environments a box names: a tunnel, a hangar, else the default outdoor sound.
enum { ENVCOL_EAX_TUNNEL = 3, ENVCOL_EAX_HANGER = 10, ENVCOL_EAX_DEFAULT = 16 };

struct ENVSHADOW {
  uint32_t word;  // 0
  uint32_t environment;
};
struct ENVLIGHT {
  float values[3];  // as written
  uint32_t environment;
};
struct ENVDIRLIGHT {
  float values[6];  // as written
  uint32_t environment;
};
struct ENVEFFECT {
  double position[3];  // as written
  EFFECT* effect;
};

// One box of the table: the box list read from its file (only the first box counts), its frame
// under the race's root frame, its kind and its kind's record.
struct ENVCOLBOX {
  COLLISIONBOX* boxes;
  CRD* frame;
  int32_t kind;
  void* record;
};

using ENVCOLCALLBACK = void (*)(int kind, void* record);

// Reads a box from the rest of an ADDOBJ line whose file extension begins with "b": the parser's
// token holds the name without its extension. 1 when a box was added, 0 (traced) otherwise.
int LoadEnvColBox(PARSER* parser);
// Calls back, in table order, with the kind and record of every box that strictly contains the
// point in the box's own frame (a point on a face is outside).
void QueryEnvColBoxes(const VEC3* point, ENVCOLCALLBACK callback);
// Frees every box's list and frame (the race's layers are unloaded) and empties the table.
void FreeEnvColBoxes();
// Empties the table and the kind tables (before a race's layers are read).
void ResetEnvColBoxes();
// The number of boxes and a box of the table (tests and the views).
int GetNumEnvColBoxes();
const ENVCOLBOX* GetEnvColBox(int index);

// ---- Cars against cars. ----

// What the car queries read of a car: its frame, its position now and before this step, its world
// velocity, its collision box bounds (x min, x max, y min, y max, z min, z max, in the frame's
// space; null: none) and its radius.
struct CARCOLLISION {
  CRD* frame;
  VEC3 position;
  VEC3 prevPosition;
  VEC3 velocity;
  const float* bounds;
  float radius;
};
// How the queries reach the cars: the next car of the race (null gives the first), what they read of
// a car (0: pass over it) and the car being updated, which the segment test leaves out.
struct CARQUERYHOOKS {
  CAR* (*next)(CAR* car);
  int (*read)(CAR* car, CARCOLLISION* out);
  CAR* (*updated)();
};
// The defaults, which the car module installs as the program starts (game/car's carquery.cpp,
// linked as objects with these queries): the race's car list, each car its record's frame and
// positions without a box and with radius 0, and no car being updated. A null entry, or a null
// table, keeps queries that meet no car.
void SetCarQueryDefaults(const CARQUERYHOOKS* hooks);
// Installs the race's hooks over the defaults: a null entry keeps the default's; null restores
// the defaults.
void SetCarQueryHooks(const CARQUERYHOOKS* hooks);

// Tests the segment a..b against the box of every car but the one being updated; the nearest hit
// wins: its entry point, its face normal in world axes with y set to 0, the car's velocity and the
// box test's result. 1 on a hit; else 0 with the result the largest float.
int CarsSegmentHit(const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal, VEC3* velocity, float* result);
// 1 when the segment a..b meets that one car's box (a car read without a box is never met).
int CarSegmentBlocked(CAR* car, const VEC3* a, const VEC3* b);
// 1 when a's swept sphere (over its last step) overlaps b's sphere.
int CarsOverlap(CAR* a, CAR* b);
// 1 when the car's swept sphere overlaps any other car's sphere.
int CarOverlapsAny(CAR* car);
