// Test support of the hierarchy tests: the model fixture's data folder and device, a scene whose
// root frame the nodes hang from, and text files written into the data folder.
#pragma once
#include <map>
#include <string>

#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "tests/qvmodels/model_fixture.h"

namespace hobjtest {

// What the counting effects stand-in saw: live media (made and not yet freed), frees of each
// medium, and emitters made and destroyed.
struct FxCounts {
  std::map<const void*, int> mediumFrees;
  int mediaLive = 0;
  int mediaMade = 0;
  std::map<int, int> pertDestroyed, windDestroyed;
  int pertMade = 0, windMade = 0;
};
FxCounts& fxCounts();

class HobjTest : public modeltest::ModelTest {
 protected:
  SCENE* scene = nullptr;
  MATERIAL mat = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    fxCounts() = FxCounts{};
    mat = plainMaterial("stone");
    BMF src = modeltest::cube("stone");
    modeltest::fs::create_directories(data + "/dmf");
    modeltest::fs::create_directories(data + "/hmf");
    putFile("bmf/cube.bmf", bmfWrite(&src));
    scene = qvscnCreate();
    SetHOBJRootFrame(qvscnGetRootCrd(scene));
    SetRotationOrder(2);
    InitShapes();
    InitObjAttrs(300);
    InitHOBJs(20, 28, 60, static_cast<int>(sizeof(HOBJECTUD)), 20);
    SetHOBJECTReleaseHook(&FreeObjAttr);
  }
  void TearDown() override {
    FreeHOBJTemplates();
    FreeHOBJs();
    FreeObjAttrs();
    FreeShapes();
    SetHOBJRootFrame(nullptr);
    qvscnDestroy(scene);
    qvmatRelease(mat);
    ModelTest::TearDown();
  }
  void putText(const std::string& rel, const std::string& text) {
    putFile(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// The world position of a node's frame.
inline VEC3 worldOf(HOBJECT* n) {
  float p[4];
  qvcrdGetPosition(n->frame, nullptr, p);
  return {p[0], p[1], p[2]};
}

}  // namespace hobjtest
