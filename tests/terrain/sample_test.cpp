// The sample track as the race loads it from the generated sample set: the ground under every
// grid position is a material of the track's wheel-effect definitions (rolling there throws DUST),
// and the physics' surface callbacks read those definitions through the world's wheel-surface hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "game/car/car.h"
#include "game/collision/collision.h"
#include "game/gamefx/gamefx.h"
#include "game/general/apiinit.h"
#include "game/general/gamemain.h"
#include "game/general/views.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxparts.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/terrain/sample_world.h"

namespace fs = std::filesystem;

namespace {

std::string g_home;

struct GridPos {
  float x, z;
};

// The grid of the track's mission file, as written in the data sources.
std::vector<GridPos> gridOf(const char* track) {
  std::ifstream in(std::string(TORVANE_DATA_SOURCE) + "/tracks/" + track + "/" + track + ".mis");
  std::vector<GridPos> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    float y = 0;
    GridPos p{};
    if (s >> word && word == "GRIDPOS" && s >> p.x >> y >> p.z) out.push_back(p);
  }
  return out;
}

class SampleTrack : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(sampleworld::makeHome("terrain-sample", g_home)); }
  static void TearDownTestSuite() { fs::remove_all(g_home); }

  void SetUp() override {
    scene = sampleworld::openSet(g_home);
    ASSERT_NE(scene, nullptr);
    // The hierarchy pools, as the race makes them: layers stand models (the flagpole) in the world.
    sampleworld::openPools(200);
    // The processor as the program's start finds it: cloths are made only where its SIMD unit is.
    qvDetectProcessor();
    // The effects first, as the race loads them: their scripts name ground materials too.
    SetCurrentQuendaDirectory("fxdata\\");
    fxSetWorldScale(1.0f);
    effects = fxInitEffects(128000) == 1;
    ResetCurrentQuendaDirectory();
    SetWorldHooks(nullptr);
    InitSpatialGrids();
    InitEnvLayers();
    load("trk2");
  }
  // A track's world, tiles and wheel-effect definitions, as the race loads them.
  void load(const std::string& track) {
    FreeTerrainDefs();
    FreeWorldTerrain();
    const std::string path = "tracks\\" + track + "\\" + track;
    LoadWorld(path.c_str());
    InitWorldTerrain(nullptr);
    ClearTerraindb();
    InitTerrainDefs();
    ReadTerrainDefs(path.c_str());
  }
  void TearDown() override {
    SetWorldHooks(nullptr);
    FreeTerrainDefs();
    sampleworld::closeWorld();
    if (effects) fxShutdownEffects();
    sampleworld::closeSet(scene);
  }
  // The material id the strut probe (in physics units, a hundredth of the world's) leaves in the
  // contact hint under the world point (x, z).
  MATERIAL groundUnder(float x, float z) {
    const VEC3 from{x * 0.01f, 50.0f, z * 0.01f}, to{x * 0.01f, -50.0f, z * 0.01f};
    VEC3 hit{}, normal{}, velocity{};
    float distance = 0;
    if (!WorldSegmentProbe(&from, &to, &hit, &normal, &velocity, &distance)) return nullptr;
    uint32_t words[4] = {};
    GetTerrainContactHint(words);
    return TerrainMaterialFromId(words[3]);
  }
  bool effects = false;
  SCENE* scene = nullptr;
};

TEST_F(SampleTrack, EveryGridPositionStandsOnTheRoadBesideVergesWhoseRollingThrowsDust) {
  ASSERT_TRUE(effects);
  auto nameOf = [](MATERIAL m) {
    char name[64] = "";
    qvmatGetName(m, name, sizeof name);
    return std::string(name);
  };
  for (const char* track : {"trk2", "trk3"}) {
    load(track);
    const std::vector<GridPos> grid = gridOf(track);
    ASSERT_GE(grid.size(), 4u) << track;
    for (const GridPos& p : grid) {
      MATERIAL m = groundUnder(p.x, p.z);
      ASSERT_NE(m, nullptr) << p.x << " " << p.z;
      EXPECT_EQ(nameOf(m), "road");
      ASSERT_GE(FindTerraindb(m, 0), 0) << "the wheel effects know no such ground";
      ASSERT_NE(FindTerrainDef(FindTerraindb(m, 0)), nullptr);
      // The mud verges either side of the road: above the grass's 20 km/h threshold they throw
      // dust on either side of the car.
      for (float side : {-1200.0f, 1200.0f}) {
        MATERIAL v = groundUnder(side, p.z);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(nameOf(v), "mud") << side;
        const TERRAINDEF* def = FindTerrainDef(FindTerraindb(v, 0));
        ASSERT_NE(def, nullptr);
        for (int debris : {DEBRIS_LEFT, DEBRIS_RIGHT}) {
          const EFFECT* e = FindDebrisEffect(def, debris, 10.0f);
          ASSERT_NE(e, nullptr);
          EXPECT_STREQ(e->name, "DUST");
        }
      }
    }
  }
}

