// The grid cloth solver, cloths.txt, the effect medium pool with its level choice, cloth levels
// (empty, simulated, with a static copy), clones, switches, and explosions.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/muffile.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

// Fixture for the cloth, medium pool and explosion tests. SetUp runs the base fixture first
// because the material needs its device, then builds a scene with one frame under its root.
// TearDown goes the other way: media, cloth and explosion definitions are released before the
// scene and the material, and the base fixture goes last.
class FxClothTest : public FxDeviceTest {
 protected:
  MATERIAL mat = nullptr;
  SCENE* scene = nullptr;
  CRD* frame = nullptr;
  void SetUp() override {
    FxDeviceTest::SetUp();
    qvSqrtInit();
    // Cloth loads only with this processor feature reported and the no-Katmai switch at 0. With
    // the switch at 1 clothInit leaves the definition table empty, so these two calls have to come
    // before loadCloths.
    qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);  // the streaming SIMD extension usable
    qvSetNoKatmai(0);
    MATDESCRIPTION d{"flag", 0, 0, 0};
    ASSERT_EQ(qvmatCreate(&d, &mat), 1) << qvmatInterpretErrorCode();
    scene = qvscnCreate();
    frame = crdCreate(qvscnGetRootCrd(scene));
  }
  void TearDown() override {
    // Several tests return with media still allocated, the pool test with all 199 of them. This
    // call empties the pool so that the next test can count from zero.
    fxMediumFreeAll();
    clothFree();
    xplodeFree();
    // The ground hook is global and is not reset by a library shutdown, so a lambda set by one
    // test would still answer in the next.
    fxSetGroundHeightFn(fxDefaultGroundHeight);
    qvscnDestroy(scene);
    qvmatRelease(mat);
    FxDeviceTest::TearDown();
  }
  void loadCloths(const std::string& text) {
    put("scripts/cloths.txt", text);
    clothInit();
  }
  // Returns the text of the fatal error that the script raises, or an empty string if it loads.
  // The open script, the half-read definitions and the fatal state are each given up in the
  // handler, so a table of bad scripts can run in one test.
  std::string clothFatal(const std::string& text) {
    try {
      loadCloths(text);
    } catch (const FatalError& e) {
      fxAbandonScriptForRecovery();
      clothAbandonLoad();
      qvFatalRecover();
      return e.what();
    }
    return "";
  }
  // Builds a definition without a script. Fields not set here stay zero, so the cloth has no
  // anchors and no initial mesh unless the test adds them. The material points at a string
  // literal, so nothing may write to it or free it.
  static CLOTHDEF flatDef(int w, int h, float width, float depth) {
    CLOTHDEF d{};
    d.width = width;
    d.depth = depth;
    d.nodesAcross = w;
    d.nodesDeep = h;
    d.nodeCount = w * h;
    d.material = const_cast<char*>("flag");
    d.repeatX = d.repeatZ = 1.0f;
    return d;
  }
};

// Every spring a grid has, applied one at a time from the same positions: the sum the masked
// four-lane passes must give when no spring is stretched past its pull-back length.
void referenceSprings(const KLOTH* k, std::vector<float>* vx, std::vector<float>* vz) {
  // Spacing between columns is read from rest[1] and between rows from rest[2]. A spring that
  // skips one node has twice that rest length.
  const int w = k->nodesAcross, h = k->nodesDeep;
  const float dx = k->rest[1][0], dz = k->rest[2][0];
  // The force is stiffness x stretch over length, with 0.01 added so that two nodes in one place
  // do not divide by zero. With stiffness 0.3, rest 10 and length 10.5, f = 0.15 / 10.51 = 0.0143,
  // and the x velocities change by 0.0143 x ddx, up for a and down for b. Positions are only read,
  // so the order of the springs does not matter beyond rounding. The y part is left out because
  // the cloths compared here are flat.
  auto spring = [&](int a, int b, float rest) {
    const float ddx = k->px[b] - k->px[a], ddy = k->py[b] - k->py[a], ddz = k->pz[b] - k->pz[a];
    const float len = qvSqrtFast(ddx * ddx + ddy * ddy + ddz * ddz);
    const float f = k->stiffness * (len - rest) / (len + 0.01f);
    (*vx)[a] += f * ddx;
    (*vx)[b] -= f * ddx;
    (*vz)[a] += f * ddz;
    (*vz)[b] -= f * ddz;
  };
  // A node owns only the springs to its right and below it, so no pair is counted twice. A 4 x 4
  // grid has 12 + 8 springs along the rows and 12 + 8 along the columns, 40 together.
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int i = r * w + c;
      if (c + 1 < w) spring(i, i + 1, dx);
      if (c + 2 < w) spring(i, i + 2, 2 * dx);
      if (r + 1 < h) spring(i, i + w, dz);
      if (r + 2 < h) spring(i, i + 2 * w, 2 * dz);
    }
  }
}

}  // namespace

