// The sun: its script, its direction from the camera, the flares, glow and glare by where it lies
// on the screen, the cap on the flare buffer, and the horizon.
#include <cmath>
#include <fstream>
#include <string>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "tests/gamefx/gamefx_fixture.h"
#include "tools/trackgen/trackgen.h"

using namespace gfxtest;
using fxtest::FatalError;

namespace {

// What the car hook was asked last, and what it answers.
int g_carAnswer = 0;
VEC3 g_carFrom{}, g_carTo{};
int carBlocks(const VEC3* from, const VEC3* to) {
  g_carFrom = *from;
  g_carTo = *to;
  return g_carAnswer;
}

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
  void sky(int view, uint32_t options, int (*car)(const VEC3*, const VEC3*) = nullptr) {
    const SKYVIEW v{camera, vp3, view, options, car};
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

// Numbers far past any screen or turn: the angles wrap as 16-bit angles do and the squared
// distances stop at the largest integer, so a far distance that large still takes in every d2.
TEST_F(SunTest, HugeScriptNumbersWrapOrSaturate) {
  // 90 degrees and 65536 whole turns: the product keeps the quarter turn to within a degree.
  SUN* sun = load("DEFSUN sunball 1000 23593050 0\nTFLARE 0 8 0 1e6 ring\nTFLARE 0 8 1e30 1e31 ring\n");
  ASSERT_NE(sun, nullptr);
  EXPECT_NEAR(sun->offset[1], 1000.0f, 1.0f) << "straight up, as elevation 90";
  ASSERT_EQ(flareCount(), 1) << "both distances past the integer range are equal: refused";
  EXPECT_EQ(sun->flares->near2, 0);
  EXPECT_EQ(sun->flares->far2, INT32_MAX);
  load("DEFSUN sunball 100000 0 -23592960\nTFLARE 0 8 0 1e6 ring\n");
  UpdateSky();
  EXPECT_EQ(flares(), 125u);
  EXPECT_EQ(GetSunFlareVertexCount(), 24) << "the sun ahead at the centre shows the element";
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

// An element at the screen's centre whatever the sun's place, so that only the tests of the sun's
// own place decide whether anything is drawn: just off the screen still draws, past the extended
// screen's 100-pixel margin nothing does; the glare is 0 either way, the sun being far from the
// centre.
TEST_F(SunTest, OffTheExtendedScreenGivesNoFlaresAndNoGlare) {
  const struct {
    float screenX;  // where the sun projects, on the 640-wide screen
    int verts;
  } cases[] = {{700.0f, 24}, {735.0f, 24}, {745.0f, 0}, {900.0f, 0}, {-95.0f, 24}, {-105.0f, 0}};
  for (const auto& c : cases) {
    // The azimuth that puts the sun there: project a point of the unit circle and walk to it.
    float lo = -89.0f, hi = 89.0f, proj[4] = {};
    for (int i = 0; i < 60; ++i) {
      const float mid = 0.5f * (lo + hi), rad = mid * 3.1415927f / 180.0f;
      const VEC3 p{100000.0f * std::sin(rad), 0.0f, 100000.0f * std::cos(rad)};
      ASSERT_EQ(qvvpProjectPoint(vp3, proj, &p), 1);
      (proj[0] < c.screenX ? lo : hi) = mid;
    }
    load("DEFSUN sunball 100000 0 " + std::to_string(lo) + "\nTFLARE 50 8 0 10000 ring\n");
    UpdateSky();
    EXPECT_EQ(flares(), 0u) << c.screenX;
    EXPECT_EQ(GetSunFlareVertexCount(), c.verts) << c.screenX;
  }
}

// The sun at the centre, full glare, unless the camera car's shape lies on the line to it.
TEST_F(SunTest, HiddenByTheCameraCarGivesNoFlaresAndNoGlare) {
  load("DEFSUN sunball 100000 0 0\nTFLARE 0 8 0 100 ring\n");
  const VEC3 at{10, 20, 30};
  qvcrdSetPosition(camera, nullptr, &at);
  UpdateSky();
  for (int blocked : {0, 1}) {
    g_carAnswer = blocked;
    sky(0, SUN_OPT_FLARES, &carBlocks);
    EXPECT_EQ(flares(), blocked ? 0u : 125u) << blocked;
    EXPECT_EQ(GetSunFlareVertexCount(), blocked ? 0 : 24) << blocked;
    EXPECT_FLOAT_EQ(g_carFrom.y, 20.0f) << "from the camera";
    EXPECT_FLOAT_EQ(g_carTo.z, 100030.0f) << "to the sun";
  }
}

// One tile of ground with a ridge across it north of the camera: looking north at the sun on the
// horizon from the valley floor, the ridge hides it; from above the ridge it shows.
TEST_F(SunTest, HiddenByTheGroundGivesNoFlaresAndNoGlare) {
  MATERIAL mud = makeMaterial("mud"), grass = makeMaterial("grass");
  TGDESC d;
  d.landscape = "ridge";
  d.tilesX = d.tilesZ = 1;
  d.tileSize = 4096;
  d.quads = 8;
  d.materials = {{20.0f, "mud"}, {1e9f, "grass"}};
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) d.heights.push_back(j == 6 ? 3000.0f : 0.0f);
  std::vector<TGFILE> files;
  ASSERT_EQ(tgBuild(d, &files), "");
  for (const char* dir : {"bmf", "dmf", "env"}) std::filesystem::create_directories(data + "/tracks/ridge/" + dir);
  for (const TGFILE& f : files)
    std::ofstream(data + "/tracks/ridge/" + f.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  put("tracks/ridge/ridge.wld", "LANDSCAPE t ridge 1 1 4096 4096\n");
  LoadWorld("tracks\\ridge\\ridge");
  InitWorldTerrain(nullptr);
  load("DEFSUN sunball 100000 0 0\nTFLARE 0 8 0 100 ring\n");
  for (float height : {100.0f, 5000.0f}) {
    const VEC3 at{0, height, -1500};
    qvcrdSetPosition(camera, nullptr, &at);
    qvvpSetViewMatrix(vp3, qvcrdGetInverseMatrix(camera));
    UpdateSky();
    const bool hidden = height < 3000.0f;
    const float from[3] = {0, height, -1500}, to[3] = {0, height, 98500};
    ASSERT_EQ(trnLineBlocked(from, to), hidden ? 1 : 0) << height;
    EXPECT_EQ(flares(), hidden ? 0u : 125u) << height;
    EXPECT_EQ(GetSunFlareVertexCount(), hidden ? 0 : 24) << height;
  }
  FreeWorldTerrain();
  qvmatRelease(mud);
  qvmatRelease(grass);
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