TEST_F(SampleTrack, SurfaceCallbacksReadTheUpdatedCarsWheelEntries) {
  MATERIAL grassM = nullptr, mudM = nullptr;
  ASSERT_EQ(qvmatLoad("grass", 0, &grassM), 1);
  ASSERT_EQ(qvmatLoad("mud", 0, &mudM), 1);
  TERRAINDEF* grass = FindTerrainDef(FindTerraindb(grassM, 0));
  TERRAINDEF* mud = FindTerrainDef(FindTerraindb(mudM, 0));
  qvmatRelease(grassM);
  qvmatRelease(mudM);
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(mud, nullptr);
  WORLDHOOKS hooks{};
  hooks.wheelSurfaceOf = &WheelSurfaceOfStrut;
  SetWorldHooks(&hooks);
  SetCarSystem(nullptr);
  InitCARs();
  CAR* car = AllocCAR(nullptr);
  GSSTRUT strut{}, other{};
  FXSTRUT entry{};
  entry.strut = &strut;
  FXCARSTATE fx{};
  fx.struts = &entry;
  car->strutEffects = &fx;
  // Blending from grass (persist 2) to mud with 1.5 s left: w = (2 - 1.5)^2 / 2^2.
  const float w = 0.0625f;
  struct Case {
    const char* what;
    bool updating;
    GSSTRUT* key;
    TERRAINDEF *current, *persisted;
    float timer;
    float friction, drag, rate, size;
  };
  const Case cases[] = {
      {"no car being updated", false, &strut, mud, nullptr, 0, 1.0f, 0.0f, 0.0f, 0.0f},
      {"a strut the car has no entry for", true, &other, mud, nullptr, 0, 1.0f, 0.0f, 0.0f, 0.0f},
      {"an entry without ground", true, &strut, nullptr, nullptr, 0, 1.0f, 0.0f, 0.0f, 0.0f},
      {"on mud", true, &strut, mud, nullptr, 0, 0.5f, 0.008f, 0.0f, 0.0f},
      {"on grass", true, &strut, grass, nullptr, 0, 0.7f, 0.004f, 2.0f, 0.02f},
      {"grass blending into mud", true, &strut, mud, grass, 1.5f, (1 - w) * 0.7f + w * 0.5f, (1 - w) * 0.004f + w * 0.008f,
       0.0f, 0.0f},
      {"the blend run out", true, &strut, mud, grass, 0.0f, 0.5f, 0.008f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    entry.current = c.current;
    entry.persisted = c.persisted;
    entry.persistTimer = c.timer;
    if (c.updating) SetUpdateCAR(car, 0);
    else SetUpdateCAR(nullptr, 0);
    float friction = -1, drag = -1, rate = -1, size = -1;
    CarSurfaceFriction(nullptr, &friction, &drag, c.key);
    CarSurfaceBumps(nullptr, &rate, &size, c.key);
    EXPECT_FLOAT_EQ(friction, c.friction) << c.what;
    EXPECT_FLOAT_EQ(drag, c.drag) << c.what;
    EXPECT_FLOAT_EQ(rate, c.rate) << c.what;
    EXPECT_FLOAT_EQ(size, c.size) << c.what;
  }
  SetUpdateCAR(nullptr, 0);
  car->strutEffects = nullptr;
  InitCARs();
}

struct BoxHit {
  int kind;
  uint32_t environment;
};
std::vector<BoxHit> g_boxHits;
void noteBox(int kind, void* record) {
  uint32_t env = 0;
  if (kind == 0) env = static_cast<ENVSHADOW*>(record)->environment;
  if (kind == 1) env = static_cast<ENVLIGHT*>(record)->environment;
  g_boxHits.push_back({kind, env});
}

TEST_F(SampleTrack, TracksideCamerasZonesAndSoundBoxesLoadFromTheLayers) {
  WORLDHOOKS hooks{};
  hooks.loadEnvColBox = &LoadEnvColBox;
  hooks.fixedCamLoad = &FixedCamLoad;
  SetWorldHooks(&hooks);
  ResetEnvColBoxes();
  FreeFixedCams();
  WORLDDESC* w = GetWorldDesc();
  ASSERT_EQ(w->layers[ENV_CAMERA].count, 1);
  ASSERT_EQ(w->layers[ENV_COLLISION].count, 1);
  FixedCamLoad(w->layers[ENV_CAMERA].entries[0].file);
  LoadEnv(&w->layers[ENV_COLLISION], 0, 0);
  // Round the lap: a fixed camera at the grid, then following cameras and one wide camera that
  // asks for slow motion, each behind a zone of its name.
  const int n = GetNumFixedCams();
  ASSERT_GE(n, 12);
  ASSERT_EQ(n % 2, 0);
  int wide = 0;
  for (int i = 0; i < n; ++i) {
    const FIXEDCAM* c = GetFixedCam(i);
    if (i % 2 == 0) {
      EXPECT_EQ(c->kind, i == 0 ? FIXCAM_FIXED : (c->kind == FIXCAM_WIDE ? FIXCAM_WIDE : FIXCAM_TRACK)) << i;
      wide += c->kind == FIXCAM_WIDE;
      EXPECT_EQ(c->slowMotion, c->kind == FIXCAM_WIDE ? 1 : 0) << i;
      continue;
    }
    EXPECT_EQ(c->kind, FIXCAM_COLBOX) << i;
    EXPECT_NE(c->zone, nullptr) << i;
    const int named = FindFixedCam(c->name);
    ASSERT_GE(named, 0) << c->name;
    EXPECT_EQ(named, i - 1) << "the zone names the camera before it";
  }
  EXPECT_EQ(wide, 1);
  // The trackside view starts at the grid's zone; a car on the straight crosses the next one.
  const VEC3 grid{-150, 40, 0}, rise{0, 100, 3000}, still{0, 0, 0};
  EXPECT_EQ(FindNearestCamZone(&grid), 1);
  EXPECT_EQ(CarInCamZone(GetFixedCam(3), &rise, &still, 0.02f), 1);
  EXPECT_EQ(CarInCamZone(GetFixedCam(5), &rise, &still, 0.02f), 0);
  // The shadow box echoes as a tunnel; the light box leaves the default sound; the grid is in neither.
  ASSERT_EQ(GetNumEnvColBoxes(), 2);
  struct Case {
    VEC3 at;
    std::vector<BoxHit> hits;
  };
  const Case cases[] = {
      {{0, 100, 9000}, {{0, 3}}},
      {{700, 100, -600}, {{1, 16}}},
      {{-150, 40, 0}, {}},
  };
  for (const Case& c : cases) {
    g_boxHits.clear();
    QueryEnvColBoxes(&c.at, noteBox);
    ASSERT_EQ(g_boxHits.size(), c.hits.size()) << c.at.z;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      EXPECT_EQ(g_boxHits[i].kind, c.hits[i].kind);
      EXPECT_EQ(g_boxHits[i].environment, c.hits[i].environment);
    }
  }
  FreeFixedCams();
  FreeEnvColBoxes();
}

