// Morphs (targets, loops, slow factor, scale bases, blending into the source's buffer, refused
// targets) and animated shapes (events, repeats, next animations, scales, unknown names, facing
// the camera).
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxshapes.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

// A model of n position-and-normal vertices, every position (x, 0, 0) and normal (0, 1, 0).
FVFMODEL wave(int n, float x) {
  FVFMODEL m{};
  // The bounding sphere is centred on the vertices' own x with radius 1. The blend test reads this
  // centre back to see what a morph makes of its targets' spheres.
  m.sphere[0] = x;
  m.sphere[3] = 1.0f;
  FVFSECTION s{};
  // Format 0x012 is a position with a normal, six floats or 24 bytes, and must agree with
  // vertexSize and with the array v below.
  s.fvf = 0x012;
  s.vertexSize = 24;
  s.vertexCount = static_cast<uint16_t>(n);
  for (int i = 0; i < n; ++i) {
    const float v[6] = {x, 0, 0, 0, 1, 0};
    s.vertices.insert(s.vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 6));
  }
  // The section has one triangle. With only two vertices its third index repeats 1, so that it
  // stays inside the vertex list.
  s.entries.push_back(
      FVFENTRY{0, nullptr, {0, 0, 0, 1}, 0, static_cast<uint16_t>(n), 3, {0, 1, static_cast<uint16_t>(n > 2 ? 2 : 1)}});
  m.sections.push_back(std::move(s));
  m.materialNames = {"flag"};
  return m;
}

// The fixture gives each test a scene, the "flag" material and a small set of models on disk, but
// doesn't start the library: a test writes its script first and then calls init, because the
// scripts are read at the start. Morphs and animations are triggered on inst, and g_ends counts
// the end callbacks.
class FxShapesTest : public FxDeviceTest {
 protected:
  MATERIAL mat = nullptr;
  SCENE* scene = nullptr;
  EFFECTINST inst{};
  void SetUp() override {
    FxDeviceTest::SetUp();
    MATDESCRIPTION d{"flag", 0, 0, 0};
    ASSERT_EQ(qvmatCreate(&d, &mat), 1);
    scene = qvscnCreate();
    fxSetScene(scene);
    fs::create_directories(data + "/bmf");
    fs::create_directories(data + "/dmf");
    // WAVE0 has its vertices at x 0 and WAVE1 at x 10, so a blended x divided by 10 is the blend
    // factor. SHORT has two vertices instead of three and can't match either of them.
    putModel("bmf/wave0.fvf", wave(3, 0.0f));
    putModel("bmf/wave1.fvf", wave(3, 10.0f));
    putModel("bmf/short.fvf", wave(2, 5.0f));
    BMF b = bmfBuildStart("flag");
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bmfBuildBox(&b, lo, hi);
    bmfBuildFinish(&b);
    const std::vector<uint8_t> bytes = bmfWrite(&b);
    put("bmf/flame.bmf", std::string(bytes.begin(), bytes.end()));
    put("dmf/flame.dmf", "[BEGINDMF]\nNAME flame\nNUMLODS 1\nLOD flame.bmf 0\n[ENDDMF]\n");
    // The zeroed instance would have scale 0, so it is set to full size on every axis.
    inst.scale[0] = inst.scale[1] = inst.scale[2] = 1.0f;
    // The counter is shared by all tests, so each one starts it from zero.
    g_ends = 0;
  }
  void TearDown() override {
    // The effects are shut down while the scene still exists, and the scene is withdrawn from the
    // library before it is destroyed. The device goes last, in the base class, after the material
    // is released.
    fxShutdownEffects();
    fxSetScene(nullptr);
    qvscnDestroy(scene);
    qvmatRelease(mat);
    FxDeviceTest::TearDown();
  }
  void putModel(const std::string& rel, const FVFMODEL& m) {
    const std::vector<uint8_t> bytes = fvfWrite(&m);
    // Building the string from a pair of iterators keeps the zero bytes of the binary model; from
    // a plain character pointer it would end at the first one.
    put(rel, std::string(bytes.begin(), bytes.end()));
  }
  // Starts the library on one script and returns the fatal message, or an empty string when the
  // start succeeds. Either way the library is shut down again, so calls can follow one another in
  // a loop.
  std::string initFatal(const std::string& file, const std::string& text) {
    put("scripts/" + file, text);
    try {
      init("");
    } catch (const FatalError& e) {
      // A fatal error leaves the loaders in the middle of a block. The script and the half-read
      // morph and animation are abandoned first, then the fatal state is cleared, and only then is
      // the library shut down.
      fxAbandonScriptForRecovery();
      morphAbandonLoad();
      animAbandonLoad();
      qvFatalRecover();
      fxShutdownEffects();
      return e.what();
    }
    fxShutdownEffects();
    return "";
  }
  // Returns the first live morph. That is the one just triggered as long as no other is running,
  // as in the tests that use this.
  MORPHINST* trigger(const char* name, FXCALLBACK* slot) {
    FXCALLBACK end{countEnd, nullptr};
    void* cache = nullptr;
    EXPECT_EQ(fxTriggerMorph(&inst, slot, &end, name, &cache), 1);
    return morphFirstInst();
  }
  // Reads x from the vertex buffer and not from the section's loaded bytes, because the blend is
  // written into the buffer. The commit closes the access that the insert opened.
  static float firstX(FVFMODEL* m) {
    void* p = nullptr;
    EXPECT_EQ(qvvbInsert(m->sections[0].vb, &p, 0, 0, 0), 1);
    float x = 0;
    memcpy(&x, p, sizeof x);
    qvvbCommit(m->sections[0].vb);
    return x;
  }
};

}  // namespace

