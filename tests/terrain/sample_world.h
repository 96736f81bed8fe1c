// Test support of the tests that load the generated sample set's tracks as the race does: a home
// of the suite's own with the set in its data folder, and the file system, the materials on the
// recording device, the shapes and the hierarchy pools opened over it and closed again.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/qvio/qvfs.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "tests/support/gl_device.h"
#include "tests/support/sample_files.h"

namespace sampleworld {

// The suite's home below the test home (name and the process id), emptied, with the sample set
// made in its data folder; false when the builder failed.
inline bool makeHome(const std::string& name, std::string& home) {
  home = std::string(TORVANE_TEST_HOME) + "/" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/data");
  return !gamerun::sampleData(home).empty();
}

// The file system over home's sample set, the materials on the recording device and the shapes;
// the scene whose root frame the hierarchy hangs from, or null when the set or the materials did
// not open.
inline SCENE* openSet(const std::string& home) {
  if (gamerun::openSampleSet(home).empty() || !gltest::openMaterials(16)) return nullptr;
  InitShapes();
  SCENE* scene = qvscnCreate();
  SetHOBJRootFrame(qvscnGetRootCrd(scene));
  return scene;
}
inline void closeSet(SCENE* scene) {
  FreeShapes();
  SetHOBJRootFrame(nullptr);
  qvscnDestroy(scene);
  gltest::closeMaterials();
  qvfsShutdown();
}

// The hierarchy pools, with room for that many objects, frames and users' data.
inline void openPools(int objects) {
  InitObjAttrs(300);
  InitHOBJs(objects, 28, objects, static_cast<int>(sizeof(HOBJECTUD)), objects);
  SetHOBJECTReleaseHook(&FreeObjAttr);
}
// The world's layers and terrain, then the hierarchy's templates and pools.
inline void closeWorld() {
  FreeEnvLayers();
  FreeWorldTerrain();
  FreeHOBJTemplates();
  FreeHOBJs();
  FreeObjAttrs();
  SetHOBJECTReleaseHook(nullptr);
}

}  // namespace sampleworld
