// Test fixtures of the vehicle physics: data folders written in code, a small test car and a
// valid tyre table, and helpers that step and read models.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "engine/qvio/qvfs.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"

// The data folder this process wrote last: removed when the next one is written and at exit,
// only by the process that wrote it (a death test's child, which ends through exit, leaves its
// parent's folder alone).
struct GsDataDir {
  std::string path;
  pid_t owner = 0;
  void remove() {
    if (!path.empty() && owner == getpid()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    path.clear();
  }
  ~GsDataDir() { remove(); }
};
inline GsDataDir& gsDataDir() {
  static GsDataDir dir;
  return dir;
}

// A fresh data folder holding the given files (names relative to it); QENAPPDATA points at it.
// The folder written before is removed.
inline std::string gsWriteDataDir(const std::map<std::string, std::string>& files) {
  static int serial = 0;
  GsDataDir& last = gsDataDir();
  last.remove();
  std::string dir = testing::TempDir() + "gsf_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  last.path = dir;
  last.owner = getpid();
  for (const auto& [name, text] : files) {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  setenv("QENAPPDATA", dir.c_str(), 1);
  qvfsShutdown();  // the file system reads the data folder once: forget the last one
  return dir;
}

// A valid tyre table whose side values oppose the slip; scale multiplies every value.
inline std::string gsTyreText(float scale = -0.8f, const char* angles = "0 1 2 3 4 6 8\n10 12 15 20 25 30 40\n50 70 90\n") {
  static const float shape[17] = {0, .16f, .32f, .46f, .58f, .77f, .90f, .97f, 1.0f, .99f, .95f, .91f, .88f, .83f, .80f, .76f, .74f};
  static const float loads[6] = {1000, 2500, 5000, 8000, 12000, 20000};
  std::string t = "; test tyres\n1000 2500 5000 8000 12000 20000\n";
  t += angles;
  t += "0 1 2 3 4\n";
  char buf[64];
  for (int r = 0; r < 85; ++r) {
    for (int l = 0; l < 6; ++l) {
      snprintf(buf, sizeof buf, "%s%.2f", l ? " " : "", scale * shape[r % 17] * loads[l] * (1.0f - 0.01f * (r / 17)));
      t += buf;
    }
    t += "\n";
  }
  return t;
}

// One wheel strut of the test car.
inline std::string gsTestStrut(const char* pos, const char* label, int brake, int engine, int steer, int slot) {
  char buf[1024];
  snprintf(buf, sizeof buf,
           "STRUT %s\n ORIENTATION 0 0\n LENGTH 0.55\n MINLEN 0.25\n STIFFNESS 40000\n DAMPING 3500\n"
           " MAXFORCE 40000\n ATT_LABEL %s\n WHEEL\n  BRAKE_INDEX %d\n  ENGINE_INDEX %d\n  STEERING_INDEX %d\n"
           "  MODEL_INDEX %d\n  RADIUS 0.32\n  WHEEL_FRICTION 1.0\n  SKID_THRESHOLD -4\n  SLIP_THRESHOLD 5\n"
           "  SLIDE_THRESHOLD 4\n  SKID_FRICTION 0.8\n  SLIP_FRICTION 0.85\n  SLIDE_FRICTION 0.8\n  STEER_FACTOR 8\n"
           "ENDSTRUT\n",
           pos, label, brake, engine, steer, slot);
  return buf;
}

// The test data: TESTCAR (rear-driven, gear 1 ratio 3, final drive 4), NOENGINE (names an unknown
// engine) and POGO (one strut without a force limit).
inline std::string gsTestModelText() {
  std::string t =
      "MAX_ENGINES 2\n"
      "ENGINE TESTV8\n THROTTLE_INDEX 1\n TORQUE_CURVE 3 0.5 1.0 0.5\n MAX_TORQUE 12\n IDLE_REVS 1000\n"
      " MAX_REVS 6000\n GEAR_RATIOS 3 -3 3 2\n FINAL_DRIVE 4\n FRICTION 0.001\n CLUTCH_BITE_MIN 0.2\n"
      " CLUTCH_BITE_MAX 0.6\nENDENGINE\n"
      "MODEL TESTCAR\n MASS 1000\n INERTIA 1500 1600 450\n C_OF_G 0 0.35 0\n ENGINE_TYPE testv8\n";
  t += gsTestStrut("-0.75 0.45 1.3", "FL", 1, 0, 1, 0);
  t += gsTestStrut("0.75 0.45 1.3", "FR", 1, 0, 1, 1);
  t += gsTestStrut("-0.75 0.45 -1.3", "RL", 2, 1, 0, 2);
  t += gsTestStrut("0.75 0.45 -1.3", "RR", 2, 1, 0, 3);
  t += "ENDMODEL\n"
       "MODEL NOENGINE\n MASS 500\n INERTIA 100 100 100\n ENGINE_TYPE NOSUCH\n";
  t += gsTestStrut("0 0.45 0", "W", 1, 1, 0, 0);
  t += "ENDMODEL\n"
       "MODEL POGO\n MASS 100\n INERTIA 10 10 10\n"
       "STRUT 0 0 0\n ORIENTATION 0 0\n LENGTH 1\n MINLEN 0.2\n STIFFNESS 100000\n DAMPING 0\n MAXFORCE 0\n"
       " ATT_LABEL TIP\nENDSTRUT\nENDMODEL\n";
  return t;
}

// Writes a data folder with the given model text (and the test tyres) and reads it.
inline void gsLoadTestData(const std::string& modelText = gsTestModelText()) {
  gsWriteDataDir({{"scripts/model.txt", modelText}, {"scripts/tyrdat.dat", gsTyreText()}});
  gsInitModels();
}

// Reads the sample data set of the source tree.
inline void gsLoadSampleData() {
  setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
  qvfsShutdown();
  gsInitModels();
}

// Resets the queries and the world scale to the game's set-up.
inline void gsResetSetUp() {
  gsSetGroundQuery(nullptr);
  gsSetStrutCallbacks(nullptr, nullptr);
  gsSetSurfaceFrictionQuery(nullptr);
  gsSetSurfaceBumpQuery(nullptr);
  gsSetWorldScale(0.01f);
}

// A model of that name, level, with its frame origin at p (game units).
inline GSMODEL* gsPlace(const char* name, float x, float y, float z, int integrator = 2) {
  GSMODEL* m = gsCreateModel(name);
  EXPECT_NE(m, nullptr) << name;
  if (!m) return nullptr;
  gsSetIntegrator(m, integrator);
  VEC3 a{0, 0, 0};
  gsSetAngles(m, &a);
  VEC3 p{x, y, z};
  gsSetPosition(m, &p);
  return m;
}

inline float gsSpeed(GSMODEL* m) {
  VEC3 v;
  gsGetVelocity(m, &v);
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline bool gsStateFinite(const GSMODEL* m) {
  for (float f : m->state)
    if (!std::isfinite(f)) return false;
  return true;
}

// Runs n frames of 1/60 s.
inline void gsRun(GSMODEL* m, int frames) {
  for (int i = 0; i < frames; ++i) gsUpdateModel(m, 1.0f / 60.0f);
}