TEST_F(FxShapesTest, MorphScriptDefaultsAndBases) {
  // The first two morphs differ in the order of SOURCE and LOAD_SOURCE, and the first also shows
  // that the word TARGET may be left out of an AT line.
  put("scripts/morph.mrp",
      "MORPH WAVE\n LOAD_SOURCE\n SOURCE WAVE0\n AT 0 TARGET WAVE0\n AT 1 WAVE1\n AT 2 WAVE0\n LOOP 0\nENDMORPH\n"
      "MORPH SLOWER\n SOURCE WAVE0\n LOAD_SOURCE\n AT 0 WAVE0\n AT 1 WAVE1\n SLOW 2\n SCALE 0 0 0\n LIFE "
      "5\nENDMORPH\n"
      "MORPH BARE\n SOURCE WAVE0\n AT 0 WAVE0\n AT 1 SHORT\nENDMORPH\n");
  init("");
  MORPHDEF* w = FindMorphDef("wave");
  ASSERT_NE(w, nullptr) << "names compare without regard to case";
  EXPECT_EQ(w->targetCount, 3);
  // LOOP 0 means without end and is kept as the largest int. The life was not given, so it is the
  // largest float and never runs out.
  EXPECT_EQ(w->loopCount, 2147483647);
  EXPECT_EQ(w->life, 3.4028235e38f);
  EXPECT_STREQ(w->sourceFile, "bmf\\WAVE0.fvf");
  ASSERT_NE(w->source, nullptr);
  MORPHDEF* s = FindMorphDef("SLOWER");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->source, nullptr) << "LOAD_SOURCE after SOURCE still loads it";
  // The second target was written at time 1, and 1 * 2 = 2.
  EXPECT_EQ(s->targets[1].time, 2.0f) << "SLOW 2 doubles the times";
  EXPECT_EQ(s->life, 5.0f) << "but not the life";
  // The script says SCALE 0 0 0, and each zero is read as scale 1.
  for (const FXRANGE& r : s->scale) EXPECT_EQ(r.base, 1.0f);
  EXPECT_EQ(FindMorphDef("NOSUCH"), nullptr);
  // Without LOAD_SOURCE the source is never loaded (nor its targets held against it): the morph
  // is kept, and its trigger starts nothing.
  MORPHDEF* bare = FindMorphDef("BARE");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->source, nullptr);
  FXCALLBACK slot{};
  FXCALLBACK end{countEnd, nullptr};
  void* cache = nullptr;
  // A refused trigger returns 0, adds no instance and leaves the caller's stop slot empty.
  EXPECT_EQ(fxTriggerMorph(&inst, &slot, &end, "BARE", &cache), 0);
  EXPECT_EQ(morphFirstInst(), nullptr);
  EXPECT_EQ(slot.fn, nullptr);
  // Updating and drawing must cope with an empty list, and the refused morph must not report an
  // end later.
  morphUpdate(0.5f);
  morphRender();
  EXPECT_EQ(g_ends, 0);
}

