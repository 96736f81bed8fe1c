// The vehicle physics library: rigid-body models on struts with wheels, tyres and an engine, the
// physics data file that defines them and the tyre table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvmath/qvmath.h"

// Names in the physics data hold at most 19 characters and a terminating zero.
constexpr int GS_NAME_SIZE = 20;
constexpr int GS_MAX_CURVE_POINTS = 20;
constexpr int GS_MAX_GEARS = 8;
// Contact planes queued for one constraint pass.
constexpr int GS_MAX_PLANES = 10;
// Floats of a model's state: position, velocity, angular velocity, quaternion (w, z, x, y),
// four wheel spins and the engine revs.
constexpr int GS_STATE_SIZE = 18;
// Wheel slots (a wheel's MODEL_INDEX).
constexpr int GS_WHEEL_SLOTS = 4;

// ---- Definitions read from the physics data file. ----

// One engine of the physics data.
struct GSENGINEDEF {
  VEC3 cofg;                              // COFG, kept for the editor
  float torqueCurve[GS_MAX_CURVE_POINTS]; // relative torque, equally spaced from idle to max revs
  int32_t curvePoints;
  int32_t maxTorque;
  int32_t idleRevs;
  int32_t maxRevs;
  float curveScale;                       // (points - 1) / (max - idle), 0 when max <= idle
  float gearRatios[GS_MAX_GEARS];         // gear 0 first
  int32_t gearCount;
  float finalDrive;
  float friction;                         // engine braking per rev above idle
  float clutchBiteMin;
  float clutchBiteMax;
  int8_t throttleIndex;
  char name[GS_NAME_SIZE];
  int32_t inUse;
};

// The tyre of one strut.
struct GSWHEELDEF {
  char label[GS_NAME_SIZE];  // the attachment label most recently named in the strut
  float radius;
  float friction;
  float skidThreshold;
  float slipThreshold;
  float slideThreshold;
  float skidFriction;
  float slipFriction;
  float slideFriction;
  float steerFactor;         // full steering turns the wheel by pi / this
  int8_t brakeIndex;
  int8_t engineIndex;        // non-zero: driven
  int8_t steeringIndex;
  int8_t modelIndex;         // wheel slot 0..3
};

// One strut: a spring along a fixed direction of the body.
struct GSSTRUTDEF {
  VEC3 position;             // mount, model coordinates
  VEC3 direction;            // unit, from the two orientation angles
  float angles[2];           // orientation, degrees as written
  float length;
  float minLength;
  float stiffness;
  float damping;
  float maxForce;            // 0: no limit
  GSWHEELDEF* wheel;         // null for a strut without a wheel
  GSSTRUTDEF* next;
};

// A named point of a model that the game follows.
struct GSATTLABEL {
  char name[GS_NAME_SIZE];
  int32_t kind;              // always 1
  GSSTRUTDEF* strut;
  GSATTLABEL* next;
};

// The physical block of a model definition, which every model instance points to.
struct GSPHYSDEF {
  float mass;
  VEC3 inertia;              // diagonal
  VEC3 cofg;                 // centre of gravity, model coordinates
  GSATTLABEL* labels;
  int32_t labelCount;
  GSSTRUTDEF* struts;
};

// One model definition of the physics data.
struct GSMODELDEF {
  char name[GS_NAME_SIZE];
  GSPHYSDEF phys;
  GSMODELDEF* next;
  char engineType[GS_NAME_SIZE];
};

// ---- The records of one model instance. ----

// The state of one strut's tyre.
struct GSWHEEL {
  float brake;               // -1..1
  float steer;               // radians
  int32_t skid;
  int32_t slip;
  int32_t slide;
  // The steer's cosine, sine, and rolling direction's angle and its tangent, kept while the steer
  // stays the same (every derivative of an update needs them).
  int32_t turnKnown;
  float turnOf, turnCos, turnSin, turnAngle, turnTan;
};

// One strut of a model (body axes, relative to the centre of gravity unless stated).
struct GSSTRUT {
  VEC3 contact;              // where the strut meets the ground
  VEC3 wheelPos;             // mount + direction * (length - compression), model coordinates
  VEC3 contactVel;
  VEC3 normal;               // ground normal at the contact
  VEC3 surfaceVel;
  float compression;         // 0 when not touching
  float extensionRate;       // negative while the strut is pushed in
  float force;               // 0 when not touching
  GSWHEEL* wheel;            // null for a strut without a wheel
  uint32_t user[4];          // belong to the ground query
  GSSTRUTDEF* def;
  GSSTRUT* next;
  int32_t touching;          // the last ground query found a contact
};

// The engine of a model.
struct GSENGINE {
  float throttle;            // -1..1, negative drives backwards
  float clutch;              // 0..1
  int32_t gear;
  float torque;              // before the clutch
  GSENGINEDEF* def;
  GSENGINE* next;
};

