// Wind emitters and their field, and the three modules that stay silent: perturbations, volumes
// and effect sounds.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

// Runs the wind emitters, perturbations, effect sounds and volumes directly and compares their
// results with values worked out by hand. A wind test writes a definition script, loads it,
// creates emitters by name, may attach them to a frame, and then steps time before sampling the
// field at a point. Script errors surface as a thrown FatalError, which the helper below turns
// into its text, or into an empty string when nothing failed, so one test can go through many bad
// scripts. Emitters, their ids and the definitions are shared module state that each windInit
// starts afresh.
std::string fatalOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const FatalError& e) {
    // The half-read script is given up before the fatal state is reset, so the next load in the
    // same test can begin normally. The exception is still alive here, so its text can be copied
    // afterwards.
    fxAbandonScriptForRecovery();
    qvFatalRecover();
    return e.what();
  }
  return "";
}

class FxWindTest : public FxTest {
 protected:
  SCENE* scene = nullptr;
  void SetUp() override {
    FxTest::SetUp();
    qvSqrtInit();
    scene = qvscnCreate();
  }
  void TearDown() override {
    // The base teardown runs while the scene still exists, since emitters may be attached to its
    // frames.
    FxTest::TearDown();
    qvscnDestroy(scene);
  }
  // Loads only the wind module, not the whole effect system. A fatal script throws out of here, so
  // tests of bad scripts call it through fatalOf().
  void wind(const std::string& text) {
    put("scripts/winddef.txt", text);
    windInit("winddef.txt");
  }
};

const char* kOne = "WINDEMITTER ONE\n STRENGTH 1\n RADIUS 400\nENDWINDEMITTER\n";

}  // namespace

TEST_F(FxWindTest, CloseOffsetsCountAsMinusTenAndFarPointsGetNothing) {
  wind(kOne);
  ASSERT_NE(CreateWindEmitter("ONE"), 0);
  // Straight above: pushed towards -x and -z as well as up.
  DVEC3 above{0, 50, 0};
  VEC3 w = windField(&above);
  // The emitter is loose and sits at the origin. The x and z offsets of 0 each count as -10, while
  // y keeps its 50, so r2 is 2700 and not 2500; the push is then about 0.95 upwards and -0.19
  // along x and z.
  float r2 = 100 + 2500 + 100;
  float m = (1 - r2 / 160000.0f) / std::sqrt(r2);
  EXPECT_NEAR(w.x, -10 * m, 1e-4);
  EXPECT_NEAR(w.y, 50 * m, 1e-4);
  EXPECT_NEAR(w.z, -10 * m, 1e-4);
  DVEC3 aside{20, 0, 0};
  w = windField(&aside);
  EXPECT_GT(w.x, 0.0f) << "an offset of 20 stays";
  EXPECT_LT(w.z, 0.0f);
  // The offset of 400 alone reaches the squared radius of 160000, and the z offset counted as -10
  // adds another 100.
  DVEC3 far{400, 0, 0};
  w = windField(&far);
  EXPECT_EQ(w.x, 0.0f) << "r2 not below the radius squared";
}

TEST_F(FxWindTest, AnAttachedEmitterBlowsWithItsSpeedSquaredFromWhereItWasAttached) {
  wind(kOne + std::string("WINDEMITTER ZERO\n STRENGTH 5\n RADIUS 0\nENDWINDEMITTER\n"));
  CRD* car = crdCreate(qvscnGetRootCrd(scene));
  VEC3 start{100, 0, 100};
  qvcrdSetPosition(car, nullptr, &start);
  int id = CreateWindEmitter("ONE");
  ASSERT_EQ(AttachWindEmitter(id, car), 1);
  DVEC3 probe{100, 0, 150};
  // Attaching takes the frame's position as the starting point. Measured from the origin instead,
  // this first step would see a jump of some 141 units and blow hard.
  windStep(0.5f);
  EXPECT_EQ(windField(&probe).z, 0.0f) << "standing still: speed 0, no wind";
  VEC3 moved{130, 0, 100};
  qvcrdSetPosition(car, nullptr, &moved);
  windStep(0.5f);  // 30 units in half a second: speed 60
  DVEC3 rel{130, 0, 150};
  // The probe is level with the emitter and 50 ahead of it in z. Only the x offset of 0 becomes
  // -10; y stays 0, so r2 is 100 + 2500.
  float dz = 50, r2 = 100 + dz * dz;
  // The speed of 60 enters squared, hence the factor 3600 on top of STRENGTH 1.
  float m = (1 - r2 / 160000.0f) / std::sqrt(r2) * 3600.0f;
  EXPECT_NEAR(windField(&rel).z, m * dz, 1e-2);
  // RADIUS 0 never blows, even loose.
  DestroyWindEmitter(id);
  ASSERT_NE(CreateWindEmitter("ZERO"), 0);
  EXPECT_EQ(windField(&rel).y, 0.0f);
  windStep(0.0f);  // a zero step measures nothing and does not divide by it
}