// Names longer than their 256-byte records are cut there, never copied past them: a morph's name
// and its source file (prefix and extension counted); a target's file name has room for any word.
TEST_F(FxShapesTest, MorphNamesLongerThanTheirRecordsAreCut) {
  // The prefix and the extension take 4 characters each, so 247 letters fill the record to 255 and
  // leave one byte for the terminating zero.
  const std::string exact(255 - 8, 'A');  // "bmf\" + name + ".fvf": 255 characters
  const std::string longer(400, 'B');
  // Neither morph has LOAD_SOURCE, so the long source names are stored but no such file is opened,
  // and the start succeeds.
  put("scripts/morph.mrp", "MORPH " + std::string(300, 'M') + "\n SOURCE " + exact +
                               "\n AT 0 WAVE0\nENDMORPH\nMORPH LONG\n SOURCE " + longer + "\n AT 0 WAVE0\nENDMORPH\n");
  init("");
  // The name of 300 letters is found under its first 255.
  const MORPHDEF* named = FindMorphDef(std::string(255, 'M').c_str());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(strlen(named->name), 255u);
  EXPECT_EQ(std::string(named->sourceFile), "bmf\\" + exact + ".fvf");
  const MORPHDEF* cut = FindMorphDef("LONG");
  ASSERT_NE(cut, nullptr);
  // The cut comes after the prefix and the extension are joined on, so 251 letters remain and the
  // extension is lost.
  EXPECT_EQ(std::string(cut->sourceFile), ("bmf\\" + longer).substr(0, 255));
  // The library is still running from the first script and must be stopped before initFatal starts
  // it again.
  fxShutdownEffects();
  EXPECT_THAT(initFatal("morph.mrp", "MORPH A\n LOAD_SOURCE\n SOURCE WAVE0\n AT 0 " + longer + "\nENDMORPH\n"),
              HasSubstr("Morph target bmf\\" + longer + ".fvf failed to load"));
}