TEST_F(FxClothTest, MaskedSpringsMatchEveryGridSpring) {
  // The 8 x 4 grid is there to catch a mix-up of width and depth, which the square grids would
  // hide.
  for (const auto& size : std::vector<std::pair<int, int>>{{4, 4}, {8, 8}, {8, 4}}) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    CLOTHDEF d = flatDef(size.first, size.second, 30.0f, 30.0f);
    KLOTH* k = klothCreate(&d);
    ASSERT_NE(k, nullptr);
    klothSetStiffness(k, 0.3f);
    // Stretched by 5 %, unevenly, so that every spring pulls and none reaches the 110 % pull-back.
    const int n = size.first * size.second;
    // The z factor runs through 1.00, 1.01 and 1.02 with the node number. Neighbours in a row
    // therefore no longer share one z, and the springs along the row get a z part to compare as
    // well.
    for (int i = 0; i < n; ++i) {
      k->px[i] *= 1.05f;
      k->pz[i] *= 1.0f + 0.02f * static_cast<float>(i % 3) / 2.0f;
    }
    std::vector<float> vx(static_cast<size_t>(n), 0.0f), vz(static_cast<size_t>(n), 0.0f);
    // Summed before the row passes run, so both results start from the same positions.
    referenceSprings(k, &vx, &vz);
    const int h = size.second;
    // A row's masks depend on how many rows lie below it. Rows up to h - 3 have both vertical
    // springs, row h - 2 has no row two below, and row h - 1 has none below at all. With h = 4,
    // rows 0 and 1 use masks 0 and 1, row 2 uses masks 2 and 3, and row 3 uses masks 4 and 5.
    for (int r = 0; r < h - 2; ++r) klothRowSprings(k, r, &g_klothMasks[0], &g_klothMasks[1], 0.3f);
    klothRowSprings(k, h - 2, &g_klothMasks[2], &g_klothMasks[3], 0.3f);
    klothRowSprings(k, h - 1, &g_klothMasks[4], &g_klothMasks[5], 0.3f);
    for (int i = 0; i < n; ++i) {
      // The passes add the same terms in another order, so x and z are compared with a tolerance.
      // The y velocity is exactly 0 because no spring of a flat cloth has a height difference.
      EXPECT_NEAR(k->vx[i], vx[static_cast<size_t>(i)], 1e-4f) << "node " << i;
      EXPECT_NEAR(k->vz[i], vz[static_cast<size_t>(i)], 1e-4f) << "node " << i;
      EXPECT_EQ(k->vy[i], 0.0f);
    }
    klothDestroy(k);
  }
}

TEST_F(FxClothTest, SpringPullsBackTo110PercentAndTwoSpringsInOneNodeAdd) {
  CLOTHDEF d = flatDef(4, 4, 3.0f, 3.0f);
  KLOTH* k = klothCreate(&d);
  ASSERT_NE(k, nullptr);
  // The grid's own layout is thrown away, so the only lengths that count are the two set up next.
  for (int i = 0; i < 16; ++i) k->px[i] = k->py[i] = k->pz[i] = 0.0f;
  // Nodes 0, 1, 2 on the x axis: springs 0-1 (stretched to 300 %) and 1-2 (at 120 %).
  k->px[1] = 3.0f;
  k->px[2] = 4.2f;
  const float rest[4] = {1, 1, 1, 1};
  const float lanes01[4] = {0, 0, 0, 0};
  float mask[4];
  memcpy(mask, lanes01, sizeof mask);
  // A mask lane is on when all its bits are set. As a float that pattern is a NaN, so it is copied
  // in as bytes and not assigned as a number.
  uint32_t on = 0xFFFFFFFFu;
  memcpy(&mask[0], &on, 4);
  memcpy(&mask[1], &on, 4);
  // Lane i joins node i to node i + 1, since the two offsets are 0 and 1. Lanes 2 and 3 are masked
  // off and must leave their nodes alone.
  g_klothKernels.spring(k, 0, 1, rest, 0.3f, mask);
  // Both lanes were computed before either moved a node.
  auto f = [](float len) { return 0.3f * (len - 1.0f) / (len + 0.01f); };
  // Share of the spring vector by which each end moves: half of what exceeds 110 % of the rest
  // length, which is 1 here. At or below that length the kernel must not move the nodes, so this
  // formula holds only for longer springs.
  auto c = [](float len) { return 0.5f * ((len + 0.01f) - 1.1f) / (len + 0.01f); };
  // For length 3, f = 0.199 and c = 0.317; for length 1.2, f = 0.0496 and c = 0.0455. Node 1 is in
  // both springs, so its velocity is -0.598 + 0.060 = -0.538 and its x is 3 - 0.952 + 0.055 =
  // 2.103. A kernel that stored one lane over the other would lose one of the two terms.
  const float l0 = qvSqrtFast(9.0f), l1 = qvSqrtFast(1.2f * 1.2f);
  EXPECT_NEAR(k->vx[0], f(l0) * 3.0f, 1e-5f);
  EXPECT_NEAR(k->vx[1], -f(l0) * 3.0f + f(l1) * 1.2f, 1e-5f) << "the two springs of node 1 add";
  EXPECT_NEAR(k->vx[2], -f(l1) * 1.2f, 1e-5f);
  EXPECT_NEAR(k->px[0], c(l0) * 3.0f, 1e-5f);
  EXPECT_NEAR(k->px[1], 3.0f - c(l0) * 3.0f + c(l1) * 1.2f, 1e-5f);
  EXPECT_NEAR(k->px[2], 4.2f - c(l1) * 1.2f, 1e-5f);
  // Alone, the long spring would end at about 110 % of its rest length.
  const float alone = 3.0f - 2.0f * c(l0) * 3.0f;
  // Both ends move by 0.952, which leaves 3 - 1.904 = 1.096. The 0.01 in the formula is why it is
  // not exactly 1.1.
  EXPECT_NEAR(alone, 1.1f, 0.02f);
  klothDestroy(k);
}