TEST_F(FxWindTest, TheTableHoldsThirtyAndIdsKeepGrowing) {
  wind(kOne);
  EXPECT_EQ(CreateWindEmitter("NOPE"), 0);
  int last = 0;
  for (int i = 0; i < WIND_MAX_EMITTERS; ++i) {
    int id = CreateWindEmitter("ONE");
    // Ids start at 1, which leaves 0 free to mean that no emitter was made.
    EXPECT_EQ(id, last + 1);
    last = id;
  }
  EXPECT_EQ(CreateWindEmitter("ONE"), 0) << "the 31st";
  DestroyWindEmitter(5);
  EXPECT_EQ(windEmitterCount(), 29);
  DestroyWindEmitter(5);  // traced, nothing else
  EXPECT_EQ(windEmitterCount(), 29);
  EXPECT_EQ(AttachWindEmitter(5, nullptr), 0);
  // The freed place is used again but its id is not: the new emitter gets 31, so an old id 5
  // cannot reach it.
  EXPECT_EQ(CreateWindEmitter("ONE"), 31);
  windInit("winddef.txt");
  EXPECT_EQ(windEmitterCount(), 0);
  DestroyWindEmitter(1);  // none live: silent
  EXPECT_EQ(CreateWindEmitter("ONE"), 1) << "ids start again with every start";
}

TEST_F(FxWindTest, WindScriptBlocksAndTheirFatalMessages) {
  std::string eleven;
  // The names all differ, so the limit on definitions is what stops this script and not the name
  // conflict tested next.
  for (int i = 0; i < 11; ++i) eleven += "WINDEMITTER W" + std::to_string(i) + "X\nENDWINDEMITTER\n";
  struct Case {
    std::string script;
    const char* message;
    int defs;
  } cases[] = {
      {eleven, "Maximum wind emitter definitions reached !", 0},
      {"WINDEMITTER AB\nENDWINDEMITTER\nWINDEMITTER AB\n", "Wind emitter definition name ID conflict, see R&D", 0},
      {"STRENGTH 2\n", "Parameter outside wind emitter block", 0},
      {"WINDEMITTER A\n LIFT 1\n", "Could not find ENDWINDEMITTER at end of script", 0},
      {"ENDWINDEMITTER\nENDWINDEMITTER\nWINDEMITTER CAR\nENDWINDEMITTER\nENDWINDEMITTER\n", "", 1},
      {"WINDEMITTER OLD\n STRENGTH 3\nWINDEMITTER CAR\nENDWINDEMITTER\n", "", 1},
  };
  // The order matters: the checks after the loop read the definitions left by the last case. The
  // number of definitions is compared only where no error is expected.
  for (const auto& c : cases) {
    std::string got = fatalOf([&] { wind(c.script); });
    if (*c.message) {
      EXPECT_THAT(got, HasSubstr(c.message)) << c.script;
    } else {
      EXPECT_EQ(got, "") << c.script;
      EXPECT_EQ(windDefCount(), c.defs) << c.script;
    }
  }
  // The restarted block keeps the position's values and takes the new name.
  ASSERT_NE(FindWindDef("CAR"), nullptr);
  EXPECT_EQ(FindWindDef("CAR")->strength, 3.0f);
  EXPECT_EQ(FindWindDef("OLD"), nullptr);
  // Loading without the file is no error, yet it still drops the definitions of the script before,
  // so the count falls to 0.
  std::remove((data + "/scripts/winddef.txt").c_str());
  EXPECT_EQ(fatalOf([] { windInit("winddef.txt"); }), "") << "a missing file is skipped";
  EXPECT_EQ(windDefCount(), 0);
}

