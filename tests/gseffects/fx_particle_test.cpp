// Particles and emitters on the recording device: motion, ground contacts, shapes, drawing,
// the scripts and their fatal messages.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/gseffects/fx_fixture.h"
#include "tests/gseffects/fx_samples.h"
#include "tests/support/gl_device.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

int drawCount() {
  int n = 0;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    if (strncmp(plgfxRecLine(i), "DrawIndexedPrimitiveVB", 22) == 0) ++n;
  }
  return n;
}

int liveParticles() {
  int n = 0;
  for (PARTICLE* p = fxFirstParticle(); p; p = p->next) ++n;
  return n;
}

class FxWorldTest : public FxTest {
 protected:
  SCENE* scene = nullptr;
  void SetUp() override {
    FxTest::SetUp();
    qvSqrtInit();
    ASSERT_TRUE(gltest::openMaterials(16));
    scene = qvscnCreate();
    fxSetScene(scene);
    fs::create_directories(data + "/dmf");
    fs::create_directories(data + "/bmf");
    // One small mesh behind every model name the tests use.
    for (const char* name : {"puff", "leaf"}) {
      BMF m = bmfBuildStart("plain");
      const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
      bmfBuildBox(&m, lo, hi);
      bmfBuildFinish(&m);
      std::vector<uint8_t> bytes = bmfWrite(&m);
      std::ofstream(data + "/bmf/" + name + ".bmf", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      put(std::string("dmf/") + name + ".dmf",
          std::string("[BEGINDMF]\nNAME ") + name + "\nNUMLODS 1\nLOD " + name + ".bmf 0\n[ENDDMF]\n");
    }
  }
  void TearDown() override {
    FxTest::TearDown();
    fxSetScene(nullptr);
    fxSetGroundHeightFn(fxDefaultGroundHeight);
    qvscnDestroy(scene);
    gltest::closeMaterials();
  }
  void world(const std::string& ptl, const std::string& emt = "", const std::string& sfx = "") {
    put("scripts/particle.ptl", ptl);
    put("scripts/emitters.emt", emt);
    init(sfx);
  }
  PARTICLE* make(const char* name, DVEC3 at = {0, 0, 0}) {
    PARTICLEDEF* d = FindParticleDef(name);
    EXPECT_NE(d, nullptr) << name;
    return CreateParticle(nullptr, &at, d);
  }
  std::string fatalOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const FatalError& e) {
      fxAbandonScriptForRecovery();
      qvFatalRecover();
      return e.what();
    }
    return "";
  }
};

}  // namespace

TEST_F(FxWorldTest, GroundContactsKillAtTheirCountAndBounceTurnsTheFall) {
  world(
      "PARTICLE K0\n AT 0\n SHAPE PUFF\n ACCEL 0 -100 0\n GNDKILL\n LIFE -1\nENDPARTICLE\n"
      "PARTICLE K2\n AT 0\n SHAPE PUFF\n ACCEL 0 -100 0\n GNDKILL 2\n LIFE -1\nENDPARTICLE\n"
      "PARTICLE B\n AT 0\n SHAPE PUFF\n IVEL 0 -10 0\n BOUNCE 0.5\n LIFE -1\nENDPARTICLE\n"
      "PARTICLE STOP\n AT 0\n SHAPE PUFF\n IVEL 0 -10 0\n GNDKILL 5\n LIFE -1\nENDPARTICLE\n");
  struct Case {
    const char* name;
    int diesAtUpdate;
  } cases[] = {{"K0", 1}, {"K2", 3}};
  for (const auto& c : cases) {
    ASSERT_NE(make(c.name), nullptr);
    int died = 0;
    for (int u = 1; u <= 5 && !died; ++u) {
      fxUpdateParticles(0.1f);  // each step falls below the ground and touches it
      if (liveParticles() == 0) died = u;
    }
    EXPECT_EQ(died, c.diesAtUpdate) << c.name;
  }
  PARTICLE* b = make("B", {0, 0.5, 0});
  PARTICLE* s = make("STOP", {0, 0.5, 0});
  fxUpdateParticles(0.1f);
  EXPECT_FLOAT_EQ(b->velocity.y, 5.0f) << "BOUNCE 0.5 turns -10 into +5";
  EXPECT_EQ(b->position.y, 0.0);
  EXPECT_EQ(s->velocity.y, 0.0f) << "GNDKILL without BOUNCE stops the fall";
  // Where the ground function answers no ground, the particle goes on falling.
  fxSetGroundHeightFn([](const DVEC3*) { return 3.4028235e38; });
  PARTICLE* n = make("STOP", {0, 0.5, 0});
  for (int u = 0; u < 3; ++u) fxUpdateParticles(0.1f);
  EXPECT_NEAR(n->position.y, -2.5, 1e-5);
  EXPECT_EQ(n->velocity.y, -10.0f);
}

