// Every sample track keeps a car on its world: the player's car, put on the course and driven
// flat out and straight at each of the world's four edges for 30 seconds (headless time trials on
// the sample set, one track a child process since the engine runs once per process), never
// leaves the world, never rises more than a wheel's diameter above the ground, never runs more
// than a tenth over its top speed, never turns over, and gains no energy from the ground while
// it coasts; a car put below the ground is back on the course within a second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/racesim.h"
#include "game/general/replay.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/support/sample_set.h"

namespace {

constexpr float kRelease = 8.0f;  // the race's start, seconds after the load
constexpr float kDrive = 30.0f;   // seconds flat out at each edge
constexpr float kCoast = 6.0f;    // then coasting, the throttle released
constexpr float kPhase = kDrive + kCoast;
constexpr float kSettle = 2.0f;   // after each reset the car drops onto the course
constexpr float kHalfWorld = 61440.0f;
constexpr float kWheelDiameter = 64.0f;  // the player's car (KESTREL), game units
constexpr float kTopSpeed = 46.5f;       // its top speed on the road, m/s

struct Watch {
  int phase = -1;
  float phaseStart = 0.0f;
  float reach[4] = {};      // how far towards each phase's edge the car came
  float rest = -1.0f;       // the frame's height above the ground, standing on the grid
  float lift = 0.0f;        // the most it rose above that
  float speed = 0.0f;       // the fastest it went, m/s
  float gain = 0.0f;        // the most its energy rose in one frame while coasting, m2/s2
  float farthest = 0.0f;    // nearest the world's edge it came (|x| or |z|, game units)
  int tumbled = 0;
  int offWorld = 0;
  float lastEnergy = 0.0f;
  bool coasting = false;
  bool teleport = false;    // the next frame starts a run: the car goes to the course's edge nearest it
  float sunkAt = -1.0f;     // when the car was put under the ground, after the four runs
  float backAfter = -1.0f;  // how long it took to be put back on the course
  float time = 0.0f;
};
Watch g;

float heading(const CAR* car) { return car->angles[1]; }

void drive(int, float time, RSINPUT* in, void*) {
  *in = RSINPUT{};
  g.time = time;
  CAR* car = GetPlayerCAR();
  if (!car || time < kRelease) return;
  const int phase = static_cast<int>((time - kRelease) / kPhase);
  const float into = time - kRelease - static_cast<float>(phase) * kPhase;
  if (phase != g.phase) {
    g.phase = phase;
    g.phaseStart = time;
    g.teleport = true;
  }
  const float target = static_cast<float>(phase) * 1.5707964f;  // north, east, south, west
  float error = std::remainder(target - heading(car), 6.2831853f);
  in->turn = std::clamp(1.5f * error, -1.0f, 1.0f);
  g.coasting = into > kDrive;
  in->drive = g.coasting ? 0.0f : -1.0f;
}

// Puts the car, facing the phase's edge, on the racing line's point nearest that edge.
void startRun(CAR* car, int phase) {
  const RACELINEDATA* lines = aiGetRaceLines();
  const float dir[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  int best = 0;
  float most = -1e30f;
  for (int i = 0; i < lines->pointCount[0]; ++i) {
    const float* p = lines->points[i][0].position;
    const float along = p[0] * dir[phase][0] + p[2] * dir[phase][1];
    if (along > most) {
      most = along;
      best = i;
    }
  }
  const float* p = lines->points[best][0].position;
  car->position = VEC3{p[0], p[1] + 60.0f, p[2]};
  car->angles[0] = car->angles[2] = 0.0f;
  car->angles[1] = static_cast<float>(phase) * 1.5707964f;
  ResetCAR(car, 0);
}

void watch(int, void*) {
  CAR* car = GetPlayerCAR();
  if (!car) return;
  const float ground = GetGroundHeight(&car->position.x);
  const float above = car->position.y - ground;
  if (g.teleport) {
    g.teleport = false;
    if (g.phase < 4) {
      startRun(car, g.phase);
    } else {
      // Under the ground, as a car that sank through it.
      SetCARPosition(car, car->position.x, ground - 2000.0f, car->position.z);
      g.sunkAt = g.time;
    }
    return;
  }
  if (g.sunkAt >= 0.0f) {
    if (g.backAfter < 0.0f && above > -100.0f) g.backAfter = g.time - g.sunkAt;
    return;
  }
  if (ground >= TERRAIN_NO_GROUND) ++g.offWorld;
  if (g.time < kRelease) {
    g.rest = above;
    return;
  }
  if (ground < TERRAIN_NO_GROUND && g.time - g.phaseStart > kSettle) g.lift = std::max(g.lift, above - g.rest);
  if (g.phase >= 0 && g.phase < 4) {
    const float along[4] = {car->position.z, car->position.x, -car->position.z, -car->position.x};
    g.reach[g.phase] = std::max(g.reach[g.phase], along[g.phase]);
  }
  const VEC3& v = car->velocity;
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  g.speed = std::max(g.speed, speed);
  g.farthest = std::max({g.farthest, std::fabs(car->position.x), std::fabs(car->position.z)});
  // Upside down: the body's up axis points below the horizon.
  if (std::cos(car->angles[0]) * std::cos(car->angles[2]) < 0.0f) ++g.tumbled;
  const float energy = 0.5f * speed * speed + 15.0f * car->position.y * 0.01f;
  if (g.coasting && g.lastEnergy != 0.0f) {
    g.gain = std::max(g.gain, energy - g.lastEnergy);
  }
  g.lastEnergy = g.coasting ? energy : 0.0f;
}

class TrackEdges : public testing::TestWithParam<const char*> {
 protected:
  static std::string home;
  static void SetUpTestSuite() {
    home = TORVANE_TEST_HOME "/track-edges-" + std::to_string(getpid());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/run");
    ASSERT_FALSE(gamerun::sampleData(home).empty());
    // The runs are of the banks, across open ground: the trackside scenery, which stops a car
    // that drives into a tree or a rock, is cleared through the per-user overlay.
    for (const char* t : {"trk2", "trk3", "trk1", "trk5", "trk8", "trk9"}) {
      const std::string env = home + "/share/torvane/tracks/" + t + "/env";
      std::filesystem::create_directories(env);
      std::ofstream(env + "/trees.env") << "; no scenery\nMAXOBJ 100\n";
    }
    for (const char* v : {"XDG_RUNTIME_DIR=/run", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/share", "XDG_CONFIG_HOME=/config"}) {
      const std::string s(v);
      const size_t eq = s.find('=');
      setenv(s.substr(0, eq).c_str(), (home + s.substr(eq + 1)).c_str(), 1);
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home); }
};
std::string TrackEdges::home;

TEST_P(TrackEdges, AFlatOutCarStaysOnTheWorldAndOnTheGround) {
  const std::string data = home + "/data";
  const char* track = GetParam();
  auto race = [&] {
    RSCONFIG config{data.c_str(), 7, 0.02f, kRelease + 4.0f * kPhase + 2.0f, GM_TIMETRIAL, track, &drive, nullptr};
    RSRESULT result{};
    if (rsRunRace(&config, &result, &watch, nullptr) != 1 || g.rest < 0.0f) {
      fprintf(stderr, "the race did not run\n");
      _exit(2);
    }
    fprintf(stderr, "%s: lift %.0f, speed %.1f m/s, energy gain %.3f, farthest %.0f, tumbled %d, off the world %d, reach %.0f %.0f %.0f %.0f, back after %.2f s\n",
            track, g.lift, g.speed, g.gain, g.farthest, g.tumbled, g.offWorld, g.reach[0], g.reach[1], g.reach[2], g.reach[3],
            g.backAfter);
    bool ok = true;
    // Every run went up the bank, which begins 10000 units inside the edge, and stayed on the world.
    for (float r : g.reach) ok = ok && r > kHalfWorld - 9000.0f;
    ok = ok && g.farthest < kHalfWorld - 500.0f && g.offWorld == 0;
    ok = ok && g.lift <= kWheelDiameter && g.speed <= 1.1f * kTopSpeed && g.tumbled == 0;
    // Coasting, it gains no energy from the ground (a thousandth of a metre's climb a frame at most).
    ok = ok && g.gain < 0.02f;
    ok = ok && g.backAfter >= 0.0f && g.backAfter <= 1.0f;
    fprintf(stderr, ok ? "all held\n" : "FAILED\n");
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(race(), testing::ExitedWithCode(0), "all held");
}

// The computer drivers' cars too: in a race, one is put under the ground and one beyond the
// world's edge; each is back on the course within a second, and the replay holds its way back.
struct Lost {
  float time = 0.0f;
  int frame = 0;
  float sunkAt = -1.0f, outAt = -1.0f;
  float sunkBack = -1.0f, outBack = -1.0f;
  int sunkFrame = -1;
  float sunkGround = 0.0f;
};
Lost g_lost;

void noDriver(int, float time, RSINPUT* in, void*) {
  *in = RSINPUT{};
  g_lost.time = time;
}

bool onCourse(const CAR* car) {
  const float ground = GetGroundHeight(&car->position.x);
  return ground < TERRAIN_NO_GROUND && car->position.y > ground - 100.0f;
}

void watchLost(int frame, void*) {
  g_lost.frame = frame;
  CAR* sunk = GetCARByIndex(1);
  CAR* out = GetCARByIndex(2);
  if (!sunk || !out || GetPlayerCAR() == sunk || GetPlayerCAR() == out) return;
  const float t = g_lost.time;
  if (g_lost.sunkAt < 0.0f && t > 16.0f) {
    g_lost.sunkGround = GetGroundHeight(&sunk->position.x);
    SetCARPosition(sunk, sunk->position.x, g_lost.sunkGround - 2000.0f, sunk->position.z);
    g_lost.sunkAt = t;
    g_lost.sunkFrame = GetReplayFrameCount();
    return;
  }
  if (g_lost.outAt < 0.0f && t > 20.0f) {
    SetCARPosition(out, 70000.0f, out->position.y, out->position.z);
    g_lost.outAt = t;
    return;
  }
  if (g_lost.sunkAt >= 0.0f && g_lost.sunkBack < 0.0f && onCourse(sunk)) g_lost.sunkBack = t - g_lost.sunkAt;
  if (g_lost.outAt >= 0.0f && g_lost.outBack < 0.0f && onCourse(out)) g_lost.outBack = t - g_lost.outAt;
}

TEST_F(TrackEdges, ComputerCarsOffTheWorldAreBackOnTheCourseWithinASecond) {
  const std::string data = home + "/data";
  auto race = [&] {
    RSCONFIG config{data.c_str(), 7, 0.02f, 24.0f, GM_RACE, "trk5", &noDriver, nullptr};
    RSRESULT result{};
    if (rsRunRace(&config, &result, &watchLost, nullptr) != 1) _exit(2);
    // The replay: a sample of the sunk car under the ground, then ones back on the course.
    int under = 0, back = 0;
    for (int f = std::max(0, g_lost.sunkFrame); f < g_lost.sunkFrame + 20; ++f) {
      REPLAYSAMPLE r{};
      if (!GetReplaySample(f, 1, &r)) continue;
      // The race and its terrain are unloaded: heights against the ground where the car sank.
      if (r.position[1] < g_lost.sunkGround - 1000.0f) ++under;
      else if (under && r.position[1] > g_lost.sunkGround - 500.0f) ++back;
    }
    fprintf(stderr, "under the ground back after %.2f s, beyond the edge back after %.2f s, replay %d under %d back\n",
            g_lost.sunkBack, g_lost.outBack, under, back);
    const bool ok = g_lost.sunkBack >= 0.0f && g_lost.sunkBack <= 1.0f && g_lost.outBack >= 0.0f && g_lost.outBack <= 1.0f &&
                    under > 0 && back > 0;
    fprintf(stderr, ok ? "all held\n" : "FAILED\n");
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(race(), testing::ExitedWithCode(0), "all held");
}

// A scripted lap of trk2: the player's car driven by what its own driver record commands (a
// computer driver's lap of the racing line), at a fixed seed and step. Along the lap the car
// reaches racing speeds, the gearbox goes up through every gear (trk2's wide bends are taken in
// top gear; the gears on the way down are the pace test's),
// the car's energy never jumps by more than its engine can give in a frame, and it stays on the
// ground.
struct Lap {
  float time = 0.0f;
  float top = 0.0f;          // m/s
  int highest = 0, ups = 0, downs = 0, lastGear = -1;
  float jump = 0.0f;         // the largest rise of energy in one frame, m2/s2
  float lift = 0.0f;         // the most the car rose above its height standing on the grid
  float rest = -1.0f;
  float lastEnergy = 0.0f;
  int laps = 0;
  float lapTime = 0.0f;
};
Lap g_lap;

void lapDriver(int, float time, RSINPUT* in, void*) {
  *in = RSINPUT{};
  g_lap.time = time;
  rsDriverCommands(&in->drive, &in->turn);
}

void watchLap(int, void*) {
  CAR* car = GetPlayerCAR();
  if (!car || !car->model) return;
  const float above = car->position.y - GetGroundHeight(&car->position.x);
  if (!car->started) {
    g_lap.rest = above;
    return;
  }
  g_lap.lift = std::max(g_lap.lift, above - g_lap.rest);
  const VEC3& v = car->velocity;
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  g_lap.top = std::max(g_lap.top, speed);
  const float energy = 0.5f * speed * speed + 15.0f * car->position.y * 0.01f;
  if (g_lap.lastEnergy != 0.0f) g_lap.jump = std::max(g_lap.jump, energy - g_lap.lastEnergy);
  g_lap.lastEnergy = energy;
  const int gear = gsGetGear(car->model);
  if (g_lap.lastGear >= 0 && gear > g_lap.lastGear) ++g_lap.ups;
  if (g_lap.lastGear >= 0 && gear < g_lap.lastGear) ++g_lap.downs;
  g_lap.lastGear = gear;
  g_lap.highest = std::max(g_lap.highest, gear);
  const AIVEHICLE* d = aiGetVehicle(car->aiId);
  if (d && d->lap > g_lap.laps) {
    g_lap.laps = d->lap;
    g_lap.lapTime = d->lastLapTime;
  }
}

TEST_F(TrackEdges, AScriptedLapOfTrk2RunsAtRacingSpeedsThroughTheGears) {
  const std::string data = home + "/data";
  auto race = [&] {
    RSCONFIG config{data.c_str(), 7, 0.02f, 90.0f, GM_TIMETRIAL, "trk2", &lapDriver, nullptr};
    RSRESULT result{};
    if (rsRunRace(&config, &result, &watchLap, nullptr) != 1 || g_lap.rest < 0.0f) _exit(2);
    fprintf(stderr, "lap %d in %.2f s, top %.1f km/h, gears up to %d (%d up, %d down), energy jump %.2f, lift %.0f\n",
            g_lap.laps, g_lap.lapTime, g_lap.top * 3.6f, g_lap.highest, g_lap.ups, g_lap.downs, g_lap.jump, g_lap.lift);
    const bool ok = g_lap.laps >= 1 && g_lap.lapTime >= 45.0f && g_lap.lapTime <= 120.0f && g_lap.top * 3.6f >= 120.0f &&
                    g_lap.top <= 1.1f * kTopSpeed && g_lap.highest == 5 && g_lap.ups >= 4 &&
                    // Full throttle in first gives some 3 m2/s2 a frame at most; a launch gives far more.
                    g_lap.jump < 4.0f && g_lap.lift <= kWheelDiameter;
    fprintf(stderr, ok ? "all held\n" : "FAILED\n");
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(race(), testing::ExitedWithCode(0), "all held");
}

INSTANTIATE_TEST_SUITE_P(SampleTracks, TrackEdges, testing::Values("trk2", "trk3", "trk1", "trk5", "trk8", "trk9"));

}  // namespace
