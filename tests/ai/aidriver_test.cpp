// The computer drivers over racing lines built in memory and cars given as bare state (no frame:
// the car faces +z and other cars are seen in world offsets).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/qvcore/qvrand.h"
#include "engine/qvctrl/kb.h"
#include "game/ai/aidriver.h"
#include "game/ai/aivehicle.h"
#include "gamelibs/applib/lmlist.h"
#include "gamelibs/gscam/cam.h"

namespace {

struct Car {
  VEC3 position{0, 0, 0}, local{0, 0, 0}, velocity{0, 0, 0}, spin{0, 0, 0};
  uint8_t id = 0;
};

float g_clock = 10.0f;
float g_step = 0.02f;
float clockNow() { return g_clock; }
float stepNow() { return g_step; }

// Line l through the given x/z points (height 0), speed 1 each; closing segment and distances as
// the loader makes them.
void setLine(int l, const std::vector<std::pair<float, float>>& pts, float speed = 1.0f) {
  RACELINEDATA* d = aiGetRaceLines();
  const int n = static_cast<int>(pts.size());
  d->pointCount[l] = n;
  for (int i = 0; i < n; ++i) {
    RLPOINT& p = d->points[i][l];
    p = RLPOINT{};
    p.position[0] = pts[i].first;
    p.position[2] = pts[i].second;
    p.speed = speed;
    p.index = i;
  }
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    aiSetSegment(l, i, (i + 1) % n);
    d->points[i][l].distance = sum;
    sum += d->points[i][l].length;
  }
  if (l == 0) {
    d->totalLength = sum;
    for (int s = 0; s < AI_NUM_SPLITS; ++s) d->splits[s] = s * n / AI_NUM_SPLITS;
  }
  if (d->lineCount < l + 1) d->lineCount = l + 1;
}

// A long oval-free loop: 40 points 500 apart up +z, then back down at x = 20000.
std::vector<std::pair<float, float>> loop(float x0 = 0.0f) {
  std::vector<std::pair<float, float>> p;
  for (int i = 0; i < 20; ++i) p.push_back({x0, i * 500.0f});
  for (int i = 0; i < 20; ++i) p.push_back({x0 + 20000.0f, (19 - i) * 500.0f});
  return p;
}

class Drivers : public testing::Test {
 protected:
  void SetUp() override {
    RACELINEDATA* d = aiGetRaceLines();
    *d = RACELINEDATA{};
    d->steerSpeedFactor = 250000.0f;
    d->maxRacelineOffset = 1100.0f;
    d->maxRacelineOffsetDt = 55000.0f;
    d->velocityFactor = 100.0f;
    d->overtakeDist = 4000.0f;
    d->vehicleLength = 500.0f;
    d->lookAheadTime = 0.5f;
    d->pwrSkidFactor = 3000.0f;
    setLine(0, loop());
    g_clock = 10.0f;
    g_step = 0.02f;
    aiSetRaceClockFunc(&clockNow);
    aiSetFrameTimeFunc(&stepNow);
    aiInitVehicleSystem();
    cars.reserve(AI_MAX_VEHICLES);
  }
  void TearDown() override {
    for (Car& c : cars) aiFreeVehicle(c.id);
    aiSetRaceClockFunc(nullptr);
    aiSetFrameTimeFunc(nullptr);
  }
  Car& add(float x, float z, float speed = 0.0f) {
    cars.emplace_back();
    Car& c = cars.back();
    c.position = VEC3{x, 0, z};
    c.local.z = speed;
    c.velocity.z = speed;
    c.id = aiAllocVehicle(nullptr, &c.position, &c.local, &c.velocity, &c.spin, 0);
    return c;
  }
  static AIVEHICLE* rec(const Car& c) { return aiGetVehicle(c.id); }
  std::vector<Car> cars;
};