TEST_F(FxClothTest, StepHoldsAnchorsLandsOnTheFloorAndFreezesOutOfView) {
  CLOTHDEF d = flatDef(4, 4, 30.0f, 30.0f);
  CLOTHANCHOR anchors[1] = {{0, 0, 0, 0}};
  d.anchors = anchors;
  d.anchorCount = 1;
  KLOTH* k = klothCreate(&d);
  ASSERT_NE(k, nullptr);
  // The anchor holds node 0 at the corner where a flat cloth of 30 x 30, centred on its frame, has
  // it.
  k->anchors[0] = {0, -15.0f, 0.0f, -15.0f};
  klothSetStiffness(k, 0.3f);
  klothSetDamping(k, 0.96f);
  // Ground 5 below the frame's origin: the floor is 15 above the origin in frame space.
  const VEC3 at{0, 0, 50};
  qvcrdSetPosition(frame, nullptr, &at);
  // The frame is at height 0, so the floor expected at 15 lies 20 above this ground height.
  fxSetGroundHeightFn([](const DVEC3*) { return -5.0; });
  // Without the anchor this velocity would carry node 0 away from x = -15 in the step.
  k->vx[0] = 7.0f;
  klothStep(k, frame);
  EXPECT_EQ(k->px[0], -15.0f) << "anchored";
  EXPECT_EQ(k->py[0], 0.0f) << "the anchor wins over the floor";
  // The free nodes start at height 0, below the floor. They must be put on it and lose their
  // vertical velocity, or they would press into it again in the next step.
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(k->py[i], 15.0f) << "node " << i << " lifted onto the floor";
    EXPECT_EQ(k->vy[i], 0.0f);
  }
  EXPECT_EQ(mufGetVert(k->mesh, 5)->y, 15.0f) << "written into the mesh";
  EXPECT_GE(mufGetBoxMax(k->mesh)[1], 15.0f);

  // No ground: no floor; a cloth at rest falls by its gravity alone.
  fxSetGroundHeightFn([](const DVEC3*) { return 3.4028235e38; });
  KLOTH* free = klothCreate(&d);
  klothSetDamping(free, 0.96f);
  // The definition still carries one anchor, so it is switched off here to let node 0 fall with
  // the others.
  free->anchorCount = 0;
  klothStep(free, frame);
  for (int i = 0; i < 16; ++i) {
    // One step adds -0.3 and damps the sum by 0.96, giving -0.288. The position then moves by the
    // damped velocity itself: klothStep takes no time, so speeds are in units per step.
    EXPECT_FLOAT_EQ(free->vy[i], -0.3f * 0.96f) << "node " << i;
    EXPECT_FLOAT_EQ(free->py[i], -0.3f * 0.96f);
  }
  klothDestroy(free);

  // Out of view (behind the camera) nothing moves, not even the velocities.
  d3dEndScene();
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  const VEC3 behind{0, 0, -500};
  qvcrdSetPosition(frame, nullptr, &behind);
  const float y5 = k->py[5], vy5 = k->vy[5];
  klothStep(k, frame);
  EXPECT_EQ(k->py[5], y5);
  EXPECT_EQ(k->vy[5], vy5);
  qvcrdSetPosition(frame, nullptr, &at);
  klothStep(k, frame);
  // The hook still reports no ground, so nothing holds node 5 at 15 and a single step in view is
  // enough to change its height.
  EXPECT_NE(k->py[5], y5) << "goes on in view";
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  ASSERT_EQ(d3dBeginScene(), 1);
  klothDestroy(k);
}

