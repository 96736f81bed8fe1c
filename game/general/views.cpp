// The race's camera views: the camera made for each race, the eleven view modes, the trackside
// cameras, the look-behind, the black-out inside a car, the sound environment and the fade.
#include "game/general/replay.h"
#include "game/general/views.h"

#include <cmath>
#include <cstdint>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aelist.h"
#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/ai.h"
#include "game/collision/collision.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gscam/cam.h"
#include "gamelibs/gseffects/fx.h"

namespace {
// Numeric-pad keys of the views.
constexpr int kPad4 = 75, kPad6 = 77, kPad8 = 72, kPad2 = 80, kPad7 = 71, kPad1 = 79;

// One instance, V, holds the state of all the modes between frames. GameInit resets only part of
// it, so each mode sets its own fields again on its entry frame instead of relying on the values
// here.
struct ViewState {
  CAMERA* camera = nullptr;
  HOBJECT* target = nullptr;
  int mode = VIEW_CIRCLING;
  // Asks for an entry frame: UpdateRaceCameras hands it to the mode's step as entry and clears it.
  // Whatever changes the mode must set it, or the step runs on what an earlier use left behind.
  int changed = 1;
  float camPos[4] = {0, 0, 0, 0};
  // The camera's place before the ground push, valid while pushed is set. UpdateRaceCameras puts
  // the camera back there once the frame's view has been taken.
  VEC3 pushedFrom{0, 0, 0};
  int pushed = 0;
  int blackout = 1;  // on when the program starts; not reset between races
  // Chase, orbit and circling.
  DVEC3 chaseOffset{0, 0, 650.0};
  double chaseAngles[3] = {static_cast<double>(-0.39269909f), 0, 0};
  DVEC3 orbitOffset{0, 0, 800.0};
  double orbitAngles[3] = {static_cast<double>(-0.39269909f), 0, 0};
  DVEC3 circleOffset{0, 0, 1200.0};
  double circleAngles[3] = {static_cast<double>(-0.31415927f), static_cast<double>(1.5707964f), 0};
  // In-car: the node chosen, a copy of the entry node whose angles are the head angles, the pad.
  HCAM* incarNode = nullptr;
  HCAM incarCopy{};
  int32_t head[3] = {0, 0, 0};
  // -1 matches none of the pad values 0, 1 and 2, so the first step after an entry looks its node
  // up whatever is held.
  int padState = -1;
  int incarFirst = 0;
  int rearWasHeld = 0;
  int rearAsked = 0;
  HCAM* wheelNode = nullptr;
  HCAM* driverNode = nullptr;
  // Look-behind.
  int rearSavedView = -1;
  uint32_t rearSavedDisplay[3] = {0, 0, 0};
  // Preview.
  int pvIndex = 0;
  // pvFraction runs from 0 to 1 along the segment that starts at point pvIndex and is pvSegment
  // long; pvSpeed climbs or brakes towards pvTarget.
  float pvFraction = 0, pvSpeed = 0, pvTarget = 0, pvSegment = 0;
  int pvLookAtCar = 0;
  // Trackside.
  int fixCurrent = -1, fixPrevious = -1;
  float fixZoom = 1.0f;
  // Sound environment of this frame.
  int envTaken = 0;
  int32_t env = ENVCOL_EAX_DEFAULT;
  // Fade.
  MATERIAL fadeMat = nullptr;
  // Level and target run from 0 (nothing drawn) to 255; the rate is in levels per second.
  float fadeLevel = 255.0f, fadeTarget = 0.0f, fadeRate = 255.0f;
};
ViewState V;
// The camera's pose as the audio engine follows it (the atmosphere's ambient sound rides on it).
aeFrame g_soundFrame{nullptr, MAT34{}};

const VIEWHOOKS& hooks() { return *GetViewHooks(); }
int keyDown(int code) { return kbKeyDown(code, nullptr); }
double frameStep() { return Game.dt; }

// The lags run on the unscaled frame step, the fixed one of a reproducible run included.
float cameraFrameTime() { return Game.fixedStep > 0.0f ? Game.fixedStep : qvGetFrameTime(); }

void setDisplay(const VIEWCAR& c, uint32_t body, uint32_t interior, uint32_t driver) {
  if (!c.display) return;
  c.display[0] = body;
  c.display[1] = interior;
  c.display[2] = driver;
}
void outside(const VIEWCAR& c) { setDisplay(c, 1, 0, 0); }
void soundMix(const VIEWCAR& c, int inCar) { hooks().soundMix(c.car, inCar); }

HCAM* findNode(HOBJ* h, const char* name) { return h ? FindHCAM(h, name) : nullptr; }

VEC3 narrow(const DVEC3& d) {
  return VEC3{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
}

// A 16-bit step towards delta: all of it without lag, else delta / lag x dt, never past it.
int32_t lagAngle16(int32_t delta, double lag, double dt) {
  // Also keeps a lag of 0 out of the division below.
  if (lag == 0.0) return delta;
  double f = dt / lag;
  if (f > 1.0) f = 1.0;
  // With delta 1000, lag 0.18 and dt 0.018 the step is 100. It rounds to whole units, so at that
  // rate a delta of 4 gives 0 and the angle rests just short of its goal.
  return static_cast<int32_t>(std::lround(delta * f));
}

void keyOrbitAngles(double angles[3], int direction) {
  // About 1.2 degrees for each tick. The speed follows the tick count and not Game.dt, so slow
  // motion through Game.dt does not by itself slow the keys.
  double step = qvTickCount * 0.02094395160675049;
  if (direction == 0) step = -step;
  if (keyDown(kPad4)) angles[1] -= step;
  else if (keyDown(kPad6)) angles[1] += step;
  if (keyDown(kPad8)) angles[0] += step;
  else if (keyDown(kPad2)) angles[0] -= step;
  angles[0] = qvRadianInRange(angles[0]);
  angles[1] = qvRadianInRange(angles[1]);
  angles[2] = 0.0;
}

void keyOrbitDistance(DVEC3* offset) {
  // From 650, holding the key for 17 ticks would give 395, which the floor below makes 400. There
  // is no upper limit.
  if (keyDown(kPad7)) offset->z -= 15.0 * qvTickCount;
  else if (keyDown(kPad1)) offset->z += 15.0 * qvTickCount;
  if (offset->z < 400.0) offset->z = 400.0;
}

void pushCameraOutOfGround(CAMERA* cam, const DVEC3& target) {
  // The segment runs from the watched point to the camera, so the hit is where the ground cuts off
  // the view of the target. The camera ends up 5 units off that surface, along its normal.
  VEC3 a = narrow(target), b = narrow(cam->position), hit, normal;
  if (!hooks().groundHit(&a, &b, &hit, &normal)) return;
  // Kept before the move, so that the lag of the next frame does not start from the pushed place.
  V.pushedFrom = b;
  V.pushed = 1;
  cam->position = DVEC3{hit.x + 5.0 * normal.x, hit.y + 5.0 * normal.y, hit.z + 5.0 * normal.z};
}

// The world vector v in the car's own axes: the turns of the car's angles undone in reverse order.
DVEC3 toCarAxes(const DVEC3& v, const double a[3]) {
  // Turns only, no shift: for a position the caller subtracts the car's position first, while a
  // direction goes in as it is.
  DVEC3 r = v;
  qvDVecRotateY(&r, &r, qvRadianToAngle(-a[1]));
  qvDVecRotateX(&r, &r, qvRadianToAngle(-a[0]));
  qvDVecRotateZ(&r, &r, qvRadianToAngle(-a[2]));
  return r;
}

// How far the near plane reaches from the camera: its corners' distance.
double nearPlaneReach(const CAMERA* cam) {
  const VIEWPORT* vp = cam->viewport;
  if (!vp) return 0.0;
  // Half extents of the view at distance 1; the corner is then sqrt(1 + tx² + ty²) away, scaled by
  // the near distance. With both angles at 90 degrees and a near clip of 10 the reach is about
  // 17.3.
  const double tx = std::tan(vp->fovH * 0.5), ty = std::tan(vp->fovV * 0.5);
  return vp->nearClip * std::sqrt(1.0 + tx * tx + ty * ty);
}

// A camera that has come inside the watched car's body (its box grown by the near plane's reach)
// would show the body's inside: a car turned nose up or over its side stands taller than the
// chase height, and the lagged camera swings across it when the car tumbles or is reset. The
// camera rises straight up out of the box, which always leads out of it and away from the ground.
void keepOutOfBody(CAMERA* cam, const VIEWCAR& c) {
  if (!c.body) return;
  // Bounds come in pairs for each axis, least then greatest: x at 0 and 1, y at 2 and 3, z at 4
  // and 5.
  const float* b = c.body->box.bounds;
  const double m = nearPlaneReach(cam) + 1.0;
  const DVEC3 p = toCarAxes(DVEC3{cam->position.x - c.position.x, cam->position.y - c.position.y,
                                  cam->position.z - c.position.z},
                            c.angles);
  const double at[3] = {p.x, p.y, p.z};
  // Beyond the grown box on a single axis is enough to be outside it, and the camera then stays
  // where it is.
  for (int i = 0; i < 3; ++i)
    if (at[i] < b[2 * i] - m || at[i] > b[2 * i + 1] + m) return;
  // World up in car axes. The turns keep its length at 1, so a distance t along it inside the box
  // is also a rise of t in the world.
  const DVEC3 u = toCarAxes(DVEC3{0, 1, 0}, c.angles);
  const double up[3] = {u.x, u.y, u.z};
  double rise = -1.0;
  for (int i = 0; i < 3; ++i) {
    double t = -1.0;
    // For each axis, the distance to the face that up points at. An axis almost square to up is
    // passed over, since it would divide by nearly zero and its faces are not reached by rising.
    if (up[i] > 1e-9) t = (b[2 * i + 1] + m - at[i]) / up[i];
    else if (up[i] < -1e-9) t = (b[2 * i] - m - at[i]) / up[i];
    if (t >= 0.0 && (rise < 0.0 || t < rise)) rise = t;
  }
  // The nearest face is the way out, plus 1 unit to clear it. For a level car with its top at 140,
  // a margin of 11 and the camera at 100, rise is 51 and the camera goes up 52.
  if (rise >= 0.0) cam->position.y += rise + 1.0;
}

void mountCamera(CAMERA* cam, const HCAM* node, const VIEWCAR& c) {
  // A model without the named node leaves the camera as it was, so callers may pass the result of
  // findNode unchecked.
  if (!cam || !node) return;
  DVEC3 offset{static_cast<double>(node->translation[0]), static_cast<double>(node->translation[1]),
               static_cast<double>(node->translation[2])};
  CamFollowOffset(cam, &c.position, &offset, c.angles, 0.0);
  // Node angles are in the engine's integer units, while the camera calls take radians.
  double a[3] = {qvAngleToRadian(node->angles[0]), qvAngleToRadian(node->angles[1]), qvAngleToRadian(node->angles[2])};
  CamTurnToRelative(cam, c.angles, a, 0.0);
}

// ---- The modes. ----

void chaseStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  if (entry) {
    soundMix(c, 0);
    // Starts from the standard distance again, dropping what the pad keys set during an earlier
    // stay in this view.
    V.chaseOffset = DVEC3{0, 0, 650.0};
    V.chaseAngles[0] = static_cast<double>(-0.39269909f);
    V.chaseAngles[1] = V.chaseAngles[2] = 0.0;
  }
  auto run = [&](double lag) {
    DVEC3 target{c.position.x, c.position.y + 170.0, c.position.z};
    keyOrbitDistance(&V.chaseOffset);
    CamOrbitAtDistance(cam, &target, c.angles, &V.chaseOffset, V.chaseAngles, lag, V.chaseOffset.z);
    // Replaces the height the orbit gave: the chase camera sits 220 above the car's position
    // whatever the car's pitch. As it is set anew in each run, the rise made by keepOutOfBody does
    // not build up from frame to frame.
    cam->position.y = target.y + 50.0;
    pushCameraOutOfGround(cam, target);
    keepOutOfBody(cam, c);
    // Aimed last, because the height, the ground push and the body check above all move the camera
    // and would spoil an earlier aim.
    CamLookAt(cam, &target, 0.0);
    CamSetZoom(cam, 0.75f);
    V.blackout = 0;
  };
  // The entry frame places the camera at once, then takes the lagged step from there.
  if (entry) run(0.0);
  run(0.5);
}

void incarStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  // Only the player's car is watched from inside; for another car this mode behaves as the chase
  // view.
  if (!c.isPlayer) {
    chaseStep(c, entry);
    return;
  }
  const int rear = hooks().rearCamHeld();
  // GameInit, FreeRaceCameras and the entry of the trackside view clear the node, which forces a
  // full entry here even when the caller did not ask for one.
  if (entry || !V.incarNode) {
    HCAM* n = findNode(c.interior, V.rearAsked ? "REARCAM" : "INCAM");
    if (!n) n = findNode(c.body, "DRIVERCAM");
    if (!n) {
      // Nothing to sit on: the chase view instead.
      outside(c);
      // tracksideStep runs this function too, and its mode must stay trackside; only a true in-car
      // view turns into the chase view.
      if (V.mode == VIEW_INCAR) V.mode = VIEW_CHASE;
      chaseStep(c, true);
      return;
    }
    soundMix(c, 1);
    setDisplay(c, 0, 1, 1);
    // The copy stands in for the node when a later search by name finds nothing, so incarNode is
    // not null from here on.
    V.incarCopy = *n;
    V.incarNode = n;
    for (int i = 0; i < 3; ++i) V.head[i] = n->angles[i];
    V.incarFirst = 1;
    V.padState = -1;
  }
  const int pad = keyDown(kPad4) ? 1 : keyDown(kPad6) ? 2 : 0;
  // Names are searched only when the pad changes or the rear view is held or just released;
  // otherwise the chosen node is kept. Letting go of the pad brings back the forward node, or the
  // rear one if rearAsked is set.
  if (pad != V.padState || rear || V.rearWasHeld) {
    const char* name = rear ? "REARCAM" : pad == 1 ? "LEFT" : pad == 2 ? "RIGHT" : V.rearAsked ? "REARCAM" : "INCAM";
    HCAM* n = findNode(c.interior, name);
    if (!n) n = findNode(c.body, "DRIVERCAM");
    V.incarNode = n ? n : &V.incarCopy;
    V.padState = pad;
  }
  // The head jumps to its angles on the first frame, while the rear view is held and on the frame
  // after its release. Otherwise the view would sweep through the cabin.
  const bool still = V.incarFirst || rear || V.rearWasHeld;
  const HCAM* node = V.incarNode;
  for (int i = 0; i < 3; ++i) {
    // Cut to a signed 16-bit value, the difference takes the short way round: from 65000 to 200 it
    // is 736 forward, not 64800 back.
    int32_t delta = static_cast<int16_t>(static_cast<uint16_t>(node->angles[i] - V.head[i]));
    V.head[i] = static_cast<uint16_t>(V.head[i] + lagAngle16(delta, still ? 0.0 : 0.18, frameStep()));
  }
  DVEC3 offset{static_cast<double>(node->translation[0]), static_cast<double>(node->translation[1]),
               static_cast<double>(node->translation[2])};
  // The position has no lag, since a trailing eye point would drift through the cabin; only the
  // turning below is smoothed.
  CamFollowOffset(cam, &c.position, &offset, c.angles, 0.0);
  double head[3] = {qvAngleToRadian(V.head[0]), qvAngleToRadian(V.head[1]), qvAngleToRadian(V.head[2])};
  CamTurnToRelative(cam, c.angles, head, still ? 0.0 : 0.07);
  CamSetZoom(cam, 0.9f);
  V.incarFirst = 0;
  V.rearWasHeld = rear;
}