TEST_F(Drivers, AllocationStartsEveryRecordAlikeAndTheTwentyFirstIsFatal) {
  Car& a = add(0, 0);
  Car& b = add(0, 0);
  EXPECT_EQ(a.id, 0);
  EXPECT_EQ(b.id, 1);
  EXPECT_EQ(aiGetUsedVehicles(), rec(b)) << "newest first";
  EXPECT_EQ(aiGetVehicleCount(), 2);
  const AIVEHICLE* v = rec(a);
  EXPECT_EQ(v->lap, -1);
  EXPECT_EQ(v->racePosition, 0);
  EXPECT_EQ(v->cutState, 1);
  EXPECT_FLOAT_EQ(v->cutTimer, 10.0f);
  EXPECT_EQ(v->bestLapTime, FLT_MAX);
  EXPECT_EQ(v->neighbours, nullptr);
  EXPECT_EQ(aiGetPlayerVehicle(), AI_NO_PLAYER);
  aiFreeVehicle(a.id);
  EXPECT_EQ(aiGetVehicle(a.id), nullptr);
  aiFreeVehicle(a.id);  // twice: nothing more happens
  EXPECT_EQ(aiGetVehicleCount(), 1);
  a.id = add(0, 0).id;
  EXPECT_EQ(cars.back().id, 0) << "the freed record is taken again";
  for (int i = 2; i < AI_MAX_VEHICLES; ++i) add(0, 0);
  EXPECT_DEATH(add(0, 0), "splai.c - MAX_AI_VEHCILES reached");
}

TEST_F(Drivers, NoRacingLinesIsFatal) {
  aiGetRaceLines()->lineCount = 0;
  EXPECT_DEATH(aiInitVehicleSystem(), "aiInitVehicleSystem - NO RACING LINE DATA LOADED");
}

TEST_F(Drivers, LineGapWrapsOverTheLapAndFarBehindCountsAsFarAway) {
  const float L = aiGetLineLength();
  Car& a = add(0, 0);
  Car& b = add(0, 0);
  const struct {
    float da, db, gap;
  } cases[] = {
      {1000, 3000, 2000},           // ahead
      {3000, 2800, -200},           // within a car length behind
      {3000, 2000, 1000000},        // more than a car length behind
      {L - 100, 200, 300},          // ahead over the line
      {100, L - 200, -300},         // just behind over the line
      {L / 2 + 100, 50, L / 2 - 50},        // over half a lap back from the second half: d + L
      {L / 2 - 100, L - 50, 1000000},       // over half a lap ahead from the first half: d - L
  };
  for (const auto& c : cases) {
    rec(a)->distance = c.da;
    rec(b)->distance = c.db;
    EXPECT_FLOAT_EQ(aiLineGap(rec(a), rec(b)), c.gap) << c.da << " -> " << c.db;
  }
}

TEST_F(Drivers, TimeToContact) {
  Car& a = add(0, 0);
  Car& b = add(0, 1000);
  const struct {
    float va, vb, ttc;
  } cases[] = {{5, 0, 2.0f}, {5, 5, 1000.0f}, {0, 5, 1000.0f}, {10, 5, 2.0f}};
  for (const auto& c : cases) {
    a.velocity.z = c.va;
    b.velocity.z = c.vb;
    EXPECT_FLOAT_EQ(aiTimeToContact(rec(a), rec(b)), c.ttc) << c.va << " " << c.vb;
  }
}

TEST_F(Drivers, NeighbourListsSortOnTheGapAndARestartOrALeavingCarRebuildsThem) {
  aiBuildNeighbourLists();
  Car& solo = add(0, 0);
  aiBuildNeighbourLists();
  EXPECT_EQ(rec(solo)->neighbours, nullptr) << "one car: no lists";
  EXPECT_EQ(aiGetNeighbourCount(), 0);
  const float at[] = {3000, 1000, 2000, 5000, 10};
  for (float d : at) add(0, d);
  for (size_t i = 0; i < cars.size(); ++i) rec(cars[i])->distance = i == 0 ? 2500.0f : at[i - 1];
  aiBuildNeighbourLists();
  aiBuildNeighbourLists();  // a restart: the old lists are freed (the leak checker watches)
  EXPECT_EQ(aiGetNeighbourCount(), 3);
  // The first car at 2500 sees 2000 (-500) first, then 3000, 5000, and those far behind last.
  std::vector<float> gaps;
  for (void* e = lmNext(rec(solo)->neighbours, nullptr); e; e = lmNext(rec(solo)->neighbours, e))
    gaps.push_back(static_cast<AINEIGHBOUR*>(e)->gap);
  EXPECT_EQ(gaps, (std::vector<float>{-500, 500, 2500, 1000000, 1000000}));
  // A car leaves: nobody keeps it in a list.
  const AIVEHICLE* gone = rec(cars[3]);
  aiFreeVehicle(cars[3].id);
  cars.erase(cars.begin() + 3);
  for (const Car& c : cars) {
    int n = 0;
    for (void* e = lmNext(rec(c)->neighbours, nullptr); e; e = lmNext(rec(c)->neighbours, e), ++n)
      EXPECT_NE(static_cast<AINEIGHBOUR*>(e)->other, gone);
    EXPECT_EQ(n, 4);
  }
}

