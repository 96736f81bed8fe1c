// Lights, the light script, the device light switch and projected shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvscene/qvscene.h"
#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/qvio/par_fixture.h"
#include "tests/support/gl_device.h"

namespace {

// The light limit reported to the scene code in place of a real device's. Tests that need another
// limit change it before they create lights.
int g_maxLights = 8;
int maxLights() { return g_maxLights; }

// Gives each test an empty scene and a device limit of eight lights, without opening a device.
class Lights : public testing::Test {
 protected:
  void SetUp() override {
    // Set again for each test, because one of the device tests raises it.
    g_maxLights = 8;
    parTestDataDir();  // the file system's data folder, before any script is looked up
    // The query is a plain function pointer that belongs to no scene, so it is installed before
    // the first light is made and taken back in TearDown.
    qvscnSetMaxLightsQuery(&maxLights);
    scene = qvscnCreate();
    root = qvscnGetRootCrd(scene);
  }
  void TearDown() override {
    qvscnDestroy(scene);
    qvscnSetMaxLightsQuery(nullptr);
  }
  // Writes a light script and reads it into the scene.
  int load(const std::string& text, int replace = 0, const char* name = "lights.txt") {
    parTestWrite(name, text);
    return qvscnLoadLights(scene, name, replace);
  }
  int count(int kind) {
    int n = 0;
    for (LIGHTSOURCE* l = qvscnGetFirstLight(scene, kind); l; l = l->next) ++n;
    return n;
  }
  SCENE* scene = nullptr;
  CRD* root = nullptr;
};
using LightsDeathTest = Lights;

// The direction a light shines in: the z axis of its frame, measured against the scene's root. The
// fourth float is dropped.
VEC3 axisZ(LIGHTSOURCE* l) {
  float v[4];
  qvcrdGetAxis(l->crd, qvscnGetRootCrd(l->scene), v, 'z');
  return {v[0], v[1], v[2]};
}

// One omni light stays alive throughout, so the spot and the directional light take turns in the
// second slot. The loop makes 40 lights under a limit that allows seven, so a slot or a count that
// leaked would end the test early.
TEST_F(Lights, SlotsAreReusedAndTheCountFollowsTheLiving) {
  CRD* f = crdCreate(root);
  LIGHTSOURCE* first = qvlightCreateOmni(f, 1, 2, 3, 10, 1);
  // A light holds one internal reference on its frame. After the loop the count must be back at
  // one, and at zero once the omni light goes.
  EXPECT_EQ(f->int_refs, 1);
  for (int i = 0; i < 20; ++i) {
    LIGHTSOURCE* l = qvlightCreateSpot(f, 0, 0, 0, 5, 1, 1);
    EXPECT_EQ(qvscnGetNumLights(scene), 2);
    qvlightDestroy(l);
    LIGHTSOURCE* again = qvlightCreateDir(f, 0, 0, 0, 1);
    EXPECT_EQ(again, l) << "the freed slot is taken first";
    qvlightDestroy(again);
  }
  EXPECT_EQ(qvscnGetNumLights(scene), 1);
  EXPECT_EQ(qvscnGetFirstLight(scene, QVLIGHT_OMNI), first);
  EXPECT_EQ(qvscnGetFirstLight(scene, QVLIGHT_SPOT), nullptr);
  EXPECT_EQ(f->int_refs, 1);
  qvlightDestroy(first);
  EXPECT_EQ(f->int_refs, 0);
}

// Colours go in on a scale of 0 to 255 and reach the device values as 0 to 1, so 51 becomes 51 /
// 255 = 0.2. The getter still answers on the 0 to 255 scale.
TEST_F(Lights, KindValuesColourAndRange) {
  CRD* f = crdCreate(root);
  LIGHTSOURCE* s = qvlightCreateSpot(f, 255, 51, 0, 20, 2, 1);
  EXPECT_EQ(s->d3d.type, 2u);
  EXPECT_FLOAT_EQ(s->d3d.diffuse.r, 1.0f);
  EXPECT_NEAR(s->d3d.diffuse.g, 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(s->d3d.specular.g, s->d3d.diffuse.g);
  EXPECT_FLOAT_EQ(s->d3d.ambient.a, 1.0f);
  EXPECT_FLOAT_EQ(s->d3d.ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(s->d3d.attenuation1, 1.0f);
  EXPECT_FLOAT_EQ(s->d3d.falloff, 1.0f);
  // A beam width of 2 gives 40 degrees, which is 2 pi / 9 radians, for the inner and the outer
  // cone alike.
  EXPECT_NEAR(s->d3d.theta, 2 * 3.14159265f / 9, 1e-6f);
  EXPECT_FLOAT_EQ(s->d3d.phi, s->d3d.theta);
  // The sphere keeps the squared range, 20 * 20 = 400, so it has to follow each accepted change of
  // range: 3 gives 9 below.
  EXPECT_FLOAT_EQ(s->sphere.r2, 400.0f);
  // A range of zero or less is ignored, and both the range and the squared radius keep their
  // former values.
  for (float bad : {0.0f, -3.0f}) {
    qvlightSetRange(s, bad);
    EXPECT_FLOAT_EQ(s->d3d.range, 20.0f);
    EXPECT_FLOAT_EQ(s->sphere.r2, 400.0f);
  }
  qvlightSetRange(s, 3);
  EXPECT_FLOAT_EQ(s->sphere.r2, 9.0f);
  float r, g, b;
  qvlightSetColour(s, 10, 20, 30);
  qvlightGetColour(s, &r, &g, &b);
  EXPECT_EQ(r + g + b, 60.0f);
  qvlightSetOn(s, 0);
  EXPECT_EQ(qvlightIsOn(s), 0);
}

// The limit counts one light less than the device reports: with eight, the seventh creation
// succeeds and the eighth is fatal. EXPECT_DEATH runs its statement in a child process, so the
// scene here still holds seven lights when the spot light is tried.
TEST_F(LightsDeathTest, EightDeviceLightsAllowSeven) {
  CRD* f = crdCreate(root);
  for (int i = 0; i < 7; ++i) qvlightCreateOmni(f, 1, 1, 1, 1, 1);
  EXPECT_EQ(qvscnGetNumLights(scene), 7);
  EXPECT_DEATH(qvlightCreateDir(f, 1, 1, 1, 1), "qvlightCreateDir\\(\\) - Too many lights!");
  EXPECT_DEATH(qvlightCreateSpot(f, 1, 1, 1, 1, 1, 1), "qvlightCreateSpot\\(\\) - Too many lights!");
}

TEST_F(Lights, AmbientClampsAndMakesNoFrame) {
  const int frames = qvscnGetNumCrds(scene);
  ASSERT_EQ(load("[BEGINLIGHT]\nTYPE ambient\nINTENSITY 300 -4 127.6\n[ENDLIGHT]\n"), 1);
  // 300 is cut to 255 (FF), -4 is raised to 0, and 127.6 rounds to 128 (80); truncation would have
  // given 7F. The top byte stays zero.
  EXPECT_EQ(qvscnGetAmbient(scene), 0x00FF0080u);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames);
  EXPECT_EQ(qvscnGetNumLights(scene), 0);
}

TEST_F(Lights, ScriptDefaultsAndDirections) {
  ASSERT_EQ(load("[BEGINLIGHT]\nTYPE OMNI\n[ENDLIGHT]\n"
                 "[BEGINLIGHT]\nTYPE spot\nPOSITION 1 2 3\nATTENDIST 7\nBEAMWIDTH 3\nLIGHTSWITCH OFF\n"
                 "DIRECTION xyz 0 -1 0\nATTENRATE 0.5\nSHDWSTRENGTH 255\n[ENDLIGHT]\n"),
            1);
  LIGHTSOURCE* o = qvscnGetFirstLight(scene, QVLIGHT_OMNI);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->d3d.range, 100.0f);
  // Without an INTENSITY line each channel is 255, and 3 * 255 = 765.
  EXPECT_FLOAT_EQ(o->red + o->green + o->blue, 765.0f);
  EXPECT_EQ(o->on, 1u);
  LIGHTSOURCE* s = qvscnGetFirstLight(scene, QVLIGHT_SPOT);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->d3d.range, 7.0f);
  EXPECT_EQ(s->beam_width, 3);
  EXPECT_EQ(s->on, 0u);
  float pos[4];
  qvcrdGetPosition(s->crd, root, pos);
  // The weights 1, 10 and 100 check three coordinates at once: 1 + 20 + 300 = 321, and swapping
  // any two of them would change the sum.
  EXPECT_FLOAT_EQ(pos[0] + pos[1] * 10 + pos[2] * 100, 321.0f);
  EXPECT_NEAR(axisZ(s).y, -1.0f, 1e-5f);

