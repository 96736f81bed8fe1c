// The sun: its script, its direction from the camera, the flares, glow and glare by where it lies
// on the screen, the cap on the flare buffer, and the horizon.
#include <cmath>
#include <fstream>
#include <string>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;
using fxtest::FatalError;

namespace {

class SunTest : public GameFxTest {
 protected:
  SCENE* scene = nullptr;
  CRD* camera = nullptr;
  VIEWPORT* vp3 = nullptr;
  MATERIAL big = nullptr, glow = nullptr;
  void SetUp() override {
    GameFxTest::SetUp();
    scene = qvscnCreate();
    fxSetScene(scene);
    camera = crdCreate(qvscnGetRootCrd(scene));
    big = makeMaterial("bigsun1");
    glow = makeMaterial("ring");
    std::filesystem::create_directories(data + "/bmf");
    BMF m = bmfBuildStart("ring");
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bmfBuildBox(&m, lo, hi);
    bmfBuildFinish(&m);
    std::vector<uint8_t> bytes = bmfWrite(&m);
    for (const char* name : {"sunball", "hillsandm"})
      std::ofstream(data + "/bmf/" + name + ".bmf", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    InitShapes();
    const QVRECT r{0, 0, 640, 480};
    d3dEndScene();
    vp3 = qvvpCreate(QVVP_3D, &r, scene);
    ASSERT_EQ(d3dBeginScene(), 1);
    qvvpSetViewMatrix(vp3, qvMtxGetIdentity());
    InitSun();
    sky(0, SUN_OPT_FLARES);
  }
  void TearDown() override {
    endViewport();
    FreeSun();
    FreeHorizon();
    FreeShapes();
    qvvpDestroy(vp3);
    qvmatRelease(big);
    qvmatRelease(glow);
    fxSetScene(nullptr);
    qvscnDestroy(scene);
    GameFxTest::TearDown();
  }
  void sky(int view, uint32_t options) {
    const SKYVIEW v{camera, vp3, view, options, nullptr};
    SetSkyView(&v);
  }
  SUN* load(const std::string& text) {
    put("test.sun", text);
    return LoadSun("test");
  }
  std::string fatalOf(const std::string& text) {
    try {
      load(text);
    } catch (const FatalError& e) {
      AbandonSunForRecovery();
      qvFatalRecover();
      return e.what();
    }
    return "";
  }
  // Draws the overlay in a full-screen 2-D viewport; the glare's alpha.
  uint32_t flares() {
    beginViewport(QVVP_2D, {0, 0, 640, 480});
    DrawSunFlares();
    endViewport();
    return GetSunGlareColour() >> 24;
  }
  int flareCount() {
    int n = 0;
    for (SUNFLARE* f = GetSun()->flares; f; f = f->next) ++n;
    return n;
  }
};

}  // namespace

TEST_F(SunTest, ScriptGivesOffsetAndFlaresInReverseOrder) {
  SUN* sun = load("MININ 10 20 30 40\nDEFSUN sunball 1000 0 90\n"
                  "TFLARE 49.6 8 0 100 ring\nMAXOUT 1 2 3 4\nTFLARE 100 16 50 300 ring\n"
                  "TFLARE 10 8 20 20 ring\nTFLARE 10 8 0 100 nosuchmat\n");
  ASSERT_NE(sun, nullptr);
  EXPECT_NEAR(sun->offset[0], 1000.0f, 0.5f) << "azimuth 90 turns the sun to +x";
  EXPECT_NEAR(sun->offset[1], 0.0f, 0.5f);
  EXPECT_NEAR(sun->offset[2], 0.0f, 0.5f);
  ASSERT_EQ(flareCount(), 2) << "equal distances and a missing material make no element";
  SUNFLARE* last = sun->flares;
  EXPECT_EQ(last->position, 1.0f);
  EXPECT_EQ(last->near2, 2500);
  EXPECT_EQ(last->far2, 90000);
  EXPECT_EQ(last->maxOut, 0x04010203u);
  SUNFLARE* first = last->next;
  EXPECT_FLOAT_EQ(first->position, 0.5f) << "rounded before the hundredth";
  EXPECT_EQ(first->minIn, 0x280A141Eu) << "the colour as it stood when the element was defined";
  EXPECT_EQ(first->maxOut, 0xFFFFFFFFu);
  EXPECT_EQ(first->points[1][0], 8.0f);
  EXPECT_EQ(first->points[1][1], -8.0f);
  SUN* up = load("DEFSUN sunball 1000 90 0\n");
  EXPECT_NEAR(up->offset[1], 1000.0f, 0.5f) << "elevation 90 is straight up";
  EXPECT_EQ(load("MAXIN 1 1 1 1\n"), nullptr) << "no DEFSUN, no sun";
}

TEST_F(SunTest, ScriptFatalMessages) {
  const struct {
    std::string text, fatal;
  } cases[] = {
      {"TFLARE 0 8 0 100 ring\n", "DEFFLARE without DEFSUN at line 1"},
      {"DEFSUN nosuch 1000 0 0\n", "unable to load sun shape nosuch"},
  };
  for (const auto& c : cases) {
    std::string got = fatalOf(c.text);
    EXPECT_NE(got.find(c.fatal), std::string::npos) << c.text << " got: " << got;
  }
  try {
    LoadSun("missing");
    ADD_FAILURE();
  } catch (const FatalError& e) {
    AbandonSunForRecovery();
    qvFatalRecover();
    EXPECT_NE(std::string(e.what()).find("LoadSun - unable to read file missing.sun"), std::string::npos);
  }
}

TEST_F(SunTest, SunAtTheCentreShowsNearZeroElementsSmallAndFullGlare) {
  load("DEFSUN sunball 100000 0 0\nTFLARE 0 8 0 100 ring\nTFLARE 0 8 10 100 ring\n");
  UpdateSky();
  EXPECT_EQ(flares(), 125u);
  EXPECT_EQ(GetSunFlareVertexCount(), 24) << "only the element whose near distance is 0";
}

TEST_F(SunTest, HiddenOrOffOrBehindGivesNoFlaresAndNoGlare) {
  load("DEFSUN sunball 100000 0 0\nTFLARE 0 8 0 100 ring\n");
  UpdateSky();
  ASSERT_EQ(flares(), 125u);
  sky(0, 0);
  EXPECT_EQ(flares(), 0u) << "flares switched off";
  EXPECT_EQ(GetSunFlareVertexCount(), 0);
  sky(1, SUN_OPT_FLARES);
  EXPECT_EQ(flares(), 0u) << "camera view 1 draws nothing at all";
  sky(0, SUN_OPT_FLARES);
  load("DEFSUN sunball 100000 0 180\nTFLARE 0 8 0 100 ring\n");
  EXPECT_EQ(flares(), 0u) << "behind the camera";
  EXPECT_EQ(GetSunFlareVertexCount(), 0);
}

TEST_F(SunTest, SeventyElementsStopAtTheBuffersEnd) {
  std::string text = "DEFSUN sunball 100000 0 0\n";
  for (int i = 0; i < 70; ++i) text += "TFLARE 0 8 0 100 ring\n";
  load(text);
  UpdateSky();
  flares();
  EXPECT_EQ(GetSunFlareVertexCount(), 62 * 24);
  EXPECT_LE(GetSunFlareVertexCount(), SUN_FLARE_VERTS);
}

TEST_F(SunTest, HorizonFollowsTheCameraAndDrawSunKeepsTheFarClip) {
  SetHorizon("hillsandmore", "x", 3);  // the name is cut after 9 characters
  const VEC3 at{500, 40, -700};
  qvcrdSetPosition(camera, nullptr, &at);
  load("DEFSUN sunball 1000 0 0\n");
  UpdateSky();
  ASSERT_NE(GetSun()->frame, nullptr);
  float p[4];
  qvcrdGetPosition(GetSun()->frame, nullptr, p);
  EXPECT_FLOAT_EQ(p[0], 500.0f);
  EXPECT_FLOAT_EQ(p[2], 300.0f);
  beginViewport(QVVP_3D, {0, 0, 640, 480});
  float before = qvvpGetFarClip(vp);
  DrawSun();
  EXPECT_EQ(qvvpGetFarClip(vp), before);
  endViewport();
  try {
    SetHorizon("nosuch", "", 0);
    ADD_FAILURE();
  } catch (const FatalError& e) {
    qvFatalRecover();
    EXPECT_NE(std::string(e.what()).find("Unable to load horizon nosuch"), std::string::npos);
  }
}