// The effect layer: static particle objects start the particle they name where they stand and
// make no model; beside them the flagpole is a model whose knob hangs the cloth "FLAG".
TEST_F(SampleTrack, StaticParticleObjectsCarryTheParticleTheyName) {
  ASSERT_TRUE(effects);
  WORLDDESC* w = GetWorldDesc();
  ASSERT_EQ(w->layers[ENV_EFFECT].count, 1);
  const ENVLAYERDESC& e = w->layers[ENV_EFFECT].entries[0];
  LoadEnv(&w->layers[ENV_EFFECT], 0, 0);
  const PARTICLEDEF* leaf = FindParticleDef("LEAF");
  ASSERT_NE(leaf, nullptr);
  // Newest first: the pole, the unknown name, then two leaves.
  std::vector<const void*> defs;
  std::vector<float> heights;
  std::vector<ENVOBJ*> models;
  for (ENVOBJ* o = GetEnvLayerObjects(e.sequence); o; o = o->next) {
    if (!o->particle) {
      models.push_back(o);
      continue;
    }
    EXPECT_EQ(o->templ, nullptr);
    EXPECT_EQ(o->instance, nullptr);
    defs.push_back(o->particleDef);
    heights.push_back(o->position[1]);
  }
  EXPECT_EQ(defs, (std::vector<const void*>{nullptr, leaf, leaf}));
  // Each 650 units above the ground where it stands beside the grid.
  ASSERT_EQ(heights.size(), 3u);
  for (float h : heights) EXPECT_NEAR(h, 650.0f, 20.0f);
  ASSERT_EQ(models.size(), 1u);
  const ENVOBJ* pole = models[0];
  EXPECT_EQ(pole, GetEnvLayerObjects(e.sequence));
  EXPECT_EQ(pole->particleDef, nullptr);
  // Beside the start straight ahead of the grid (trk2 turns right: its inside is to the east).
  EXPECT_EQ(pole->position[0], 1100.0f);
  EXPECT_EQ(pole->position[2], 1500.0f);
  ASSERT_NE(pole->instance, nullptr);
  const FXMEDIUM* flag = nullptr;
  int clothNodes = 0;
  for (HOBJECT* n = pole->instance->nodes; n; n = n->nextSibling) {
    const auto* a = static_cast<const OBJATTR*>(n->user);
    if (!a || !(a->flags & OA_CLOTH)) continue;
    ++clothNodes;
    flag = a->cloth;
  }
  EXPECT_EQ(clothNodes, 1) << "only the knob carries the cloth";
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->type, FXMEDIUM_CLOTH);
  // "%FLAG" is the simulated flag and its static copy; "none" the empty far level.
  ASSERT_EQ(flag->slotCount, 3);
  EXPECT_NE(flag->slotObject[0], nullptr);
  EXPECT_NE(flag->slotObject[1], nullptr);
  EXPECT_EQ(flag->slotObject[2], nullptr);
  // The flag hangs from the pole: every node of its hoist is held on the pole's axis (the knob's
  // origin), from the pole's top downwards, and the rest of the sheet stands out from it.
  const auto* kloth = static_cast<const KLOTH*>(flag->slotObject[0]);
  ASSERT_EQ(kloth->anchorCount, kloth->nodesDeep);
  float lowest = 0.0f;
  for (int i = 0; i < kloth->anchorCount; ++i) {
    const CLOTHANCHOR& a = kloth->anchors[i];
    EXPECT_EQ(a.node % kloth->nodesAcross, 0) << "anchor " << i << " is on the hoist";
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    EXPECT_FLOAT_EQ(a.z, 0.0f);
    EXPECT_LE(a.y, 0.0f);
    lowest = std::min(lowest, a.y);
  }
  EXPECT_LT(lowest, -100.0f) << "the hoist runs down the pole";
  const int fly = kloth->nodesAcross - 1;  // the top corner of the free edge
  EXPECT_GT(kloth->px[fly], 150.0f);
}

}  // namespace

