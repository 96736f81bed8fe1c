// Effect lights and screen flashes: their phases and timelines, where lights stand, and the
// fatal messages of the four scripts of sparks, debris, lights and flashes.
#include <cmath>
#include <string>
#include <vector>

#include "engine/qvcore/qvwin.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;

namespace {

class FxLightTest : public FxDeviceTest {
 protected:
  SCENE* scene = nullptr;
  CRD* carrier = nullptr;
  EFFECTINST inst{};
  FXCALLBACK slot{};
  FXCALLBACK end{countEnd, nullptr};

  void SetUp() override {
    FxDeviceTest::SetUp();
    scene = qvscnCreate();
    fxSetScene(scene);
    carrier = crdCreate(qvscnGetRootCrd(scene));
    g_ends = 0;
  }
  void TearDown() override {
    fxShutdownEffects();
    fxSetScene(nullptr);
    qvscnDestroy(scene);
    FxDeviceTest::TearDown();
  }
  void lights(const std::string& lts) {
    put("scripts/light.lts", lts);
    init("");
  }
  EFFECTLIGHT* trigger(const char* name) {
    if (fxTriggerLight(&inst, &slot, &end, name, nullptr) != 1) return nullptr;
    return fxFirstEffectLight();
  }
  static VEC3 where(CRD* crd) {
    float p[4];
    qvcrdGetPosition(crd, nullptr, p);
    return {p[0], p[1], p[2]};
  }
};

}  // namespace

TEST_F(FxLightTest, LightDefinitionsTakeTheirDefaultsAndScale) {
  fxSetWorldScale(2.0f);
  lights("LIGHT PLAIN\n AT 0\nENDLIGHT\nLIGHT ZERO\n AT 0\n LIFE 0\nENDLIGHT\n"
         "LIGHT FIRE\n AT 0\n COLOUR 255 120 20\n ATTEN 600 7\n HEIGHT 50\n AT 2\n HEIGHT 60\n LIFE 4\n ATTACHED\nENDLIGHT\n");
  EXPECT_EQ(FindLightDef("PLAIN")->life, 750.0f);
  EXPECT_EQ(FindLightDef("ZERO")->life, 750.0f);
  const LIGHTDEF* fire = FindLightDef("FIRE");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(FindLightDef("fire"), nullptr) << "names match exactly";
  EXPECT_EQ(fire->phaseCount, 2);
  EXPECT_EQ(fire->life, 4.0f);
  EXPECT_EQ(fire->attached, 1);
  EXPECT_EQ(fire->phases[0].height, 100.0f);
  EXPECT_EQ(fire->phases[0].second, 7.0f) << "kept, though nothing passes it on";
  EXPECT_EQ(fire->phases[1].colour[1], 120.0f) << "a later phase starts as a copy";
  EXPECT_EQ(fire->phases[1].height, 120.0f);
}

TEST_F(FxLightTest, LightsBlendTheirPhasesAndEndAtTheirLife) {
  lights("LIGHT RED\n AT 0\n COLOUR 255 0 0\n ATTEN 500 0\n AT 2\n COLOUR 0 0 0\n ATTEN 0 0\n AT 3\n LIFE 3\nENDLIGHT\n");
  EFFECTLIGHT* l = trigger("RED");
  ASSERT_NE(l, nullptr);
  struct Step {
    float red, range;
  };
  // Ages 0, 1, 2: the first update sees age 0; a range of 0 blended in keeps the last range.
  const Step steps[] = {{255, 500}, {127.5f, 250}, {0, 250}};
  for (const Step& s : steps) {
    fxUpdateLights(1.0f);
    ASSERT_EQ(fxFirstEffectLight(), l);
    float r, g, b;
    qvlightGetColour(l->light, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, s.red);
    EXPECT_EQ(l->light->d3d.range, s.range);
  }
  EXPECT_EQ(g_ends, 0);
  fxUpdateLights(1.0f);
  EXPECT_EQ(fxFirstEffectLight(), nullptr) << "age 3 reaches the life";
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(qvscnGetNumLights(scene), 0);
  EXPECT_EQ(fxTriggerLight(&inst, &slot, &end, "NOSUCH", nullptr), 0) << "no light made, nothing started";
}

TEST_F(FxLightTest, HeightsStepInWholeUnitsOfTheirDifference) {
  lights("LIGHT A\n AT 0\n HEIGHT 0\n AT 2\n HEIGHT 3\n AT 10\nENDLIGHT\n"
         "LIGHT B\n AT 0\n HEIGHT 0.5\n AT 2\n HEIGHT 3.5\n AT 10\nENDLIGHT\n");
  struct Case {
    const char* name;
    std::vector<float> heights;
  };
  for (const Case& c : {Case{"A", {0, 1, 2, 3}}, Case{"B", {0.5f, 1.5f, 2.5f, 3.5f}}}) {
    inst.position = {10, 20, 30};
    EFFECTLIGHT* l = trigger(c.name);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(where(l->frame).y, 20 + c.heights[0]) << "placed at the start";
    for (size_t i = 0; i < c.heights.size(); ++i) {
      fxUpdateLights(2.0f / 3.0f);
      const VEC3 at = where(l->frame);
      EXPECT_FLOAT_EQ(at.y, 20 + c.heights[i]) << c.name << " step " << i;
      EXPECT_EQ(at.x, 10.0f);
    }
    slot.fn(slot.arg);
  }
  EXPECT_EQ(g_ends, 2);
}