TEST_F(FxWorldTest, ShapesBlendBetweenTheirTimesAndLifeMinusOneLasts) {
  world("PARTICLE TWO\n AT 0\n SHAPE PUFF 1\n AT 2\n SHAPE PUFF 3\n LIFE -1\nENDPARTICLE\n");
  PARTICLE* p = make("TWO");
  fxUpdateParticles(1.0f);
  EXPECT_FLOAT_EQ(p->scale[0], 2.0f);
  fxUpdateParticles(0.9f);
  EXPECT_NEAR(p->scale[0], 2.9f, 1e-5);
  EXPECT_EQ(p->shape, 0);
  fxUpdateParticles(0.6f);
  EXPECT_EQ(p->shape, 1);
  fxUpdateParticles(1000.0f);
  EXPECT_NEAR(p->scale[0], 2.9f, 1e-5) << "past the last shape the last blended value stays";
  EXPECT_EQ(liveParticles(), 1) << "LIFE -1 never runs out";
}

TEST_F(FxWorldTest, DirectionsFollowHeadingAndPitch) {
  world(
      "PARTICLE UP\n AT 0\n SHAPE PUFF\n IDIR 90 0 100\nENDPARTICLE\n"
      "PARTICLE EAST\n AT 0\n SHAPE PUFF\n IDIR 90 90 100 10\nENDPARTICLE\n"
      "PARTICLE NORTH\n AT 0\n SHAPE PUFF\n IDIR 0 90 100\nENDPARTICLE\n");
  struct Case {
    const char* name;
    VEC3 velocity;
  } cases[] = {{"UP", {0, 100, 0}}, {"EAST", {100, 0, 0}}, {"NORTH", {0, 0, 100}}};
  for (const auto& c : cases) {
    PARTICLE* p = make(c.name);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->velocity.x, c.velocity.x, 0.1) << c.name;
    EXPECT_NEAR(p->velocity.y, c.velocity.y, 0.1) << c.name;
    EXPECT_NEAR(p->velocity.z, c.velocity.z, 0.1) << c.name;
    if (strcmp(c.name, "EAST") == 0) {
      EXPECT_NEAR(p->position.x, 10.0, 0.01) << "start distance";
    }
  }
}

TEST_F(FxWorldTest, NamesKatmaiDuplicatesAndImpactParticles) {
  world(
      "PARTICLE KATMAI FINE\n AT 0\n SHAPE PUFF\nENDPARTICLE\n"
      "PARTICLE DUP\n AT 0\n SHAPE PUFF\n LIFE 1\n IMPACTPARTICLE FINEKATMAI\nENDPARTICLE\n"
      "PARTICLE DUP\n AT 0\n SHAPE PUFF\n LIFE 2\nENDPARTICLE\n");
  EXPECT_NE(FindParticleDef("FINEKATMAI"), nullptr);
  EXPECT_EQ(FindParticleDef("FINE"), nullptr);
  ASSERT_NE(FindParticleDef("DUP"), nullptr);
  EXPECT_EQ(FindParticleDef("DUP")->life.base, 2.0f) << "the later block is found";
  EXPECT_EQ(FindParticleDef("DUP")->next->impact, FindParticleDef("FINEKATMAI"));
}