TEST_F(Drivers, ProgressFollowsTheTargetPointFractionDistanceAndSplits) {
  Car& c = add(0, 0);
  const struct {
    float z;
    int target;
    float fraction, distance;
    int split;
  } steps[] = {
      {-10, 0, 1.0f - 10.0f / 20000.0f, 58990.0f, 0},  // before point 0: on the closing segment
      {250, 1, 0.5f, 250.0f, 0},                                 // start line crossed (lap handler)
      {750, 2, 0.5f, 750.0f, 0},
      {4250, 3, 0.0f, 0.0f, 0},  // one point per step only: far behind its real place
  };
  RACELINEDATA* d = aiGetRaceLines();
  d->splits[1] = 3;
  for (const auto& s : steps) {
    c.position.z = s.z;
    aiUpdateVehicles();
    const AIVEHICLE* v = rec(c);
    EXPECT_EQ(v->target[0], s.target) << s.z;
    if (s.target != 3) {
      EXPECT_NEAR(v->fraction[0], s.fraction, 1e-4) << s.z;
      EXPECT_NEAR(v->distance, s.distance, 0.5f) << s.z;
    }
  }
  // The split index 0 waits for the lap handler; once it is 1, point 3 is the next split.
  rec(c)->split = 1;
  rec(c)->target[0] = 2;
  c.position.z = 1100;
  aiUpdateVehicles();
  EXPECT_EQ(rec(c)->target[0], 3);
  EXPECT_EQ(rec(c)->split, 2);
}

TEST_F(Drivers, RepeatedPointsAndZeroStepsGiveNumbersNotNaN) {
  std::vector<std::pair<float, float>> pts = loop();
  pts.insert(pts.begin() + 2, pts[2]);  // a segment of length 0
  setLine(0, pts);
  Car& c = add(0, 0, 30.0f);
  g_step = 0.0f;
  for (float z : {100.0f, 600.0f, 1000.0f, 1000.0f, 1200.0f}) {
    c.position.z = z;
    aiUpdateVehicles();
    const AIVEHICLE* v = rec(c);
    for (float f : {v->fraction[0], v->distance, v->steer, v->throttle, v->lineOffset, aiGetSteerAngle(c.id)})
      EXPECT_TRUE(std::isfinite(f)) << z;
  }
  float p[3], dir[3];
  aiSplinePoint(2, 0, 0.0f, p, dir, 1);
  EXPECT_TRUE(std::isfinite(dir[0]) && std::isfinite(dir[2]));
  EXPECT_NEAR(dir[0] * dir[0] + dir[2] * dir[2], 1.0f, 1e-5);
}

TEST_F(Drivers, SteeringLimitsHoldAndTheStartHold) {
  const struct {
    float x, speed, clock;
    float steer;  // expected sign or 0
  } cases[] = {
      {300, 0, 10, -1},  // at standstill beyond 128 units: full lock, towards the line
      {-300, 0, 10, 1},
      {300, 0, 1.9f, 0},  // the first two seconds of the clock: no steering
      {0, 0, 10, 0},      // on the line, straight: nothing
  };
  for (const auto& cs : cases) {
    Car& c = add(cs.x, 2250, cs.speed);
    rec(c)->target[0] = 5;
    g_clock = cs.clock;
    aiUpdateVehicles();
    const float s = rec(c)->steer;
    if (cs.steer == 0) EXPECT_FLOAT_EQ(s, 0.0f) << cs.x << " " << cs.clock;
    else EXPECT_FLOAT_EQ(s, cs.steer) << cs.x;
    aiFreeVehicle(c.id);
    cars.pop_back();
  }
}

