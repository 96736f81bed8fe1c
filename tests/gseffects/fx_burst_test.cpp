// Sparks and debris on the recording device: bursts left along a carrier frame's path, their
// regeneration from the seed, the batches and material runs they draw, and the scripts.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;

namespace {

// The clock value becomes the seed of a burst, which lets OneBurstMatchesAHandComputation repeat
// the random draws itself.
constexpr uint32_t kSeed = 12345;
uint32_t pinnedClock() { return kSeed; }

// Matches the spark buffer byte for byte: vertices() casts the raw data to this type, so field
// order and size must follow what the spark module writes.
struct SparkVert {
  float x, y, z;
  uint32_t colour;
};
// Same rule for the debris buffer, whose vertices also carry texture coordinates.
struct BitzVert {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The draw lines of vertex buffers since the last clear.
std::vector<std::string> drawLines() {
  std::vector<std::string> out;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    // The 22 characters compared are exactly the call's name, so its arguments can be anything.
    if (strncmp(plgfxRecLine(i), "DrawIndexedPrimitiveVB", 22) == 0) out.emplace_back(plgfxRecLine(i));
  }
  return out;
}

int countBursts(const SPARKBURST* b) {
  int n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

// Each test runs inside an open scene and viewport. It writes its scripts through start(),
// triggers an emitter on inst, moves the carrier, updates, and then looks at the burst lists, the
// vertex buffers or the recorded draws. The clocks are pinned before the effects come up, so the
// bursts are seeded alike.
class FxBurstTest : public FxDeviceTest {
 protected:
  SCENE* scene = nullptr;
  CRD* carrier = nullptr;
  VIEWPORT* vp = nullptr;
  EFFECTINST inst{};
  FXCALLBACK slot{};
  MATERIAL mats[3] = {};

  void SetUp() override {
    FxDeviceTest::SetUp();
    qvSqrtInit();
    fxSetSparkClock(pinnedClock);
    fxSetBitzClock(pinnedClock);
    scene = qvscnCreate();
    fxSetScene(scene);
    carrier = crdCreate(qvscnGetRootCrd(scene));
    // Semi-transparent, as the game's are: their draws are queued unless the modules turn the
    // queue off around them.
    const char* names[3] = {"spark", "gravel", "stone"};
    // The order matters: tests refer to gravel as mats[1] and stone as mats[2].
    for (int i = 0; i < 3; ++i) {
      MATDESCRIPTION d{names[i], QVMAT_TYPE_SEMITRANS, 0, 0};
      ASSERT_EQ(qvmatCreate(&d, &mats[i]), 1);
    }
    // The scene that is open at this point is closed so that qvvpBeginScene can start its own.
    // TearDown opens one again before the base class cleans up.
    d3dEndScene();
    const QVRECT r{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &r, nullptr);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
    camera({0, 0, -1000});
    inst.frame = carrier;
  }
  void TearDown() override {
    // The effects go first, while the viewport, scene and carrier they draw with still exist.
    fxShutdownEffects();
    qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(vp);
    ASSERT_EQ(d3dBeginScene(), 1);
    fxSetScene(nullptr);
    qvscnDestroy(scene);
    fxSetSparkClock(nullptr);
    fxSetBitzClock(nullptr);
    FxDeviceTest::TearDown();
  }
  // The camera at a point, looking along +z.
  void camera(VEC3 at) {
    MAT34 view;
    qvMtxIdentity(&view);
    // A view matrix takes world points into camera space, hence the negated position: a camera at
    // z = -1000 gives t.z = 1000, and the world origin lies 1000 units ahead.
    view.t = {-at.x, -at.y, -at.z};
    qvvpSetViewMatrix(vp, &view);
  }
  void moveTo(VEC3 p) { qvcrdSetPosition(carrier, nullptr, &p); }
  // An empty string leaves that script unwritten, and its module then stays down after init. Files
  // must be in place before init reads them.
  void start(const std::string& sparks, const std::string& bitz) {
    if (!sparks.empty()) put("scripts/sparks.txt", sparks);
    if (!bitz.empty()) put("scripts/bitz.txt", bitz);
    init("");
  }
  static std::string spark(const std::string& name, const std::string& body) {
    // The closing keyword is appended directly, so a body has to end with a newline.
    return "BEGINSPARKS " + name + "\n" + body + "ENDSPARKS\n";
  }
  static std::string bitz(const std::string& name, const std::string& body) {
    return "BEGINBITZ " + name + "\n" + body + "ENDBITZ\n";
  }
  // Copies the first n vertices out between insert and commit, so that no caller holds the
  // buffer's pointer afterwards. If the insert fails the result is empty.
  template <typename V>
  std::vector<V> vertices(VERTEXBUFFER* vb, int n) {
    void* data = nullptr;
    std::vector<V> out;
    if (qvvbInsert(vb, &data, 1, 0, static_cast<uint32_t>(n)) && data) {
      out.assign(static_cast<V*>(data), static_cast<V*>(data) + n);
      qvvbCommit(vb);
    }
    return out;
  }
};

// One spark is one triangle of 3 vertices. COLOUR 255 200 80 is the 0xFFC850 expected in the tests
// below.
const char* kOneSpark =
    " LIFE 0\n MAX_SPARKS 1\n SPREAD 0.5\n GRAVITY 100\n SPARK_LIFE 0.5\n SPEED 10\n THRUST 5\n LENGTH 0.1\n"
    " COLOUR 255 200 80\n WIDTH 2\n";

}  // namespace

TEST_F(FxBurstTest, SparkBurstsFollowTravelOfMoreThanAHundredUnits) {
  struct Case {
    const char* what;
    std::vector<float> xs;  // the carrier's x at each frame
    std::vector<int> bursts;
  };
  // Travel is the straight distance from the last burst point, not the path length, and exactly
  // 100 is not enough. At 60 per frame, x = 120 leaves a burst and becomes the new start, 180 is
  // 60 away, and 240 leaves the second.
  const Case cases[] = {
      {"within 100 units", {50, -49, 99, 0, 100}, {0, 0, 0, 0, 0}},
      {"60 per frame", {60, 120, 180, 240, 300}, {0, 1, 1, 2, 2}},
      {"101 per frame", {101, 202, 303, 404, 505}, {1, 2, 3, 4, 5}},
  };
  start("MAX_SPARK_DEFS 1\n" + spark("S", kOneSpark), "");
  for (const Case& c : cases) {
    moveTo({0, 0, 0});
    ASSERT_EQ(fxTriggerSpark(&inst, &slot, nullptr, "S", nullptr), 1) << c.what;
    for (size_t f = 0; f < c.xs.size(); ++f) {
      moveTo({c.xs[f], 0, 0});
      fxUpdateSparks(0.1f);
      // Nothing is rendered in this test, and a finished burst is given back when drawn, so the
      // counts can only grow.
      EXPECT_EQ(countBursts(fxFirstSparkBurst()), c.bursts[f]) << c.what << ", frame " << f + 1;
    }
    // The trigger filled slot with the call that ends the emitter. Bursts already left behind
    // outlive it, which is why the pools are reset as well.
    slot.fn(slot.arg);
    fxInitSparks();  // the pools afresh for the next case
  }
}

TEST_F(FxBurstTest, ABurstDrawsItsSparksFadingThenGoesBackToThePool) {
  start("MAX_SPARK_DEFS 2\n" + spark("TEN", " LIFE 0.01\n MAX_SPARKS 10\n SPARK_LIFE 0.5\n WIDTH 1\n SPEED 1\n") +
            spark("FLAT", kOneSpark),
        "");
  ASSERT_EQ(FindSparkDef("TEN")->vertexCount, 30);
  ASSERT_EQ(fxTriggerSpark(&inst, &slot, nullptr, "TEN", nullptr), 1);
  moveTo({200, 0, 0});
  fxUpdateSparks(0.1f);
  plgfxRecClear();
  // qvvpSetLightMode returns the previous mode, so setting 2 again after the render shows whether
  // the renderer restored it.
  qvvpSetLightMode(vp, 2);
  fxRenderSparks();
  EXPECT_EQ(qvvpSetLightMode(vp, 2), 2) << "the light mode is given back";
  EXPECT_EQ(d3dSemiOpaqueCount(), 0) << "drawn at once, not queued";
  EXPECT_EQ(fxSparkVertsDrawn(), 30);
  ASSERT_EQ(drawLines().size(), 1u);
  // The line ends with first vertex, vertex count and index count: 10 sparks of 3 vertices, each
  // used once.
  EXPECT_NE(drawLines()[0].find(" 0 30 30"), std::string::npos) << drawLines()[0];
  // The burst is now 1.1 old, well past its short throwing time plus the spark life of 0.5. The
  // first render finds nothing alive and leaves vertsLeft at 0; the next one returns the burst.
  fxUpdateSparks(1.0f);  // every spark is over
  fxRenderSparks();
  EXPECT_EQ(fxSparkVertsDrawn(), 0);
  EXPECT_EQ(fxFirstSparkBurst()->vertsLeft, 0);
  fxRenderSparks();
  EXPECT_EQ(fxFirstSparkBurst(), nullptr) << "an empty burst goes back when next drawn";
  slot.fn(slot.arg);

  // LIFE 0 throws every spark at once, so that a spark's age is the burst's.
  struct Alpha {
    float age;
    uint32_t alpha;
  };
  // Alpha falls with the square of age, 255 - 255 * (age / life)^2. At 0.25 of a life of 0.5 that
  // is 255 - 63.75 = 191.25, stored as 191. A spark exactly at its life is still drawn, with alpha
  // 0.
  for (const Alpha& c : {Alpha{0.001f, 255}, Alpha{0.25f, 191}, Alpha{0.5f, 0}}) {
    moveTo({0, 0, 0});
    fxInitSparks();
    ASSERT_EQ(fxTriggerSpark(&inst, &slot, nullptr, "FLAT", nullptr), 1);
    moveTo({200, 0, 0});
    // A spark burst made during an update is aged by that same update, so one call sets the age.
    fxUpdateSparks(c.age);
    fxRenderSparks();
    ASSERT_EQ(fxSparkVertsDrawn(), 3) << c.age;
    std::vector<SparkVert> v = vertices<SparkVert>(fxSparkBuffer(), 3);
    // The first vertex, the head, is white; the definition's colour belongs to the other two.
    EXPECT_EQ(v[0].colour, (c.alpha << 24) | 0xFFFFFFu) << c.age;
    EXPECT_EQ(v[1].colour, (c.alpha << 24) | 0xFFC850u) << c.age;
    slot.fn(slot.arg);
  }
}

TEST_F(FxBurstTest, OneBurstMatchesAHandComputation) {
  start("MAX_SPARK_DEFS 1\n" + spark("S", " LIFE 0.01\n MAX_SPARKS 2\n SPREAD 0.5\n GRAVITY 100\n SPARK_LIFE 0.5\n"
                                          " SPEED 10\n THRUST 5\n LENGTH 0.1\n COLOUR 255 200 80\n WIDTH 2\n"),
        "");
  camera({200, 0, 500});
  ASSERT_EQ(fxTriggerSpark(&inst, &slot, nullptr, "S", nullptr), 1);
  moveTo({200, 0, 0});
  fxUpdateSparks(0.1f);
  fxRenderSparks();
  ASSERT_EQ(fxSparkVertsDrawn(), 6);
  std::vector<SparkVert> got = vertices<SparkVert>(fxSparkBuffer(), 6);

  // Origin (200, 0, 0), direction back to the start (-1, 0, 0), carrier velocity (2000, 0, 0),
  // side = unit(direction x (camera - origin)) * width = (0, 2, 0).
  uint32_t s = kSeed;
  auto next = [&s] {
    // The recurrence relies on 32-bit wraparound. Seed 12345 gives 2644521496, whose bits 16 to 30
    // are 7584, so the first draw is 7584 / 32767 = 0.231.
    s = 214013u * s + 2531011u;
    return static_cast<float>((s >> 16) & 0x7FFF) / 32767.0f;
  };
  // step is twice LIFE over the number of sparks. Draws average a half, so the mean gap is LIFE /
  // 2 = 0.005 here and the two throws fill about LIFE.
  const float age = 0.1f, step = 2.0f * 0.01f / 2.0f;
  float t = 0;
  for (int k = 0; k < 2; ++k) {
    // Each spark takes four draws in this order: gap, x, y, z. Changing the order or number here
    // or in the module shifts every later value.
    t += next() * step;
    const float a = age - t;
    // SPREAD 0.5 moves each direction component by up to 0.25 before SPEED 10 scales it, so vx
    // lies between -12.5 and -7.5. THRUST is added to y alone, unscaled.
    const float vx = ((next() - 0.5f) * 0.5f - 1.0f) * 10.0f;
    const float vy = (next() - 0.5f) * 0.5f * 10.0f + 5.0f;
    const float vz = (next() - 0.5f) * 0.5f * 10.0f;
    // The 2000 * t term moves the throw point by the carrier's travel during the delay. Gravity
    // enters as 100 * a * a without a half, so the matching vertical speed on the next line loses
    // 2 * a * 100.
    const float hx = 200 + vx * a + 2000 * t, hy = vy * a - 100 * a * a, hz = vz * a;
    // The other end of the spark is the head moved along its present velocity for LENGTH, 0.1; the
    // side vector then splits it into two corners 2 units above and below.
    const float tx = hx + vx * 0.1f, ty = hy + (vy - 2 * a * 100) * 0.1f, tz = hz + vz * 0.1f;
    // 1020 is 255 / (0.5 * 0.5), the fade rate for this spark life.
    const uint32_t alpha = static_cast<uint32_t>(std::lround(255 - a * a * 1020)) << 24;
    const SparkVert want[3] = {
        {hx, hy, hz, alpha | 0xFFFFFFu}, {tx, ty + 2, tz, alpha | 0xFFC850u}, {tx, ty - 2, tz, alpha | 0xFFC850u}};
    for (int i = 0; i < 3; ++i) {
      const SparkVert& g = got[static_cast<size_t>(k * 3 + i)];
      EXPECT_NEAR(g.x, want[i].x, 1e-3) << k << "," << i;
      EXPECT_NEAR(g.y, want[i].y, 1e-3) << k << "," << i;
      EXPECT_NEAR(g.z, want[i].z, 1e-3) << k << "," << i;
      EXPECT_EQ(g.colour, want[i].colour) << k << "," << i;
    }
  }
  // Sparks are regenerated from the seed at each draw, so drawing a burst whose sparks are all
  // alive must leave the seed unchanged.
  EXPECT_EQ(fxFirstSparkBurst()->seed, kSeed) << "nothing dropped yet";
}

TEST_F(FxBurstTest, SparksBeyondTheBufferWaitAndDegenerateOrFarBurstsDrawNothing) {
  start("MAX_SPARK_DEFS 1\n" + spark("BIG", " LIFE 0\n MAX_SPARKS 300\n SPARK_LIFE 1\n WIDTH 1\n SPEED 1\n"), "");
  FXCALLBACK slots[4];
  for (FXCALLBACK& s : slots) ASSERT_EQ(fxTriggerSpark(&inst, &s, nullptr, "BIG", nullptr), 1);
  moveTo({200, 0, 0});
  fxUpdateSparks(0.1f);
  ASSERT_EQ(countBursts(fxFirstSparkBurst()), 4) << "1200 sparks alive";
  fxRenderSparks();
  // The four bursts ask for 1200 * 3 = 3600 vertices, more than the buffer takes, and drawing
  // stops exactly at its limit.
  EXPECT_EQ(fxSparkVertsDrawn(), SPARK_BUFFER_VERTS);
  for (FXCALLBACK& s : slots) s.fn(s.arg);

  // The camera on the burst's line: no side vector, so the burst is skipped for the frame.
  camera({0, 0, 0});
  // Clearing the recording makes the check for no draw lines speak for this frame alone.
  plgfxRecClear();
  fxRenderSparks();
  EXPECT_EQ(fxSparkVertsDrawn(), 0);
  EXPECT_TRUE(drawLines().empty());
  EXPECT_EQ(countBursts(fxFirstSparkBurst()), 4) << "skipped, not dropped";
  // The burst lies at (200, 0, 0), so the camera is 5001 units away. Unlike the degenerate view
  // above, too great a distance returns the burst to the pool.
  camera({200, 0, 5001});
  fxRenderSparks();
  EXPECT_EQ(fxFirstSparkBurst(), nullptr) << "farther than 5000 units";
}

TEST_F(FxBurstTest, SparksStayDownWithoutTheirScriptOrAFrame) {
  start("", "");
  EXPECT_EQ(fxSparksUp(), 0);
  EXPECT_EQ(fxBitzUp(), 0);
  EXPECT_EQ(fxTriggerSpark(&inst, &slot, nullptr, "S", nullptr), 0);
  EXPECT_EQ(fxTriggerBitz(&inst, &slot, nullptr, "B", nullptr), 0);
  fxShutdownEffects();
  start("MAX_SPARK_DEFS 1\n" + spark("S", kOneSpark), "MAX_BITZ_DEFS 1\n" + bitz("B", " MAT gravel\n MAX_BITZ 1\n"));
  // A zeroed instance has a null frame. Both triggers refuse it although the definitions exist.
  EFFECTINST frameless{};
  EXPECT_EQ(fxTriggerSpark(&frameless, &slot, nullptr, "S", nullptr), 0);
  EXPECT_EQ(fxTriggerBitz(&frameless, &slot, nullptr, "B", nullptr), 0);
  // Through the effect types: an effect at a world position has no frame to ride on.
  put("scripts/effects.sfx", "EFFECT E\n AT 0 SPARK S\n AT 0 BITZ B\nENDEFFECT\n");
  // effects.sfx is written after init has run, so it is loaded here by hand and its events are
  // tied to their definitions before the effect starts.
  LoadEffectDesc("effects");
  fxResolveEffectEvents();
  DVEC3 at{0, 0, 0};
  // The effect itself starts without a frame; it is the spark and debris emitters that fail to
  // appear.
  ASSERT_NE(fxStartNamedEffectAtPos(&at, nullptr, "E"), nullptr);
  fxUpdateEffects(0.1f);
  EXPECT_EQ(fxFirstSparkEmitter(), nullptr);
  EXPECT_EQ(fxFirstBitzEmitter(), nullptr);
  ASSERT_NE(fxStartNamedEffectOnObject(carrier, nullptr, "E"), nullptr);
  fxUpdateEffects(0.1f);
  EXPECT_NE(fxFirstSparkEmitter(), nullptr);
  EXPECT_NE(fxFirstBitzEmitter(), nullptr);
}

TEST_F(FxBurstTest, DebrisDefinitionsScaleAndCapTheirNumbers) {
  start("", "MAX_BITZ_DEFS 2\n" +
                bitz("BIG", " SIZE 40\n SPREAD 40\n IVEL 0 30 -50\n MAX_BITZ 8\n BITZ_LIFE 1\n FADE\n MAT gravel\n") +
                bitz("SMALL", " SIZE 4\n BITZ_LIFE 1\n"));
  const BITZDEF* big = FindBitzDef("BIG");
  ASSERT_NE(big, nullptr);
  // SIZE 40 is capped at 25, while SMALL keeps its 4. SPREAD and IVEL are given in hundredths, so
  // 40 becomes 0.4 and -50 becomes -0.5.
  EXPECT_EQ(big->size, 25.0f);
  EXPECT_FLOAT_EQ(big->spread, 0.4f);
  EXPECT_FLOAT_EQ(big->dir.y, 0.3f);
  EXPECT_FLOAT_EQ(big->dir.z, -0.5f);
  // Each piece is a square of 4 vertices: 8 * 4 = 32.
  EXPECT_EQ(big->vertexCount, 32);
  EXPECT_EQ(big->fade, 255.0f);
  EXPECT_EQ(big->material, mats[1]);
  EXPECT_EQ(FindBitzDef("SMALL")->size, 4.0f);
  EXPECT_EQ(FindBitzDef("SMALL")->fade, 0.0f) << "no FADE line";
  EXPECT_EQ(FindBitzDef("NONE"), nullptr);
}

TEST_F(FxBurstTest, DebrisThrowWindowsAndFading) {
  start("", "MAX_BITZ_DEFS 2\n" + bitz("FADED", " DISTANCE 50\n MAX_BITZ 1\n BITZ_LIFE 1\n FADE\n MAT gravel\n SIZE 2\n") +
                bitz("OPAQUE", " DISTANCE 50\n MAX_BITZ 1\n BITZ_LIFE 1\n MAT gravel\n SIZE 2\n"));
  struct Window {
    float dx, dt, window;
  };
  // The window is the time needed to cover DISTANCE at the carrier's speed, at most 2. 60 units in
  // 0.6 is a speed of 100, and 50 / 100 = 0.5; in 6.0 the speed is 10, and 50 / 10 = 5 is cut to
  // 2. A time of 0 gives 0, and -1 marks the case that leaves no burst.
  for (const Window& c : {Window{60, 6.0f, 2.0f}, Window{60, 0.6f, 0.5f}, Window{60, 0.0f, 0.0f}, Window{40, 1, -1}}) {
    moveTo({0, 0, 0});
    fxInitBitz();
    ASSERT_EQ(fxTriggerBitz(&inst, &slot, nullptr, "FADED", nullptr), 1);
    moveTo({c.dx, 0, 0});
    fxUpdateBitz(c.dt);
    if (c.window < 0) {
      EXPECT_EQ(fxFirstBitzBurst(), nullptr) << "within the distance";
    } else {
      ASSERT_NE(fxFirstBitzBurst(), nullptr);
      EXPECT_NEAR(fxFirstBitzBurst()->window, c.window, 1e-3) << c.dt;
    }
    slot.fn(slot.arg);
  }
  // A window of 0 throws at once, so the piece's age is the burst's.
  for (const char* name : {"FADED", "OPAQUE"}) {
    moveTo({0, 0, 0});
    fxInitBitz();
    ASSERT_EQ(fxTriggerBitz(&inst, &slot, nullptr, name, nullptr), 1);
    moveTo({60, 0, 0});
    fxUpdateBitz(0.0f);
    // The zero-length update above leaves the burst and this one ages it to 0.5. With FADE and a
    // life of 1 the alpha is 255 - 0.25 * 255 = 191.25, stored as 191; without FADE it stays 255.
    fxUpdateBitz(0.5f);
    fxRenderBitz();
    ASSERT_EQ(fxBitzRunCount(), 1);
    std::vector<BitzVert> v = vertices<BitzVert>(fxBitzBuffer(), 4);
    EXPECT_EQ(v[0].colour >> 24, std::string(name) == "FADED" ? 191u : 255u) << name;
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    slot.fn(slot.arg);
  }
}

TEST_F(FxBurstTest, DebrisRunsFollowMaterialsAndANullMaterialDisturbsNothing) {
  start("", "MAX_BITZ_DEFS 3\n" + bitz("GRAVEL", " DISTANCE 50\n MAX_BITZ 2\n BITZ_LIFE 1\n MAT gravel\n SIZE 2\n") +
                bitz("STONE", " DISTANCE 50\n MAX_BITZ 2\n BITZ_LIFE 1\n MAT stone\n SIZE 2\n") +
                bitz("BARE", " DISTANCE 50\n MAX_BITZ 2\n BITZ_LIFE 1\n SIZE 2\n"));
  struct Case {
    std::vector<const char*> order;
    std::vector<int> runMats;  // index into mats
    std::vector<std::string> draws;
  };
  // Neighbouring bursts of one material share a run, but runs are not sorted: gravel after stone
  // starts a third. Two gravel bursts of 2 pieces make 16 vertices and 24 indices, so stone begins
  // at vertex 16. Bursts without a material take no room, so in the second case stone begins at 0.
  const Case cases[] = {
      {{"GRAVEL", "GRAVEL", "STONE", "GRAVEL"}, {1, 2, 1}, {" 0 16 24", " 16 8 12", " 24 8 12"}},
      {{"BARE", "STONE", "BARE", "GRAVEL"}, {2, 1}, {" 0 8 12", " 8 8 12"}},
  };
  for (const Case& c : cases) {
    moveTo({0, 0, 0});
    fxInitBitz();
    // The vector has its full size before any trigger gets a pointer into it, since growing it
    // later would move the slots.
    std::vector<FXCALLBACK> slots(c.order.size());
    for (size_t i = 0; i < c.order.size(); ++i) ASSERT_EQ(fxTriggerBitz(&inst, &slots[i], nullptr, c.order[i], nullptr), 1);
    moveTo({60, 0, 0});
    fxUpdateBitz(0.0f);
    fxUpdateBitz(0.1f);
    plgfxRecClear();
    fxRenderBitz();
    EXPECT_EQ(d3dSemiOpaqueCount(), 0) << "drawn at once, not queued";
    ASSERT_EQ(fxBitzRunCount(), static_cast<int>(c.runMats.size()));
    for (size_t i = 0; i < c.runMats.size(); ++i) EXPECT_EQ(fxBitzRuns()[i].material, mats[c.runMats[i]]) << i;
    std::vector<std::string> lines = drawLines();
    ASSERT_EQ(lines.size(), c.draws.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // The comparison covers just the tail of the line, the first vertex and the two counts,
      // whatever arguments come before.
      EXPECT_EQ(lines[i].substr(lines[i].size() - c.draws[i].size()), c.draws[i]) << lines[i];
    }
    // The bare burst ages and ends with the others.
    fxUpdateBitz(5.0f);
    fxRenderBitz();
    // Two renders are needed, as with sparks: the first finds the pieces over, the second returns
    // the burst.
    fxRenderBitz();
    EXPECT_EQ(fxFirstBitzBurst(), nullptr);
    for (FXCALLBACK& s : slots) s.fn(s.arg);
  }
  // A camera straight along x from the burst: no square faces it, the burst waits.
  moveTo({0, 0, 0});
  fxInitBitz();
  ASSERT_EQ(fxTriggerBitz(&inst, &slot, nullptr, "GRAVEL", nullptr), 1);
  moveTo({60, 0, 0});
  fxUpdateBitz(0.0f);
  fxUpdateBitz(0.1f);
  camera({500, 0, 0});
  fxRenderBitz();
  EXPECT_EQ(fxBitzRunCount(), 0);
  // A burst that cannot be drawn from this angle stays in the list, ready for when the camera
  // moves.
  EXPECT_NE(fxFirstBitzBurst(), nullptr);
}