void wheelStep(const VIEWCAR& c, bool entry, const char* name) {
  if (entry) {
    outside(c);
    soundMix(c, 0);
    // Looked up on entry only. If the body has no such node, mountCamera does nothing and the
    // camera stays where it stood.
    V.wheelNode = findNode(c.body, name);
  }
  mountCamera(V.camera, V.wheelNode, c);
}

void lookBehindStep(const VIEWCAR& c, bool entry) {
  if (entry) {
    setDisplay(c, 0, 0, 0);
    soundMix(c, 0);
  }
  // The mount is worked out from the body's box, so without a body there is nothing to place the
  // camera by.
  if (!c.body) return;
  HCAM mount{};
  const float* b = c.body->box.bounds;
  // Half the height of the box's top above the car's origin, at its least z. The division is
  // between integers: a top at 75 gives 37.
  mount.translation[1] = static_cast<int32_t>(std::lround(b[3])) / 2;
  mount.translation[2] = static_cast<int32_t>(std::lround(b[4]));
  mount.angles[1] = 32678;  // as the game has always had it, not a half turn
  mountCamera(V.camera, &mount, c);
}

void driverStep(const VIEWCAR& c, bool entry) {
  // While no node has been found the search is repeated each frame, not just on entry.
  if (entry || !V.driverNode) {
    V.driverNode = findNode(c.body, "DRIVERCAM");
    setDisplay(c, 0, 0, 0);
    soundMix(c, 0);
  }
  mountCamera(V.camera, V.driverNode, c);
}

void orbitStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  if (entry) {
    soundMix(c, 0);
    V.orbitOffset = DVEC3{0, 0, 800.0};
    V.orbitAngles[0] = static_cast<double>(-0.39269909f);
    V.orbitAngles[1] = V.orbitAngles[2] = 0.0;
  }
  // The 0 flips the step's sign, so here pad 4 raises the turning angle and pad 6 lowers it.
  keyOrbitAngles(V.orbitAngles, 0);
  keyOrbitDistance(&V.orbitOffset);
  CamOrbit(cam, &c.position, c.angles, &V.orbitOffset, V.orbitAngles, 0.0);
  pushCameraOutOfGround(cam, c.position);
  CamLookAt(cam, &c.position, 0.0);
  // Lets UpdateRaceCameras darken the screen when this freely moving camera ends up inside a car.
  V.blackout = 1;
}

void circlingStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  if (entry) {
    soundMix(c, 0);
    V.circleOffset = DVEC3{0, 0, 1200.0};
    V.circleAngles[0] = static_cast<double>(-0.31415927f);
    V.circleAngles[1] = static_cast<double>(1.5707964f);
    V.circleAngles[2] = 0.0;
  }
  // At least one tick a frame, so the circling goes on when the tick count is 0.
  const int ticks = qvTickCount < 1 ? 1 : qvTickCount;
  V.circleAngles[1] = qvRadianInRange(V.circleAngles[1] + ticks * 0.0061599857666913204);
  // Closes in from 1200 to 1050, which takes 50 ticks, and then circles at that distance.
  V.circleOffset.z -= 3.0 * ticks;
  if (V.circleOffset.z < 1050.0) V.circleOffset.z = 1050.0;
  CamOrbit(cam, &c.position, c.angles, &V.circleOffset, V.circleAngles, 0.0);
  pushCameraOutOfGround(cam, c.position);
  CamLookAt(cam, &c.position, 0.0);
  V.blackout = 1;
}

void previewStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  const VIEWHOOKS& h = hooks();
  const double dt = frameStep();
  if (entry) {
    soundMix(c, 0);
    V.pvIndex = 0;
    V.pvFraction = 0.0f;
    V.pvSpeed = 100.0f;
    // The flight speeds up by 600 a second, so going from 100 to 4000 takes 6.5 seconds.
    V.pvTarget = 4000.0f;
    V.pvSegment = h.lineSegmentLength(0);
    V.pvLookAtCar = 0;
  }
  DVEC3 point, dir;
  if (h.linePoint(V.pvIndex, V.pvFraction, &point, &dir)) {
    // Rounding can leave a unit vector's z slightly beyond 1, where acos gives no number.
    double z = dir.z < -1.0 ? -1.0 : dir.z > 1.0 ? 1.0 : dir.z;
    double heading = std::acos(z);
    // acos gives 0 to pi and cannot tell left from right, so the sign comes from x: a direction of
    // (-1, 0, 0) becomes -pi/2.
    if (dir.x < 0) heading = -heading;
    double angles[3] = {0, heading, 0}, none[3] = {0, 0, 0};
    DVEC3 offset{0, 150.0, 0};
    CamFollowOffset(cam, &point, &offset, angles, entry ? 0.0 : 0.1);
    if (V.pvLookAtCar) CamLookAt(cam, &c.position, 0.5);
    else CamTurnToRelativeAxes(cam, angles, none, 0.1, 0.1, 0.1);
  }
  const int count = h.linePoints();
  // A segment of length 0 has nothing to fly along: it is passed at once.
  if (V.pvSegment > 0.0f) V.pvFraction += static_cast<float>(V.pvSpeed / V.pvSegment * dt);
  else V.pvFraction = 2.0f;
  // At most one point is passed in a frame, and the part of the fraction beyond 1 is dropped.
  if (V.pvFraction > 1.0f) {
    // With 100 points this starts when point 98 is left: the flight brakes to 1000 and turns
    // towards the car.
    if (V.pvIndex > count - 3) {
      V.pvTarget = 1000.0f;
      V.pvLookAtCar = 1;
    }
    // On the last point the camera holds the segment's end, and the target of 0 replaces the 1000
    // set just above.
    if (V.pvIndex >= count - 1) {
      V.pvFraction = 1.0f;
      V.pvTarget = 0.0f;
    } else {
      ++V.pvIndex;
      V.pvFraction = 0.0f;
    }
    V.pvSegment = h.lineSegmentLength(V.pvIndex);
  }
  if (V.pvSpeed < V.pvTarget) {
    V.pvSpeed += static_cast<float>(600.0 * dt);
    if (V.pvSpeed > V.pvTarget) V.pvSpeed = V.pvTarget;
  } else if (V.pvSpeed > V.pvTarget) {
    V.pvSpeed -= static_cast<float>(1200.0 * dt);
    // The clamp lands exactly on the target, and the test for a speed of 0 below depends on that.
    // Without it the speed could step past 0 and the menu might not open.
    if (V.pvSpeed < V.pvTarget) V.pvSpeed = V.pvTarget;
  }
  if (V.pvSpeed == 0.0f && !h.menuIsOpen()) h.showPreRaceMenu();
}