TEST_F(Drivers, ThrottleControllerClampsWithoutWindingUpAndCutsOnSkids) {
  Car& c = add(0, 2250, 0.0f);
  rec(c)->target[0] = 5;
  rec(c)->cutState = 0;
  rec(c)->cutTimer = 1000.0f;
  aiUpdateVehicles();
  AIVEHICLE* v = rec(c);
  EXPECT_FLOAT_EQ(v->targetSpeed, 100.0f);
  EXPECT_FLOAT_EQ(v->throttle, 1.0f) << "clamped";
  EXPECT_FLOAT_EQ(v->integrator, 0.0f) << "the integrator does not grow while clamped";
  EXPECT_FLOAT_EQ(aiGetDrive(c.id), -1.0f);
  // Near the target speed the integral term grows.
  c.local.z = 95.0f;
  aiUpdateVehicles();
  EXPECT_NEAR(v->throttle, 0.09f * 5.0f + 0.001f * 0.02f * 5.0f, 1e-5);
  EXPECT_NEAR(v->integrator, 0.001f * 0.02f * 5.0f, 1e-7);
  // Yawing hard above 20: the power drops (to the floor of 0.2 here).
  v->integrator = 0.0f;
  c.local.z = 30.0f;
  c.spin.y = 20000.0f / 10430.378f;
  aiUpdateVehicles();
  EXPECT_NEAR(v->throttle, 0.2f, 1e-5);
  // Cut state 2 after the controller: the integrator never sees it.
  c.spin.y = 0.0f;
  c.local.z = 95.0f;
  v->integrator = 0.0f;
  v->cutState = 2;
  aiUpdateVehicles();
  EXPECT_NEAR(v->throttle, 0.7f * (0.45f + 0.0001f), 1e-5);
  EXPECT_NEAR(v->integrator, 0.0001f, 1e-7);
}

TEST_F(Drivers, AStuckCarReversesWithNegatedSteeringAndThePlayerNever) {
  for (int player : {0, 1}) {
    Car& c = add(0, 2250, 0.0f);
    rec(c)->target[0] = 5;
    if (player) aiSetPlayerVehicle(c.id);
    AIVEHICLE* v = rec(c);
    v->cutState = 0;
    v->cutTimer = 1000.0f;
    int steps = 0;
    while (v->reverseTimer >= 0.0f && steps < 100) {
      aiUpdateVehicles();
      ++steps;
    }
    if (player) {
      EXPECT_EQ(steps, 100) << "the player's record never reverses";
    } else {
      EXPECT_NEAR(steps, 40, 1) << "0.05 a step until past 2";
      EXPECT_FLOAT_EQ(v->reverseTimer, -10.0f);
      // Heading error of 90 degrees: reversing, steering negated.
      c.position.x = 3000.0f;
      aiUpdateVehicles();
      EXPECT_FLOAT_EQ(v->throttle, -0.5f);
      EXPECT_GT(v->steer, 0.0f);
      // Straight again: the reversing stops.
      c.position.x = 0.0f;
      aiUpdateVehicles();  // the offset's rate still turns it away
      aiUpdateVehicles();
      EXPECT_FLOAT_EQ(v->reverseTimer, 0.0f);
    }
    aiFreeVehicle(c.id);
    cars.pop_back();
  }
}

TEST_F(Drivers, ThrottleCutsDrawnEveryFifteenSecondsByTheGapToTheFirstCar) {
  Car& first = add(0, 250, 100.0f);
  Car& behind = add(0, 250, 100.0f);
  qvSrand(7);
  // The first car runs cut to 0.85 for its first 10 seconds, then uncut.
  int steps = 0;
  while (rec(first)->cutState == 1 && steps < 1000) {
    aiUpdateVehicles();
    ++steps;
  }
  EXPECT_EQ(rec(first)->cutState, 0);
  EXPECT_NEAR(steps * 0.02f, 10.0f, 0.03f);
  EXPECT_FLOAT_EQ(rec(first)->cutTimer, 15.0f);
  EXPECT_FLOAT_EQ(rec(behind)->cutTimer, 15.0f);
  // The draw of the other car: class 3 (gap 0) from the project generator's next value.
  qvSrand(7);
  const int r = qvRand() % 100;
  const uint8_t expect = r < 5 ? 0 : r < 50 ? 1 : 2;
  EXPECT_EQ(rec(behind)->cutState, expect);
}