// One attachment slot: kind (1) and the strut node it follows; zero in both when free.
struct GSATTACHMENT {
  int32_t kind;
  GSSTRUT* strut;
};

struct GSMODEL;
// Derivative routine: the derivative of a state; the time is not used.
using GSDERIVFUNC = void (*)(float time, float* state, float* derivative);
// Constraint routine: corrects a trial state against the state before a step of length h.
using GSCONSTRAINTFUNC = void (*)(float h, const float* before, float* trial);

// What an integrator works on.
struct GSINTEGRATION {
  int32_t count;             // always GS_STATE_SIZE
  float time;                // stays 0
  float h;                   // the substep
  float* state;
  float* derivative;
  float* out;                // the state itself
  float* k2;
  float* k3;
  float* k4;
  float* trial;
  GSDERIVFUNC derive;
  GSCONSTRAINTFUNC constrain;
};

// One simulated body.
struct GSMODEL {
  float state[GS_STATE_SIZE];
  float derivative[GS_STATE_SIZE];
  GSINTEGRATION integ;
  float extraMass;
  VEC3 extForce;             // body axes, for the next update only
  VEC3 extTorque;
  float rot[9];              // body to world, row-major, rebuilt after each update
  VEC3 angles;               // e0, e1, e2, rebuilt after each update
  VEC3 acceleration;         // world
  float planeNormal[GS_MAX_PLANES][4];
  float planeVel[GS_MAX_PLANES][4];
  int32_t planeCount;
  int32_t callerPlanes;      // planes of the caller that hold for the whole update
  int32_t integrator;        // 0 Euler, 1 second order, other fourth order
  GSSTRUT* struts;
  GSENGINE* engines;
  GSPHYSDEF* def;
  GSATTACHMENT* attachments; // def->labelCount slots
};

// ---- Set-up. ----

// Reads "scripts\model.txt" and "scripts\tyrdat.dat", forgetting definitions read before.
void gsInitModels();
// Marks the definitions as not loaded (shutdown).
void gsResetModels();

// The ground query: finds the ground on the segment from top to end (world, model units).
// The surface velocity arrives zeroed. Returns non-zero on contact.
using GSGROUNDQUERY = int (*)(const float end[4], const float top[4], float contact[3], float normal[4],
                              float surfaceVelocity[4], float* compression);
// Receives the four user words of a strut before and after its ground query.
using GSSTRUTCALLBACK = void (*)(uint32_t* userWords);
// The friction scale and rolling drag under a wheel (position: the body's world position).
using GSFRICTIONQUERY = void (*)(const float position[4], float* friction, float* drag, GSSTRUT* strut);
// The bump rate and bump size under a wheel.
using GSBUMPQUERY = void (*)(const float position[4], float* rate, float* size, GSSTRUT* strut);

// Installs the ground query; null restores the flat ground y = 30.48.
void gsSetGroundQuery(GSGROUNDQUERY query);
// Installs the two strut callbacks (each may be null).
void gsSetStrutCallbacks(GSSTRUTCALLBACK before, GSSTRUTCALLBACK after);
// Installs the surface friction query (null: friction 1, no drag).
void gsSetSurfaceFrictionQuery(GSFRICTIONQUERY query);
// Installs the surface bump query (null: no bumps).
void gsSetSurfaceBumpQuery(GSBUMPQUERY query);
// Sets the world scale s: game positions times s are model positions.
void gsSetWorldScale(float s);

// ---- The physics data. ----

// Reads a physics data file; 1 when read, 0 when it cannot be opened. Bad data is fatal.
int LoadModelData(const char* fileName);
// Reads the tyre table; a missing file or bad data is fatal.
void gsLoadTyreData(const char* fileName);
// What the two readers below return: read, the file cannot be opened, or its data refused.
constexpr int GS_READ_OK = 1;
constexpr int GS_READ_MISSING = 0;
constexpr int GS_READ_REFUSED = -1;
// Reads a physics data file as LoadModelData does, but returns GS_READ_REFUSED with the report
// (naming the file and line) in error instead of ending the process. Definitions read before the
// refusal stay until gsFreeDefinitions or the next gsInitModels.
int gsReadModelData(const char* fileName, char* error, size_t errorSize);
// Reads the tyre table as gsLoadTyreData does, returning a refusal as gsReadModelData does.
int gsReadTyreData(const char* fileName, char* error, size_t errorSize);
// The first engine in use of that name (case ignored), or null.
GSENGINEDEF* gsFindEngine(const char* name);
// The first model definition of that name (exact), or null when none or nothing is loaded.
GSMODELDEF* gsFindModelDef(const char* name);
// The number of engine definitions in use.
int gsGetNumEngines();
// The tyre table's side value for a load, an angle (radians) and a third value.
float gsTyreLookup(float load, float angle, float third);

