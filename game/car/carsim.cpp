// The cars' simulation: each car's set-up from its description (hierarchies, physics models,
// sounds, shadow, emitters), its release, and the per-frame update through controls, gearbox and
// pedals into one physics step.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/collision/collision.h"
#include "game/gamefx/gamefx.h"
#include "game/car/car.h"
#include "game/car/carrace.h"
#include "game/car/carparts.h"
#include "game/car/cardesc.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
// State that belongs to no single car. playerSteer carries the ramped steering from one
// PlayerControls call to the next, so it suits one player-driven car at a time. The reader feeds
// readInput, and the two half extents bound the area EdgePush keeps cars in; while both are zero
// or less, EdgePush does nothing.
struct SimState {
  float playerSteer = 0.0f;
  CARINPUTREADER reader = nullptr;
  float halfWidth = 0.0f, halfDepth = 0.0f;
};
SimState g;

// The wheel effects' view of each pool record, kept beside the car so that its struts outlive no model.
FXCARSTATE g_fx[MAXCARS];
// The debris effect each car's trace named last, so that a steady spray is named once.
const EFFECT* g_debrisTraced[MAXCARS];

// Null once freeStrutEffects has run, and for a car whose pool index gave it no record, so callers
// test the result.
FXCARSTATE* fxStateOf(CAR* car) { return static_cast<FXCARSTATE*>(car->strutEffects); }

// The ground under a strut: the material word the terrain query left in the strut's contact words.
MATERIAL strutGround(const GSSTRUT* strut) { return strut ? TerrainMaterialFromId(strut->user[3]) : nullptr; }

// Takes the record at the car's pool index and wipes it, so nothing of the slot's previous car
// shows through. The car's frame and model must be set already, because both are copied into the
// record before the struts are made.
void createStrutEffects(CAR* car) {
  if (car->poolIndex < 0 || car->poolIndex >= MAXCARS) return;
  FXCARSTATE* fx = &g_fx[car->poolIndex];
  *fx = FXCARSTATE{};
  g_debrisTraced[car->poolIndex] = nullptr;
  fx->frame = car->frame;
  fx->model = car->model;
  fx->groundMaterial = &strutGround;
  CreateFXStruts(fx);
  car->strutEffects = fx;
}

void freeStrutEffects(CAR* car) {
  if (FXCARSTATE* fx = fxStateOf(car)) {
    FreeFXStruts(fx);
    *fx = FXCARSTATE{};
  }
  car->strutEffects = nullptr;
}

// After the car's physics step: the struts follow the model being driven (the player's car changes
// model when it is taken over), then read the ground under them.
void updateStrutEffects(CAR* car, float dt) {
  FXCARSTATE* fx = fxStateOf(car);
  if (!fx) return;
  if (fx->model != car->model || fx->frame != car->frame) {
    // The old struts are freed while the record still names the model and frame they were made
    // for; only then are the new ones filled in and the struts rebuilt.
    FreeFXStruts(fx);
    fx->model = car->model;
    fx->frame = car->frame;
    CreateFXStruts(fx);
  }
  fx->localVelocity = car->localVelocity;
  fx->worldVelocity = car->velocity;
  UpdateFXStruts(fx, dt, CarRace().wheelEffects() ? static_cast<uint32_t>(FX_OPT_WHEEL_EFFECTS) : 0u, CarRace().slowMotionScale());
  for (FXSTRUT* r = fx->struts; r; r = r->next)
    if (r->debris && r->debris != g_debrisTraced[car->poolIndex]) {
      g_debrisTraced[car->poolIndex] = r->debris;
      QV_TRACE(2, "car %d (%s%s) throws %s", car->poolIndex, car->descName, car == GetPlayerCAR() ? ", player" : "",
               r->debris->name ? r->debris->name : "?");
    }
}