TEST_F(Drivers, PlacingOnTheLineStepsBackPastTargetedPoints) {
  Car& a = add(0, 0);
  Car& b = add(0, 0);
  Car& c = add(0, 0);
  const struct {
    int16_t ta, tb, tc;
    int point;
  } cases[] = {
      {5, 9, 9, 4},   // free: one point behind
      {5, 4, 3, 2},   // two taken: three behind
      {0, 39, 9, 38}, // wraps over the start
  };
  for (const auto& cs : cases) {
    rec(a)->target[0] = cs.ta;
    rec(b)->target[0] = cs.tb;
    rec(c)->target[0] = cs.tc;
    VEC3 p{}, ang{};
    aiPlaceOnLine(&p, &ang, a.id);
    const RLPOINT& at = aiGetRaceLines()->points[cs.point][0];
    EXPECT_FLOAT_EQ(p.x, at.position[0]) << cs.ta;
    EXPECT_FLOAT_EQ(p.z, at.position[2]) << cs.ta;
    EXPECT_FLOAT_EQ(ang.x, 0.0f);
    const float heading = cs.point < 19 ? 0.0f : cs.point == 19 ? 1.5707964f : 3.1415927f;
    EXPECT_NEAR(ang.y, heading, 1e-5) << cs.point;
  }
}

TEST_F(Drivers, OvertakingNeedsASecondLineAndASlowerCarAhead) {
  for (int lines : {1, 2}) {
    if (lines == 2) setLine(1, loop(-700.0f));
    else aiGetRaceLines()->lineCount = 1;
    Car& me = add(0, 250, 40.0f);
    Car& ahead = add(0, 2250, 20.0f);
    rec(me)->target[0] = rec(me)->target[1] = 1;
    rec(ahead)->target[0] = rec(ahead)->target[1] = 5;
    aiBuildNeighbourLists();
    aiUpdateVehicles();
    EXPECT_EQ(rec(me)->line, lines == 2 ? 1 : 0) << lines;
    EXPECT_EQ(rec(ahead)->line, 0);
    for (int i = 0; i < 2; ++i) {
      aiFreeVehicle(cars.back().id);
      cars.pop_back();
    }
  }
}

// Three cars standing in a file on the grid: their speeds differ by nothing but noise, which
// flips the rule's choice of line from one step to the next. Each car keeps a line it changed to
// long enough to pull out on it, and still goes back to the optimum line once nothing is ahead.
TEST_F(Drivers, StandingCarsInAFileHoldTheLineTheyChangeTo) {
  setLine(1, loop(-700.0f));
  Car& ahead = add(0, 2250);
  Car& middle = add(0, 1590);
  Car& last = add(0, 1157);
  for (Car* c : {&ahead, &middle, &last}) rec(*c)->target[0] = rec(*c)->target[1] = static_cast<int16_t>(c->position.z / 500.0f) + 1;
  aiBuildNeighbourLists();
  int changes[3] = {0, 0, 0};
  int8_t was[3] = {0, 0, 0};
  int8_t middleAfterASecond = 0;
  for (int step = 0; step < 150; ++step) {
    int k = 0;
    for (Car* c : {&ahead, &middle, &last}) {
      c->local.z = c->velocity.z = ((step + k++) % 3 == 0 ? 0.002f : -0.001f);
    }
    aiUpdateVehicles();
    k = 0;
    for (Car* c : {&ahead, &middle, &last}) {
      if (rec(*c)->line != was[k]) ++changes[k];
      was[k++] = rec(*c)->line;
    }
    if (step == 50) middleAfterASecond = rec(middle)->line;
  }
  // 3 s of steps: the first change, and at most one more once the hold of it is over.
  for (int k = 0; k < 3; ++k) EXPECT_LE(changes[k], 2) << "car " << k;
  EXPECT_EQ(middleAfterASecond, 1) << "the car behind the standing one pulls out to pass it";
  // With the cars ahead and behind gone, the car goes back to the optimum line after its hold.
  for (int i = 0; i < 2; ++i) {
    Car& gone = i == 0 ? ahead : last;
    aiFreeVehicle(gone.id);
    gone.id = AI_NO_PLAYER;
  }
  for (int step = 0; step < 150; ++step) aiUpdateVehicles();
  EXPECT_EQ(rec(middle)->line, 0);
}