void tracksideZoom(const VIEWCAR& c) {
  CAMERA* cam = V.camera;
  qvcrdSetScale(cam->frame, nullptr, 1.0f, 1.0f, 1.0f);
  VEC3 d{static_cast<float>(c.position.x - cam->position.x), static_cast<float>(c.position.y - cam->position.y),
         static_cast<float>(c.position.z - cam->position.z)};
  // Zoom grows with distance, held between 1 and 20: a car 4000 away asks for 10, and from 8000 on
  // the limit holds.
  float target = qvVecLength(&d) / 400.0f;
  if (target < 1.0f) target = 1.0f;
  if (target > 20.0f) target = 20.0f;
  // State 2 is REPLAY_PAUSED: the zoom holds still with the picture.
  if (GetReplayState() != 2) {
    // Zooming in is gradual, 2 per second, while zooming out follows at once so that an
    // approaching car does not outgrow the picture.
    if (V.fixZoom < target) {
      V.fixZoom += static_cast<float>(2.0 * frameStep());
      if (V.fixZoom > target) V.fixZoom = target;
    } else {
      V.fixZoom = target;
    }
  }
  if (V.fixZoom < 1.0f) V.fixZoom = 1.0f;
  if (V.fixZoom > 20.0f) V.fixZoom = 20.0f;
  CamSetZoom(cam, V.fixZoom);
  // The models' detail scale follows the zoom; SetView puts it back to 1 on a change of view.
  dmfSetLodScale(V.fixZoom);
}