TEST_F(FxClothTest, ScriptReadsBlocksAndAnchors) {
  // Names and words are folded to upper case, and the second ENDCLOTH, outside any block, is
  // ignored. The EARLY block gives its anchors without any XSIZE or ZSIZE.
  loadCloths(
      "MAXCLOTHS 3\n"
      "CLOTH FLAG\n XSIZE 200 8\n ZSIZE 120 8\n MATERIAL \"flag\" 2 3\n TYPE net2\n ANCHORS 3\n 0 0\n 9 0\n 0 99\n"
      "ENDCLOTH\nENDCLOTH\n"
      "CLOTH EARLY\n ANCHORS 1\n 5 0\n MATERIAL flag 1 1\nENDCLOTH\n");
  ASSERT_EQ(clothDefCount(), 2);
  CLOTHDEF* d = FindClothDef("FLAG");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nodesAcross, 8);
  EXPECT_EQ(d->nodeCount, 64);
  EXPECT_EQ(d->clothType, 3);
  EXPECT_STREQ(d->material, "FLAG");
  EXPECT_EQ(d->repeatZ, 3.0f);
  // An anchor is a column and a row, and its node is row x nodes across + column. 0 99 gives 99 x
  // 8 = 792, beyond the 64 nodes, while 9 0 gives 9, which is inside the grid and is kept.
  ASSERT_EQ(d->anchorCount, 2) << "the one outside the grid is dropped";
  EXPECT_EQ(d->anchors[0].node, 0);
  EXPECT_EQ(d->anchors[1].node, 9) << "column 9 of a row of 8 lands on the next row";
  CLOTHDEF* e = FindClothDef("EARLY");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->anchors[0].node, 5) << "before XSIZE a row holds 4";
  EXPECT_EQ(FindClothDef("NOSUCH"), nullptr);
}

// The initial mesh's name has a record of 256 bytes: a longer one keeps its first 255 characters.
TEST_F(FxClothTest, InitialMeshNamesAreCutToTheirRecord) {
  // 255 characters just fit beside the terminator, 256 lose one, and 1000 go far past the record.
  // No such mesh file is needed, because loading the script only stores the name.
  for (const size_t length : {255u, 256u, 1000u}) {
    const std::string name(length, 'M');
    // Loading again replaces the earlier definitions. If they were kept, MAXCLOTHS 1 would make
    // the second round fatal.
    loadCloths("MAXCLOTHS 1\nCLOTH FLAG\n INITIALMUF " + name + "\n MATERIAL flag 1 1\nENDCLOTH\n");
    const CLOTHDEF* d = FindClothDef("FLAG");
    ASSERT_NE(d, nullptr) << length;
    EXPECT_EQ(std::string(d->initialMuf), name.substr(0, 255)) << length;
  }
}

TEST_F(FxClothTest, ScriptFatalMessages) {
  struct Case {
    const char* text;
    const char* fatal;
  };
  // Many scripts have no ENDCLOTH on purpose: the expected error must be raised before the reader
  // gets to the end of the file. The node counts 0 and -8 are multiples of 4, so they reach the
  // separate check for at least 4.
  const Case cases[] = {
      {"MAXCLOTHS 1\nMAXCLOTHS 1\n", "Second MAXCLOTHS keyword found"},
      {"CLOTH A\n", "MAXCLOTHS value must be set at start of cloths script"},
      {"MAXCLOTHS 1\nCLOTH A\nMATERIAL f 1 1\nENDCLOTH\nCLOTH B\n", "Maximum cloth definitions reached"},
      {"MAXCLOTHS 2\nCLOTH A\nMATERIAL f 1 1\nENDCLOTH\nCLOTH A\n", "Cloth definition name ID conflict"},
      {"MAXCLOTHS 1\nXSIZE 1 4\n", "XSIZE keyword outside section"},
      {"MAXCLOTHS 1\nMASS 1\n", "MATERIAL keyword outside section"},
      {"MAXCLOTHS 1\nANCHORS 1\n", "LODFACTOR keyword outside section"},
      {"MAXCLOTHS 1\nCLOTH A\nXSIZE 1 6\n", "XSIZE node value in cloth script must be a multiple of 4"},
      {"MAXCLOTHS 1\nCLOTH A\nXSIZE 1 0\n", "XSIZE node value in cloth script must be at least 4"},
      {"MAXCLOTHS 1\nCLOTH A\nZSIZE 1 -8\n", "ZSIZE node value in cloth script must be at least 4"},
      {"MAXCLOTHS 1\nCLOTH A\nANCHORS -1\n", "ANCHORS value in cloth script must not be negative"},
      {"MAXCLOTHS 1\nCLOTH A\nENDCLOTH\n", "No material specified"},
      {"MAXCLOTHS 1\nCLOTH A\nMATERIAL f 1 1\n", "Could not find ENDCLOTH"},
  };
  for (const Case& c : cases) EXPECT_THAT(clothFatal(c.text), HasSubstr(c.fatal)) << c.text;
  // An anchor list that runs past the end of the file stops there.
  EXPECT_THAT(clothFatal("MAXCLOTHS 1\nCLOTH A\nMATERIAL f 1 1\nANCHORS 1000\n1 1\n"), HasSubstr("ENDCLOTH"));
}