TEST_F(FxLightTest, AnAttachedLightFollowsItsFrameAndAFreeOneStays) {
  lights("LIGHT ON\n AT 0\n HEIGHT 5\n AT 1\n ATTACHED\nENDLIGHT\nLIGHT OFF\n AT 0\n HEIGHT 5\n AT 1\nENDLIGHT\n");
  for (const char* name : {"ON", "OFF"}) {
    const VEC3 start{100, 0, 0}, moved{100, 40, -70};
    qvcrdSetPosition(carrier, nullptr, &start);
    inst.frame = carrier;
    inst.position = {100, 0, 0};
    EFFECTLIGHT* l = trigger(name);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->frame->parent, qvscnGetRootCrd(scene)) << "the light's frame stays under the root";
    qvcrdSetPosition(carrier, nullptr, &moved);
    for (int i = 0; i < 3; ++i) fxUpdateLights(0.5f);  // before, in and after the last phase
    const VEC3 at = where(l->frame);
    const VEC3 want = std::string(name) == "ON" ? VEC3{100, 45, -70} : VEC3{100, 5, 0};
    EXPECT_FLOAT_EQ(at.x, want.x) << name;
    EXPECT_FLOAT_EQ(at.y, want.y) << name;
    EXPECT_FLOAT_EQ(at.z, want.z) << name;
    slot.fn(slot.arg);
  }
}

TEST_F(FxLightTest, FlashStrengthFollowsItsInstancesAge) {
  qvScreenWidth = 640;
  qvScreenHeight = 480;
  put("scripts/flash.fsh",
      "AT 5\nFLASH STEP\n AT 1\n FADE_IN 0.5\n FULL 1\n FADE_OUT 0.5\n RGBA 255 255 255 200\nENDFLASH\n"
      "FLASH NOW\n RGBA 1 2 3 4\nENDFLASH\n"
      "FLASH A_NAME_OF_FORTY_CHARACTERS_IS_CUT_DOWN\n AVI intro.avi WIN 1 2 3 4\n MATERIAL nosuch\nENDFLASH\n");
  testing::internal::CaptureStderr();
  init("");
  const std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_NE(traced.find("Failed to load flash material NOSUCH"), std::string::npos) << traced;
  EXPECT_NE(traced.find("Failed to load material 'fade'"), std::string::npos) << traced;
  EXPECT_EQ(fxFlashQuad()[2].x, 639.0f);
  EXPECT_EQ(fxFlashQuad()[2].y, 479.0f);
  EXPECT_EQ(fxFlashQuad()[2].u, 1.0f);

  const FLASHDEF* step = FindFlashDef("STEP");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->total, 3.0f);
  EXPECT_EQ(step->colour, 0xC8FFFFFFu);
  const FLASHDEF* cut = FindFlashDef("A_NAME_OF_FORTY_CHARACTERS_IS_C");
  ASSERT_NE(cut, nullptr) << "31 characters kept";
  EXPECT_STREQ(cut->video, "fxdata\\avi\\INTRO.AVI");
  EXPECT_EQ(cut->window[3], 4.0f);
  EXPECT_EQ(FindFlashDef("NOW")->window[2], 100.0f);

  void* cached = nullptr;
  ASSERT_EQ(fxTriggerFlash(&inst, &slot, &end, "STEP", &cached), 1);
  EXPECT_EQ(cached, step);
  FLASH* f = fxFirstFlash();
  struct Point {
    float age;
    int strength;
  };
  for (const Point& p : {Point{0.5f, 0}, Point{1, 0}, Point{1.25f, 100}, Point{1.5f, 200}, Point{2.5f, 200},
                         Point{2.75f, 100}}) {
    inst.age = p.age;
    fxUpdateFlashes();
    ASSERT_EQ(fxFirstFlash(), f);
    EXPECT_EQ(f->strength, p.strength) << p.age;
  }
  inst.age = 3;
  fxUpdateFlashes();
  EXPECT_EQ(fxFirstFlash(), nullptr);
  EXPECT_EQ(g_ends, 1);

  inst.age = 0;
  ASSERT_EQ(fxTriggerFlash(&inst, &slot, &end, "NOW", nullptr), 1);
  fxUpdateFlashes();
  EXPECT_EQ(fxFirstFlash(), nullptr) << "a total of 0 ends in the first update";
  testing::internal::CaptureStderr();
  EXPECT_EQ(fxTriggerFlash(&inst, &slot, &end, "NOSUCH", nullptr), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid flash defintion NOSUCH"), std::string::npos);
}