  // The word after DIRECTION picks the reading: "ang", in either case, takes degrees about X and
  // then Y, while the other words here take a vector. The vector need not be of unit length: 3 0 4
  // has length 5 and gives 0.6, 0, 0.8. A zero vector leaves the light along +z.
  struct Case {
    const char* direction;
    VEC3 z;
  } cases[] = {
      {"vec 0 1 0", {0, 1, 0}},
      {"xyz 0 0 0", {0, 0, 1}},
      {"ang 90 0", {0, -1, 0}},  // +Y toward +Z: (0,0,1) turned a quarter about X
      {"ANG 0 90", {1, 0, 0}},
      {"d 3 0 4", {0.6f, 0, 0.8f}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load(std::string("[BEGINLIGHT]\nTYPE directional\nDIRECTION ") + c.direction + "\n[ENDLIGHT]\n", 1), 1);
    LIGHTSOURCE* d = qvscnGetFirstLight(scene, QVLIGHT_DIR);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qvscnGetNumLights(scene), 1) << "replace took the earlier lights";
    const VEC3 z = axisZ(d);
    EXPECT_NEAR(z.x, c.z.x, 1e-4f) << c.direction;
    EXPECT_NEAR(z.y, c.z.y, 1e-4f) << c.direction;
    EXPECT_NEAR(z.z, c.z.z, 1e-4f) << c.direction;
  }
}