// The world the cars' sound frames hang from (the audio engine follows a frame with a parent).
const aeFrame kSoundWorld{nullptr, MAT34{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// This order is the meaning of index k in car->attach and car->wheels: 0 and 1 are the rear pair,
// 2 and 3 the front, left before right.
const char* const kAttachments[4] = {"REARLEFT", "REARRIGHT", "FRONTLEFT", "FRONTRIGHT"};

int32_t round32(float v) { return hobjRoundSat(v); }

// Without a reader the zeroed struct comes back, so the controls read as centred and unpressed.
// One car update calls this several times (controls, steering display, gears, hand brake), so a
// reader has to give the same answer throughout a frame; a key press cleared on the first read
// would be lost to the later callers.
CARINPUT readInput() {
  CARINPUT in{};
  if (auto* read = qvHookEntry(g.reader, "SetCarInputReader", "reader")) read(&in);
  return in;
}

// A null or empty name means the description has no such part. The result is then null, which
// buildCar tests before using it.
HOBJ* optionalHierarchy(const char* name) {
  if (!name || !name[0]) return nullptr;
  HOBJ* h = CreateHOBJ(name, 0, 0, 0, 1);
  HideHOBJ(h);
  return h;
}

DMF* optionalShape(const char* name) {
  if (!name || !name[0]) return nullptr;
  const int index = LoadDmfShape(name, 1);
  return index >= 0 ? GetShapeModel(index) : nullptr;
}

// Passes the address of car->soundFrame, the frame that SyncCARFrame rewrites whenever the car has
// moved.
void attachToCar(CAR* car, emitter* e) {
  if (e) aeSetEmitterParam(CarRace().audioEngine(), e, 13, static_cast<const void*>(&car->soundFrame));
}

// A looping engine emitter at the description's volume, attached and started at 22050 Hz.
void engineLoop(CAR* car, int slot, const CARENGSOUND& s, float rolloff) {
  if (!s.sound) return;
  CarRace().loopEmitter(&car->engineFx[slot], s.sound, s.volume, rolloff, 1, 0, nullptr);
  emitter* e = car->engineFx[slot];
  // The default loopEmitter hook writes null here, so a car without a race simply has no engine
  // loops.
  if (!e) return;
  attachToCar(car, e);
  aeSetEmitterFreq(CarRace().audioEngine(), e, 22050);
  aePlayEmitter(CarRace().audioEngine(), e);
}

GSMODEL* makeModel(const char* name) {
  GSMODEL* m = gsCreateModel(name);
  if (!m) QV_FATAL("Error Creating Instance of Car Model");
  return m;
}

void shadowDraw(void* model) {
  if (model) RenderHOBJECTModel(static_cast<HOBJECT*>(model));
}

// Builds in order of dependence: the body gives the node, the node gives car->frame, and the other
// hierarchies, AI vehicle, shadow, wind and strut effects all hang from that frame. That is why a
// missing body component is fatal, while most other parts are optional and stay null.
void buildCar(CAR* car, CARDESC* d) {
  car->soundFrame.parent = &kSoundWorld;
  // Body and the optional hierarchies, hidden until the views show them.
  car->body = CreateHOBJ(d->shape, 0, 0, 0, 1);
  HideHOBJ(car->body);
  car->interior = optionalHierarchy(d->internalShape);
  car->driver = optionalHierarchy(d->driverShape);
  car->shadowHobj = optionalHierarchy(d->shadowShape);
  if (car->driver) {
    car->driverAnim = LoadHAnim(d->driverShape);
    if (car->driverAnim) {
      car->driverAnimInst = StartHAnim(car->driver, d->driverShape, car->driverAnim, 0, nullptr, 0, 0, 0);
      if (car->driverAnimInst) SetHAnimRunning(car->driverAnimInst, 0);
    }
  }
  car->bodyNode = FindHOBJECT(car->body, d->component);
  if (!car->bodyNode) QV_FATAL("AllocCAR() - unable to find %s component in %s hmf", d->component, d->shape);
  car->frame = car->bodyNode->frame;
  // These are separate hierarchies with roots of their own; parenting each root to the car's frame
  // makes them move with the body.
  for (HOBJ* h : {car->interior, car->driver, car->shadowHobj})
    if (h && h->root && h->root->frame) qvcrdSetParent(h->root->frame, car->frame);
  car->exhaustCam[0] = FindHCAM(car->body, "EXHAUST_L");
  car->exhaustCam[1] = FindHCAM(car->body, "EXHAUST_R");
  car->brakeNode = FindHOBJECT(car->body, "blt");
  car->headLight = optionalShape(d->headLightOn);
  car->brakeOn = optionalShape(d->brakeLightOn);
  car->reverseLight = optionalShape(d->reverseLightOn);
  car->bonnet = optionalShape(d->bonnetComplex);
  if (car->brakeNode) car->brakeOff = car->brakeNode->model;

  car->aiId = aiAllocVehicle(car->frame, &car->position, &car->localVelocity, &car->velocity, &car->spin,
                             d->vehicleType);
  // The controller picks who drives: 0 takes PlayerControls, 1 takes AIControls, and 2 marks a car
  // of another machine, whose state UpdateNetCars does not send. A car begins with the AI, which
  // matches the AI model chosen below.
  car->controller = 1;
  car->started = 0;
  // The car's own wake: the emitters of the node's attribute stay the attribute's.
  const OBJATTR* attr = static_cast<const OBJATTR*>(car->bodyNode->user);
  if (attr && (attr->flags || attr->effect)) {
    car->wakeEmitter = CreatePertEmitter("WAKE");
    if (car->wakeEmitter) AttachPertEmitter(car->wakeEmitter, car->frame);
  }
  engineLoop(car, CAR_IDLE_FX, d->idlFx, 300.0f);
  engineLoop(car, CAR_EXT_FX, d->extFx, 100.0f);
  engineLoop(car, CAR_INT_FX, d->intFx, 0.0f);

  // The car owns both models and car->model merely points at one of them, so releaseCar destroys
  // the two owners and just clears the third pointer.
  car->playerModel = makeModel(d->complexModel);
  car->aiModel = makeModel(d->aiComplexModel);
  car->model = car->aiModel;
  for (int k = 0; k < 4; ++k) car->attach[k] = gsBindAttachment(car->aiModel, kAttachments[k]);
  // GetCARWheelSlot looks up attach[k] in whichever model is being driven, so the same four names
  // are bound in the same order on the player's model too.
  for (int k = 0; k < 4; ++k) gsBindAttachment(car->playerModel, kAttachments[k]);

  // The default scene hook returns null, so a car without a race has no shadow; releaseCar tests
  // both shadow pointers for that reason.
  if (CarRace().scene()) {
    car->shadowFrame = crdCreate(qvscnGetRootCrd(CarRace().scene()));
    car->shadow = qvshdwCreateFixed(CarRace().scene(), car->shadowFrame, 150, "shad_alpha");
    // The shadow's mesh is the shadow hierarchy's root, else the body's own node.
    HOBJECT* mesh = car->shadowHobj && car->shadowHobj->root ? car->shadowHobj->root : car->bodyNode;
    if (car->shadow && mesh) {
      const float* b = mesh->box.bounds;
      // The bounds hold a low and high value for each axis in turn, while the caster wants two
      // corners. Bounds of -40, 40, 0, 60, -90, 90 give lo (-40, 0, -90) and hi (40, 60, 90).
      const float lo[3] = {b[0], b[2], b[4]}, hi[3] = {b[1], b[3], b[5]};
      qvshdwAddCaster(car->shadow, car->frame, mesh, lo, hi, shadowDraw);
    }
  }
  if (d->strobeEffect) {
    if (HCAM* cam = FindHCAM(car->body, "strobe_cam")) {
      if (EFFECT* fx = d->strobeEffect) {
        const VEC3 at{static_cast<float>(cam->translation[0]), static_cast<float>(cam->translation[1]),
                      static_cast<float>(cam->translation[2])};
        car->strobeFx = fxStartEffectOffset(car->frame, nullptr, fx, &at);
      }
    }
  }
  car->windEmitter = CreateWindEmitter("CAR");
  if (car->windEmitter) AttachWindEmitter(car->windEmitter, car->frame);
  CreateMovParts(car);
  CreateExts(car);
  createStrutEffects(car);
  CarRace().sunLight(car);
}

// Releases what buildCar attached to the car but leaves the hierarchies and car->frame standing.
// freeHierarchies has to come after this, because the shadow caster, emitters and effects released
// here were attached to the body's frame.
void releaseCar(CAR* car) {
  aeEngine* en = CarRace().audioEngine();
  for (emitter*& e : car->engineFx)
    if (e) aeDestroyEmitter(en, &e);
  for (CARWHEEL& w : car->wheels)
    if (w.sound) aeDestroyEmitter(en, &w.sound);
  FreeExts(car->struts);
  car->struts = nullptr;
  FreeMovParts(car->movParts);
  car->movParts = nullptr;
  if (car->wakeEmitter) DestroyPertEmitter(car->wakeEmitter);
  car->wakeEmitter = 0;
  StopExhaustEffects(car);
  freeStrutEffects(car);
  if (car->strobeFx) fxStopEffect(car->strobeFx);
  car->strobeFx = nullptr;
  if (car->playerModel) gsDestroyModel(car->playerModel);
  if (car->aiModel) gsDestroyModel(car->aiModel);
  car->playerModel = car->aiModel = car->model = nullptr;
  if (car->shadow) qvshdwDestroy(car->shadow);
  car->shadow = nullptr;
  if (car->shadowFrame) qvcrdDestroy(car->shadowFrame);
  car->shadowFrame = nullptr;
  if (car->driverAnimInst) FreeHAnim(car->driverAnimInst);
  car->driverAnimInst = nullptr;
  if (car->windEmitter) DestroyWindEmitter(car->windEmitter);
  car->windEmitter = 0;
  aiFreeVehicle(car->aiId);
  car->aiId = AI_NO_PLAYER;
}

// The body goes last because the roots of the other three are parented to its node's frame.
// bodyNode, brakeNode and frame all point into the body, so they are cleared with it.
void freeHierarchies(CAR* car) {
  for (HOBJ** h : {&car->driver, &car->interior, &car->shadowHobj, &car->body}) {
    if (*h) FreeHOBJ(*h);
    *h = nullptr;
  }
  car->bodyNode = car->brakeNode = nullptr;
  car->frame = nullptr;
}

// Expects x and z to be set and replaces y with 50 above the ground there. Making prevPosition
// equal to position keeps the placing from looking like a movement.
void placeCar(CAR* car) {
  const float at[3] = {car->position.x, car->position.y, car->position.z};
  car->position.y = GetGroundHeight(at) + 50.0f;
  car->prevPosition = car->position;
  SyncCARFrame(car);
}

// Filled by position, so the functions must stay in the order of CARSYSTEM's members.
const CARSYSTEM kSystem = {buildCar, releaseCar, freeHierarchies, placeCar, SettleCARModel};

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float speedOf(const CAR* car) { return car->localVelocity.z; }
}  // namespace

// The wheel slot (the model's wheel index) of attachment k's strut; k when it has no wheel.
int GetCARWheelSlot(const CAR* car, int k) {
  if (!car->model || car->attach[k] < 0 || !car->model->attachments) return k;
  const GSATTACHMENT& a = car->model->attachments[car->attach[k]];
  if (a.strut && a.strut->def && a.strut->def->wheel) {
    const int slot = a.strut->def->wheel->modelIndex;
    // An index outside the four slots falls back to k as well, so the result stays within 0 to 3
    // whenever k does and can index the wheel arrays.
    if (slot >= 0 && slot < 4) return slot;
  }
  return k;
}

void SetCarInputReader(CARINPUTREADER reader) { g.reader = reader; }
float GetPlayerSteer() { return g.playerSteer; }
void SetPlayerSteer(float steer) { g.playerSteer = steer; }
void SetCarWorldExtent(float halfWidth, float halfDepth) {
  g.halfWidth = halfWidth;
  g.halfDepth = halfDepth;
}

// Turns the effect names of each description into definitions, with null for an empty name. It has
// to run once the effects are loaded and before cars are built, since buildCar reads strobeEffect
// and not the name.
void ResolveCarDescEffects() {
  for (int i = 0; i < GetNumCarDescs(); ++i) {
    CARDESC* d = FindCarDesc(i);
    if (!d) continue;
    d->exhaustEffect = d->exhaustEffectName[0] ? fxFindEffectDef(d->exhaustEffectName) : nullptr;
    d->strobeEffect = d->strobeEffectName[0] ? fxFindEffectDef(d->strobeEffectName) : nullptr;
  }
}

void InitCarSystem() {
  SetCarSystem(&kSystem);
  InitMovParts();
  InitExts();
  g.playerSteer = 0.0f;
}

// ---- Controls.
void PlayerControls(CAR* car, float dt) {
  const CARINPUT in = readInput();
  car->drive = in.drive;
  float steer = in.turn;
  if (speedOf(car) > 2.0f) {
    // Above a speed of 2, steering whose sign is opposite to a marked spin is raised to full lock:
    // with spin.y at -0.3, a turn of 0.2 becomes 1. The ramp below still limits how fast that lock
    // is reached.
    if (car->spin.y < -0.15f && steer > 0.05f) steer = 1.0f;
    else if (car->spin.y > 0.15f && steer < -0.05f) steer = -1.0f;
  }
  steer = clampf(steer, -1.0f, 1.0f);
  if (std::fabs(steer) > 0.1f) {
    float& s = g.playerSteer;
    const float diff = steer - s;
    // Back towards the centre is quicker than away from it.
    const bool towardsCentre = s != 0.0f && (diff > 0.0f) != (s > 0.0f);
    // With dt at 0.02, going from 0 towards 1 moves 0.05 in this step, while going from 0.5
    // towards -1 moves 0.076, to 0.424.
    const float maxStep = dt * (towardsCentre ? 3.8f : 2.5f);
    s += clampf(diff, -maxStep, maxStep);
    steer = s;
  } else {
    // Input within 0.1 of the centre skips the ramp, so letting go straightens the wheels at once
    // and the next turn ramps from there.
    g.playerSteer = steer;
  }
  car->steer = steer;
  if (in.resetCar && car->started) {
    ResetCAR(car, 1);
    CarRace().setView(CarRace().view());
  }
  const int replay = CarRace().replayState();
  if (in.view && !CarRace().trackPreview() && !CarRace().paused() && replay != 4 && replay != 2 && replay != 1) {
    const int v = CarRace().view();
    // The button cycles through views 1, 5 and 0 and back to 1; from any other view it goes to 1.
    CarRace().setView(v == 1 ? 5 : (v == 5 ? 0 : 1));
  }
}

void UpdateSteerDisplay(CAR* car, float dt) {
  // The player's shown steering follows the raw input, not car->steer, so the limit of 3 units a
  // second here is not stacked on the ramp in PlayerControls. From lock to lock takes two thirds
  // of a second.
  const float target = car->controller == 0 ? readInput().turn : car->steer;
  const float maxStep = dt * 3.0f;
  car->displaySteer = clampf(car->displaySteer + clampf(target - car->displaySteer, -maxStep, maxStep), -1.0f, 1.0f);
  HANIM* a = car->driverAnimInst;
  if (a && a->link && a->link->n > 0 && a->link->lists && a->link->lists[0]) {
    const int frames = a->link->lists[0]->frameCount;
    // The instance stays stopped so that the animation pass never advances it: it runs just
    // long enough to show the steering's frame.
    SetHAnimRunning(a, 1);
    // Maps -1 to 1 onto the first to last frame: with 21 frames, 0 shows frame 10 and 0.5 shows
    // frame 15.
    SetHAnimFrame(a, round32((car->displaySteer + 1.0f) * static_cast<float>(frames - 1) / 2.0f));
    SetHAnimRunning(a, 0);
  }
}

// manualShift is set by SetAllCARsStarted and cleared by the pedal routines while the car waits,
// so the shift buttons do nothing before the start.
void ManualGears(CAR* car) {
  if (!car->manualShift || !car->model) return;
  const CARINPUT in = readInput();
  if (in.gearUp) gsSetGear(car->model, gsGetGear(car->model) + 1);
  if (in.gearDown) gsSetGear(car->model, gsGetGear(car->model) - 1);
}

// Negative drive asks to go forwards and positive drive asks to brake or reverse. Gear 0 is
// reverse and 1 the first forward gear. The revs are those StepCARPhysics stored after the last
// step.
void AutoGears(CAR* car) {
  GSMODEL* m = car->model;
  if (!m) return;
  if (!car->started) {
    gsSetGear(m, 1);
    return;
  }
  const int r = car->revs;
  const float d = car->drive;
  const float v = speedOf(car);
  const int before = gsGetGear(m);
  // Hard drive, beyond -0.5, shifts up above 6000 revs and down below 4000; lighter drive does so
  // above 4500 and below 3000. The gap between the two limits keeps the box from hopping between
  // gears. At -0.8 and 6200 revs, gear 2 becomes 3.
  if (d < -0.01f) {
    if (before == 0) {
      gsSetGear(m, 1);
    } else if ((r > 6000 && d < -0.5f) || (r > 4500 && d > -0.5f)) {
      gsSetGear(m, before + 1);
    } else if (before > 1 && ((r < 3000 && d > -0.5f) || (r < 4000 && d < -0.5f))) {
      gsSetGear(m, before - 1);
    }
    // Overrides the choice above: below a speed of 5 the car stays in first however high it revs,
    // as with spinning wheels.
    if (v < 5.0f) gsSetGear(m, 1);
  } else if (d > 0.01f) {
    // Reverse is taken once the car has slowed to 1 or less; until then the same input brakes and
    // the box steps down as the revs fall.
    if (v <= 1.0f) gsSetGear(m, 0);
    else if (r < 4000 && before > 1) gsSetGear(m, before - 1);
  }
  // Compares the final gear with the first, so a shift up that the low-speed rule took back causes
  // no backfire.
  if (gsGetGear(m) != before) ExhaustBackfire(car, 1);
}

namespace {
// Has to follow the pedal settings: they write brake 2 themselves, and would otherwise cancel the
// hand brake. The gear must be settled by then too, as reverse is read from it.
void startedPedals(CAR* car) {
  if (car->controller == 0 && readInput().handBrake) gsSetBrake(car->model, 1.0f, 2);
  car->reverse = gsGetGear(car->model) == 0;
}
}  // namespace

// The same input drives or brakes depending on which way the car rolls. Drive 0.6 at speed 12
// brakes with 0.6; once the speed is 0.5 or less it becomes throttle, in the reverse gear
// AutoGears has chosen. Forward drive brakes likewise while the car rolls back faster than 0.5.
// From -0.2 to 0.01 the car coasts.
void AutoPedals(CAR* car) {
  GSMODEL* m = car->model;
  if (!m) return;
  const float d = car->drive;
  const float v = speedOf(car);
  car->braking = 0;
  if (!car->started) {
    gsSetThrottle(m, -d, 1);
    gsSetClutch(m, 1.0f);
    car->manualShift = 0;
    return;
  }
  if (d <= 0.01f) {
    if (d >= -0.2f) {
      gsSetThrottle(m, 0.0f, 1);
      gsSetBrake(m, 0.0f, 1);
      gsSetBrake(m, 0.0f, 2);
    } else if (v >= -0.5f) {
      gsSetThrottle(m, -d, 1);
      gsSetBrake(m, 0.0f, 1);
      gsSetBrake(m, 0.0f, 2);
    } else {
      gsSetBrake(m, -d, 1);
      gsSetBrake(m, -d, 2);
      car->braking = 1;
    }
  } else if (v <= 0.5f) {
    gsSetThrottle(m, d, 1);
    gsSetBrake(m, 0.0f, 1);
    gsSetBrake(m, 0.0f, 2);
  } else {
    gsSetThrottle(m, 0.0f, 1);
    gsSetBrake(m, d, 1);
    gsSetBrake(m, d, 2);
    car->braking = 1;
  }
  startedPedals(car);
}

// Here positive drive always brakes, whatever the speed; going backwards takes gear 0 and negative
// drive.
void ManualPedals(CAR* car) {
  GSMODEL* m = car->model;
  if (!m) return;
  const float d = car->drive;
  car->braking = 0;
  if (!car->started) {
    gsSetThrottle(m, -d, 1);
    gsSetClutch(m, 1.0f);
    car->manualShift = 0;
    // AutoGears does not run for this car, so first gear is held here while it waits for the
    // start.
    gsSetGear(m, 1);
    return;
  }
  gsSetThrottle(m, d < -0.01f ? -d : 0.0f, 1);
  const float brake = d > 0.01f ? d : 0.0f;
  gsSetBrake(m, brake, 1);
  gsSetBrake(m, brake, 2);
  car->braking = brake > 0.0f;
  startedPedals(car);
}

void AIControls(CAR* car) {
  car->steer = aiGetSteer(car->aiId);
  car->drive = aiGetDrive(car->aiId);
}

void UpdateCARControls(CAR* car, float dt) {
  const int replay = CarRace().replayState();
  // In the other replay states steer and drive keep the values already in the record, and the
  // gearbox and pedals below work from those. A car with controller 2 keeps its values too.
  if (replay == 3 || replay == 0) {
    if (car->controller == 0) {
      PlayerControls(car, dt);
    } else if (car->controller == 1) {
      AIControls(car);
    }
  }
  UpdateSteerDisplay(car, dt);
  // Gears come before pedals, because the pedal routines read the gear to set car->reverse.
  if (car->controller == 0 && !CarRace().autoGears()) {
    ManualGears(car);
    ManualPedals(car);
  } else {
    AutoGears(car);
    AutoPedals(car);
  }
  // The model's steering has the opposite sign to the car's.
  if (car->model) gsSetSteering(car->model, -car->steer, 1);
}

// ---- The physics step.
void StepCARPhysics(CAR* car, float dt) {
  GSMODEL* m = car->model;
  if (!m) return;
  // Caps the step, so a long stall advances the model by half a second at most.
  const float s = dt > 0.5f ? 0.5f : dt;
  if (car->stepper > 0) gsSetIntegrator(m, car->stepper);
  gsSetExternalForce(m, &car->force);
  gsSetExternalTorque(m, &car->torque);
  gsUpdateModel(m, s);
  VEC3 a{};
  gsGetAngles(m, &a);
  if (!car->started) {
    // Before the start a car may only fall and tilt: its heading and its place on the grid hold.
    VEC3 p{};
    gsGetPosition(m, &p);
    p.x = car->position.x;
    p.z = car->position.z;
    a.y = car->angles[1];
    gsSetAngles(m, &a);
    gsSetPosition(m, &p);
    // Nor may it gather speed against the hold: a throttle held under the red lights would
    // otherwise launch the car at the green with all the speed it built up standing.
    VEC3 v{};
    gsGetLocalVelocity(m, &v);
    v.x = 0.0f;
    v.z = 0.0f;
    gsSetLocalVelocity(m, &v);
  }
  // Read back after the hold above, so the record of a waiting car shows the corrected place and
  // speed.
  gsGetPosition(m, &car->position);
  gsGetLocalVelocity(m, &car->localVelocity);
  gsGetVelocity(m, &car->velocity);
  gsGetAngularVelocity(m, &car->spin);
  car->angles[0] = a.x;
  car->angles[1] = a.y;
  car->angles[2] = a.z;
  for (int k = 0; k < 4; ++k) {
    // The car's wheels are in attachment order while the model numbers its own, so each query goes
    // through the slot.
    const int slot = GetCARWheelSlot(car, k);
    CARWHEEL& w = car->wheels[k];
    w.rate = gsGetWheelSpin(m, slot);
    w.skidding = gsWheelSkidding(m, slot);
    w.slipping = gsWheelSlipping(m, slot);
    w.sliding = gsWheelSliding(m, slot);
    w.surface = gsGetWheelSurface(m, slot);
  }
  car->revs = gsGetRevs(m);
  // A force lasts for one step. What is added after this point, as EdgePush does, acts in the next
  // one.
  car->force = VEC3{0, 0, 0};
  car->torque = VEC3{0, 0, 0};
  SyncCARFrame(car);
}

void SyncCARFrame(CAR* car) {
  // Turns radians into 65536 units a turn: a quarter turn of 1.5708 becomes 16384.
  for (int i = 0; i < 3; ++i) car->angles16[i] = round32(car->angles[i] * 10430.378f);
  if (car->frame) {
    qvcrdSetPosition(car->frame, nullptr, &car->position);
    // The call takes the heading first, then the x and z angles, unlike the order of the array.
    qvcrdRotate(car->frame, nullptr, car->angles16[1], car->angles16[0], car->angles16[2]);
    car->soundFrame.parent = &kSoundWorld;
    car->soundFrame.world = *qvcrdGetWorldMatrix(car->frame);
  } else {
    car->soundFrame.world.t = car->position;
  }
}

void UpdateWheelVisuals(CAR* car, float dt) {
  int i = 0;
  // The position in this list doubles as the index into attach and wheels, so the first four
  // struts must come in attachment order. Any further strut reads a value of 0 and sits at its
  // rest height.
  for (STRUTEXT* s = car->struts; s; s = s->next, ++i) {
    float value = 0.0f;
    if (car->model && i < 4 && car->attach[i] >= 0) gsGetAttachmentValue(car->model, car->attach[i], 5, &value);
    if (i < 4) {
      car->wheels[i].contact = value != 0.0f;
      car->wheels[i].compression = value;
    }
    HOBJECT* node = s->node;
    if (!node) continue;
    node->translation[1] = round32(value * 0.5f + s->restHeight);
    node->angles[1] = static_cast<uint16_t>(s->steers ? round32(car->displaySteer * 5000.0f) : 0);
    if (s->spinRate != 0.0f && s->wheel < 4) {
      s->spinStep += dt * car->wheels[s->wheel].rate * 10435.668f;
      // A wheel turning backwards gives a negative angle, which the cast wraps to the same
      // direction: -16384 becomes 49152.
      node->angles[0] = static_cast<uint16_t>(round32(std::fmod(s->spinStep, 65536.0f)));
    }
  }
}

void EdgePush(CAR* car) {
  if (!car->model || (g.halfWidth <= 0.0f && g.halfDepth <= 0.0f)) return;
  const float r = car->body ? car->body->box.radius : 0.0f;
  VEC3 push{0, 0, 0};
  // With a half width of 5000 and a body radius of 100, the push inwards begins once x passes
  // 4850.
  if (car->position.x + r > g.halfWidth - 50.0f) push.x = -1.0f;
  else if (car->position.x - r < 50.0f - g.halfWidth) push.x = 1.0f;
  if (car->position.z + r > g.halfDepth - 50.0f) push.z = -1.0f;
  else if (car->position.z - r < 50.0f - g.halfDepth) push.z = 1.0f;
  if (push.x == 0.0f && push.z == 0.0f) return;
  // The model takes forces in body axes: the world push turned by the transpose of its rotation.
  const float* R = car->model->rot;
  const VEC3 body{R[0] * push.x + R[3] * push.y + R[6] * push.z, R[1] * push.x + R[4] * push.y + R[7] * push.z,
                  R[2] * push.x + R[5] * push.y + R[8] * push.z};
  car->force.x += body.x;
  car->force.y += body.y;
  car->force.z += body.z;
}

void CollideCARWithScenery(CAR* car) {
  GSMODEL* m = car->model;
  // Two circles along the body, one over each axle, cover its length better than one round it.
  if (!m || !PushModelOutOfScenery(m, 130.0f, 105.0f, 140.0f, 0.2f)) return;
  // The push changed the model alone, so the record and the frame are brought up to date before
  // PostStepCAR uses them.
  gsGetPosition(m, &car->position);
  gsGetVelocity(m, &car->velocity);
  gsGetLocalVelocity(m, &car->localVelocity);
  SyncCARFrame(car);
}

void KeepCARInWorld(CAR* car, float dt) {
  // A waiting car is held on the grid and a car with controller 2 belongs to another machine, so
  // neither is moved back here, and their time out of the world starts again from zero.
  if (!car->model || !car->started || car->controller == 2) {
    car->outOfWorld = 0.0f;
    return;
  }
  const float at[3] = {car->position.x, car->position.y, car->position.z};
  const float ground = GetGroundHeight(at);
  // No ground under the car: it is beyond the world's edges; far under the ground: it has sunk
  // through it and falls below the world.
  const bool out = ground >= TERRAIN_NO_GROUND || car->position.y < ground - 300.0f;
  // The time has to build up without a break, since a single step back in the world clears it. At
  // steps of 0.02 the car is put back on the thirteenth step out, at 0.26.
  car->outOfWorld = out ? car->outOfWorld + dt : 0.0f;
  if (car->outOfWorld < 0.25f) return;
  QV_TRACE(1, "car %d (%s) put back on the course from %.0f %.0f %.0f", car->poolIndex, car->descName,
           static_cast<double>(car->position.x), static_cast<double>(car->position.y), static_cast<double>(car->position.z));
  car->outOfWorld = 0.0f;
  ResetCAR(car, 1);
  if (car->controller == 0) CarRace().setView(CarRace().view());
}

void CrashCheck(CAR* car) {
  if (!car->model) return;
  VEC3 a{};
  gsGetAcceleration(car->model, &a);
  // Takes the larger of the two level axes, not their combined length: 80 on both counts as 80 and
  // stays under the limit of 100.
  const float side = std::fabs(a.x) > std::fabs(a.z) ? std::fabs(a.x) : std::fabs(a.z);
  if (std::fabs(a.y) > 40.0f || side > 100.0f) {
    const DVEC3 at{car->position.x, car->position.y, car->position.z};
    CarRace().crashSoundAt(&at, std::fabs(speedOf(car)));
  }
}

void PostStepCAR(CAR* car, float dt) {
  // Comes before the early return so that the wheels also follow a jump, and before the effects
  // because it refreshes each wheel's contact and compression.
  UpdateWheelVisuals(car, dt);
  // A jump of the replay's panel is no drive: no crash, engine note, dust or brake light for it.
  if (CarRace().replayStepTaken()) return;
  EdgePush(car);
  UpdateEngineSounds(car);
  CrashCheck(car);
  updateStrutEffects(car, dt);
  UpdateBrakeLight(car);
}

// The race loop plays the replay back before this and records it after.
void UpdateCars() {
  const int replay = CarRace().replayState();
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    if (CarRace().network() && car->paused) continue;
    // In this state the record is taken as it stands: the frame follows it, with no controls,
    // physics or effects.
    if (replay == 2) {
      SyncCARFrame(car);
      continue;
    }
    // Taken before anything moves the car, so prevPosition and position span exactly this update.
    car->prevPosition = car->position;
    SetUpdateCAR(car, CarOverlapsAny(car));
    UpdateCARControls(car, CarRace().frameStep());
    StepCARPhysics(car, CarRace().frameStep());
    // Recorded movement is not corrected against the scenery; this runs in the states where
    // UpdateCARControls reads live controls.
    if (replay == 0 || replay == 3) CollideCARWithScenery(car);
    PostStepCAR(car, CarRace().frameStep());
    if (replay == 0 || replay == 3) KeepCARInWorld(car, CarRace().frameStep());
  }
  // Ends the car-by-car updating, so that no car stays named as the one in hand after the loop.
  SetUpdateCAR(nullptr, 1);
}