TEST_F(FxWorldTest, OnlyNearModelShapesAreDrawn) {
  put("scripts/volumes.vol", "VOLUME MIST\nENDVOLUME\n");
  world(
      "PARTICLE M\n AT 0\n SHAPE PUFF 2\n LIFE -1\nENDPARTICLE\n"
      "PARTICLE F\n AT 0\n SHAPE LEAF\n FLAT\n LIFE -1\nENDPARTICLE\n"
      "PARTICLE V\n AT 0\n SHAPE PUFF\n VOLUME MIST\n LIFE -1\nENDPARTICLE\n");
  ASSERT_EQ(FindParticleDef("V")->shapes[0].kind, 1);
  fxSetViewRange(100.0f);
  make("M");
  make("F", {50, 0, -50});
  make("M", {1000, 0, 0});  // far: moves and ages, not drawn
  make("V");                // a volume shape draws nothing
  fxUpdateParticles(0.1f);
  ASSERT_EQ(d3dBeginScene(), 1);
  plgfxRecClear();
  fxRenderEffects();
  d3dEndScene();
  EXPECT_EQ(drawCount(), 2);
  int near = 0;
  for (PARTICLE* p = fxFirstParticle(); p; p = p->next) near += p->nearView;
  EXPECT_EQ(near, 3);
}

// A particle carries the first volume its shapes name from its making to its end. Nothing in the
// game builds a voxel texture, so there it carries none; the test gives the definitions one.
TEST_F(FxWorldTest, AParticleMakesAndFreesTheVolumeItsShapesName) {
  put("scripts/volumes.vol", "VOLUME MIST\nENDVOLUME\nVOLUME FOG\nENDVOLUME\n");
  world(
      "PARTICLE V\n AT 0\n SHAPE PUFF\n AT 0.1\n SHAPE PUFF\n VOLUME FOG\n AT 0.2\n SHAPE PUFF\n VOLUME MIST\n"
      " LIFE 0.5\nENDPARTICLE\n"
      "PARTICLE M\n AT 0\n SHAPE PUFF\n LIFE 0.5\nENDPARTICLE\n");
  PARTICLE* without = make("V");
  EXPECT_EQ(without->volume, nullptr) << "no voxel texture, no volume";
  EXPECT_EQ(volFirstInst(), nullptr);
  FreeParticle(without);
  int voxels = 0;
  FindVolumeDef("FOG")->texture = &voxels;
  FindVolumeDef("MIST")->texture = &voxels;
  PARTICLE* p = make("V");
  PARTICLE* plain = make("M");
  ASSERT_NE(p->volume, nullptr);
  EXPECT_EQ(p->volume->owner, p);
  EXPECT_EQ(p->volume->def, FindVolumeDef("FOG"));
  EXPECT_EQ(volFirstInst(), p->volume);
  EXPECT_EQ(volFirstInst()->next, nullptr);
  EXPECT_EQ(plain->volume, nullptr);
  // Updated and drawn with its particle through the volume shapes (nothing shows), then freed
  // with it when its life is over.
  ASSERT_EQ(d3dBeginScene(), 1);
  for (int i = 0; i < 3; ++i) {
    fxUpdateParticles(0.1f);
    fxRenderEffects();
  }
  d3dEndScene();
  EXPECT_EQ(p->shape, 2);
  EXPECT_NE(volFirstInst(), nullptr);
  fxUpdateParticles(0.3f);
  EXPECT_EQ(fxFirstParticle(), nullptr);
  EXPECT_EQ(volFirstInst(), nullptr) << "freed with its particle";
  // One that lives to the end of the race goes with the library.
  make("V");
  fxShutdownEffects();
  EXPECT_EQ(volFirstInst(), nullptr);
}