void tracksideStep(const VIEWCAR& c, bool entry) {
  CAMERA* cam = V.camera;
  VEC3 carPos = narrow(c.position);
  if (entry) {
    soundMix(c, 0);
    // Makes the mounted cameras used below look their nodes up again instead of keeping those of
    // an earlier view.
    V.incarNode = nullptr;
    V.driverNode = nullptr;
    // Differs from any camera found, so the first frame counts as fresh.
    V.fixPrevious = -1;
    int zone = FindNearestCamZone(&carPos);
    V.fixCurrent = zone >= 0 ? FindFixedCam(GetFixedCam(zone)->name) : -1;
    V.fixZoom = 1.0f;
  }
  for (int i = 0; i < GetNumFixedCams(); ++i) {
    const FIXEDCAM* z = GetFixedCam(i);
    // Zones of this kind only trigger; the camera they switch to is found by name. Where several
    // hold the car, the last in the list decides.
    if (z->kind != FIXCAM_COLBOX || !CarInCamZone(z, &carPos, &c.velocity, static_cast<float>(frameStep()))) continue;
    // A zone whose name finds no camera changes nothing.
    int next = FindFixedCam(z->name);
    if (next < 0) continue;
    // Done even if the zone names the camera already in use: the two then become equal, which ends
    // the fresh state tested below.
    V.fixPrevious = V.fixCurrent;
    V.fixCurrent = next;
    if (V.fixCurrent != V.fixPrevious) {
      // No previous camera counts as one of another kind.
      const FIXEDCAM* prev = GetFixedCam(V.fixPrevious);
      if (!prev || prev->kind != GetFixedCam(next)->kind) V.fixZoom = 1.0f;
      if (!hooks().slowMotionLocked()) Game.slowMotionRequest = GetFixedCam(next)->slowMotion;
    }
  }
  const FIXEDCAM* f = GetFixedCam(V.fixCurrent);
  if (!f) return;
  const bool fresh = V.fixCurrent != V.fixPrevious;
  // Undoes the zoom a tracking camera left behind; FIXCAM_TRACK sets its own further down.
  CamSetZoom(cam, 1.0f);
  DVEC3 at{f->position[0], f->position[1], f->position[2]};
  // Every kind starts at the camera's own place. Those mounted on the car move it from there, or
  // leave it there when their node is missing.
  CamMoveTo(cam, &at, 0.0);
  switch (f->kind) {
    case FIXCAM_FIXED:
    case FIXCAM_TRACK:
    case FIXCAM_WIDE:
      if (fresh) {
        outside(c);
        soundMix(c, 0);
      }
      if (f->kind == FIXCAM_FIXED) {
        CamTurnTo(cam, f->angles, 0.0);
      } else if (f->kind == FIXCAM_WIDE) {
        CamLookAt(cam, &c.position, 0.0);
      } else {
        DVEC3 look = c.position;
        // Aims a third of the way up to the box's top, above the car's origin: 50 higher for a top
        // at 150.
        if (c.body) look.y += c.body->box.bounds[3] / 3.0;
        CamLookAt(cam, &look, 0.0);
        tracksideZoom(c);
      }
      break;
    case FIXCAM_WHEEL:
      wheelStep(c, fresh, "WHEELCAM");
      break;
    case FIXCAM_REARBUMP:
      lookBehindStep(c, fresh);
      break;
    case FIXCAM_FRONTBUMP:
      driverStep(c, fresh);
      break;
    case FIXCAM_INTERN:
    case FIXCAM_REARINT: {
      const bool again = fresh || !c.isPlayer;
      // Read by incarStep when it picks its node. It is set for this call alone and cleared after
      // it, so the normal in-car view keeps looking forward.
      V.rearAsked = f->kind == FIXCAM_REARINT;
      if (c.isPlayer) {
        setDisplay(c, 0, 1, 1);
        incarStep(c, again);
      } else if (f->kind == FIXCAM_INTERN) {
        chaseStep(c, again);
      } else {
        wheelStep(c, again, "WHEELCAM");
      }
      V.rearAsked = 0;
      break;
    }
    default:
      break;
  }
  // These cameras ride in or on the car, where the inside-a-car test would black the screen out.
  if (f->kind == FIXCAM_INTERN || f->kind == FIXCAM_REARINT || f->kind == FIXCAM_REARBUMP ||
      f->kind == FIXCAM_FRONTBUMP)
    V.blackout = 0;
}

void runMode(const VIEWCAR& c, bool entry) {
  switch (V.mode) {
    case VIEW_CHASE: chaseStep(c, entry); break;
    case VIEW_INCAR: incarStep(c, entry); break;
    case VIEW_WHEEL: wheelStep(c, entry, "WHEELCAM"); break;
    case VIEW_REARWHEEL: wheelStep(c, entry, "RWHEELCAM"); break;
    case VIEW_LOOKBEHIND: lookBehindStep(c, entry); break;
    case VIEW_DRIVER: driverStep(c, entry); break;
    case VIEW_ORBIT: orbitStep(c, entry); break;
    case VIEW_TRACKSIDE: tracksideStep(c, entry); break;
    case VIEW_CIRCLING: circlingStep(c, entry); break;
    case VIEW_PREVIEW: previewStep(c, entry); break;
    case VIEW_AIDEBUG:
      // The overhead racing-line view: the drivers' camera moves itself. The world is loaded by
      // the time the view is entered, so its size and the car reset are handed over then.
      if (entry) InstallLineCameraHooks();
      aiLineCamera(V.camera);
      break;
    default: break;
  }
}