void UpdateNetCars() {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    if (car->controller == 2) car->blendTime += CarRace().frameStep();
    else CarRace().sendCarState(car);
  }
}

void SetAllCARsStarted(int flag) {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    car->started = flag;
    car->manualShift = flag;
    if (car->model) gsSetClutch(car->model, 1.0f);
  }
}

// Moves the record and the model but not the frame, which follows at the next SyncCARFrame.
void SetCARPosition(CAR* car, float x, float y, float z) {
  car->position = VEC3{x, y, z};
  if (car->model) gsSetPosition(car->model, &car->position);
}

// With withAI the car is first placed on the AI's line; otherwise it keeps its place and heading.
// Either way it is lifted by 150 to drop back down, stopped, and put in first gear at idle revs.
// The record is changed first and then copied into the model, so a car without a model still gets
// the new position. The frame is left to the next sync.
void ResetCAR(CAR* car, int withAI) {
  if (withAI) {
    VEC3 a{car->angles[0], car->angles[1], car->angles[2]};
    aiPlaceOnLine(&car->position, &a, car->aiId);
    car->angles[0] = a.x;
    car->angles[1] = a.y;
    car->angles[2] = a.z;
  }
  car->position.y += 150.0f;
  car->velocity = car->localVelocity = car->spin = car->force = car->torque = VEC3{0, 0, 0};
  for (CARWHEEL& w : car->wheels) w.rate = 0.0f;
  GSMODEL* m = car->model;
  if (!m) return;
  const VEC3 a{car->angles[0], car->angles[1], car->angles[2]};
  // Turned first, as when settling: the place is then of the frame origin at the new turn.
  gsSetAngles(m, &a);
  gsSetPosition(m, &car->position);
  gsSetLocalVelocity(m, &car->localVelocity);
  gsSetAngularVelocity(m, &car->spin);
  car->revs = gsGetIdleRevs(m);
  gsSetRevs(m, car->revs);
  for (int k = 0; k < 4; ++k) gsSetWheelSpin(m, GetCARWheelSlot(car, k), car->wheels[k].rate);
  gsSetGear(m, 1);
}