TEST_F(FxWorldTest, ParticleScriptFatalMessages) {
  world("");
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"PARTICLE A\nPARTICLE B\n", "PARTICLE defined inside PARTICLE block at 2"},
      {"ENDPARTICLE\n", "ENDPARTICLE without PARTICLE at 1"},
      {"PARTICLE A\nENDPARTICLE\n", "PARTICLE statement without any SHAPES at 2"},
      {"PARTICLE A\n AT 0\nENDPARTICLE\n", "Error in particle A"},
      {"SHIFT 1 2 3\n", "particle.ptl: line 1 SHIFT keyword not within COLLIDER/END"},
      {"COLLIDER C\nCOLLIDEREND\nRADIUS 4\n", "particle.ptl: line 3 RADIUS keyword not within COLLIDER/END"},
      {"COLLIDER AB\nCOLLIDEREND\nCOLLIDER AB\n", "particle.ptl: Collider definition name ID conflict AB"},
      {"PARTICLE A\n AT 0\n SHAPE NOFILE\nENDPARTICLE\n", "LoadDmf - unable to read file dmf\\NOFILE.dmf"},
  };
  for (const auto& c : cases) {
    put("scripts/bad.ptl", c.script);
    EXPECT_THAT(fatalOf([] { LoadParticleDesc("bad"); }), HasSubstr(c.message)) << c.script;
    fxEmptyColliders();
  }
  std::string longName(300, 'N');
  put("scripts/long.ptl", "PARTICLE KATMAI " + longName + "\n AT 0\n SHAPE PUFF\nENDPARTICLE\n");
  LoadParticleDesc("long");
  EXPECT_EQ(strlen(fxFirstParticleDef()->name), 255u) << "name and KATMAI cut to the field";
}

TEST_F(FxWorldTest, CollidersAreFreedWithEveryStartSoASecondRaceLoads) {
  put("scripts/particle.ptl", "COLLIDER ROCK\n RADIUS 5\n SHIFT 1 2 3\nCOLLIDEREND\n");
  for (int race = 0; race < 2; ++race) {
    init("");
    EXPECT_EQ(fxFirstCollider(), nullptr) << "emptied by their module's start";
    fxShutdownEffects();
  }
}

TEST_F(FxWorldTest, EmitterLivesAndSchedules) {
  world("PARTICLE A\n AT 0\n SHAPE PUFF\n LIFE -1\nENDPARTICLE\n"
        "PARTICLE B\n AT 0\n SHAPE PUFF\n LIFE -1\nENDPARTICLE\n"
        "PARTICLE C\n AT 0\n SHAPE PUFF\n LIFE -1\nENDPARTICLE\n",
        "EMITTER ZERO\n LIFE 0\n EMIT A 0.5\nENDEMITTER\n"
        "EMITTER EVER\n LIFE -1\n EMIT A EVERY 0.5\nENDEMITTER\n"
        "EMITTER ONCE\n EMIT A 0.5\nENDEMITTER\n"
        "EMITTER EACH\n LIFE -1\n EMIT A 0\nENDEMITTER\n"
        "EMITTER LINES\n LIFE -1\n EMIT A 0.25\n AT 1\n EMIT B 0.25\n AT 3\n EMIT C 0.25\nENDEMITTER\n"
        "EMITTER KATMAI K\n OFFSET 100 0 0\n EMIT A 1\nENDEMITTER\n",
        "EFFECT RUN\n AT 0 EMITTER ONCE\nENDEFFECT\n");
  EXPECT_EQ(FindEmitterDef("ZERO")->life, 750.0f);
  EXPECT_EQ(FindEmitterDef("K"), nullptr);
  ASSERT_NE(FindEmitterDef("KKATMAI"), nullptr);
  DVEC3 at{5, 0, 5};
  EFFECTINST inst{};
  inst.position = at;
  struct Case {
    const char* name;
    float dt;
    int updates;
    int released;
    int live;
  } cases[] = {
      {"ONCE", 0.1f, 5, 1, 0},   // no LIFE: one release, gone in its first update
      {"EVER", 0.25f, 40, 20, 1},  // every 0.5 s, 10 s, still running
      {"EACH", 0.25f, 4, 4, 1},  // interval 0: every update
      {"ZERO", 1.0f, 3, 3, 1},
  };
  for (const auto& c : cases) {
    while (fxFirstParticle()) FreeParticle(fxFirstParticle());
    FXCALLBACK slot{}, notify{fxPartEnded, &slot};
    ASSERT_EQ(fxTriggerEmitter(&inst, &slot, &notify, c.name, nullptr), 1);
    for (int u = 0; u < c.updates; ++u) fxUpdateEmitters(c.dt);
    EXPECT_EQ(liveParticles(), c.released) << c.name;
    EXPECT_EQ(fxFirstEmitter() != nullptr, c.live == 1) << c.name;
    if (slot.fn) slot.fn(slot.arg);
    EXPECT_EQ(slot.fn, nullptr) << "the stop notifies the slot";
  }
  // A world-position emitter releases at the effect's position whatever its OFFSET.
  while (fxFirstParticle()) FreeParticle(fxFirstParticle());
  FXCALLBACK slot{}, notify{fxPartEnded, &slot};
  fxTriggerEmitter(&inst, &slot, &notify, "KKATMAI", nullptr);
  fxUpdateEmitters(0.1f);
  ASSERT_NE(fxFirstParticle(), nullptr);
  EXPECT_EQ(fxFirstParticle()->position.x, 5.0);
  // Lines at 0, 1 and 3 take over at the release after the one that reaches their time.
  void* cached = nullptr;
  fxTriggerEmitter(&inst, &slot, &notify, "LINES", &cached);
  EXPECT_EQ(cached, FindEmitterDef("LINES"));
  std::string names;
  for (int u = 0; u < 16; ++u) {
    fxUpdateEmitters(0.25f);
    names += fxFirstParticle()->def->name;
  }
  EXPECT_EQ(names, "AAAAABBBBBBBBCCC");
  slot.fn(slot.arg);
  // Through a composite effect: the EMITTER event starts one, the instance waits for it.
  EFFECTINST* run = fxStartNamedEffectAtPos(&at, nullptr, "RUN");
  fxUpdateEffects(0.1f);
  EXPECT_EQ(fxFirstEffectInst(), run) << "the emitter ended in the module step after the firing";
  fxUpdateEffects(0.1f);
  EXPECT_EQ(fxFirstEffectInst(), nullptr);
}