TEST_F(FxClothTest, PoolHands199MediaAndWalksByType) {
  std::vector<FXMEDIUM*> got;
  // Takes records until the pool answers null, which is how a full pool shows itself to callers.
  for (FXMEDIUM* m = fxMediumAlloc(); m; m = fxMediumAlloc()) got.push_back(m);
  EXPECT_EQ(got.size(), 199u);
  EXPECT_EQ(fxMediumLiveCount(), 199);
  FXMEDIUM* first = got.front();
  EXPECT_EQ(first->slotCount, 10);
  EXPECT_EQ(first->lodScale, 1.0f);
  EXPECT_EQ(first->notPlaced, 1);
  // The types are set by hand on the fourth and the eighth record taken. The walk must skip the
  // untyped ones between them and return the later one first.
  got[3]->type = FXMEDIUM_XPLODE;
  got[7]->type = FXMEDIUM_XPLODE;
  EXPECT_EQ(fxMediumFindFirst(FXMEDIUM_XPLODE), got[7]) << "newest first";
  EXPECT_EQ(fxMediumFindNext(FXMEDIUM_XPLODE, got[7]), got[3]);
  EXPECT_EQ(fxMediumFindNext(FXMEDIUM_XPLODE, got[3]), nullptr);
  fxMediumFree(got[5]);
  // The pool was empty before the free, so the record just given back is the only one it can hand
  // out.
  EXPECT_EQ(fxMediumAlloc(), got[5]) << "the freed record comes back";
}

TEST_F(FxClothTest, LevelChoice) {
  struct Case {
    float d, farClip, rate;
    int slots;
    float scale;
    int lod;
  };
  const float inf = INFINITY;
  // The expected levels follow v = sqrt(d / farClip) x slots / scale - 0.5, rounded to the nearest
  // whole number with ties to even, then held within 0 and slots - 1. For d = 100, farClip = 400
  // and 4 slots that is 0.5 x 4 - 0.5 = 1.5, so level 2. A rate of 0, a scale of 0 or less and a v
  // that is not finite skip the formula and give the last level.
  const Case cases[] = {
      {100, 400, 0, 4, 1, 3},     // no frame rate measured yet: the coarsest
      {100, 400, 60, 2, 1, 0},    // v = 0.5 rounds to even 0
      {100, 400, 60, 4, 1, 2},    // v = 1.5 rounds to 2
      {100, 400, 60, 6, 1, 2},    // v = 2.5 rounds to even 2
      {0, 400, 60, 4, 1, 0},      // clamped at 0
      {1e6f, 400, 60, 4, 1, 3},   // clamped at the last
      {100, 400, 60, 6, 2, 1},    // the scale divides: v = 1.0
      {100, 400, 60, 10, 0, 9},   // scale 0
      {100, 400, 60, 10, -1, 9},  // negative scale
      {inf, 400, 60, 10, 1, 9},   // v not finite
      {NAN, 400, 60, 10, 1, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fxMediumChooseLOD(c.d, c.farClip, c.rate, c.slots, c.scale), c.lod)
        << c.d << " " << c.rate << " " << c.slots << " " << c.scale;
  }
}

