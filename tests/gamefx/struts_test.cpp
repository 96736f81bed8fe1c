// Wheel effect struts on a hand-made car: persisted tracks with falling alpha, standing still,
// rear wheels and plain struts, switching the option off, and freeing a car while debris runs.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/qvscene/qvscene.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;

namespace {

// What the recording sound layer saw.
struct SoundLog {
  int started = 0, destroyed = 0, lastHz = 0, strayOwners = 0;
  emitter* slots[8] = {};
  std::vector<emitter**> owners;  // where sounds were started: the engine clears these later
} g_log;
void fakeStart(emitter** out, uint32_t, CRD*, const float*) {
  ++g_log.started;
  g_log.owners.push_back(out);
  *out = reinterpret_cast<emitter*>(&g_log.slots[g_log.started % 8]);
}
void fakeFreq(emitter*, int hz) { g_log.lastHz = hz; }
void fakeDestroy(emitter** e) {
  ++g_log.destroyed;
  // The field the record destroys is the one the engine was given as the emitter's owner.
  if (std::find(g_log.owners.begin(), g_log.owners.end(), e) == g_log.owners.end()) ++g_log.strayOwners;
  *e = nullptr;
}
int fakeRand() { return 11150; }  // 16575 + 11150 % 11050 = 16675

std::map<const GSSTRUT*, MATERIAL> g_ground;
MATERIAL groundOf(const GSSTRUT* s) {
  auto it = g_ground.find(s);
  return it == g_ground.end() ? nullptr : it->second;
}

class StrutsTest : public GameFxTest {
 protected:
  SCENE* scene = nullptr;
  MATERIAL grass = nullptr, road = nullptr, mark = nullptr;
  GSWHEELDEF wheelDefs[4]{};
  GSSTRUTDEF defs[5]{};
  GSWHEEL wheels[4]{};
  GSSTRUT struts[5]{};
  GSMODEL model{};
  FXCARSTATE car{};
  void SetUp() override {
    GameFxTest::SetUp();
    init("EFFECT DUST\n AT 9 SOUND X\nENDEFFECT\n");
    scene = qvscnCreate();
    grass = makeMaterial("grass");
    road = makeMaterial("road");
    mark = makeMaterial("tyremark");
    ClearTerraindb();
    InitTerrainDefs();
    put("t.trk",
        "BEGINEFFECT GRASS\n TERRAIN grass\n TRACK tyremark\n PERSIST 3\n SOUNDSAMPLE hum\n"
        " BEGINDEBRIS left\n PARTICLE DUST 0\n BEGINDEBRIS right\n PARTICLE DUST 0\n"
        " BEGINDEBRIS other\n PARTICLE DUST 0\nENDEFFECT\n"
        "BEGINEFFECT ROAD\n TERRAIN road\n TRACK none\nENDEFFECT\n");
    ReadTerrainDefsFile("t.trk");
    // The sound handles are the game sound layer's: here every surface with a sample gets one.
    GetTerrainDef(0)->sound = 7;
    InitTrackIndices();
    CreateRaceTrackBuffers();
    g_log = SoundLog{};
    const FXSTRUTSOUND rec{fakeStart, fakeFreq, fakeDestroy, fakeRand};
    SetFXStrutSound(&rec);
    // Four wheels in slots 0..3 and one strut without a wheel, all on grass, pointing down.
    for (int i = 0; i < 5; ++i) {
      defs[i].direction = VEC3{0, -1, 0};
      struts[i].def = &defs[i];
      struts[i].touching = 1;
      struts[i].wheelPos = VEC3{static_cast<float>(i), 0, 0};
      struts[i].next = i < 4 ? &struts[i + 1] : nullptr;
      if (i < 4) {
        wheelDefs[i].modelIndex = static_cast<int8_t>(i);
        defs[i].wheel = &wheelDefs[i];
        struts[i].wheel = &wheels[i];
      }
      g_ground[&struts[i]] = grass;
    }
    model.struts = &struts[0];
    car.frame = crdCreate(qvscnGetRootCrd(scene));
    car.model = &model;
    car.groundMaterial = groundOf;
    CreateFXStruts(&car);
  }
  void TearDown() override {
    FreeFXStruts(&car);
    SetFXStrutSound(nullptr);
    FreeRaceTrackBuffers();
    FreeTerrainDefs();
    for (MATERIAL m : {grass, road, mark}) qvmatRelease(m);
    g_ground.clear();
    fxShutdownEffects();
    qvscnDestroy(scene);
    GameFxTest::TearDown();
  }
  FXSTRUT* rec(int i) { return FindWheelStrutFx(&car, &struts[i]); }
  // One step moving forward at speed, the car shifted along z by the distance.
  void step(float speed, float dt = 0.5f, uint32_t options = FX_OPT_WHEEL_EFFECTS) {
    car.localVelocity = VEC3{0, 0, speed};
    car.worldVelocity = VEC3{0, 0, speed};
    float p[4];
    qvcrdGetPosition(car.frame, nullptr, p);
    const VEC3 at{p[0], p[1], p[2] + speed * dt * 100.0f};
    qvcrdSetPosition(car.frame, nullptr, &at);
    UpdateFXStruts(&car, dt, options, 1.0f);
  }
  int lastAlpha(FXSTRUT* r) {
    TRACKBUFFER* b = GetRaceTrackBuffer(1);
    const TRACKVERT* v = b->verts + (r->track - b->segs) * TRACK_SEG_VERTS;
    return static_cast<int>(v[r->track->vertexCount - 1].colour >> 24);
  }
};

}  // namespace