TEST_F(FxWorldTest, SprayCountsStayInTheirRange) {
  world("PARTICLE P\n AT 0\n SHAPE PUFF\n LIFE -1\nENDPARTICLE\n",
        "EMITTER S\n LIFE -1\n SPRAY 5 +- 2 P EVERY 0.1\nENDEMITTER\n");
  EFFECTINST inst{};
  FXCALLBACK slot{}, notify{fxPartEnded, &slot};
  fxTriggerEmitter(&inst, &slot, &notify, "S", nullptr);
  int lo = 100, hi = 0, before = 0;
  for (int u = 0; u < 200; ++u) {
    fxUpdateEmitters(0.1f);
    int now = liveParticles();
    lo = std::min(lo, now - before);
    hi = std::max(hi, now - before);
    before = now;
  }
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 7);
  slot.fn(slot.arg);
}

TEST_F(FxWorldTest, EmitterScriptFatalMessages) {
  world("PARTICLE P\n AT 0\n SHAPE PUFF\nENDPARTICLE\n");
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"EMITTER A\nEMITTER B\n", "EMITTER defined inside EMITTER block at 2"},
      {"ENDEMITTER\n", "ENDEMITTER without EMITTER block at 1"},
      {"EMITTER A\n LIFE 2\nENDEMITTER\n", "EMITTER statement without any EMITS at 3"},
      {"EMITTER A\n EMIT P 1\n SPRAY 2 NOPE 1\nENDEMITTER\n", "Unknown particle type NOPE, at 3"},
  };
  for (const auto& c : cases) {
    put("scripts/bad.emt", c.script);
    EXPECT_THAT(fatalOf([] { LoadEmitterDesc("bad"); }), HasSubstr(c.message)) << c.script;
  }
  EXPECT_THAT(fatalOf([] { ALLOCEMITTER("NOPE", nullptr); }), HasSubstr("ALLOCEMITTER - Unknown Emitter def NOPE"));
}