namespace {
double groundUnderD(const DVEC3* p) { return GetGroundHeightD(p); }

// A point of the cloth, in the cloth frame's axes, in the world.
VEC3 clothWorld(CRD* frame, float x, float y, float z) {
  const VEC3 local{x, y, z};
  VEC3 out{};
  qvVecTransform(&out, &local, qvcrdGetWorldMatrix(frame));
  return out;
}
}  // namespace

// Every track of the sample set stands its flagpole on the ground, and the flag, held where the
// effects keep it, hangs from the pole's top by its hoist, falls below it and waves in the wind:
// not beside the pole, not lying flat on the ground.
TEST_F(SampleTrack, EveryTracksFlagHangsFromItsPoleAndWaves) {
  ASSERT_TRUE(effects);
  fxSetGroundHeightFn(&groundUnderD);
  fxSetFloatToWorldFn(qvVecToDVec);
  fxSetWorldToFloatFn(qvDVecToVec);
  // The game turns its objects in this order: a layer's "rot 0 a 0" turns about the upright.
  SetRotationOrder(2);
  for (const char* track : {"trk2", "trk1", "trk5", "trk8", "trk9"}) {
    SCOPED_TRACE(track);
    // Each track's shapes and objects anew, as a race unload and load leave them.
    FreeEnvLayers();
    FreeHOBJTemplates();
    FreeHOBJs();
    FreeObjAttrs();
    FreeShapes();
    InitShapes();
    InitObjAttrs(300);
    InitHOBJs(200, 28, 200, static_cast<int>(sizeof(HOBJECTUD)), 200);
    InitEnvLayers();
    load(track);
    WORLDDESC* w = GetWorldDesc();
    fxSetWind(GetWorldWind());
    ASSERT_EQ(w->layers[ENV_EFFECT].count, 1);
    const ENVLAYERDESC& e = w->layers[ENV_EFFECT].entries[0];
    LoadEnv(&w->layers[ENV_EFFECT], 0, 0);
    ENVOBJ* firstRead = GetEnvLayerObjects(e.sequence);
    while (firstRead && firstRead->next) firstRead = firstRead->next;
    fxStartLayerEffects(e.sequence, firstRead);
    ENVOBJ* pole = nullptr;
    for (ENVOBJ* o = GetEnvLayerObjects(e.sequence); o; o = o->next)
      if (o->instance) pole = o;
    ASSERT_NE(pole, nullptr);
    // The pole stands on the ground, 600 high.
    const float base[3] = {pole->position[0], 1.0e6f, pole->position[2]};
    EXPECT_NEAR(pole->position[1], GetGroundHeight(base), 5.0f);
    FXMEDIUM* flag = nullptr;
    for (HOBJECT* n = pole->instance->nodes; n; n = n->nextSibling) {
      const auto* a = static_cast<const OBJATTR*>(n->user);
      if (a && (a->flags & OA_CLOTH)) flag = a->cloth;
    }
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(flag->frame, nullptr);
    auto* k = static_cast<KLOTH*>(flag->slotObject[0]);
    ASSERT_NE(k, nullptr);
    // The effects put the frame back where the flag was placed each frame, then step the cloth.
    auto step = [&](int n) {
      for (int i = 0; i < n; ++i) {
        VEC3 at;
        qvDVecToVec(&at, &flag->worldPos);
        qvcrdSetPosition(flag->frame, nullptr, &at);
        klothStep(k, flag->frame);
      }
    };
    step(300);
    const float top = pole->position[1] + 600.0f;
    for (int i = 0; i < k->anchorCount; ++i) {
      const CLOTHANCHOR& a = k->anchors[i];
      const VEC3 p = clothWorld(flag->frame, k->px[a.node], k->py[a.node], k->pz[a.node]);
      EXPECT_NEAR(p.x, pole->position[0], 10.0f) << "hoist node " << a.node << " off the pole";
      EXPECT_NEAR(p.z, pole->position[2], 10.0f) << "hoist node " << a.node << " off the pole";
      EXPECT_LE(p.y, top + 15.0f);
      EXPECT_GE(p.y, top - 200.0f);
    }
    // It hangs: the sheet spans well over half its depth from top to bottom, and its free edge
    // stands out from the pole.
    const int w0 = k->nodesAcross, n = k->nodesAcross * k->nodesDeep;
    float lo = 1e30f, hi = -1e30f, reach = 0.0f, downwind = 0.0f;
    const float* wind = GetWorldWind();
    std::vector<VEC3> before;
    for (int i = 0; i < n; ++i) {
      const VEC3 p = clothWorld(flag->frame, k->px[i], k->py[i], k->pz[i]);
      before.push_back(p);
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
      if (i % w0 == w0 - 1) {
        reach = std::max(reach, std::hypot(p.x - pole->position[0], p.z - pole->position[2]));
        downwind += (p.x - pole->position[0]) * wind[0] + (p.z - pole->position[2]) * wind[2];
      }
    }
    EXPECT_GT(hi - lo, 70.0f) << "the flag lies flat";
    EXPECT_LE(hi, top + 15.0f);
    EXPECT_GT(reach, 80.0f) << "the free edge does not stand out";
    EXPECT_GT(downwind / (static_cast<float>(k->nodesDeep) * std::hypot(wind[0], wind[2])), 60.0f)
        << "the flag does not stream with the wind";
    // It waves: a little later some node has moved.
    step(5);
    float moved = 0.0f;
    for (int i = 0; i < n; ++i) {
      const VEC3 p = clothWorld(flag->frame, k->px[i], k->py[i], k->pz[i]);
      moved = std::max(moved, std::fabs(p.x - before[i].x) + std::fabs(p.y - before[i].y) + std::fabs(p.z - before[i].z));
    }
    EXPECT_GT(moved, 0.5f) << "the flag stands still";
  }
  SetRotationOrder(1);
}