TEST_F(FxShapesTest, MorphBlendsLoopsAndEnds) {
  put("scripts/morph.mrp",
      "MORPH WAVE\n LOAD_SOURCE\n SOURCE WAVE0\n AT 0 WAVE0\n AT 1 WAVE1\n LIFE 1\n LOOP 1\nENDMORPH\n"
      "MORPH ONE\n LOAD_SOURCE\n SOURCE WAVE1\n AT 0 WAVE0\n LIFE 1\nENDMORPH\n");
  init("");
  FXCALLBACK slot{};
  MORPHINST* m = trigger("WAVE", &slot);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(slot.arg, m);
  morphUpdate(0.25f);
  // Time 0.25 lies between the targets at 0 and 1, whose x are 0 and 10, so x is 2.5.
  EXPECT_FLOAT_EQ(firstX(FindMorphDef("WAVE")->source), 2.5f) << "a quarter of the way to WAVE1";
  // The sphere doesn't follow the blend, which would give 2.5: its centre is halfway between the
  // two targets' centres, 0 and 10.
  EXPECT_FLOAT_EQ(FindMorphDef("WAVE")->source->sphere[0], 5.0f);
  // LOOP 1 plays the timeline twice: the life runs out at the 4th and the 8th update.
  for (int i = 2; i <= 7; ++i) morphUpdate(0.25f);
  // Seven updates make 1.75 seconds. The first life of 1 has passed without an end being reported,
  // since one loop was still left.
  EXPECT_EQ(g_ends, 0);
  morphUpdate(0.25f);
  // The eighth update completes the second play. Only now is the end called, once, and the
  // instance leaves the list.
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(morphFirstInst(), nullptr);

  // One target never blends: the source keeps its loaded shape until its single play ends.
  trigger("ONE", &slot);
  {
    // Its vertices have normals and no colour: drawn in the unlit effects pass it is lit for its
    // own draw, and the view's mode is given back.
    d3dEndScene();
    const QVRECT r{0, 0, 640, 480};
    VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
    // The device scene held open for the test was ended just above, because the viewport code
    // begins its own. It is opened again at the end of this block so that the teardown finds the
    // state it expects.
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
    // Light mode 0 stands for the unlit pass.
    qvvpSetLightMode(vp, 0);
    // Clearing here leaves only what morphRender sends, without the states set while the view was
    // begun.
    plgfxRecClear();
    morphRender();
    // The lighting state the device is given, in order: on for the morph, then the view's off.
    std::vector<std::string> lighting;
    for (int i = 0; i < plgfxRecCount(); ++i) {
      const std::string line = plgfxRecLine(i);
      // 137 is Direct3D's number for the lighting render state. Searching backwards from position
      // 0 matches only at the start of the line.
      if (line.rfind("SetRenderState 137 ", 0) == 0) lighting.push_back(line);
    }
    EXPECT_EQ(lighting, (std::vector<std::string>{"SetRenderState 137 1", "SetRenderState 137 0"}));
    // The setter returns the mode it replaces, so a 0 shows that the view was left unlit, as it
    // was before the morph.
    EXPECT_EQ(qvvpSetLightMode(vp, 0), 0);
    qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(vp);
    ASSERT_EQ(d3dBeginScene(), 1);
  }
  for (int i = 0; i < 3; ++i) morphUpdate(0.25f);
  // The source was WAVE1 at x 10 and its single target is WAVE0 at x 0. The x is still 10, so the
  // target was not copied in either.
  EXPECT_FLOAT_EQ(firstX(FindMorphDef("ONE")->source), 10.0f);
  morphUpdate(0.25f);
  EXPECT_EQ(g_ends, 2);

  // The stop slot ends it the same way; the record comes back for the next trigger.
  MORPHINST* again = trigger("WAVE", &slot);
  EXPECT_EQ(again, m) << "reused from the free list";
  slot.fn(slot.arg);
  EXPECT_EQ(g_ends, 3);
  EXPECT_EQ(morphFirstInst(), nullptr);
}

TEST_F(FxShapesTest, MorphFatalMessages) {
  struct Case {
    const char* text;
    const char* fatal;
  };
  const Case cases[] = {
      {"MORPH A\nMORPH B\n", "MORPH defined inside MORPH block at 2"},
      {"ENDMORPH\n", "ENDMORPH without MORPH block at 1"},
      {"MORPH A\n AT 0 WAVE0\nENDMORPH\n", "MORPH A with no source on line 3"},
      {"MORPH A\n SOURCE WAVE0\n AT 0 GONE\nENDMORPH\n", "Morph target bmf\\GONE.fvf failed to load"},
      {"MORPH A\n LOAD_SOURCE\n SOURCE GONE\n AT 0 WAVE0\nENDMORPH\n", "failed to load morph source bmf\\GONE.fvf"},
      {"MORPH A\n SOURCE GONE\n LOAD_SOURCE\n AT 0 WAVE0\nENDMORPH\n", "failed to load morph source bmf\\GONE.fvf"},
      {"MORPH A\n LOAD_SOURCE\n SOURCE WAVE0\n AT 0 WAVE0\n AT 1 SHORT\nENDMORPH\n",
       "Morph target 1 of A does not match its source"},
  };
  for (const Case& c : cases) EXPECT_THAT(initFatal("morph.mrp", c.text), HasSubstr(c.fatal)) << c.text;
  // An empty script starts the library with no morphs, so the unknown name is met by the trigger
  // and not by the loader. For a morph this is fatal, while an unknown animation just returns 0.
  put("scripts/morph.mrp", "");
  init("");
  FXCALLBACK slot{};
  void* cache = nullptr;
  std::string fatal;
  try {
    fxTriggerMorph(&inst, &slot, nullptr, "NOSUCH", &cache);
  } catch (const FatalError& e) {
    qvFatalRecover();
    fatal = e.what();
  }
  EXPECT_THAT(fatal, HasSubstr("MORPH - Unknown Morph definition NOSUCH"));
}