void updateRearView(const VIEWCAR& c) {
  const int replay = GetReplayState();
  // 4, 2 and 1 are REPLAY_PLAYING, REPLAY_PAUSED and REPLAY_STEP: during playback the key does not
  // change the view.
  if (replay == 4 || replay == 2 || replay == 1) return;
  const int held = hooks().rearCamHeld();
  // Only these two views switch modes for the key; the in-car view handles it itself with its rear
  // node.
  if (held && (V.mode == VIEW_CHASE || V.mode == VIEW_DRIVER)) {
    V.rearSavedView = V.mode;
    if (c.display)
      for (int i = 0; i < 3; ++i) V.rearSavedDisplay[i] = c.display[i];
    V.mode = VIEW_LOOKBEHIND;
    V.changed = 1;
  } else if (!held && V.mode == VIEW_LOOKBEHIND && V.rearSavedView >= 0) {
    // A saved view exists only if the key brought the look-behind. One chosen through SetView has
    // none and stays after the key is released.
    V.mode = V.rearSavedView;
    V.rearSavedView = -1;
    // Needed for the chase view, whose step does not set the display flags itself: without this
    // the car would stay hidden.
    if (c.display)
      for (int i = 0; i < 3; ++i) c.display[i] = V.rearSavedDisplay[i];
    V.changed = 1;
  }
}

void setCameraReverb(int kind, void* record) {
  // The first shadow or light record decides the environment; later ones in the same query are
  // ignored.
  if (V.envTaken || !record) return;
  if (kind == ENVCOL_SHADOW) {
    V.env = static_cast<int32_t>(static_cast<ENVSHADOW*>(record)->environment);
    V.envTaken = 1;
  } else if (kind == ENVCOL_LIGHT) {
    V.env = static_cast<int32_t>(static_cast<ENVLIGHT*>(record)->environment);
    V.envTaken = 1;
  }
}
}  // namespace

void GameInit() {
  CamInit(1);
  CamSetFrameTimeFn(&cameraFrameTime);
  V.camera = CamCreate(Game.scene, 0, 0, qvScreenWidth, qvScreenHeight);
  if (!V.camera) QV_FATAL("GameInit - Unable to Initiliase Camera System");
  Game.viewport3d = V.camera->viewport;
  if (Game.cameraFrame) qvcrdSetParent(Game.cameraFrame, V.camera->frame);
  // The first update of the new race must be an entry frame, as the nodes cleared below belong to
  // an earlier race's models.
  V.changed = 1;
  V.pushed = 0;
  V.incarNode = V.wheelNode = V.driverNode = nullptr;
  V.rearSavedView = -1;
  V.fixCurrent = V.fixPrevious = -1;
  FreeFixedCams();
  InitScreenFade();
}

void FreeRaceCameras() {
  // The camera frame outlives the cameras: it goes back to the root before they are destroyed.
  if (Game.cameraFrame && Game.root) qvcrdSetParent(Game.cameraFrame, Game.root);
  // The pointers are cleared with the cameras, and the null camera makes UpdateRaceCameras return
  // at once until GameInit has run again.
  CamDestroyAll();
  V.camera = nullptr;
  V.incarNode = V.wheelNode = V.driverNode = nullptr;
  Game.viewport3d = nullptr;
  if (V.fadeMat) qvmatRelease(V.fadeMat);
  V.fadeMat = nullptr;
  FreeFixedCams();
}

void UpdateRaceCameras() {
  CAMERA* cam = V.camera;
  if (!cam) return;
  VIEWCAR c;
  CAR* car = hooks().watchedCar(V.target);
  // Returns before changed is read, so an entry asked for while there is no car waits for the
  // first frame that has one.
  if (!car || !hooks().readCar(car, &c)) return;
  aeEngine* engine = GetGameAudioEngine();
  const AMBIENTSTATE* ambient = GetAmbientState();
  if (engine && ambient && ambient->e) {
    aeSetEmitterParam(engine, ambient->e, 13, static_cast<const void*>(&g_soundFrame));
    if (!aeEmitterIsPlaying(engine, ambient->e)) aePlayEmitter(engine, ambient->e);
  }
  // Runs before changed is read, so pressing or releasing the rear key takes effect in this same
  // frame.
  updateRearView(c);
  const bool entry = V.changed != 0;
  // Cleared before the mode runs, so a SetView made from within it still gets its entry frame next
  // time.
  V.changed = 0;
  runMode(c, entry);

  fxSetViewPos(&cam->position);
  VEC3 pos = narrow(cam->position);
  CamSetFrame(cam, &pos);
  g_soundFrame.world = *qvcrdGetWorldMatrix(cam->frame);

  if (V.blackout) {
    // The views that sit in the car are left out of the test, as they would count as inside it.
    if (V.mode != VIEW_INCAR && V.mode != VIEW_LOOKBEHIND && V.mode != VIEW_DRIVER) {
      // Black comes at once and leaves slowly: with a 0.02 s frame the first rate steps 2500
      // levels, the second 20, or 13 frames from 255 to 0.
      if (hooks().pointInAnyCar(&pos)) SetScreenFade(255.0f, 125000.0f);
      else SetScreenFade(0.0f, 1000.0f);
    }
  } else {
    SetScreenFade(0.0f, 1000.0f);
  }

  // Both are reset ahead of the query, so a camera outside every environment box falls back to the
  // default.
  V.envTaken = 0;
  V.env = ENVCOL_EAX_DEFAULT;
  QueryEnvColBoxes(&pos, &setCameraReverb);
  if (engine) aeSetEnvironment(engine, V.env);

  if (Game.viewport3d) qvvpSetViewMatrix(Game.viewport3d, qvcrdGetInverseMatrix(cam->frame));
  V.camPos[0] = pos.x;
  V.camPos[1] = pos.y;
  V.camPos[2] = pos.z;
  V.camPos[3] = 0.0f;
  // The next frame's lags start from where the camera was before the ground pushed it.
  if (V.pushed) {
    // Only now, after the view matrix and camPos have taken the pushed place: the picture shows
    // that one, while the next frame moves on from the unpushed one.
    cam->position = DVEC3{V.pushedFrom.x, V.pushedFrom.y, V.pushedFrom.z};
    V.pushed = 0;
  }
}