// ---- Instances. ----

// A new model of the named definition, or null. Set its angles before the first update.
GSMODEL* gsCreateModel(const char* name);
// Frees a model with its struts, wheels, engine and attachment slots.
void gsDestroyModel(GSMODEL* model);
// Advances a model by dt seconds in substeps of at most 0.05 s.
void gsUpdateModel(GSMODEL* model, float dt);
// Chooses the integrator: 0 Euler, 1 second order, other fourth order.
void gsSetIntegrator(GSMODEL* model, int32_t kind);

// ---- Controls. ----

// Steers the wheels of a steering index: angle = value * pi / steer factor.
void gsSetSteering(GSMODEL* model, float value, int32_t index);
// Brakes the wheels of a brake index (value clamped to -1..1).
void gsSetBrake(GSMODEL* model, float value, int32_t index);
// Sets the throttle of the engines of a throttle index (clamped to -1..1).
void gsSetThrottle(GSMODEL* model, float value, int32_t index);
// Sets the clutch of every engine (clamped to 0..1).
void gsSetClutch(GSMODEL* model, float value);
// Selects a gear when 0 <= gear < the engine's gear count.
void gsSetGear(GSMODEL* model, int32_t gear);
// The current gear, 0 without an engine.
int32_t gsGetGear(GSMODEL* model);
// The engine's idle revs, 0 without an engine.
int32_t gsGetIdleRevs(GSMODEL* model);
// Sets the engine revs.
void gsSetRevs(GSMODEL* model, int32_t revs);
// The engine revs rounded to the nearest integer.
int32_t gsGetRevs(GSMODEL* model);
// Sets the spin of wheel slot 0..3 (radians per second); another slot does nothing.
void gsSetWheelSpin(GSMODEL* model, int32_t slot, float spin);
// The spin of wheel slot 0..3, 0 for another slot.
float gsGetWheelSpin(GSMODEL* model, int32_t slot);

// ---- Outside forces and contacts. ----

// A force in body axes for the next update only.
void gsSetExternalForce(GSMODEL* model, const VEC3* force);
// A torque in body axes for the next update only.
void gsSetExternalTorque(GSMODEL* model, const VEC3* torque);
// Mass added to the definition's from the next update on.
void gsSetExtraMass(GSMODEL* model, float mass);
// Queues a contact plane (normal and surface velocity, 4 floats each; null velocity: still) for
// the next update; at most 10 are queued, further ones are dropped.
void gsAddContactPlane(GSMODEL* model, const float normal[4], const float surfaceVelocity[4]);

// ---- State access. ----

// The origin of the body's frame, game units.
void gsGetPosition(GSMODEL* model, VEC3* out);
// Places the body's frame origin at p (game units).
void gsSetPosition(GSMODEL* model, const VEC3* p);
// World velocity.
void gsGetVelocity(GSMODEL* model, VEC3* out);
// Velocity in body axes.
void gsGetLocalVelocity(GSMODEL* model, VEC3* out);
// Sets the velocity from body axes.
void gsSetLocalVelocity(GSMODEL* model, const VEC3* v);
// The Euler angles e0, e1, e2 (radians).
void gsGetAngles(GSMODEL* model, VEC3* out);
// Sets the orientation from Euler angles (radians).
void gsSetAngles(GSMODEL* model, const VEC3* a);
// Angular velocity, body axes.
void gsGetAngularVelocity(GSMODEL* model, VEC3* out);
// Sets the angular velocity, body axes.
void gsSetAngularVelocity(GSMODEL* model, const VEC3* w);
// The acceleration of the last update (world).
void gsGetAcceleration(GSMODEL* model, VEC3* out);
// 1 when the wheel of that slot skids, else 0.
int gsWheelSkidding(GSMODEL* model, int32_t slot);
// 1 when the wheel of that slot spins, else 0.
int gsWheelSlipping(GSMODEL* model, int32_t slot);
// 1 when the wheel of that slot slides sideways, else 0.
int gsWheelSliding(GSMODEL* model, int32_t slot);
// The fourth user word of the first strut whose wheel has that slot; 0 when none.
uint32_t gsGetWheelSurface(GSMODEL* model, int32_t slot);
// The first strut node.
GSSTRUT* gsGetModelStruts(GSMODEL* model);

// ---- Attachments. ----

// Binds an attachment label to a free slot; the slot index or -1.
int32_t gsBindAttachment(GSMODEL* model, const char* label);
// Reads a value of an attachment slot (queries 1-6, 13-15, 19); 0 otherwise.
void gsGetAttachmentValue(GSMODEL* model, int32_t slot, int32_t query, float* out);