TEST_F(FxShapesTest, AnimScalesOfTheEventLines) {
  put("scripts/anims.anm",
      "ANIMATION A\n FLAT\n AT 0 SHAPE FLAME SCALE 2\n AT 1 FLAME SCALE 2 3 4\n AT 2 FLAME SCALE 2 0\n"
      " AT 3 FLAME XSCALE 5 ZSCALE 6\n REPEAT 0\nENDANIMATION\n");
  init("");
  ANIM* a = FindAnimDef("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FindAnimDef("a"), nullptr) << "names compare exactly";
  EXPECT_EQ(a->repeat, 2147483647);
  EXPECT_EQ(a->flags, ANIM_FLAT);
  // One number goes to all three axes, and three numbers to one each. "SCALE 2 0" counts as the
  // single number 2. XSCALE and ZSCALE set their own axis and leave y at 1.
  const float want[4][3] = {{2, 2, 2}, {2, 3, 4}, {2, 2, 2}, {5, 1, 6}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(a->events[i].shape, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a->events[i].scale[k], want[i][k]) << "event " << i << " axis " << k;
  }
}

TEST_F(FxShapesTest, AnimRepeatsHandsOverOnceAndEnds) {
  put("scripts/anims.anm",
      "ANIMATION FLAME\n AT 0 FLAME\n AT 0.5 FLAME SCALE 3\n REPEAT 2\nENDANIMATION\n"
      "ANIMATION FIRST\n AT 0 FLAME\n NEXT FLAME\nENDANIMATION\n"
      "ANIMATION LOST\n AT 0 FLAME\n NEXT NOWHERE\nENDANIMATION\n");
  init("");
  FXCALLBACK slot{}, end{countEnd, nullptr};
  void* cache = nullptr;
  ASSERT_EQ(fxTriggerAnim(&inst, &slot, &end, "FLAME", &cache), 1);
  EXPECT_EQ(cache, nullptr) << "the cache is not filled";
  ANIMINST* a = animFirstInst();
  ASSERT_NE(a, nullptr);
  // Each play takes three updates of 0.25 (clock 0, 0.25, then past 0.5); REPEAT 2 plays three times.
  int updates = 0;
  // The limit of 20 ends the loop if the end callback is never called; the checks below then fail
  // instead of hanging.
  while (g_ends == 0 && updates < 20) {
    animUpdate(0.25f);
    ++updates;
  }
  EXPECT_EQ(g_ends, 1);
  // The first play starts at clock 0 and takes three updates. A repeat starts at 0.25 and takes
  // two, so the total is 3 + 2 + 2 = 7.
  EXPECT_EQ(updates, 7) << "3 plays: the first from clock 0, the repeats from the frame step";

  ASSERT_EQ(fxTriggerAnim(&inst, &slot, &end, "FIRST", &cache), 1);
  a = animFirstInst();
  // The frame is remembered before the update, to check that the handover to FLAME keeps it and
  // doesn't create another.
  CRD* frame = a->frame;
  animUpdate(0.25f);
  EXPECT_EQ(a->def, FindAnimDef("FLAME")) << "handed over at the first update";
  EXPECT_EQ(a->frame, frame) << "in the same frame";
  EXPECT_EQ(FindAnimDef("FIRST")->nextDef, FindAnimDef("FLAME")) << "looked up once and kept";
  // The instance takes over the repeat count of its new definition, the REPEAT 2 of FLAME, at its
  // full value.
  EXPECT_EQ(a->repeatsLeft, 2);
  slot.fn(slot.arg);
  EXPECT_EQ(animFirstInst(), nullptr);

  // An unknown name starts nothing and leaves the live ones alone.
  ASSERT_EQ(fxTriggerAnim(&inst, &slot, &end, "FLAME", &cache), 1);
  EXPECT_EQ(fxTriggerAnim(&inst, &slot, &end, "NOSUCH", &cache), 0);
  EXPECT_NE(animFirstInst(), nullptr);

  // The name after NEXT is looked up when the animation hands over and not while the script loads.
  // That is why init accepted LOST and the fatal error comes from the update.
  ASSERT_EQ(fxTriggerAnim(&inst, &slot, &end, "LOST", &cache), 1);
  std::string fatal;
  try {
    animUpdate(0.25f);
  } catch (const FatalError& e) {
    qvFatalRecover();
    fatal = e.what();
  }
  EXPECT_THAT(fatal, HasSubstr("unable to find anim definition NOWHERE"));
}

TEST_F(FxShapesTest, AnimFatalMessagesAndTheFlatTrace) {
  struct Case {
    const char* text;
    const char* fatal;
  };
  const Case cases[] = {
      {"ANIMATION A\nANIMATION B\n", "ANIM defined inside ANIM block at 2"},
      {"ENDANIMATION\n", "ENDANIMATION without ANIMATION block at 1"},
      {"ANIMATION A\nENDANIMATION\n", "ANIM statement without any EVENTS at 2"},
      {"ANIMATION A\n AT 0 FLAME\n NEXT B\n NEXT C\nENDANIMATION\n", "NEXT anim redefined at 4"},
  };
  for (const Case& c : cases) EXPECT_THAT(initFatal("anims.anm", c.text), HasSubstr(c.fatal)) << c.text;
  testing::internal::CaptureStderr();
  // FLAT with FLATUP is only traced, so the start must succeed and return an empty string. The
  // capture has to begin before it, since the message is written while the script loads.
  EXPECT_EQ(initFatal("anims.anm", "ANIMATION A\n FLATUP\n FLAT\n AT 0 FLAME\nENDANIMATION\n"), "");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Its wrong to use FLAT and FLATUP in A (anims.anm file)"));
}

TEST_F(FxShapesTest, AttachedShapesRideTheirFrameAndPerpendicularOnesStandOnTheGround) {
  put("scripts/anims.anm",
      "ANIMATION RIDE\n ATTACHED\n OFFSET 0 5 0\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n"
      "ANIMATION STAND\n PERPENDICULAR\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n");
  init("");
  // The carrier hangs from the scene's root and has no turn of its own, so the offset 0 5 0 simply
  // adds to its position 100 0 0.
  CRD* carrier = crdCreate(qvscnGetRootCrd(scene));
  const VEC3 at{100, 0, 0};
  qvcrdSetPosition(carrier, nullptr, &at);
  inst.frame = carrier;
  FXCALLBACK slot{};
  void* cache = nullptr;
  ASSERT_EQ(fxTriggerAnim(&inst, &slot, nullptr, "RIDE", &cache), 1);
  ANIMINST* a = animFirstInst();
  EXPECT_EQ(a->position.x, 100.0);
  EXPECT_EQ(a->position.y, 5.0) << "the offset in the carrier's space";
  const VEC3 moved{300, 0, 0};
  qvcrdSetPosition(carrier, nullptr, &moved);
  // The instance's position is brought up to date by the update, so moving the carrier alone is
  // not enough to see 300.
  animUpdate(0.1f);
  EXPECT_EQ(a->position.x, 300.0) << "follows its carrier";

  // With no frame to ride, the shape takes the instance's own position. A perpendicular shape
  // changes only its direction, so x must still be 50.
  inst.frame = nullptr;
  inst.position = {50, 0, 0};
  // The callback supplies the ground's normal, here 1 0 0. An upright shape has its y axis at 0 1
  // 0, so an x part near 1 can only come from the ground.
  fxSetGroundPlaneFn([](float plane[4]) {
    plane[0] = 1.0f;  // a wall-steep slope facing +x
    plane[1] = 0.0f;
    plane[2] = 0.0f;
    return 1;
  });
  ASSERT_EQ(fxTriggerAnim(&inst, &slot, nullptr, "STAND", &cache), 1);
  float axis[4];
  qvcrdGetAxis(animFirstInst()->frame, nullptr, axis, 'y');
  EXPECT_NEAR(axis[0], 1.0f, 1e-5f) << "its y axis along the ground's normal";
  EXPECT_EQ(animFirstInst()->position.x, 50.0);
  // The ground function is set for the whole library, so the default is put back for later tests.
  fxSetGroundPlaneFn(fxDefaultGroundPlane);
}

// A leaning camera: FLAT turns with it, FLATUP faces it with its up kept to the sky; both shapes
// after FLAT and FLATUP together (the trace's case) turn as FLAT.
TEST_F(FxShapesTest, FlatUpFacesTheCameraWithoutItsRoll) {
  put("scripts/anims.anm",
      "ANIMATION FLAT\n FLAT\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n"
      "ANIMATION UP\n FLATUP\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n"
      "ANIMATION BOTH\n FLATUP\n FLAT\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n"
      "ANIMATION SPIN\n FLATUP\n AVEL 0 0 90\n AT 0 FLAME\n AT 9 FLAME\nENDANIMATION\n");
  // The BOTH animation writes the trace about FLAT with FLATUP during the start. It is captured
  // and dropped here because another test checks its text.
  testing::internal::CaptureStderr();
  init("");
  testing::internal::GetCapturedStderr();
  // The camera rolled by 30 degrees, pitched by 20 and turned by 50, in the order the angles
  // of a matrix are read back; the same camera without its roll is what FLATUP turns like.
  const int32_t roll = 5461, pitch = 3641, yaw = 9102;
  MAT34 camera, level;
  qvMtxIdentity(&camera);
  qvMtxRotateLocalZ(&camera, roll);
  qvMtxRotateX(&camera, pitch);
  qvMtxRotateY(&camera, yaw);
  qvMtxIdentity(&level);
  // The same pitch and yaw in the same order, with only the roll left out.
  qvMtxRotateX(&level, pitch);
  qvMtxRotateY(&level, yaw);
  camera.t = level.t = {0, 0, -500};
  d3dEndScene();
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  MAT34 view;
  // The view matrix takes world space into camera space, so it is the inverse of the camera's own
  // placement.
  qvMtxInvert(&view, &camera);
  qvvpSetViewMatrix(vp, &view);
  // Plays one animation for one step and returns the model matrix its draw left behind. The matrix
  // is copied before the shape is stopped, and stopping it makes sure the next call draws its own
  // shape alone. A step of 0 leaves out any turning over time.
  auto drawn = [&](const char* name, float step) {
    FXCALLBACK slot{};
    void* cache = nullptr;
    EXPECT_EQ(fxTriggerAnim(&inst, &slot, nullptr, name, &cache), 1);
    animUpdate(step);
    animRender();
    MAT34 m = *rndrGetModelMatrix();
    slot.fn(slot.arg);
    return m;
  };
  // Only the three axes are compared. The positions differ, since the shape doesn't stand where
  // the camera does.
  auto expectAxes = [](const MAT34& got, const MAT34& want, const char* what) {
    const VEC3 g[3] = {got.x, got.y, got.z}, w[3] = {want.x, want.y, want.z};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(g[i].x, w[i].x, 1e-3f) << what << " axis " << i;
      EXPECT_NEAR(g[i].y, w[i].y, 1e-3f) << what << " axis " << i;
      EXPECT_NEAR(g[i].z, w[i].z, 1e-3f) << what << " axis " << i;
    }
  };
  expectAxes(drawn("FLAT", 0.0f), camera, "FLAT");
  const MAT34 up = drawn("UP", 0.0f);
  expectAxes(up, level, "FLATUP");
  // Turning about x and then y keeps the side axis horizontal. With the roll of 30 degrees left
  // in, its y part would be about 0.47 in size (sin 30 * cos 20), far outside the tolerance.
  EXPECT_NEAR(up.x.y, 0.0f, 1e-3f) << "its side stays level";
  expectAxes(drawn("BOTH", 0.0f), camera, "FLAT with FLATUP");
  // Its own spin still turns it about the line of sight: a quarter turn in one second.
  MAT34 spun = level;
  // AVEL 0 0 90 over the step of 1 second is 90 degrees, or 16384 units. The turn is local, so it
  // goes about the shape's own z axis after it has been made to face the camera.
  qvMtxRotateLocalZ(&spun, 16384);
  expectAxes(drawn("SPIN", 1.0f), spun, "spinning FLATUP");
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  // Opens the device scene again that was ended before the viewport was begun.
  ASSERT_EQ(d3dBeginScene(), 1);
}