CAMERA* GetCurrentCamera() { return V.camera; }
void SetCurrentCamera(CAMERA* camera) {
  if (camera) V.camera = camera;
}

void SetView(int view) {
  // Without a watched car, or with a number out of range, the mode stays as it is, but the zoom,
  // detail scale and fade below are still reset.
  if (view >= 0 && view < VIEW_COUNT) {
    VIEWCAR c;
    CAR* car = hooks().watchedCar(V.target);
    if (car && hooks().readCar(car, &c)) {
      // Shows the body alone as a starting point; a view that needs other parts sets them in its
      // entry step.
      outside(c);
      V.mode = view;
      V.changed = 1;
    }
  }
  if (V.camera) CamSetZoom(V.camera, 1.0f);
  dmfSetLodScale(1.0f);
  SetScreenFade(0.0f, 225000.0f);
  // Only the driving views are remembered in the options, so a preview or trackside view does not
  // become the player's choice.
  if (view == VIEW_CHASE || view == VIEW_INCAR || view == VIEW_DRIVER) Options.view = view;
}

int GetView() { return V.mode; }
void SetViewTarget(HOBJECT* node) { V.target = node; }
HOBJECT* GetViewTarget() { return V.target; }
CAR* GetViewedCAR() { return hooks().watchedCar(V.target); }
void GetCameraPosition(float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = V.camPos[i];
}
int GetBlackoutCheck() { return V.blackout; }
int GetViewEnvironment() { return V.env; }

// ---- The fade. ----

void SetScreenFade(float target, float rate) {
  V.fadeTarget = target;
  V.fadeRate = rate;
}
void FadeScreen(int level, int rate) { SetScreenFade(static_cast<float>(level), static_cast<float>(rate)); }

void InitScreenFade() {
  if (V.fadeMat) qvmatRelease(V.fadeMat);
  V.fadeMat = nullptr;
  // The earlier setting is kept and put back after the load, whether or not it succeeded.
  int full = qvmatSetTexturesFullDetail(1);
  if (qvmatLoad("scrfade", 0, &V.fadeMat) != 1) {
    V.fadeMat = nullptr;
    QV_TRACE(2, "Failed to load material 'fade'");
  }
  qvmatSetTexturesFullDetail(full);
  // Each race opens fully covered and clears in one second. This runs without the material too;
  // only the drawing is skipped.
  V.fadeLevel = 255.0f;
  V.fadeTarget = 0.0f;
  V.fadeRate = 255.0f;
}

void DrawScreenFade() {
  if (V.fadeLevel != 0.0f && V.fadeMat) {
    // The level goes into the top byte, the alpha, over black: 128 gives 0x80000000.
    const uint32_t colour = static_cast<uint32_t>(std::lround(V.fadeLevel)) << 24;
    const float w = static_cast<float>(qvScreenWidth), h = static_cast<float>(qvScreenHeight);
    FXSCREENVERT v[4] = {{0, 0, 0, 0, colour}, {w, h, 1, 1, colour}, {0, h, 0, 1, colour}, {w, 0, 1, 0, colour}};
    DrawMatTriangle(&v[0], &v[1], &v[2], V.fadeMat);
    // The second triangle shares the diagonal from corner 0 to corner 1 and names it the other way
    // round, which gives both triangles the same winding.
    DrawMatTriangle(&v[1], &v[0], &v[3], V.fadeMat);
  }
  // Stepped after drawing, so the level set by InitScreenFade is seen for one frame. The step
  // follows Game.dt and stands still when that is 0.
  const float step = static_cast<float>(V.fadeRate * frameStep());
  if (V.fadeLevel < V.fadeTarget) {
    V.fadeLevel += step;
    // Stops on the target; with a rate as high as 125000 the level would otherwise jump back and
    // forth across it.
    if (V.fadeLevel > V.fadeTarget) V.fadeLevel = V.fadeTarget;
  } else if (V.fadeLevel > V.fadeTarget) {
    V.fadeLevel -= step;
    if (V.fadeLevel < V.fadeTarget) V.fadeLevel = V.fadeTarget;
  }
  // A target outside 0 to 255 is caught here, since the level must fit the alpha byte.
  if (V.fadeLevel < 0.0f) V.fadeLevel = 0.0f;
  if (V.fadeLevel > 255.0f) V.fadeLevel = 255.0f;
}

float GetScreenFadeLevel() { return V.fadeLevel; }