// The overhead line view over a player car at (1000, 0, 2000) on a terrain 5000 across.
float groundAt(const float* p) { return p[0] * 0.01f + 7.0f; }
uint8_t g_resetId = AI_NO_PLAYER;
void resetCar(uint8_t id) { g_resetId = id; }

TEST_F(Drivers, LineCameraFollowsThePlayerUntilMovedAndItsKeysAct) {
  KEYHANDLERSET* keys = kbCreateHandlerSet();
  kbSelectHandlerSet(keys);
  kbReset();
  aiSetGroundHeightFunc(&groundAt);
  aiSetLineCameraHooks(2500.0f, &resetCar);
  g_resetId = AI_NO_PLAYER;
  Car& player = add(1000.0f, 2000.0f, 30.0f);
  aiSetPlayerVehicle(player.id);
  CAMERA cam{};
  struct Step {
    std::vector<int> held;
    float carX;  // the player car's x before the frame
    float x, height, z;
  };
  const Step steps[] = {
      {{}, 1000, 1000, 8000, 2000},            // follows the car, 8000 above it
      {{}, 1500, 1500, 8000, 2000},
      {{118}, 1500, 1500, 8000, 2000},          // the height holds while following
      {{120}, 1500, 1700, 8000, 2000},          // x moves: the camera stops following
      {{}, 300, 1700, 8000, 2000},
      {{121, 42}, 300, 1700, 8000, 2450},       // shift: seven times the step, kept inside
      {{117, 54}, 300, 300, 8000, 2450},
      {{118, 42}, 300, 300, 10100, 2450},
      {{119}, 300, 300, 9800, 2450},
      {{113}, 300, 300, 9800, 2250},
      {{14}, 300, 0, 9800, 0},                  // backspace: back to the middle
  };
  for (const Step& s : steps) {
    player.position.x = s.carX;
    for (int k : s.held) kbMessage(0x100, 0, static_cast<intptr_t>(k) << 16);
    aiLineCamera(&cam);
    for (int k : s.held) kbMessage(0x101, 0, static_cast<intptr_t>(k) << 16);
    EXPECT_DOUBLE_EQ(cam.position.x, s.x) << s.carX << " " << s.x;
    EXPECT_DOUBLE_EQ(cam.position.y, s.height) << s.x;
    EXPECT_DOUBLE_EQ(cam.position.z, s.z) << s.x;
    EXPECT_NEAR(cam.angles[0], 1.5707963, 1e-6) << "the camera looks straight down";
  }
  // Backspace draped line 0 on the ground.
  const RACELINEDATA* d = aiGetRaceLines();
  for (int i = 0; i < d->pointCount[0]; i += 13)
    EXPECT_FLOAT_EQ(d->points[i][0].position[1], groundAt(d->points[i][0].position)) << i;
  for (int i = 0; i < 100; ++i) {
    kbMessage(0x100, 0, static_cast<intptr_t>(119) << 16);
    aiLineCamera(&cam);
  }
  kbMessage(0x101, 0, static_cast<intptr_t>(119) << 16);
  EXPECT_DOUBLE_EQ(cam.position.y, 0.0) << "never below the ground plane";
  // Enter drops the player car at the camera, stopped, and resets it in place.
  kbMessage(0x100, 0, static_cast<intptr_t>(118) << 16);
  aiLineCamera(&cam);
  kbMessage(0x101, 0, static_cast<intptr_t>(118) << 16);
  kbMessage(0x100, 0, static_cast<intptr_t>(28) << 16);
  aiLineCamera(&cam);
  kbMessage(0x101, 0, static_cast<intptr_t>(28) << 16);
  EXPECT_EQ(g_resetId, player.id);
  EXPECT_FLOAT_EQ(player.position.x, 0.0f);
  EXPECT_FLOAT_EQ(player.position.y, 300.0f);
  EXPECT_FLOAT_EQ(player.position.z, 0.0f);
  EXPECT_FLOAT_EQ(player.velocity.z, 0.0f);
  aiSetPlayerVehicle(AI_NO_PLAYER);
  aiSetLineCameraHooks(0.0f, nullptr);
  aiSetGroundHeightFunc(nullptr);
  kbSelectHandlerSet(nullptr);
  kbDestroyHandlerSet(keys);
}

}  // namespace