// Replacing destroys the old lights, but a frame goes with its light only when nothing else refers
// to it. The extra external reference stands for such another holder.
TEST_F(Lights, ReplaceKeepsSharedFramesAndAMissingFileChangesNothing) {
  CRD* shared = crdCreate(root);
  ++shared->ext_refs;
  qvlightCreateOmni(shared, 1, 1, 1, 5, 1);
  CRD* own = crdCreate(root);
  qvlightCreateDir(own, 1, 1, 1, 1);
  // Replace is asked for here too, yet the lights survive: a script that can't be found removes
  // nothing.
  EXPECT_EQ(qvscnLoadLights(scene, "no-such-lights.txt", 1), 0);
  EXPECT_EQ(qvscnGetNumLights(scene), 2);
  const int frames = qvscnGetNumCrds(scene);
  // A script with only a blank line still counts as read, so it clears the scene and adds no
  // light.
  ASSERT_EQ(load("\n", 1), 1);
  EXPECT_EQ(qvscnGetNumLights(scene), 0);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames - 1) << "only the frame nobody else holds goes";
  EXPECT_TRUE(shared->in_use);
  EXPECT_EQ(shared->int_refs, 0);
  --shared->ext_refs;
}

// Numbers and words read as in every keyword script: up to the first stray character, 0 when
// missing; a script that ends inside a block makes no light of it.
TEST_F(Lights, NumbersReadAsTheParserReadsThem) {
  // Besides stray characters, the table covers hexadecimal (0x10 is 16), a beam width of 2.9 cut
  // to 2, and missing numbers: "ang 90" reads its second angle as 0, so the light points straight
  // down. An unclosed block is no error; the load still returns 1.
  struct Case {
    const char* text;
    int kind;  // of the one light made, 0 for none
    float green, range, z;
    int beam;
    float axisY;  // of the light's frame
  } cases[] = {
      {"TYPE omni\nINTENSITY 1 2x 3\n[ENDLIGHT]\n", QVLIGHT_OMNI, 2, 100, 0, 0, 0},
      {"TYPE omni\nATTENDIST 100.0f\nPOSITION 1 2\n[ENDLIGHT]\n", QVLIGHT_OMNI, 255, 100, 0, 0, 0},
      {"TYPE omni\nINTENSITY 9, 8x ; a comment\n[ENDLIGHT]\n", QVLIGHT_OMNI, 8, 100, 0, 0, 0},
      {"TYPE omni\nPOSITION 1 2 3q\nATTENDIST 0x10\n[ENDLIGHT]\n", QVLIGHT_OMNI, 255, 16, 3, 0, 0},
      {"TYPE spot\nBEAMWIDTH 2.9\nDIRECTION ang 90\n[ENDLIGHT]\n", QVLIGHT_SPOT, 255, 100, 0, 2, -1},
      {"TYPE spot\nBEAMWIDTH\nDIRECTION\n[ENDLIGHT]\n", QVLIGHT_SPOT, 255, 100, 0, 0, 0},
      {"TYPE omni\nINTENSITY 1 2 3\n", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(load(std::string("[BEGINLIGHT]\n") + c.text, 1), 1);
    ASSERT_EQ(qvscnGetNumLights(scene), c.kind ? 1 : 0);
    if (!c.kind) continue;
    LIGHTSOURCE* l = qvscnGetFirstLight(scene, c.kind);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->green, c.green);
    EXPECT_FLOAT_EQ(l->d3d.range, c.range);
    float pos[4];
    qvcrdGetPosition(l->crd, root, pos);
    EXPECT_FLOAT_EQ(pos[2], c.z);
    EXPECT_EQ(l->beam_width, c.beam);
    EXPECT_NEAR(axisZ(l).y, c.axisY, 1e-5f);
  }
}