TEST_F(StrutsTest, RecordsPerStrutAndFoundByTheirNode) {
  int n = 0;
  for (FXSTRUT* r = car.struts; r; r = r->next) ++n;
  EXPECT_EQ(n, 5);
  EXPECT_EQ(car.struts->strut, &struts[4]) << "newest first";
  EXPECT_EQ(rec(2)->lastId, -1);
  EXPECT_EQ(FindWheelStrutFx(&car, nullptr), nullptr);
  EXPECT_EQ(FindWheelStrutFx(nullptr, &struts[0]), nullptr);
}

TEST_F(StrutsTest, PersistedTrackLingersWithAlphaFallingAsTheSquareAndReturnClearsIt) {
  step(10);
  FXSTRUT* r = rec(0);
  ASSERT_NE(r->track, nullptr);
  EXPECT_EQ(lastAlpha(r), 255);
  for (int i = 0; i < 5; ++i) g_ground[&struts[i]] = road;
  step(10);  // persisted for 3 s, then 0.5 s gone
  ASSERT_NE(r->track, nullptr) << "the old surface's track goes on";
  EXPECT_EQ(r->persisted, GetTerrainDef(0));
  EXPECT_FLOAT_EQ(r->persistTimer, 2.5f);
  EXPECT_EQ(lastAlpha(r), static_cast<int>(std::rint(2.5f * 2.5f / 9.0f * 255.0f)));
  step(10);
  EXPECT_EQ(lastAlpha(r), static_cast<int>(std::rint(4.0f / 9.0f * 255.0f)));
  for (int i = 0; i < 5; ++i) g_ground[&struts[i]] = grass;
  step(10);
  EXPECT_LE(r->persistTimer, 0.0f) << "back on the persisted surface: the timer is cleared";
  EXPECT_EQ(lastAlpha(r), 255);
}

// A wheel's strip lies face up, as the tracks' own test lays one under an upright strut (its
// first vertex on the side that up x travel gives): the device culls what faces away from the
// camera, and the struts point down to their wheels, which had turned every tyre mark face down.
TEST_F(StrutsTest, AWheelsTrackFacesUpWhicheverWayItsStrutPoints) {
  for (const float y : {-1.0f, 1.0f}) {
    for (int i = 0; i < 5; ++i) defs[i].direction = VEC3{0, y, 0};
    step(10, 0.5f, 0);  // the wheel effects off: the last round's tracks end
    step(10);
    step(10);
    FXSTRUT* r = rec(0);
    ASSERT_NE(r->track, nullptr) << y;
    const TRACKVERT* v = GetRaceTrackBuffer(1)->verts + (r->track - GetRaceTrackBuffer(1)->segs) * TRACK_SEG_VERTS;
    // Travelling along +z: up x forward is +x.
    EXPECT_GT(v[0].x, v[1].x) << "strut y " << y;
    EXPECT_GT(v[2].x, v[3].x) << "strut y " << y;
  }
}

