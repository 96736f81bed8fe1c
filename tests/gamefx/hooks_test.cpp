// The effects hooks: the library started for a race with the game's settings, the track's wind,
// and the particles and effects that an environment layer's objects start.
#include <cstring>

#include <fstream>
#include <vector>

#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fxparts.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;

namespace {

// Runs the effects library on a small set of scripts written to the test's data directory, then
// looks at the particles and effect instances it holds. Each test calls install first, which
// writes the scripts and a model before starting the library on a new scene. Effects are then
// started either straight from hand-linked objects or through the world loader, and the library's
// own linked lists show the result. TearDown undoes this in reverse, so the scene outlives what
// was started in it.
class HooksTest : public GameFxTest {
 protected:
  SCENE* scene = nullptr;
  void TearDown() override {
    // The library stops and lets go of the scene pointer before the scene itself is destroyed.
    fxShutdownEffects();
    fxSetScene(nullptr);
    if (scene) qvscnDestroy(scene);
    GameFxTest::TearDown();
  }
  void install(const std::string& sfx, const std::string& ptl) {
    scene = qvscnCreate();
    put("scripts/effects.sfx", sfx);
    put("scripts/particle.ptl", ptl);
    put("scripts/volumes.vol", "");
    // One small box behind the particle's shape.
    std::filesystem::create_directories(data + "/bmf");
    std::filesystem::create_directories(data + "/dmf");
    // A script's SHAPE PUFF leads to puff.dmf, whose single LOD names puff.bmf, so both files have
    // to exist for the particle to have a shape.
    BMF m = bmfBuildStart("plain");
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bmfBuildBox(&m, lo, hi);
    bmfBuildFinish(&m);
    std::vector<uint8_t> bytes = bmfWrite(&m);
    std::ofstream(data + "/bmf/puff.bmf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    put("dmf/puff.dmf", "[BEGINDMF]\nNAME puff\nNUMLODS 1\nLOD puff.bmf 0\n[ENDDMF]\n");
    put("scripts/emitters.emt", "");
    for (const char* name : {"light.lts", "flash.fsh", "xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt",
                             "trlsegs.tsg", "trails.trl"})
      put(std::string("scripts/") + name, "");
    // A scale other than 1 is set beforehand, so a later reading of 1 shows that the install
    // changed it.
    fxSetWorldScale(3.0f);
    fxInstallGameHooks(scene);
  }
};

int countInstances() {
  int n = 0;
  for (EFFECTINST* i = fxFirstEffectInst(); i; i = i->next) ++n;
  return n;
}
int countParticles() {
  int n = 0;
  for (PARTICLE* p = fxFirstParticle(); p; p = p->next) ++n;
  return n;
}

}  // namespace

TEST_F(HooksTest, InstallStartsTheLibraryWithTheGamesSettings) {
  install("", "");
  EXPECT_EQ(fxGetWorldScale(), 1.0f);
  EXPECT_EQ(fxArenaSize(), 2 * 128000) << "the arena holds 64-bit records: twice the bytes asked";
  EXPECT_EQ(pertGetBit(100), 1);
  ASSERT_NE(pertGetCallback(), nullptr);
  EXPECT_EQ(pertGetCallback()(), 0);
  // These values are exact in binary, so the conversion to double can be compared without a
  // tolerance.
  const VEC3 f{1.5f, 2.5f, -3.5f};
  DVEC3 d{};
  fxFloatToWorld(&d, &f);
  EXPECT_EQ(d.x, 1.5);
  EXPECT_EQ(d.z, -3.5);
  const DVEC3 pos{10, 500, 10};
  EXPECT_EQ(fxGroundHeight(&pos), static_cast<double>(TERRAIN_NO_GROUND)) << "the terrain's answer: no world, no ground";
  const float wind[4] = {4, 0, -2, 0};
  fxSetTrackWind(wind);
  EXPECT_EQ(fxGetWind()[0], 4.0f);
  EXPECT_EQ(fxGetWind()[2], -2.0f);
}

TEST_F(HooksTest, LayerEffectsStartParticlesAndNodeEffectsOfThatLayerOnly) {
  install("EFFECT GLOW\n AT 5 SOUND HUM\nENDEFFECT\n", "PARTICLE MOTE\n AT 0\n SHAPE PUFF\n LIFE 1\nENDPARTICLE\n");
  EXPECT_EQ(fxGetScene(), scene);
  CRD* frame = crdCreate(qvscnGetRootCrd(scene));
  EFFECT* glow = fxFindEffectDef("GLOW");
  ASSERT_NE(glow, nullptr);
  OBJATTR withEffect{}, plain{};
  withEffect.effect = glow;
  HOBJECT nodes[2]{};
  nodes[0].frame = frame;
  nodes[0].user = &plain;
  // Only the second sibling carries an effect, so finding it takes a walk past a node whose
  // attributes have none.
  nodes[0].nextSibling = &nodes[1];
  nodes[1].frame = frame;
  nodes[1].user = &withEffect;
  HOBJ templ{}, placed{};
  placed.nodes = nodes;
  ENVOBJ objs[4]{};
  // A particle object with a definition, one without, a hierarchy, then another layer's object.
  objs[0].particleDef = reinterpret_cast<PARTDEF*>(FindParticleDef("MOTE"));
  ASSERT_NE(objs[0].particleDef, nullptr);
  objs[0].position[1] = 50.0f;
  objs[2].templ = &templ;
  objs[2].instance = &placed;
  objs[3].particleDef = objs[0].particleDef;
  objs[3].layer = 1;
  // The list is linked through prev: 0, 1, 2, 3. The object of layer 1 comes last and shares the
  // first one's definition, so ignoring the layer would give two particles instead of one.
  for (int i = 0; i < 3; ++i) objs[i].prev = &objs[i + 1];
  fxStartLayerEffects(0, &objs[0]);
  EXPECT_EQ(countParticles(), 1) << "the other layer's particle is not started";
  ASSERT_EQ(countInstances(), 1);
  EXPECT_EQ(fxFirstEffectInst()->frame, frame);
  EXPECT_EQ(fxFirstEffectInst()->def, glow);
  EXPECT_EQ(fxFirstParticle()->position.y, 50.0);
}

// A track's effect layer, read by the world loader with the game's hook: its particles start in
// the order the layer gives them, the first line first, and only that layer's.
TEST_F(HooksTest, AnEffectLayerStartsItsObjectsInTheOrderItGivesThem) {
  install("", "PARTICLE MOTE\n AT 0\n SHAPE PUFF\n LIFE 1\nENDPARTICLE\n");
  std::filesystem::create_directories(data + "/tracks/w/env");
  // The static layer holds a particle of its own at x 9, which would show up in the result if its
  // objects were started too.
  put("tracks/w/w.wld", "ENVLAYER STATIC a 0\nENVLAYER EFFECT fx 0\n");
  put("tracks/w/env/a.env", "MAXOBJ 8\nADDOBJ STATIC_PARTICLE.hmf scale 1 at 9 0 0 rot 0 0 0 label NONE effect MOTE\n");
  put("tracks/w/env/fx.env",
      "ADDOBJ STATIC_PARTICLE.hmf scale 1 at 1 0 0 rot 0 0 0 label NONE effect MOTE\n"
      "ADDOBJ STATIC_PARTICLE.hmf scale 1 at 2 0 0 rot 0 0 0 label NONE effect MOTE\n"
      "ADDOBJ STATIC_PARTICLE.hmf scale 1 at 3 0 0 rot 0 0 0 label NONE effect MOTE\n");
  WORLDHOOKS hooks{};
  hooks.startLayerEffects = &fxStartLayerEffects;
  // The hook is in place before the world and its layers are read, since the particles start
  // during loading.
  SetWorldHooks(&hooks);
  InitEnvLayers();
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  std::vector<double> started;
  // Inserting at the front reverses the walk: a list that runs 3, 2, 1 from the newest gives 1, 2,
  // 3, the order of starting.
  for (PARTICLE* p = fxFirstParticle(); p; p = p->next) started.insert(started.begin(), p->position.x);
  FreeEnvLayers();
  // hooks is a local, so the loader must drop its pointer before the test returns.
  SetWorldHooks(nullptr);
  EXPECT_EQ(started, (std::vector<double>{1, 2, 3}));
}