TEST_F(LightsDeathTest, BadTypesAndStrengthsAreFatal) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[BEGINLIGHT]\nINTENSITY 1 2 3\n[ENDLIGHT]\n", "Light type not set at 3"},
      {"[BEGINLIGHT]\nTYPE omni\n[ENDLIGHT]\n[ENDLIGHT]\n", "Light type not set at 4"},
      {"[BEGINLIGHT]\nTYPE lamp\n", "Unknown type of light at 2"},
      {"[BEGINLIGHT]\nTYPE\n", "Unknown type of light at 2"},
      {"[BEGINLIGHT]\nSHDWSTRENGTH 256\n", "Shadow strength out of range"},
      {"[BEGINLIGHT]\nSHDWSTRENGTH -1\n", "Shadow strength out of range"},
  };
  for (const Case& c : cases) EXPECT_DEATH(load(c.text, 0, "bad.txt"), c.message) << c.text;
}

// ---- The device side, on the recording device. ----

class DeviceLights : public Lights {
 protected:
  // The device is opened before the scene is made, and TearDown goes the other way: lights off
  // while scene and device both exist, then the scene, then the device.
  void SetUp() override {
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_TRUE(gltest::openRecordingDevice());
    Lights::SetUp();
  }
  void TearDown() override {
    d3dLightsEnd();
    Lights::TearDown();
    qvdevClose();
  }
  static int deviceOn(const LIGHTSOURCE* l) {
    // Starts at -1, so an answer that was not written matches neither on nor off.
    int on = -1;
    EXPECT_EQ(plgfxGetLightEnable(l->index, &on), 0);
    return on;
  }
};

// The omni light sits at x = 5 with range 10. Spheres at 15 and -5 are 10 away and lit; those at
// 16 and -6 are 11 away, exactly range plus radius, and unlit. The last case returns to 15 to show
// that a light switched off comes on again. The third light would reach every sphere but was
// created off.
TEST_F(DeviceLights, OmniReachesASphereAtTenAndNotAtEleven) {
  CRD* f = crdCreate(root);
  qvcrdTranslateParent(f, 5, 0, 0);
  LIGHTSOURCE* omni = qvlightCreateOmni(f, 255, 255, 255, 10, 1);
  LIGHTSOURCE* dir = qvlightCreateDir(crdCreate(root), 255, 255, 255, 1);
  LIGHTSOURCE* off = qvlightCreateOmni(f, 255, 255, 255, 1000, 0);
  d3dLightsBegin(scene, 0);
  // The directional light was made second, so its index comes from d3dLightsBegin and not from the
  // order of creation.
  EXPECT_EQ(dir->index, 0u) << "directional lights are numbered first";
  struct Case {
    float x;
    int on;
  } cases[] = {{15, 1}, {16, 0}, {-5, 1}, {-6, 0}, {15, 1}};
  for (const Case& c : cases) {
    const SPHERE s{c.x, 0, 0, 1};
    d3dLightsSelect(&s);
    EXPECT_EQ(static_cast<int>(omni->enabled), c.on) << c.x;
    EXPECT_EQ(deviceOn(omni), c.on) << c.x;
    EXPECT_EQ(deviceOn(dir), 1);
    EXPECT_EQ(off->enabled, 0u);
  }
  d3dLightsSelect(nullptr);
  EXPECT_EQ(omni->enabled, 0u) << "without a sphere only directional lights stay";
  EXPECT_EQ(dir->enabled, 1u);
  d3dLightsEnd();
  EXPECT_EQ(deviceOn(dir), 0);
}