TEST_F(FxClothTest, ClothLevelsByName) {
  loadCloths(
      "MAXCLOTHS 1\nCLOTH FLAG\n XSIZE 200 8\n ZSIZE 120 8\n MATERIAL flag 1 1\n ANCHORS 2\n 0 0\n 0 7\nENDCLOTH\n");
  FXMEDIUM* m = clothCreateMedium(1.0f);
  ASSERT_NE(m, nullptr);
  // A record straight from the pool says 10 slots. A cloth medium starts at 0 instead and counts
  // its levels as they are added.
  EXPECT_EQ(m->slotCount, 0);
  // An empty level takes a slot but holds no data, so code that walks the slots has to accept
  // null.
  for (const char* empty : {"none", "NONE", ""}) EXPECT_EQ(clothMediumAddLODByName(m, empty), 1) << empty;
  EXPECT_EQ(m->slotCount, 3);
  EXPECT_EQ(m->slotData[0], nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(clothMediumAddLODByName(m, "%NOSUCH"), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Unknown cloth definition: NOSUCH"));
  // The leading % asks for two levels: the simulated cloth in slot 3 (kind 1) and its static copy
  // in slot 4 (kind 2). A simulated cloth without a copy is kind 0.
  ASSERT_EQ(clothMediumAddLODByName(m, "%FLAG"), 1);
  EXPECT_EQ(m->slotCount, 5) << "the static copy takes a slot of its own";
  auto* k = static_cast<KLOTH*>(m->slotObject[3]);
  EXPECT_EQ(static_cast<CLOTHSLOT*>(m->slotData[3])->kind, 1);
  EXPECT_EQ(static_cast<CLOTHSLOT*>(m->slotData[4])->kind, 2);
  // The copy keeps every second node each way, so 8 x 8 becomes 4 x 4.
  EXPECT_EQ(mufGetNumVerts(static_cast<MUF*>(m->slotObject[4])), 16) << "half resolution";
  // The anchors rest where their nodes' points are: the two far corners of the first column.
  EXPECT_EQ(k->anchors[1].node, 56);
  EXPECT_EQ(k->anchors[1].z, 60.0f);
  EXPECT_EQ(k->anchors[1].x, -100.0f);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(clothMediumAddLODByName(m, "FLAG"), 1);
  EXPECT_EQ(m->slotCount, 9);
  // Nine slots used: "%" adds the simulated cloth alone, the tenth slot.
  const int level = qvSetTraceLevel(9);
  testing::internal::CaptureStderr();
  EXPECT_EQ(clothMediumAddLODByName(m, "%FLAG"), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("No slot left for the static cloth copy"));
  qvSetTraceLevel(level);
  EXPECT_EQ(m->slotCount, 10);
  EXPECT_EQ(static_cast<CLOTHSLOT*>(m->slotData[9])->kind, 0);
  EXPECT_EQ(clothMediumAddLODByName(m, "FLAG"), 0) << "an eleventh is refused";
  fxMediumFree(m);
  EXPECT_EQ(fxMediumLiveCount(), 0);
}

TEST_F(FxClothTest, NoClothWithoutKatmaiOrScript) {
  qvSetNoKatmai(1);
  loadCloths("MAXCLOTHS 1\nCLOTH FLAG\n MATERIAL flag 1 1\nENDCLOTH\n");
  // The switch is back at 0 before the checks, so the refusals below come from the empty
  // definition table and not from the switch.
  qvSetNoKatmai(0);
  EXPECT_EQ(clothDefCount(), 0);
  FXMEDIUM* m = clothCreateMedium(1.0f);
  EXPECT_EQ(clothMediumAddLODByName(m, "FLAG"), 0);
  // Even an empty level is refused without definitions, although the same name is accepted once a
  // script is loaded. The medium then has no levels, and there is nothing to clone.
  EXPECT_EQ(clothMediumAddLODByName(m, "none"), 0);
  EXPECT_EQ(clothMediumClone(m), nullptr);
}

TEST_F(FxClothTest, TemplatesStayStillClonesStepSwitchAndDraw) {
  loadCloths("MAXCLOTHS 1\nCLOTH FLAG\n XSIZE 200 8\n ZSIZE 120 8\n MATERIAL flag 1 1\nENDCLOTH\n");
  FXMEDIUM* tmpl = clothCreateMedium(1.0f);
  fxMediumSetTemplate(tmpl, 1);
  // The template's slots are now 0 for the simulated cloth, 1 for its static copy and 2 for the
  // empty level. The level numbers checked below refer to this order.
  ASSERT_EQ(clothMediumAddLODByName(tmpl, "%FLAG"), 1);
  ASSERT_EQ(clothMediumAddLODByName(tmpl, "none"), 1);
  FXMEDIUM* m = fxMediumClone(tmpl);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->isTemplate, 0);
  EXPECT_EQ(m->slotCount, 3);
  EXPECT_NE(m->slotObject[0], tmpl->slotObject[0]) << "a cloth of its own";
  const DVEC3 pos{0, 0, 50};
  EXPECT_EQ(fxMediumPlace(m, frame, &pos), 1);
  EXPECT_EQ(m->frame, frame);
  // The template gets a frame too, so that only its template flag can be what keeps it from being
  // stepped.
  tmpl->frame = frame;
  fxSetGroundHeightFn([](const DVEC3*) { return -1000.0; });

  // Before the frame rate is known the coarsest level (empty) is current: nothing moves.
  qvResetFrameClockForTest();
  fxUpdateMedia(0.02f);
  EXPECT_EQ(m->currentLOD, 2);
  auto* k = static_cast<KLOTH*>(m->slotObject[0]);
  auto* kt = static_cast<KLOTH*>(tmpl->slotObject[0]);
  const float y0 = k->py[10];

  // The simulated level: stepped each frame; the template is never stepped.
  m->lodScale = 1e9f;
  d3dEndScene();
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  // A few finished frames give the clock a rate above 0. Without one the medium would stay at its
  // coarsest level whatever its scale.
  for (int i = 0; i < 12; ++i) Video_EndFrame();
  ASSERT_GT(qvGetFrameRate(), 0.0f);
  qvvpSetLightMode(vp, 0);  // the race draws its effects unlit
  // The recorder is emptied here so that the draw and state calls read below belong to the next
  // update alone.
  plgfxRecClear();
  fxUpdateMedia(0.02f);
  // A scale of 1e9 brings v down to about -0.5, which is held at level 0.
  EXPECT_EQ(m->currentLOD, 0);
  EXPECT_LT(k->py[10], y0) << "gravity pulled it";
  EXPECT_EQ(kt->py[10], y0) << "the template is untouched";
  EXPECT_EQ(tmpl->currentLOD, 0);
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1);
  // The cloth's vertices have normals and no colour: unlit, the device would draw them white
  // whatever the material. It is drawn lit, and the view's mode is given back.
  std::string lighting;
  // Keeps the last setting of state 137 before the first draw call. The scan stops there, because
  // the later call that gives the view's mode back would otherwise hide the value the cloth was
  // drawn with.
  for (int i = 0; i < plgfxRecCount(); ++i) {
    const std::string line = plgfxRecLine(i);
    if (line.rfind("DrawIndexedPrimitiveVB", 0) == 0) break;
    if (line.rfind("SetRenderState 137 ", 0) == 0) lighting = line;
  }
  EXPECT_EQ(lighting, "SetRenderState 137 1");
  // The call returns the mode it replaces, so 0 shows that the update has restored the unlit mode.
  EXPECT_EQ(qvvpSetLightMode(vp, 0), 0);
  fxUpdateMedia(0.02f);
  // Switching to the static copy gives it the cloth's shape, once.
  const float shaped = k->py[2 * 8 + 2];
  m->lodScale = 1.0f;
  qvvpSetFarClip(vp, 200.0f);  // v = sqrt(50 / 200) x 3 - 0.5 = 1
  fxUpdateMedia(0.02f);
  ASSERT_EQ(m->currentLOD, 1);
  auto* copy = static_cast<MUF*>(m->slotObject[1]);
  EXPECT_EQ(mufGetVert(copy, 1 * 4 + 1)->y, shaped);
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  ASSERT_EQ(d3dBeginScene(), 1);
  fxMediumFree(m);
  fxMediumFree(tmpl);
}