TEST_F(StrutsTest, StandingStillQuietUnlessSkiddingRearWheelsSilentPlainStrutsNoTrack) {
  step(2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rec(i)->debrisInst, nullptr) << i;
    EXPECT_EQ(rec(i)->sound, nullptr) << i;
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(rec(i)->track, nullptr) << "a car at rest still marks the ground";
    TRACKBUFFER* b = GetRaceTrackBuffer(1);
    const TRACKVERT* v = b->verts + (rec(i)->track - b->segs) * TRACK_SEG_VERTS;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(v[k].x) && std::isfinite(v[k].z)) << i;
  }
  step(20);
  for (int i = 0; i < 5; ++i) EXPECT_NE(rec(i)->debrisInst, nullptr) << "every strut throws debris " << i;
  EXPECT_NE(rec(0)->sound, nullptr);
  EXPECT_NE(rec(1)->sound, nullptr);
  EXPECT_EQ(rec(2)->sound, nullptr) << "rear wheels make no surface sound";
  EXPECT_EQ(rec(3)->sound, nullptr);
  EXPECT_NE(rec(4)->sound, nullptr);
  EXPECT_EQ(rec(4)->track, nullptr) << "a strut without a wheel lays no track";
  EXPECT_EQ(rec(0)->baseFreq, 16675.0f);
  step(20);
  EXPECT_EQ(g_log.lastHz, 16675);
  EXPECT_EQ(g_log.started, 3);
  // A skidding wheel at rest on a surface without a skid definition finds no ground.
  wheels[0].skid = 1;
  step(0);
  EXPECT_EQ(rec(0)->sound, nullptr);
  EXPECT_EQ(rec(0)->lastId, -1);
}

// The other side of standing still: wheels that skid at rest on ground with a skid definition
// find that definition and throw its debris, sound (front wheels) and lay a skid track, while the
// plain strut beside them, rolling at rest, stays quiet.
TEST_F(StrutsTest, StandingStillSkiddingOnGroundWithASkidDefinitionLeavesEffects) {
  FreeTerrainDefs();
  InitTerrainDefs();
  put("s.trk",
      "BEGINEFFECT GRASS\n TERRAIN grass\n TRACK tyremark\n BEGINDEBRIS left\n PARTICLE DUST 0\n"
      " BEGINDEBRIS right\n PARTICLE DUST 0\n BEGINDEBRIS other\n PARTICLE DUST 0\nENDEFFECT\n"
      "BEGINEFFECT GRASSSKID\n SPECIALCASE skid\n TERRAIN grass\n TRACK tyremark\n SOUNDSAMPLE hum\n"
      " BEGINDEBRIS left\n PARTICLE DUST 0\n BEGINDEBRIS right\n PARTICLE DUST 0\nENDEFFECT\n");
  ReadTerrainDefsFile("s.trk");
  GetTerrainDef(1)->sound = 7;
  for (GSWHEEL& w : wheels) w.skid = 1;
  step(0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rec(i)->current, GetTerrainDef(1)) << i;
    EXPECT_NE(rec(i)->debrisInst, nullptr) << i;
    ASSERT_NE(rec(i)->track, nullptr) << i;
    EXPECT_EQ(rec(i)->track->life, GetTrackTimings()->skidTime) << i;
  }
  EXPECT_NE(rec(0)->sound, nullptr);
  EXPECT_NE(rec(1)->sound, nullptr);
  EXPECT_EQ(rec(2)->sound, nullptr) << "rear wheels make no surface sound";
  EXPECT_EQ(rec(3)->sound, nullptr);
  EXPECT_EQ(g_log.started, 2);
  EXPECT_EQ(rec(4)->current, GetTerrainDef(0)) << "the plain strut rolls";
  EXPECT_EQ(rec(4)->debrisInst, nullptr);
  EXPECT_EQ(rec(4)->sound, nullptr);
  // The skid over, the wheels roll at rest on the plain definition: quiet again.
  for (GSWHEEL& w : wheels) w.skid = 0;
  step(0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rec(i)->current, GetTerrainDef(0)) << i;
    EXPECT_EQ(rec(i)->debrisInst, nullptr) << i;
    EXPECT_EQ(rec(i)->sound, nullptr) << i;
  }
}

TEST_F(StrutsTest, OptionOffRemovesEverythingAtOnce) {
  step(20);
  ASSERT_NE(GetRaceTrackBuffer(1)->used, nullptr);
  step(20, 0.5f, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rec(i)->track, nullptr);
    EXPECT_EQ(rec(i)->debrisInst, nullptr);
    EXPECT_EQ(rec(i)->sound, nullptr);
  }
  EXPECT_EQ(GetRaceTrackBuffer(1)->used, nullptr);
  EXPECT_EQ(g_log.destroyed, 3);
  EXPECT_EQ(g_log.strayOwners, 0);
}

TEST_F(StrutsTest, FreeingACarWhileItsDebrisRuns) {
  step(20);
  ASSERT_NE(fxFirstEffectInst(), nullptr);
  ResetFXStruts(&car);
  EXPECT_EQ(fxFirstEffectInst(), nullptr);
  EXPECT_EQ(rec(0)->lastId, -1) << "fresh records";
  step(20);
  ASSERT_NE(fxFirstEffectInst(), nullptr);
  FreeFXStruts(&car);
  EXPECT_EQ(car.struts, nullptr);
  EXPECT_EQ(fxFirstEffectInst(), nullptr) << "instances stop before their records go";
  fxUpdateEffects(10.0f);
}