TEST_F(DeviceLights, DirectionalColoursDoubledForTheDeviceOnly) {
  CRD* f = crdCreate(root);
  const VEC3 down{0, -1, 0};
  qvcrdAlignAxis(f, root, &down, 'z');
  LIGHTSOURCE* dir = qvlightCreateDir(f, 100, 50, 0, 1);
  for (int doubled : {0, 1}) {
    d3dLightsBegin(scene, doubled);
    PLGFXLIGHT got{};
    ASSERT_EQ(plgfxGetLight(dir->index, &got), 0);
    EXPECT_NEAR(got.diffuse.r, (doubled ? 2 : 1) * 100 / 255.0f, 1e-5f);
    EXPECT_NEAR(got.direction[1], -1.0f, 1e-5f);
    // The light's own colour must stay at 100 / 255. If doubling were written back, each further
    // d3dLightsBegin would brighten it again.
    EXPECT_NEAR(dir->d3d.diffuse.r, 100 / 255.0f, 1e-5f);
  }
}

TEST_F(DeviceLights, LightsNumberedPastTheDeviceTableAreNeverSent) {
  g_maxLights = PLGFX_MAX_LIGHTS + 4;  // a device claiming more lights than the table holds
  CRD* f = crdCreate(root);
  LIGHTSOURCE* lights[PLGFX_MAX_LIGHTS + 2];
  // All of these lie at the origin within reach of the sphere below, so only the index can decide
  // which of them are enabled.
  for (LIGHTSOURCE*& l : lights) l = qvlightCreateOmni(f, 255, 255, 255, 10, 1);
  d3dLightsBegin(scene, 0);
  const SPHERE s{0, 0, 0, 1};
  d3dLightsSelect(&s);
  int sent = 0, unsent = 0;
  for (LIGHTSOURCE* l : lights) {
    // Sorted by the index each light was given, so the test doesn't depend on the order in which
    // lights are numbered.
    if (l->index < static_cast<uint32_t>(PLGFX_MAX_LIGHTS)) {
      ++sent;
      EXPECT_EQ(l->enabled, 1u);
    } else {
      ++unsent;
      EXPECT_EQ(l->enabled, 0u);
    }
  }
  EXPECT_EQ(sent, PLGFX_MAX_LIGHTS);
  EXPECT_EQ(unsent, 2);
}

// ---- Shadows. ----

const float kMin[3] = {-1, 0, -2}, kMax[3] = {1, 1, 2};