TEST_F(FxWorldTest, ARidingEffectStartsAtTheParticleAndIsForgottenOrStoppedWithIt) {
  g_rec.startParts = 1;
  world("PARTICLE R\n AT 0\n SHAPE PUFF\n EFFECT RIDE\n LIFE -1\nENDPARTICLE\n");
  fxResetEffectDefs();
  ASSERT_GE(fxRegisterEffectType("REC", recTrigger, recFind), 0);
  put("scripts/ride.sfx", "EFFECT RIDE\n AT 0 REC PART\nENDEFFECT\n");
  LoadEffectDesc("ride");
  PARTICLE* p = make("R", {1, 2, 3});
  ASSERT_NE(p->effect, nullptr);
  EXPECT_EQ(p->effect->frame, p->frame);
  EXPECT_EQ(p->effect->position.x, 1.0);
  EXPECT_EQ(p->effect->position.z, 3.0) << "started where the particle is";
  fxUpdateEffects(0.1f);  // fires the part
  const float* origin = &qvcrdGetWorldMatrix(p->frame)->t.x;
  EXPECT_EQ(origin[0], 1.0f) << "the frame stands at the particle";
  EXPECT_EQ(origin[2], 3.0f);
  FreeParticle(p);
  EXPECT_EQ(fxFirstEffectInst(), nullptr) << "stopped with its particle";
  EXPECT_EQ(g_rec.stops, 1);
  PARTICLE* q = make("R");
  fxUpdateEffects(0.1f);  // fires the part
  ASSERT_EQ(g_rec.ends.size(), 2u);
  g_rec.ends[1].fn(g_rec.ends[1].arg);
  fxUpdateEffects(0.1f);  // the instance ends by itself
  EXPECT_EQ(q->effect, nullptr) << "the particle forgets it";
}

TEST_F(FxWorldTest, TheSampleSetsEffectScriptsLoadAndDustRaisesPuffs) {
  const fs::path source = fs::path(TORVANE_DATA_SOURCE) / "fxdata";
  for (const char* folder : {"scripts", "dmf"}) {
    for (const auto& e : fs::directory_iterator(source / folder)) {
      fs::copy_file(e.path(), fs::path(data) / folder / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  // The sample sparks and debris load their materials, which the material files give in the game.
  for (const char* name : {"spark", "gravel"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &m), 1);
  }
  putEffectMediaSamples(data);
  ASSERT_EQ(fxInitEffects(128000), 1);
  ASSERT_NE(FindParticleDef("DUSTPUFF"), nullptr);
  EXPECT_EQ(FindParticleDef("DUSTPUFF")->shapeCount, 2);
  EXPECT_NE(FindParticleDef("LEAF"), nullptr);
  EXPECT_NE(FindWindDef("CAR"), nullptr);
  EXPECT_NE(FindVolumeDef("MIST"), nullptr);
  EFFECT* dust = fxFindEffectDef("DUST");
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->events[0].cachedDef, FindEmitterDef("DUSTEMIT"));
  DVEC3 at{0, 10, 0};
  ASSERT_NE(fxStartNamedEffectAtPos(&at, nullptr, "DUST"), nullptr);
  for (int f = 0; f < 30; ++f) fxUpdateEffects(1.0f / 30.0f);
  EXPECT_GT(liveParticles(), 0);
  EXPECT_EQ(fxFirstEmitter(), nullptr) << "DUSTEMIT lives one second";
}

TEST_F(FxWorldTest, FlutteringStaysAboveItsFloorAndWindPushes) {
  world("PARTICLE LEAF\n AT 0\n SHAPE LEAF\n FLUTTER 50 + 30\n FLAT\n LIFE -1\nENDPARTICLE\n"
        "PARTICLE DUST\n AT 0\n SHAPE PUFF\n WIND 0.5\n LIFE -1\nENDPARTICLE\n");
  PARTICLE* leaf = make("LEAF", {0, 200, 0});
  ASSERT_GE(leaf->flutterFloor, 50.0f);
  ASSERT_LE(leaf->flutterFloor, 80.0f);
  for (int f = 0; f < 600; ++f) fxUpdateParticles(1.0f / 30.0f);
  EXPECT_TRUE(std::isfinite(leaf->position.y));
  EXPECT_GE(leaf->position.y, leaf->flutterFloor - 1e-3) << "settles on its floor";
  EXPECT_LT(leaf->position.y, 200.0);
  const float wind[4] = {10, 0, -4, 0};
  fxSetWind(wind);
  PARTICLE* dust = make("DUST");
  fxUpdateParticles(0.5f);
  EXPECT_FLOAT_EQ(dust->velocity.x, 10 * 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(dust->velocity.z, -4 * 0.5f * 0.5f);
  const float calm[4] = {0, 0, 0, 0};
  fxSetWind(calm);
}