TEST_F(FxLightTest, ScriptErrorsAreFatalWithTheirMessages) {
  struct Case {
    const char* file;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"sparks.txt", "BEGINSPARKS A\n", "xBeginSpark() : Spark scripts must start with MAXSPARKS"},
      {"sparks.txt", "MAX_SPARK_DEFS 1\nBEGINSPARKS AB\nENDSPARKS\nBEGINSPARKS CD\n",
       "xBeginSpark() : Maximum number of spark definitions reached"},
      // "HB" and "IA" differ but hash alike.
      {"sparks.txt", "MAX_SPARK_DEFS 2\nBEGINSPARKS HB\nENDSPARKS\nBEGINSPARKS IA\n",
       "xBeginSpark() : GenID() produced duplicate value. Either 'IA' already exists or try a different name"},
      {"sparks.txt", "MAX_SPARK_DEFS 1\nLIFE 1\n", "xEndSpark() : Failed to find BEGINSPARK"},
      {"sparks.txt", "MAX_SPARK_DEFS -1\n", "Failed to allocate spark defs"},
      {"bitz.txt", "BEGINBITZ A\n", "xBeginBitz() : Bitz scripts must start with MAXBITZ"},
      {"bitz.txt", "MAX_BITZ_DEFS 0\nBEGINBITZ A\n", "xBeginBitz() : Maximum number of bitz definitions reached"},
      {"bitz.txt", "MAX_BITZ_DEFS 2\nBEGINBITZ HB\nENDBITZ\nBEGINBITZ IA\n",
       "xBeginBitz() : GenID() produced duplicate value. Either 'IA' already exists or try a different name"},
      {"bitz.txt", "MAX_BITZ_DEFS 1\nENDBITZ\n", "Failed to find BEGINBITZ"},
      {"bitz.txt", "MAX_BITZ_DEFS 1\nBEGINBITZ A\n MAT nosuch\n", "xMat() : Failed to load material 'NOSUCH'"},
      {"bitz.txt", "MAX_BITZ_DEFS 99999999\n", "Failed to allocate bitz defs"},
      {"light.lts", "LIGHT A\n AT 0\nLIGHT B\n", "LIGHT defined inside LIGHT block at 3"},
      {"light.lts", "LIGHT A\n LIFE 2\nENDLIGHT\n", "LIGHT statement without any PHASES at 3"},
      {"light.lts", "\nENDLIGHT\n", "ENDLIGHT without LIGHT block at 2"},
  };
  for (const Case& c : cases) {
    put(std::string("scripts/") + c.file, c.text);
    std::string got;
    try {
      init("");
    } catch (const FatalError& e) {
      got = e.what();
      fxAbandonScriptForRecovery();
      qvFatalRecover();
    }
    EXPECT_NE(got.find(c.message), std::string::npos) << c.file << ": " << c.text << "\n got: " << got;
    fxShutdownEffects();
    fs::remove(data + "/scripts/" + c.file);
    put("scripts/light.lts", "");
  }
  put("scripts/light.lts", "LIGHT A\n AT 0\nENDLIGHT\n");
  fxSetScene(nullptr);
  init("");
  EXPECT_EQ(fxTriggerLight(&inst, &slot, &end, "A", nullptr), 0) << "no scene to light";
}

TEST_F(FxLightTest, TheSampleScriptsLoadWithTheirValues) {
  for (const char* name : {"sparks.txt", "bitz.txt", "light.lts", "flash.fsh"}) {
    fs::copy_file(fs::path(TORVANE_DATA_SOURCE) / "fxdata/scripts" / name, fs::path(data) / "scripts" / name,
                  fs::copy_options::overwrite_existing);
  }
  for (const char* name : {"spark", "gravel"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &m), 1);
  }
  init("");
  EXPECT_EQ(fxSparkDefCount(), 1);
  const SPARKDEF* s = FindSparkDef("SCRAPE");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->vertexCount, 36);
  EXPECT_FLOAT_EQ(s->fade, 1020.0f);
  EXPECT_EQ(s->colour, 0xFFFFC850u);
  EXPECT_FLOAT_EQ(s->length, 0.02f);
  const BITZDEF* b = FindBitzDef("GRAVEL");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->vertexCount, 32);
  EXPECT_FLOAT_EQ(b->spread, 0.4f);
  EXPECT_EQ(b->fade, 255.0f);
  EXPECT_NE(b->material, nullptr);
  const LIGHTDEF* l = FindLightDef("FIRE");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->phaseCount, 2);
  EXPECT_EQ(l->life, 4.0f);
  EXPECT_EQ(l->phases[1].range, 400.0f);
  EXPECT_EQ(l->phases[1].height, 60.0f);
  const FLASHDEF* f = FindFlashDef("WHITE");
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->total, 0.7f);
  EXPECT_EQ(f->colour, 0xC8FFFFFFu);
}