void ResetAllFXStruts() {
  for (CAR* car = NextCAR(nullptr); car; car = car->next)
    if (FXCARSTATE* fx = fxStateOf(car)) ResetFXStruts(fx);
}

void StopAllCars() {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    GSMODEL* m = car->model;
    if (!m) continue;
    const VEC3 zero{0, 0, 0};
    gsSetLocalVelocity(m, &zero);
    gsSetAngularVelocity(m, &zero);
    car->revs = gsGetIdleRevs(m);
    gsSetRevs(m, car->revs);
    // All four slots get the same value, so no mapping from attachment to slot is needed.
    for (int k = 0; k < 4; ++k) gsSetWheelSpin(m, k, 0.0f);
    gsSetGear(m, 1);
  }
}

int IsPointInAnyCAR(const VEC3* point) {
  if (!point) return 0;
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    if (!car->body || !car->frame) continue;
    const MAT34* inv = qvcrdGetInverseMatrix(car->frame);
    // Brings the point into the car's own axes, so that a turned or tilted car can be tested
    // against its plain box.
    const VEC3 local{point->x * inv->x.x + point->y * inv->y.x + point->z * inv->z.x + inv->t.x,
                     point->x * inv->x.y + point->y * inv->y.y + point->z * inv->z.y + inv->t.y,
                     point->x * inv->x.z + point->y * inv->y.z + point->z * inv->z.z + inv->t.z};
    // The box is widened by 1.2 on each side: with x bounds of -40 and 40, a local x of 41 counts
    // as inside and 41.5 does not.
    const float* b = car->body->box.bounds;
    if (local.x >= b[0] - 1.2f && local.x <= b[1] + 1.2f && local.y >= b[2] - 1.2f && local.y <= b[3] + 1.2f &&
        local.z >= b[4] - 1.2f && local.z <= b[5] + 1.2f)
      return 1;
  }
  return 0;
}
