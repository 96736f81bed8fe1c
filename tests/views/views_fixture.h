// Test support of the views tests: a scene with the race's camera, a fake car whose body and
// interior hierarchies carry named camera nodes, the views' hooks over it, and key presses.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvscene/qvscene.h"
#include "game/general/gamemain.h"
#include "game/general/views.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gscam/cam.h"
#include "tests/qvmodels/model_fixture.h"

namespace viewtest {

// The fake car and what the views did to it.
struct Fake {
  VIEWCAR car{};
  // The views write here through VIEWCAR::display. At the start the car is shown from outside
  // only.
  uint32_t display[3] = {1, 0, 0};
  HOBJ body{}, interior{};
  // The camera lists link straight to these values; a map keeps their addresses when other nodes
  // are added or removed.
  std::map<std::string, HCAM> nodes;  // "body:NAME" or "interior:NAME"
  // Starts at -1 so that a mix never asked for differs from both 0 and 1.
  int inCar = -1;                     // the last sound mix asked for
  int rearHeld = 0;
  int inside = 0;                     // the camera is in a car's box
  int preRaceMenus = 0;
  int lineCount = 0;
  float segment = 0;
};
inline Fake g_fake;
inline int g_carTag;  // the fake car's address: never read through

inline CAR* watched(HOBJECT*) { return reinterpret_cast<CAR*>(&g_carTag); }
inline int readCar(CAR*, VIEWCAR* out) {
  *out = g_fake.car;
  // Must follow the copy, which would otherwise overwrite the pointer.
  out->display = g_fake.display;
  return 1;
}
inline int inAnyCar(const VEC3*) { return g_fake.inside; }
// Reports no hit and leaves both outputs untouched.
inline int flatGround(const VEC3*, const VEC3*, VEC3*, VEC3*) { return 0; }
inline void mix(CAR*, int inCar) { g_fake.inCar = inCar; }
inline int rearHeld() { return g_fake.rearHeld; }
inline int lineCount() { return g_fake.lineCount; }
// Points lie 1000 apart along z: index 2 with fraction 0.5 gives z 2500. An index past the end
// returns 0 and writes nothing.
inline int linePoint(int index, float fraction, DVEC3* p, DVEC3* d) {
  if (index >= g_fake.lineCount) return 0;
  *p = DVEC3{0, 0, (index + fraction) * 1000.0};
  *d = DVEC3{0, 0, 1};
  return 1;
}
// Independent of the spacing in linePoint, so a test can set a length of 0 without moving the
// points.
inline float segment(int) { return g_fake.segment; }
inline int menuClosed() { return 0; }
inline void preRace() { ++g_fake.preRaceMenus; }

class ViewsTest : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Comes before the pointers to the body and interior are set below, since it clears them.
    g_fake = Fake{};
    Game.scene = qvscnCreate();
    Game.root = qvscnGetRootCrd(Game.scene);
    Game.cameraFrame = crdCreate(Game.root);
    Game.dt = 0.02f;
    Game.fixedStep = 0.02f;
    Game.slowMotionRequest = 0;
    qvTickCount = 1;
    g_fake.car.position = DVEC3{1000, 0, 2000};
    g_fake.car.isPlayer = 1;
    g_fake.car.body = &g_fake.body;
    g_fake.car.interior = &g_fake.interior;
    for (float& b : g_fake.body.box.bounds) b = 0;
    // Odd on purpose of the look-behind check: halved as an integer it gives 75, not 75.5.
    g_fake.body.box.bounds[3] = 151;   // y max
    g_fake.body.box.bounds[4] = -300;  // z min
    VIEWHOOKS h{};
    h.watchedCar = &watched;
    h.readCar = &readCar;
    h.pointInAnyCar = &inAnyCar;
    h.groundHit = &flatGround;
    h.soundMix = &mix;
    h.rearCamHeld = &rearHeld;
    h.linePoints = &lineCount;
    h.linePoint = &linePoint;
    h.lineSegmentLength = &segment;
    h.menuIsOpen = &menuClosed;
    h.showPreRaceMenu = &preRace;
    SetViewHooks(&h);
    // Runs last, once the scene, camera frame and hooks it may use are in place.
    GameInit();
  }
  void TearDown() override {
    // Releases the numeric-pad keys, so that one left down by a test cannot act in the next.
    for (int k : {71, 75, 77, 79}) key(k, false);
    // The cameras go while their scene still exists.
    FreeRaceCameras();
    SetViewHooks(nullptr);
    qvscnDestroy(Game.scene);
    Game.scene = nullptr;
    Game.root = nullptr;
    Game.cameraFrame = nullptr;
    Game.viewport3d = nullptr;
    ModelTest::TearDown();
  }
  // Adds a camera node to the body ("body") or interior hierarchy.
  void node(const std::string& where, const char* name, int32_t x, int32_t y, int32_t z, uint16_t yaw = 0) {
    HCAM& c = g_fake.nodes[where + ":" + name];
    c = HCAM{};
    snprintf(c.name, sizeof c.name, "%s", name);
    c.translation[0] = x;
    c.translation[1] = y;
    c.translation[2] = z;
    c.angles[1] = yaw;
    relink();
  }
  void removeNode(const std::string& where, const char* name) {
    // The list still links to the erased node until relink rebuilds it, so the two calls belong
    // together.
    g_fake.nodes.erase(where + ":" + name);
    relink();
  }
  void relink() {
    // Both lists are rebuilt from empty. Each node is pushed to the front, so they run in reverse
    // key order; a key not starting with "body:" goes to the interior.
    g_fake.body.cameras = g_fake.interior.cameras = nullptr;
    for (auto& [key, c] : g_fake.nodes) {
      HOBJ& h = key.rfind("body:", 0) == 0 ? g_fake.body : g_fake.interior;
      c.next = h.cameras;
      h.cameras = &c;
    }
  }
  // Imitates the Windows key-down and key-up messages, which carry the scan code from bit 16 of
  // the last parameter.
  void key(int code, bool down) { kbMessage(down ? 0x0100 : 0x0101, 0, static_cast<intptr_t>(code) << 16); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The fade advances as it is drawn, so each frame needs both calls.
      UpdateRaceCameras();
      DrawScreenFade();
    }
  }
  CAMERA* cam() { return GetCurrentCamera(); }
  double distanceTo(const DVEC3& p) {
    double dx = cam()->position.x - p.x, dy = cam()->position.y - p.y, dz = cam()->position.z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // The offset is along the world's axes, so it matches a point on the car only while the car is
  // unturned.
  DVEC3 carPlus(double x, double y, double z) {
    return DVEC3{g_fake.car.position.x + x, g_fake.car.position.y + y, g_fake.car.position.z + z};
  }
};

}  // namespace viewtest