TEST_F(Lights, TwoCastersSideBySideShareOneBox) {
  CRD* light = crdCreate(root);
  const VEC3 down{0, -1, 0};
  qvcrdAlignAxis(light, root, &down, 'z');
  CRD* a = crdCreate(root);
  CRD* b = crdCreate(root);
  qvcrdTranslateParent(b, 5, 0, 0);
  SHDW* s = qvshdwCreate(scene, light, 128);
  qvshdwAddCaster(s, a, nullptr, kMin, kMax, nullptr);
  qvshdwAddCaster(s, b, nullptr, kMin, kMax, nullptr);  // the newest: the box is in b's space
  EXPECT_EQ(s->changed, 1u);
  qvshdwProjectFixed(s);
  // Caster a stands 5 to the left of b, so its -1 to 1 becomes -6 to -4 in b's space. Joined with
  // b's own -1 to 1, that makes -6 to 1.
  EXPECT_FLOAT_EQ(s->caster_min[0], -6.0f);
  EXPECT_FLOAT_EQ(s->caster_max[0], 1.0f);
  EXPECT_FLOAT_EQ(s->caster_min[2], -2.0f);
  EXPECT_FLOAT_EQ(s->caster_max[2], 2.0f);
  // The box reaches 250 past the casters along the light, downwards in the world.
  EXPECT_NEAR(s->box_max[2] - s->box_min[2], 1.0f + 250.0f, 1e-3f);
  // The corners are in world space: b's -6 to 1 moved by 5 gives x from -1 to 6, and y runs from
  // the casters' top at 1 down to 250 below their base at 0.
  float lowY = 1e9f, highY = -1e9f, lowX = 1e9f, highX = -1e9f;
  for (const BOXCORNER& c : s->corners.c) {
    lowY = std::fmin(lowY, c.y);
    highY = std::fmax(highY, c.y);
    lowX = std::fmin(lowX, c.x);
    highX = std::fmax(highX, c.x);
  }
  EXPECT_NEAR(highY, 1.0f, 1e-3f);
  EXPECT_NEAR(lowY, -250.0f, 1e-3f);
  EXPECT_NEAR(lowX, -1.0f, 1e-3f);
  EXPECT_NEAR(highX, 6.0f, 1e-3f);
  // A point under the casters is inside every face; one beside them is outside one.
  auto inside = [&](VEC3 p) {
    // Plane 0 is left out of this check. The normals point outwards, so a positive distance beyond
    // the small tolerance puts the point outside.
    for (int i = 1; i < 6; ++i)
      if (s->planes[i].a * p.x + s->planes[i].b * p.y + s->planes[i].c * p.z + s->planes[i].d > 1e-3f) return false;
    return true;
  };
  EXPECT_TRUE(inside({2, -10, 0}));
  EXPECT_FALSE(inside({9, -10, 0}));
  EXPECT_FALSE(inside({2, -300, 0}));
}

// With both z axes parallel, a sideways axis built from the two would have no length, and dividing
// by it would spread NaN through the box. The sums below catch this, since one NaN or infinity
// makes the whole sum non-finite. The depth is the casters' 4 along z plus 250.
TEST_F(Lights, LightAlongTheCasterAxisStillGivesAFiniteVolume) {
  CRD* light = crdCreate(root);  // Z along +z, the same as the caster's
  CRD* a = crdCreate(root);
  SHDW* s = qvshdwCreate(scene, light, 255);
  qvshdwAddCaster(s, a, nullptr, kMin, kMax, nullptr);
  qvshdwProjectFixed(s);
  for (const BOXCORNER& c : s->corners.c) EXPECT_TRUE(std::isfinite(c.x + c.y + c.z));
  for (const QVPLANE& p : s->planes) EXPECT_TRUE(std::isfinite(p.a + p.b + p.c + p.d));
  EXPECT_NEAR(s->box_max[2] - s->box_min[2], 4.0f + 250.0f, 1e-3f);
}

TEST_F(Lights, DestroyFreesTheCasterLinksAndKeepsTheirFrames) {
  CRD* light = crdCreate(root);
  SHDW* s = qvshdwCreate(scene, light, 10);
  SHDW* t = qvshdwCreate(scene, light, 10);
  EXPECT_EQ(qvscnGetFirstShdw(scene), t) << "newest first";
  CRD* c[3];
  for (CRD*& f : c) {
    f = crdCreate(root);
    qvshdwAddCaster(s, f, nullptr, kMin, kMax, nullptr);
  }
  EXPECT_EQ(s->caster_count, 3);
  const int frames = qvscnGetNumCrds(scene);
  qvshdwDestroy(s);
  EXPECT_EQ(qvscnGetNumShdws(scene), 1);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames);
  for (CRD* f : c) EXPECT_TRUE(f->in_use);
  // Shadow t still holds its own slot, so getting the address of s back proves that the destroyed
  // one was reused. A strength of 0 is accepted.
  EXPECT_EQ(qvshdwCreate(scene, light, 0), s) << "the freed slot comes back first";
}

}  // namespace