TEST_F(FxWindTest, PerturbationsStayOffAndSoundsStartNothing) {
  CRD* frame = crdCreate(qvscnGetRootCrd(scene));
  EXPECT_EQ(CreatePertEmitter("WAKE"), 0);
  EXPECT_EQ(AttachPertEmitter(0, frame), 0);
  DestroyPertEmitter(0);
  EXPECT_EQ(pertGetCallback()(), 0);
  static int called = 0;
  pertSetCallback([] { return ++called; });
  EXPECT_EQ(pertGetCallback()(), 1) << "kept as given";
  // Bit numbers wrap into 0 to 255: 356 lands on 100, and -1 on 255 rather than in front of the
  // table.
  pertSetBit(356);
  pertSetBit(-1);
  EXPECT_EQ(pertGetBit(100), 1) << "n mod 256";
  EXPECT_EQ(pertGetBit(255), 1);
  EXPECT_EQ(pertGetBit(99), 0);

  init("EFFECT NOISY\n AT 0 SOUND BANG\n AT 0 EMITTER NONE\nENDEFFECT\n");
  // Starts as a non-null pointer so that the check below can tell that the trigger cleared it.
  void* cached = &called;
  FXCALLBACK slot{};
  FXCALLBACK notify{fxPartEnded, &slot};
  EXPECT_EQ(fxTriggerSound(nullptr, &slot, &notify, "BANG", &cached), 1) << "counts as started";
  EXPECT_EQ(cached, nullptr);
  EXPECT_EQ(slot.fn, nullptr) << "nothing to stop";
  EXPECT_EQ(fxFindDefLookup(fxFindEffectType("SOUND")), FindSoundDef);
}

TEST_F(FxWindTest, VolumesLoadWithoutVoxelsAndNeverMakeAnInstance) {
  put("scripts/volumes.vol",
      "VOLUME Mist\n VOXELS absent.vox\n TEXTURE_SIZE 32 16\n WRAP 1 0 1\n TRILINEAR 1\nENDVOLUME\n"
      "VOLUME FOG\nENDVOLUME\n");
  init("");
  VOLUMEDEF* mist = FindVolumeDef("MIST");
  // The voxel file does not exist, yet the definition loads with its other values and is left
  // without a texture.
  ASSERT_NE(mist, nullptr);
  EXPECT_EQ(FindVolumeDef("Mist"), nullptr) << "exact names, folded as read";
  EXPECT_EQ(mist->texWidth, 32);
  EXPECT_EQ(mist->texHeight, 16);
  EXPECT_EQ(mist->wrap[2], 1);
  EXPECT_STREQ(mist->voxels, "ABSENT.VOX");
  EXPECT_EQ(mist->texture, nullptr);
  // A particle gets no volume even from a known definition, whereas ALLOCVOLUME below does return
  // an instance, which is handed back with volFree.
  EXPECT_EQ(volCreateForParticle(nullptr, mist), nullptr);
  VOLUMEINST* v = ALLOCVOLUME("FOG");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->def, FindVolumeDef("FOG"));
  volFree(v);
  EXPECT_THAT(fatalOf([] { ALLOCVOLUME("NONE"); }), HasSubstr("ALLOCVOLUME - Unknown Volume def NONE"));
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"VOLUME A\nVOLUME B\n", "VOLUME defined inside VOLUME block at 2"},
      {"ENDVOLUME\n", "ENDVOLUME without VOLUME block at 1"},
  };
  for (const auto& c : cases) {
    put("scripts/bad.vol", c.script);
    // The loader takes the bare name and adds the scripts folder and the .vol ending itself.
    EXPECT_THAT(fatalOf([] { LoadVolumeDesc("bad"); }), HasSubstr(c.message)) << c.script;
  }
  EXPECT_THAT(fatalOf([] { LoadVolumeDesc("missing"); }),
              HasSubstr("LoadVolumeDesc - unable to read file scripts\\missing.vol"));
}

TEST_F(FxWindTest, AnEffectOnAFrameStartsAtTheFramesWorldOrigin) {
  init("EFFECT ON\n AT 0 SOUND X\nENDEFFECT\n");
  CRD* frame = crdCreate(qvscnGetRootCrd(scene));
  VEC3 at{7, 8, 9};
  qvcrdSetPosition(frame, nullptr, &at);
  VEC3 offset{1, 0, 0};
  EFFECTINST* inst = fxStartEffectOffset(frame, nullptr, fxFindEffectDef("ON"), &offset);
  ASSERT_NE(inst, nullptr);
  // The offset is kept in its own field and not added to the position, so x is 7 and not 8.
  EXPECT_EQ(inst->position.x, 7.0);
  EXPECT_EQ(inst->position.y, 8.0);
  EXPECT_EQ(inst->position.z, 9.0);
  EXPECT_EQ(inst->offset.x, 1.0f);
}