TEST_F(FxClothTest, ShortInitialMeshIsFatal) {
  const float lo[4] = {0, 0, 0, 1}, hi[4] = {1, 1, 1, 1};
  // 8 vertices are written, half of the 16 that the smallest grid, 4 x 4, needs.
  MUF* small = mufCreate(lo, hi, 8, 1);
  for (int i = 0; i < 8; ++i) {
    const float v[4] = {static_cast<float>(i), 0, 0, 1};
    mufAddVertex(small, v);
  }
  const std::vector<uint8_t> bytes = mufWrite(small);
  mufDestroy(small);
  fs::create_directories(data + "/muf");
  put("muf/short.muf", std::string(bytes.begin(), bytes.end()));
  // Both definitions load without error. The mesh is opened only when a level is built from the
  // definition, so the fatal errors are expected further down.
  loadCloths(
      "MAXCLOTHS 2\nCLOTH SHORT\n INITIALMUF short.muf\n MATERIAL flag 1 1\nENDCLOTH\n"
      "CLOTH GONE\n INITIALMUF gone.muf\n MATERIAL flag 1 1\nENDCLOTH\n");
  FXMEDIUM* m = clothCreateMedium(1.0f);
  for (const char* name : {"SHORT", "GONE"}) {
    std::string fatal;
    try {
      clothMediumAddLODByName(m, name);
    } catch (const FatalError& e) {
      // No script is being read at this point, so the fatal state is all that needs clearing
      // before the next name.
      qvFatalRecover();
      fatal = e.what();
    }
    EXPECT_THAT(fatal, HasSubstr(std::string(name) == "SHORT" ? "fewer than 4 x 4 points" : "Failed to load MUF"));
  }
}

TEST_F(FxClothTest, ExplosionsScriptGravityAndStep) {
  // The scale counts while the script is read: CLUMPSIZE 2 becomes 4 and its square 16, while MASS
  // and MAXTRIS stay as written. It goes back to 1 straight after the load.
  fxSetWorldScale(2.0f);
  put("scripts/xplodes.txt",
      "MAXPLODES 2\nMAXTOTALTRIS 100\nBEGINXPLODE CRATE\n MASS 3\n CLUMPSIZE 2\n MAXTRIS 40\nENDXPLODE\nENDXPLODE\n");
  xplodeInit();
  fxSetWorldScale(1.0f);
  XPLODEDEF* d = FindXplodeDef("CRATE");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(xplodeDefCount(), 1);
  EXPECT_EQ(d->mass, 3.0f);
  EXPECT_EQ(d->clumpSize, 4.0f);
  EXPECT_EQ(d->clumpSize2, 16.0f);
  EXPECT_EQ(d->maxTris, 40);
  EXPECT_EQ(FindXplodeDef("NOSUCH"), nullptr);
  EXPECT_EQ(xplodeSetGravity(50.0f), -7.5f);
  EXPECT_EQ(xplodeSetGravity(1.0f), -50.0f);

  FXMEDIUM* m = fxMediumAlloc();
  m->type = FXMEDIUM_XPLODE;
  // The slot holds the time left: 0.05 - 0.03 leaves 0.02 and the medium stays, and the second
  // step takes it below 0 and frees it. The slot is a local of this test, so the medium must not
  // outlive the function.
  XPLODESLOT slot{0.05f};
  m->slotData[0] = &slot;
  xplodeStep(0.03f);
  EXPECT_EQ(fxMediumLiveCount(), 1);
  xplodeStep(0.03f);
  EXPECT_EQ(fxMediumLiveCount(), 0) << "its time ran out";

  struct Case {
    const char* text;
    const char* fatal;
  };
  const Case cases[] = {
      {nullptr, "LoadXplodeDesc - unable to read file"},
      {"MAXPLODES 1\nMAXPLODES 1\n", "Second MAXPLODES"},
      {"BEGINXPLODE A\n", "MAXPLODES value must be set"},
      {"MAXPLODES 1\nBEGINXPLODE A\nENDXPLODE\nBEGINXPLODE B\n", "Maximum xplode definitions reached"},
      {"MAXPLODES 2\nBEGINXPLODE A\nENDXPLODE\nBEGINXPLODE A\n", "Xplode definition name ID conflict"},
      {"MAXPLODES 1\nSPINVAR 1\n", "SPINVAR keyword outside section in xplode script"},
      {"MAXPLODES 1\nMAXTRIS 1\n", "MAXTRIS keyword outside section in xplode script"},
      {"MAXPLODES 1\nBEGINXPLODE A\n", "Could not find ENDXPLODE"},
  };
  for (const Case& c : cases) {
    // Removed every time so that the case without text finds no file, and not the script of an
    // earlier case.
    fs::remove(data + "/scripts/xplodes.txt");
    if (c.text) put("scripts/xplodes.txt", c.text);
    std::string fatal;
    try {
      xplodeInit();
    } catch (const FatalError& e) {
      fxAbandonScriptForRecovery();
      xplodeAbandonLoad();
      qvFatalRecover();
      fatal = e.what();
    }
    EXPECT_THAT(fatal, HasSubstr(c.fatal)) << (c.text ? c.text : "(missing)");
  }
}

TEST_F(FxClothTest, ACollapsedClothKeepsZeroNormalsAndFeelsNoWind) {
  CLOTHDEF d = flatDef(4, 4, 30.0f, 30.0f);
  KLOTH* k = klothCreate(&d);
  ASSERT_NE(k, nullptr);
  // With all nodes in one point each triangle has no area, so its normal has length 0 and dividing
  // by that length would give NaN.
  for (int i = 0; i < 16; ++i) k->px[i] = k->py[i] = k->pz[i] = 0.0f;
  klothWriteMuf(k);
  MUFGROUP* g = mufGetGroup(k->mesh, 0);
  for (const MUFVEC4& p : g->points) EXPECT_EQ(p.x * p.x + p.y * p.y + p.z * p.z, 0.0f);
  for (const MUFVERTREC& r : g->vert_recs) EXPECT_FALSE(std::isnan(r.normal.x) || std::isnan(r.normal.y));
  const float wind[4] = {5, 5, 5, 0};
  fxSetWind(wind);
  // The wind is applied directly and not through klothStep, so gravity and springs cannot add to
  // the velocities. A zero normal offers the wind no surface, and vx must stay exactly 0.
  klothWind(k, frame);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(k->vx[i], 0.0f) << "node " << i;
  // The wind is global, so it is calmed again for the tests that follow.
  const float calm[4] = {0, 0, 0, 0};
  fxSetWind(calm);
  klothDestroy(k);
}
