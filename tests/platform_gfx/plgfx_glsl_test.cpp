// The fixed-function state key and the shader generator: keys from device states, every option's
// programs compiled on the OpenGL device offscreen, and the stage operations checked on pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_glsl.h"
#include "platform/window/plwin.h"
#include "tests/support/gl_window.h"

namespace {
constexpr int kSize = 32;
// Vertex colours and the texture factor the pixel cases combine (ARGB).
constexpr uint32_t kDiffuse = 0x80C04020u, kSpecular = 0x00204060u, kFactor = 0x40FF8000u;

// The fields lie in the order kFvf describes, because drawQuad hands the array to the device as
// raw vertex memory. Change the two together.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | PLGFX_FVF_SPECULAR;

// The window is static and shared by the suite, while SetUp resets states and opens a scene for
// each test and TearDown closes it. States that SetUp does not touch, such as enabled lights and
// range fog, carry over from one test to the next, so a test that turns them on has to turn them
// off again.
class GlStages : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(gltest::openLayer("GlslTest", kSize, false, &window)); }
  static void TearDownTestSuite() { gltest::closeLayer(window, "GlslTest"); }
  void SetUp() override {
    // Every case starts from the device defaults of the stages it may touch.
    for (uint32_t i = 0; i < PLGFX_MAX_STAGES; ++i) {
      // Stage 0 multiplies texture by current and the later stages are off. Since an untextured
      // stage reads white, a test that leaves these settings alone sees the vertex or lit colour
      // unchanged.
      plgfxSetTextureStageState(i, PLGFX_TSS_COLOROP, i == 0 ? PLGFX_TOP_MODULATE : PLGFX_TOP_DISABLE);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAOP, i == 0 ? PLGFX_TOP_SELECTARG1 : PLGFX_TOP_DISABLE);
      plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
      plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG2, PLGFX_TA_CURRENT);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG1, PLGFX_TA_TEXTURE);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG2, PLGFX_TA_CURRENT);
    }
    plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_TEXTUREFACTOR, kFactor);
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_FOGENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
    const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With three identity matrices a camera-space position is also its clip-space position, which
    // pointPixel and the lighting tests rely on to find their point.
    for (int t : {PLGFX_TS_WORLD, PLGFX_TS_VIEW, PLGFX_TS_PROJECTION}) plgfxSetTransform(t, ident);
    // The scene stays open for the whole test body. The clear to black matters to pointPixel,
    // which takes the brightest value it finds.
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  }
  void TearDown() override { plgfxEndScene(); }

  // Draws a strip over the whole back buffer in device coordinates. All four corners have the same
  // colours, so interpolation changes nothing and any pixel can be compared with the expected
  // value. A failed ASSERT here leaves this helper but not the test that called it.
  static void drawQuad() {
    const float e = static_cast<float>(kSize);
    const Vertex v[4] = {{0, 0, 0.5f, 1, kDiffuse, kSpecular}, {e, 0, 0.5f, 1, kDiffuse, kSpecular},
                         {0, e, 0.5f, 1, kDiffuse, kSpecular}, {e, e, 0.5f, 1, kDiffuse, kSpecular}};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, v, 4), PLGFX_OK);
  }
  // The colour (RGB) of a back-buffer pixel.
  static uint32_t pixel(int x, int y) { return gltest::backPixel(x, y); }
  // The colour at the pixel a camera-space point lands on under identity transforms (the brightest
  // of the pixels around it, so that rounding of the point's position does not matter).
  static uint32_t pointPixel(float px, float py) {
    // Maps -1..1 to pixels with y pointing down: the point (0.75, 0) gives cx = 1.75 * 16 = 28 and
    // cy = 16.
    int cx = static_cast<int>(std::lround((px + 1.0f) * kSize / 2)), cy = static_cast<int>(std::lround((1.0f - py) * kSize / 2));
    uint32_t best = 0;
    for (int y = cy - 2; y <= cy + 1; ++y) {
      for (int x = cx - 1; x <= cx + 1; ++x) {
        // A point near the border has neighbours outside the back buffer, and those are skipped.
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
        uint32_t v = pixel(x, y);
        // Takes the maximum channel by channel and leaves the other bits of best alone: 102030
        // merged with 400010 gives 402030. The channels of the result may therefore come from
        // different pixels, which is harmless when a single point lies on black.
        for (int sh = 0; sh < 24; sh += 8) best = std::max(best & (255u << sh), v & (255u << sh)) | (best & ~(255u << sh));
      }
    }
    return best;
  }
  static PLHWND window;
};
PLHWND GlStages::window = nullptr;

// Channels may differ by this much from the formula evaluated on 8-bit inputs (rounding of the
// inputs and of the framebuffer's conversion).
constexpr int kTolerance = 2;
// Compares the three low bytes one by one and ignores the top byte, so alpha plays no part.
// Against C04020, BE4222 passes with differences of 2, while BD4020 fails with a difference of 3.
// It returns an AssertionResult so that EXPECT_TRUE prints both colours.
testing::AssertionResult near(uint32_t got, uint32_t want) {
  for (int sh = 0; sh < 24; sh += 8) {
    int a = static_cast<int>((got >> sh) & 255u), b = static_cast<int>((want >> sh) & 255u);
    if (std::abs(a - b) > kTolerance) {
      char text[64];
      snprintf(text, sizeof text, "got %06X, want %06X", got, want);
      return testing::AssertionFailure() << text;
    }
  }
  return testing::AssertionSuccess();
}

// The case table fills these fields by position, so their order is part of the table's format:
// operation, then two arguments, for colour and then for alpha.
struct StageSet {
  uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
};
struct StageCase {
  const char* name;
  std::vector<StageSet> stages;  // from stage 0; the next stage is disabled
  // When set, the vertex specular is added after the last stage: C04020 + 204060 = E08080.
  int specularEnable;
  uint32_t want;                 // RGB
};

// Short names keep each case on one row. INV and REP are modifiers or'ed onto a source; with both,
// replication comes first: diffuse alpha 80 becomes 808080 and its complement is 7F7F7F.
constexpr uint32_t D = PLGFX_TA_DIFFUSE, C = PLGFX_TA_CURRENT, X = PLGFX_TA_TEXTURE, F = PLGFX_TA_TFACTOR,
                   S = PLGFX_TA_SPECULAR, INV = PLGFX_TA_COMPLEMENT, REP = PLGFX_TA_ALPHAREPLICATE;
constexpr uint32_t SEL1 = PLGFX_TOP_SELECTARG1, SEL2 = PLGFX_TOP_SELECTARG2, OFF = PLGFX_TOP_DISABLE;
// A second stage that shows the first stage's alpha as grey.
constexpr StageSet kShowAlpha = {SEL1, C | REP, C, SEL1, C, C};

// Diffuse C0 40 20 alpha 80, specular 20 40 60 alpha 00, factor FF 80 00 alpha 40; an untextured
// stage reads opaque white.
const StageCase kCases[] = {
    {"select diffuse", {{SEL1, D, C, SEL1, D, D}}, 0, 0xC04020},
    {"select factor as arg 2", {{SEL2, D, F, SEL1, D, D}}, 0, 0xFF8000},
    {"select specular", {{SEL1, S, D, SEL1, D, D}}, 0, 0x204060},
    {"modulate untextured", {{PLGFX_TOP_MODULATE, X, C, SEL1, D, D}}, 0, 0xC04020},
    {"modulate", {{PLGFX_TOP_MODULATE, D, F, SEL1, D, D}}, 0, 0xC02000},
    {"modulate 2x", {{PLGFX_TOP_MODULATE2X, D, S, SEL1, D, D}}, 0, 0x302018},
    {"modulate 4x", {{PLGFX_TOP_MODULATE4X, D, S, SEL1, D, D}}, 0, 0x604030},
    {"add saturates", {{PLGFX_TOP_ADD, D, F, SEL1, D, D}}, 0, 0xFFC020},
    {"add signed", {{PLGFX_TOP_ADDSIGNED, D, S, SEL1, D, D}}, 0, 0x600000},
    {"add signed 2x", {{PLGFX_TOP_ADDSIGNED2X, D, S, SEL1, D, D}}, 0, 0xC10101},
    {"subtract clamps at 0", {{PLGFX_TOP_SUBTRACT, D, S, SEL1, D, D}}, 0, 0xA00000},
    {"add smooth", {{PLGFX_TOP_ADDSMOOTH, D, S, SEL1, D, D}}, 0, 0xC87074},
    {"blend diffuse alpha", {{PLGFX_TOP_BLENDDIFFUSEALPHA, F, S, SEL1, D, D}}, 0, 0x906030},
    {"blend current alpha", {{PLGFX_TOP_BLENDCURRENTALPHA, F, S, SEL1, D, D}}, 0, 0x906030},
    {"blend factor alpha", {{PLGFX_TOP_BLENDFACTORALPHA, D, S, SEL1, D, D}}, 0, 0x484050},
    {"modulate alpha add colour", {{PLGFX_TOP_MODULATEALPHA_ADDCOLOR, D, S, SEL1, D, D}}, 0, 0xD06050},
    {"modulate colour add alpha", {{PLGFX_TOP_MODULATECOLOR_ADDALPHA, D, S, SEL1, D, D}}, 0, 0x98908C},
    {"dot product", {{PLGFX_TOP_DOTPRODUCT3, D, S, SEL1, D, D}}, 0, 0x0E0E0E},
    {"complement", {{SEL1, D | INV, C, SEL1, D, D}}, 0, 0x3FBFDF},
    {"alpha replicate", {{SEL1, F | REP, C, SEL1, D, D}}, 0, 0x404040},
    {"complement of replicated alpha", {{SEL1, D | INV | REP, C, SEL1, D, D}}, 0, 0x7F7F7F},
    {"specular added after the stages", {{SEL1, D, C, SEL1, D, D}}, 1, 0xE08080},
    {"stage 0 disabled shows diffuse", {{OFF, F, F, OFF, F, F}}, 0, 0xC04020},
    {"three stages", {{SEL1, D, C, SEL1, D, D}, {PLGFX_TOP_MODULATE, C, F, SEL1, C, C}, {PLGFX_TOP_ADD, C, S, SEL1, C, C}},
     0, 0xE06060},
    {"cascade stops at the first disabled stage", {{SEL1, D, C, SEL1, D, D}, {OFF, F, F, OFF, F, F}, {SEL1, F, F, SEL1, F, F}},
     0, 0xC04020},
    // Alpha operations, seen through a second stage.
    {"alpha select diffuse", {{SEL1, D, C, SEL1, D, D}, kShowAlpha}, 0, 0x808080},
    {"alpha of an untextured stage is opaque", {{SEL1, D, C, SEL1, X, D}, kShowAlpha}, 0, 0xFFFFFF},
    {"alpha select specular", {{SEL1, D, C, SEL2, D, S}, kShowAlpha}, 0, 0x000000},
    {"alpha modulate", {{SEL1, D, C, PLGFX_TOP_MODULATE, D, F}, kShowAlpha}, 0, 0x202020},
    {"alpha add", {{SEL1, D, C, PLGFX_TOP_ADD, D, F}, kShowAlpha}, 0, 0xC0C0C0},
    {"alpha subtract", {{SEL1, D, C, PLGFX_TOP_SUBTRACT, D, F}, kShowAlpha}, 0, 0x404040},
    {"alpha complement", {{SEL1, D, C, SEL1, F | INV, D}, kShowAlpha}, 0, 0xBFBFBF},
};

// Runs each row of the table as a cascade and compares the pixels with a result worked out by
// hand. For \"modulate\", C0 * FF / FF = C0, 40 * 80 / FF = 20 and 20 * 00 = 0, so C02000. For
// \"add signed\", C0 + 20 - 80 = 60 and the other channels come to 0. \"Add signed 2x\" expects 01
// in green and blue because the bias is one half, 127.5 in bytes, and twice the remaining 0.5 is
// 1.
TEST_F(GlStages, StageOperationsMatchTheirFormulas) {
  for (const StageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Runs one step past the case's own stages to disable the next one. That ends the cascade, so
    // stages left over from a longer earlier case are not reached; a two-stage case writes stages
    // 0 and 1 and disables 2. The second bound keeps a case with the full number of stages within
    // the device's limit.
    for (uint32_t i = 0; i <= c.stages.size() && i < PLGFX_MAX_STAGES; ++i) {
      StageSet st = i < c.stages.size() ? c.stages[i] : StageSet{OFF, X, C, OFF, X, C};
      plgfxSetTextureStageState(i, PLGFX_TSS_COLOROP, st.colourOp);
      plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG1, st.colourArg1);
      plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG2, st.colourArg2);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAOP, st.alphaOp);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG1, st.alphaArg1);
      plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG2, st.alphaArg2);
    }
    // Set for each case, including those with 0, so that the one specular case does not affect the
    // rows after it.
    plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, static_cast<uint32_t>(c.specularEnable));
    drawQuad();
    // The strip's two triangles meet along the diagonal from top right to bottom left. These
    // pixels lie in the first triangle, beside the shared edge and in the second triangle, so both
    // halves of the quad are checked.
    EXPECT_TRUE(near(pixel(1, 1), c.want));
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), c.want));
    EXPECT_TRUE(near(pixel(kSize - 2, kSize - 2), c.want));
  }
}

// The stage settings are the same for both draws and just the factor changes, so the second colour
// shows that a new factor reaches a program already in use. The new value differs in all three
// colour channels, so a stale factor cannot pass.
TEST_F(GlStages, TextureFactorChangesReachTheProgram) {
  plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, SEL1);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, F);
  drawQuad();
  EXPECT_TRUE(near(pixel(4, 4), 0xFF8000));
  plgfxSetRenderState(PLGFX_RS_TEXTUREFACTOR, 0xFF1234A0u);
  drawQuad();
  EXPECT_TRUE(near(pixel(4, 4), 0x1234A0));
}

TEST_F(GlStages, SteadyStateBuildsNoPrograms) {
  // Two state sets alternate frame after frame: after the first frame every draw finds its program.
  auto frame = [] {
    for (uint32_t op : {PLGFX_TOP_MODULATE, PLGFX_TOP_ADD}) {
      plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, op);
      plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, D);
      plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG2, F);
      drawQuad();
    }
  };
  frame();
  // Read after the first frame and compared as a difference, because earlier tests in the same
  // process may already have built programs.
  uint64_t built = plgfxGlProgramsBuilt();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(plgfxGlProgramsBuilt(), built);
  // The add draw comes last in a frame, so FFC020 is expected: C0 + FF saturates, 40 + 80 = C0 and
  // 20 + 0 = 20. Finding the modulate program by mistake would leave C02000.
  EXPECT_TRUE(near(pixel(4, 4), 0xFFC020));
}

// Keys from device states, without a device.
class FfKey : public testing::Test {
 protected:
  // Builds the state by hand, with no device behind it. Disabling every stage first and then
  // setting up stage 0 gives the same operations as the GlStages defaults, so the base key has one
  // active stage.
  void SetUp() override {
    memset(&state, 0, sizeof state);
    for (auto& t : state.stageState) {
      t[PLGFX_TSS_COLOROP] = t[PLGFX_TSS_ALPHAOP] = PLGFX_TOP_DISABLE;
    }
    state.stageState[0][PLGFX_TSS_COLOROP] = PLGFX_TOP_MODULATE;
    state.stageState[0][PLGFX_TSS_ALPHAOP] = PLGFX_TOP_SELECTARG1;
  }
  PlgfxFfKey key(uint32_t fvf = PLGFX_FVF_XYZ | PLGFX_FVF_DIFFUSE) { return plgfxFfKeyFromState(state, fvf, 0, 0); }
  PlgfxState state;
};

// Checks both directions of the key. A state with no visible effect has to give the base key, or
// equal drawing would be split over several keys; a state that changes the picture has to give a
// different one, or a draw would use a program made for other settings.
TEST_F(FfKey, StatesThatCannotShowMakeNoNewKey) {
  const PlgfxFfKey base = key();
  struct Change {
    const char* name;
    // A plain function pointer is enough because the lambdas in the tables capture nothing.
    void (*apply)(PlgfxState&);
  };
  const Change unseen[] = {
      {"a stage after the first disabled one",
       [](PlgfxState& s) { s.stageState[2][PLGFX_TSS_COLOROP] = PLGFX_TOP_ADD; }},
      {"the second argument of select 1",
       [](PlgfxState& s) {
         // SetUp gives stage 0 the alpha operation select 1, which does not read this argument.
         s.stageState[0][PLGFX_TSS_ALPHAARG2] = PLGFX_TA_TFACTOR;
       }},
      {"coordinates of an untextured stage",
       [](PlgfxState& s) { s.stageState[0][PLGFX_TSS_TEXCOORDINDEX] = PLGFX_TCI_CAMERASPACENORMAL | 3; }},
      {"fog modes while fog is off", [](PlgfxState& s) { s.renderState[PLGFX_RS_FOGTABLEMODE] = PLGFX_FOG_EXP; }},
      {"material sources while lighting is off",
       [](PlgfxState& s) { s.renderState[PLGFX_RS_DIFFUSEMATERIALSOURCE] = PLGFX_MCS_COLOR2; }},
      {"an always-passing alpha test",
       [](PlgfxState& s) {
         // Turning the test on with a function that passes everything has to give the same key as
         // leaving it off.
         s.renderState[PLGFX_RS_ALPHATESTENABLE] = 1;
         s.renderState[PLGFX_RS_ALPHAFUNC] = PLGFX_CMP_ALWAYS;
       }},
  };
  for (const Change& c : unseen) {
    SCOPED_TRACE(c.name);
    // The state is saved and put back around each change, so a change is compared with the base
    // alone and not with the sum of the earlier ones.
    PlgfxState saved = state;
    c.apply(state);
    PlgfxFfKey k = key();
    EXPECT_TRUE(plgfxFfKeyEqual(k, base));
    // Equal keys need equal hashes, or a hash lookup would miss an entry that is there. The second
    // loop leaves hashes out, because different keys may share one.
    EXPECT_EQ(plgfxFfKeyHash(k), plgfxFfKeyHash(base));
    state = saved;
  }
  const Change seen[] = {
      {"a stage's operation", [](PlgfxState& s) { s.stageState[0][PLGFX_TSS_COLOROP] = PLGFX_TOP_ADD; }},
      {"a second stage", [](PlgfxState& s) { s.stageState[1][PLGFX_TSS_COLOROP] = PLGFX_TOP_ADD; }},
      {"an argument modifier",
       [](PlgfxState& s) { s.stageState[0][PLGFX_TSS_COLORARG1] = PLGFX_TA_TEXTURE | PLGFX_TA_COMPLEMENT; }},
      {"lighting", [](PlgfxState& s) { s.renderState[PLGFX_RS_LIGHTING] = 1; }},
      {"fog", [](PlgfxState& s) { s.renderState[PLGFX_RS_FOGENABLE] = 1; }},
      {"flat shading", [](PlgfxState& s) { s.renderState[PLGFX_RS_SHADEMODE] = PLGFX_SHADE_FLAT; }},
  };
  for (const Change& c : seen) {
    SCOPED_TRACE(c.name);
    PlgfxState saved = state;
    c.apply(state);
    EXPECT_FALSE(plgfxFfKeyEqual(key(), base));
    state = saved;
  }
}

TEST_F(FfKey, OutOfRangeStatesAreContained) {
  state.stageState[0][PLGFX_TSS_COLOROP] = 999;  // unknown: the stage is disabled
  // An operation of 0 in the key stands for a disabled stage.
  EXPECT_EQ(key().stage[0].colourOp, 0);
  state.stageState[0][PLGFX_TSS_COLOROP] = PLGFX_TOP_MODULATE;
  // The source bits and the modifier are handled apart: the unknown source is replaced, and the
  // complement flag survives.
  state.stageState[0][PLGFX_TSS_COLORARG1] = 0x0Fu | PLGFX_TA_COMPLEMENT;  // unknown source reads CURRENT
  EXPECT_EQ(key().stage[0].colourArg[0], PLGFX_TA_CURRENT | PLGFX_TA_COMPLEMENT);
  state.renderState[PLGFX_RS_LIGHTING] = 1;
  // Three lights are on, but the middle one has an unusable type. The key packs the usable ones
  // together, so its count is 2 and its slot 1 describes device light 2, not device light 1.
  state.lightOn[0] = state.lightOn[1] = state.lightOn[2] = 1;
  state.lights[0].type = PLGFX_LIGHT_SPOT;
  state.lights[1].type = 77;  // not a light kind: not counted
  state.lights[2].type = PLGFX_LIGHT_DIRECTIONAL;
  // Asks for 15 coordinate sets, the most this test puts in the field, and the key limits them to
  // 8.
  PlgfxFfKey k = key(PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL | (15u << PLGFX_FVF_TEXCOUNT_SHIFT));
  EXPECT_EQ(k.lightCount, 2);
  EXPECT_EQ(k.lightKind[1], PLGFX_LIGHT_DIRECTIONAL);
  EXPECT_EQ(k.texCount, 8);
  // Pre-transformed vertices are never lit.
  EXPECT_EQ(key(PLGFX_FVF_XYZRHW).lighting, 0);
}

// A table of keys that between them set every option of the key at least once.
std::vector<PlgfxFfKey> optionKeys() {
  std::vector<PlgfxFfKey> keys;
  PlgfxFfKey base;
  // Starts from zero so that a key in the table differs from the plain case just in the fields its
  // entry sets.
  memset(&base, 0, sizeof base);
  base.diffuse = 1;
  base.stage[0] = {PLGFX_TOP_MODULATE, {PLGFX_TA_TEXTURE, PLGFX_TA_DIFFUSE, 0}, PLGFX_TOP_SELECTARG1, {PLGFX_TA_TEXTURE, 0, 0}, 0, 0, 0, 0};
  // Copies base before applying the change, so entries are independent of each other and of their
  // order.
  auto add = [&](auto change) {
    PlgfxFfKey k = base;
    change(k);
    keys.push_back(k);
  };
  // Covers every operation with and without a transform and with and without a texture, four keys
  // for each operation. The loop counts through the operation values, so a new operation must stay
  // within SELECTARG1 to LAST to be compiled here.
  for (int rhw = 0; rhw < 2; ++rhw) {
    for (int bound = 0; bound < 2; ++bound) {
      for (uint8_t op = PLGFX_TOP_SELECTARG1; op <= PLGFX_TOP_LAST; ++op) {
        add([&](PlgfxFfKey& k) {
          k.rhw = static_cast<uint8_t>(rhw);
          k.texCount = 2;
          k.texSize[0] = k.texSize[1] = 2;
          k.stage[0].colourOp = k.stage[0].alphaOp = op;
          k.stage[0].colourArg[1] = k.stage[0].alphaArg[1] = PLGFX_TA_TFACTOR;
          k.stage[0].bound = static_cast<uint8_t>(bound);
          // A stage after a bump stage reads a perturbed lookup.
          k.stage[1] = k.stage[0];
          // The following stage uses a different operation and its own coordinate set, so the
          // generator has to produce code for two unlike stages in one program.
          k.stage[1].colourOp = PLGFX_TOP_MODULATE;
          k.stage[1].alphaOp = PLGFX_TOP_DISABLE;
          k.stage[1].coordIndex = 1;
        });
      }
    }
  }
  for (uint8_t sel = PLGFX_TA_DIFFUSE; sel <= PLGFX_TA_SPECULAR; ++sel) {
    // The modifier bits sit above the source's low four bits, so or'ing keeps the source intact.
    // The four values are neither bit, each one alone, and both together.
    for (uint8_t mod : {0u, 0x10u, 0x20u, 0x30u}) {
      add([&](PlgfxFfKey& k) {
        k.specular = 1;
        k.stage[0].colourArg[0] = k.stage[0].alphaArg[0] = static_cast<uint8_t>(sel | mod);
        k.stage[0].colourArg[2] = static_cast<uint8_t>(sel | mod);
      });
    }
  }
  // Eight stages, each textured from its own coordinate set of every size, with texgen and transforms.
  for (int gen = 0; gen < 4; ++gen) {
    for (int rhw = 0; rhw < 2; ++rhw) {
      add([&](PlgfxFfKey& k) {
        k.rhw = static_cast<uint8_t>(rhw);
        k.normal = 1;
        k.localViewer = static_cast<uint8_t>(gen & 1);
        k.texCount = 8;
        for (int i = 0; i < PLGFX_MAX_STAGES; ++i) {
          // Sizes run 1, 2, 3, 4, 1, 2, 3, 4 over the eight sets.
          k.texSize[i] = static_cast<uint8_t>(1 + i % 4);
          k.stage[i] = k.stage[0];
          k.stage[i].bound = 1;
          // Sets are assigned in reverse, stage 0 reading set 7 and stage 7 reading set 0. No
          // stage reads the set with its own number, so the generator cannot rely on the two being
          // the same.
          k.stage[i].coordIndex = static_cast<uint8_t>(7 - i);
          k.stage[i].texgen = static_cast<uint8_t>(i % 2 ? gen : 0);
          // The low bits cycle through 0 to 4 and the bit of value 8 is added from stage 4 on,
          // which gives 0, 1, 2, 3, 12, 8, 9, 10.
          k.stage[i].transform = static_cast<uint8_t>((i % 5) | (i >= 4 ? 8 : 0));
        }
      });
    }
  }
  add([](PlgfxFfKey& k) {
    k.stage[0].bound = 1;
    k.stage[0].coordIndex = 3;  // a set the vertices do not have
    k.texCount = 1;
    k.texSize[0] = 2;
  });
  // Stops short of ALWAYS, because a key made from a state records that function as no alpha test,
  // and the base key already covers it.
  for (uint8_t f = PLGFX_CMP_NEVER; f < PLGFX_CMP_ALWAYS; ++f) add([&](PlgfxFfKey& k) { k.alphaFunc = f; });
  add([](PlgfxFfKey& k) {
    k.flat = 1;
    k.clip = 1;
    k.specularEnable = 1;
  });
  add([](PlgfxFfKey& k) {
    k.normal = 1;
    k.lighting = 1;
    k.lightCount = 8;
    // The kinds cycle 1, 2, 3, 1, 2, 3, 1, 2, so all three light kinds occur within one program.
    for (int i = 0; i < 8; ++i) k.lightKind[i] = static_cast<uint8_t>(1 + i % 3);
    k.materialSource[0] = PLGFX_MCS_COLOR1;
    k.materialSource[1] = PLGFX_MCS_COLOR2;
    k.materialSource[2] = PLGFX_MCS_MATERIAL;
    k.materialSource[3] = PLGFX_MCS_COLOR2;
    k.colourVertex = k.normalizeNormals = k.localViewer = k.specularEnable = 1;
  });
  // Each fog mode is compiled three ways: per pixel, per vertex with range fog, and per pixel on
  // pre-transformed vertices.
  for (uint8_t mode = PLGFX_FOG_EXP; mode <= PLGFX_FOG_LINEAR; ++mode) {
    add([&](PlgfxFfKey& k) {
      k.fog = 1;
      k.fogTable = mode;
    });
    add([&](PlgfxFfKey& k) {
      k.fog = 1;
      k.fogVertex = mode;
      k.rangeFog = 1;
    });
    add([&](PlgfxFfKey& k) {
      k.rhw = 1;
      k.fog = 1;
      k.fogTable = mode;
    });
  }
  // Fog from the vertices' specular alpha, pre-transformed and lit; lights beside texgen, without normals.
  add([](PlgfxFfKey& k) {
    k.rhw = 1;
    k.fog = 1;
  });
  add([](PlgfxFfKey& k) {
    k.fog = 1;
    k.lighting = 1;
    k.lightCount = 1;
    k.lightKind[0] = PLGFX_LIGHT_SPOT;
    k.specular = 1;
    k.stage[0].bound = 1;
    // The texgen flags occupy the upper half of the device state, above the coordinate index, and
    // the key stores them shifted down.
    k.stage[0].texgen = PLGFX_TCI_CAMERASPACEREFLECTIONVECTOR >> 16;
  });
  return keys;
}

// Compiles every key and continues after a failure, so one run lists all the broken options. The
// message holds the key's index in the table, the compiler's log and both generated sources,
// enough to find the faulty line. Pixels are not looked at here.
TEST_F(GlStages, EveryOptionCompiles) {
  std::vector<PlgfxFfKey> keys = optionKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string log;
    EXPECT_EQ(plgfxGlCompileKey(keys[i], &log), PLGFX_OK)
        << "key " << i << ": " << log << "\n" << plgfxGlslVertex(keys[i]) << plgfxGlslFragment(keys[i]);
  }
}
// Lit and fogged vertices, drawn with identity transforms (camera space is clip space) unless a
// case says otherwise.
struct LitVertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse, specular;
};
// Describes LitVertex field by field and must change with it. The position has no rhw, so these
// vertices go through the transforms and can be lit.
constexpr uint32_t kLitFvf = PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL | PLGFX_FVF_DIFFUSE | PLGFX_FVF_SPECULAR;

struct V3 {
  float x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Needs a vector of non-zero length, because the zero vector would divide 0 by 0 and turn the
// expected colour into NaN.
V3 unit(V3 a) {
  float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}
// Clamps before rounding, so sums above 1 saturate as they do in the framebuffer. The first
// component ends up in the high byte: {1, 0.5, 0} gives FF8000.
uint32_t packRgb(const float* c) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    out = out << 8 | static_cast<uint32_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
  }
  return out;
}

// The red values of the four colours all differ, as do the green ones, so a term that reads the
// wrong material colour changes the result.
const PLGFXMATERIAL kMaterial = {{0.8f, 0.6f, 0.4f, 1.0f}, {0.2f, 0.3f, 0.4f, 1.0f}, {1.0f, 0.9f, 0.5f, 1.0f},
                                 {0.05f, 0.1f, 0.0f, 1.0f}, 8.0f};
constexpr uint32_t kGlobalAmbient = 0x00203040u;

// The device's lighting of one vertex by one light (camera space, material colours), with the
// specular sum added as the cascade does when SPECULARENABLE is on.
uint32_t litColour(const PLGFXLIGHT& l, V3 pos, V3 n, bool specular, bool localViewer) {
  V3 L;
  float att = 1.0f;
  // The direction is the way the light travels, and L points from the vertex to the light, hence
  // the sign change. Directional lights keep an attenuation of 1.
  if (l.type == PLGFX_LIGHT_DIRECTIONAL) {
    V3 d = unit({l.direction[0], l.direction[1], l.direction[2]});
    L = {-d.x, -d.y, -d.z};
  } else {
    V3 toL = sub({l.position[0], l.position[1], l.position[2]}, pos);
    float dist = std::sqrt(dot(toL, toL));
    L = unit(toL);
    // Past its range a light gives nothing, its ambient part included. With makeLight's factors, a
    // distance of 2 gives 1 / (0.5 + 0.4 + 0.4), about 0.77.
    att = dist <= l.range ? 1.0f / (l.attenuation0 + l.attenuation1 * dist + l.attenuation2 * dist * dist) : 0.0f;
    if (l.type == PLGFX_LIGHT_SPOT) {
      // L points to the light and the spot direction away from it, so the negated dot product is
      // the cosine of the angle off the axis. It falls as the angle grows, so a larger rho is
      // nearer the axis.
      float rho = -dot(L, unit({l.direction[0], l.direction[1], l.direction[2]}));
      float inner = std::cos(l.theta / 2), outer = std::cos(l.phi / 2);
      // At 30 degrees, with cones at 20 and 40, this is (0.866 - 0.766) / (0.940 - 0.766), about
      // 0.58, and a falloff of 2 squares it to about 0.33.
      att *= rho > inner ? 1.0f : rho <= outer ? 0.0f : std::pow((rho - outer) / (inner - outer), l.falloff);
    }
  }
  float nl = std::max(dot(n, L), 0.0f);
  // Repeats kGlobalAmbient as fractions; the two have to be changed together.
  const float ga[3] = {0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f};
  // The loop below indexes from the red member, which relies on the colour's floats lying next to
  // each other.
  const float* md = &kMaterial.diffuse.r;
  const float* ma = &kMaterial.ambient.r;
  const float* ms = &kMaterial.specular.r;
  const float* me = &kMaterial.emissive.r;
  const float* ld = &l.diffuse.r;
  const float* la = &l.ambient.r;
  const float* ls = &l.specular.r;
  // Without a local viewer the eye counts as infinitely far away along -z, so the direction is the
  // same for every vertex. With one, it points from the vertex to the origin of camera space.
  V3 toEye = localViewer ? unit({-pos.x, -pos.y, -pos.z}) : V3{0, 0, -1};
  // Uses the half vector between light and eye. A surface turned away from the light gets no
  // highlight, even where the half vector would still give one.
  float sp = nl > 0.0f ? std::pow(std::max(dot(n, unit(add(L, toEye))), 0.0f), kMaterial.power) : 0.0f;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    // Ambient light follows the attenuation but not the angle, so a surface lit from behind is not
    // black. In the \"from behind\" case red is 0.05 + 0.2 * (0.125 + 0.1), about 0.095, and the
    // whole colour is 183724.
    float diffuse = std::clamp(me[i] + ma[i] * (ga[i] + la[i] * att) + md[i] * ld[i] * nl * att, 0.0f, 1.0f);
    float spec = std::clamp(ms[i] * ls[i] * sp * att, 0.0f, 1.0f);
    c[i] = diffuse + (specular ? spec : 0.0f);
  }
  return packRgb(c);
}

constexpr float kPi = 3.14159265f;
float rad(float deg) { return deg * kPi / 180.0f; }

// Gives every test light the same colours, attenuation and cones, so cases differ in type and
// placement. Directional callers pass an empty position, which litColour does not read for that
// type. Theta and phi are full cone angles, which is why litColour halves them.
PLGFXLIGHT makeLight(uint32_t type, V3 pos, V3 dir) {
  PLGFXLIGHT l{};
  l.type = type;
  l.diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
  l.specular = {0.6f, 0.7f, 0.8f, 1.0f};
  l.ambient = {0.1f, 0.2f, 0.1f, 1.0f};
  l.position[0] = pos.x, l.position[1] = pos.y, l.position[2] = pos.z;
  l.direction[0] = dir.x, l.direction[1] = dir.y, l.direction[2] = dir.z;
  l.range = 10.0f;
  l.attenuation0 = 0.5f, l.attenuation1 = 0.2f, l.attenuation2 = 0.1f;
  l.falloff = 2.0f;
  l.theta = rad(40.0f), l.phi = rad(80.0f);  // full within 20 degrees of the axis, nothing past 40
  return l;
}

struct LightCase {
  const char* name;
  PLGFXLIGHT light;
  V3 pos, normal;
  int specular, localViewer;
};

// A spot light 2 units from the vertex, its axis along +z, the vertex at the angle from the axis.
PLGFXLIGHT spotAt(V3 v, float deg) {
  // Moves the light back from the vertex by 2 * (sin a, 0, cos a), so the ray to the vertex makes
  // the angle a with +z at a constant distance. Attenuation is then the same in all spot cases,
  // and the cone factor and the angle to the surface vary.
  float a = rad(deg);
  return makeLight(PLGFX_LIGHT_SPOT, {v.x - 2 * std::sin(a), v.y, v.z - 2 * std::cos(a)}, {0, 0, 1});
}
PLGFXLIGHT pointAt(V3 v, float dist, float range) {
  // The light sits straight in front of a surface facing -z, so the angle term is 1 and distance
  // alone decides the brightness.
  PLGFXLIGHT l = makeLight(PLGFX_LIGHT_POINT, {v.x, v.y, v.z - dist}, {0, 0, 1});
  l.range = range;
  return l;
}

TEST_F(GlStages, LightsMatchTheirFormulas) {
  // The vertex v lands in the middle of the target, where a local and a distant viewer look along
  // the same line. The position side is off the axis, so the two viewer modes give different
  // highlights there.
  const V3 v = {0, 0, 0.5f}, facing = {0, 0, -1}, side = {0.5f, -0.25f, 0.5f};
  const LightCase cases[] = {
      {"directional, oblique", makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {0.5f, 0, 0.866f}), v, facing, 0, 0},
      {"directional, from behind", makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {0, 0, -1}), v, facing, 0, 0},
      {"point near", pointAt(v, 1.5f, 10), v, facing, 0, 0},
      {"point far", pointAt(v, 3.0f, 10), v, facing, 0, 0},
      {"point beyond range", pointAt(v, 3.0f, 2.5f), v, facing, 0, 0},
      {"spot inside the inner cone", spotAt(v, 10), v, facing, 0, 0},
      {"spot between the cones", spotAt(v, 30), v, facing, 0, 0},
      {"spot outside the outer cone", spotAt(v, 50), v, facing, 0, 0},
      {"specular highlight", makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {0.5f, 0, 0.866f}), v, facing, 1, 0},
      {"specular, local viewer", makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {-0.3f, 0.2f, 0.9f}), side, unit({0.2f, 0.1f, -1}), 1, 1},
      {"specular, distant viewer", makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {-0.3f, 0.2f, 0.9f}), side, unit({0.2f, 0.1f, -1}), 1, 0},
  };
  plgfxSetRenderState(PLGFX_RS_LIGHTING, 1);
  // litColour works with material colours, so vertex colours must be kept out; the black diffuse
  // in the vertex would otherwise be able to replace the material's.
  plgfxSetRenderState(PLGFX_RS_COLORVERTEX, 0);
  plgfxSetRenderState(PLGFX_RS_AMBIENT, kGlobalAmbient);
  ASSERT_EQ(plgfxSetMaterial(&kMaterial), PLGFX_OK);
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each case: pointPixel keeps the brightest value, so a brighter point left from
    // the case before would hide a darker one.
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(plgfxSetLight(0, &c.light), PLGFX_OK);
    ASSERT_EQ(plgfxLightEnable(0, 1), PLGFX_OK);
    plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, static_cast<uint32_t>(c.specular));
    plgfxSetRenderState(PLGFX_RS_LOCALVIEWER, static_cast<uint32_t>(c.localViewer));
    const LitVertex p = {c.pos.x, c.pos.y, c.pos.z, c.normal.x, c.normal.y, c.normal.z, 0xFF000000u, 0};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_POINTLIST, kLitFvf, &p, 1), PLGFX_OK);
    EXPECT_TRUE(near(pointPixel(c.pos.x, c.pos.y), litColour(c.light, c.pos, c.normal, c.specular, c.localViewer)));
  }
  // SetUp does not switch lights off, so light 0 would otherwise add to the next lit test.
  plgfxLightEnable(0, 0);
}

TEST_F(GlStages, LightsAddUpAndVertexColoursStandInForTheMaterial) {
  // Two lights at once sum; with COLORVERTEX the vertex diffuse colour replaces the material's.
  const V3 v = {0, 0, 0.5f}, n = {0, 0, -1};
  PLGFXLIGHT a = makeLight(PLGFX_LIGHT_DIRECTIONAL, {}, {0.5f, 0, 0.866f});
  PLGFXLIGHT b = pointAt(v, 2.0f, 10);
  plgfxSetRenderState(PLGFX_RS_LIGHTING, 1);
  plgfxSetRenderState(PLGFX_RS_AMBIENT, 0);
  plgfxSetRenderState(PLGFX_RS_COLORVERTEX, 1);
  plgfxSetRenderState(PLGFX_RS_DIFFUSEMATERIALSOURCE, PLGFX_MCS_COLOR1);
  // With every material colour black, the diffuse term fed by the vertex colour is all that
  // remains.
  PLGFXMATERIAL m = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f};
  ASSERT_EQ(plgfxSetMaterial(&m), PLGFX_OK);
  ASSERT_EQ(plgfxSetLight(0, &a), PLGFX_OK);
  // Uses slot 3 rather than 1, so the enabled lights have a gap between them.
  ASSERT_EQ(plgfxSetLight(3, &b), PLGFX_OK);
  plgfxLightEnable(0, 1);
  plgfxLightEnable(3, 1);
  const LitVertex p = {v.x, v.y, v.z, n.x, n.y, n.z, 0xFF804020u, 0};
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_POINTLIST, kLitFvf, &p, 1), PLGFX_OK);
  // The attenuation of the point light at its distance of 2, about 0.77.
  float att = 1.0f / (0.5f + 0.2f * 2 + 0.1f * 4);
  const float vd[3] = {0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f};
  const float* ld = &a.diffuse.r;
  float want[3];
  // Both lights have makeLight's diffuse colour, so one factor serves for the two. The directional
  // light contributes its cosine, 0.866, and the point light, straight ahead, its attenuation. The
  // sum is about 1.635, which gives BC5425, with no channel saturated.
  for (int i = 0; i < 3; ++i) want[i] = vd[i] * ld[i] * (0.866f + att);
  EXPECT_TRUE(near(pointPixel(v.x, v.y), packRgb(want)));
  plgfxLightEnable(0, 0);
  plgfxLightEnable(3, 0);
}

struct FogCase {
  const char* name;
  uint32_t mode;
  int table;        // else vertex fog
  float depth;      // camera-space z of the quad
  int perspective;  // a perspective projection: table fog reads eye depth
};

// Draws a quad at constant depth for each of 21 cases: table and vertex fog in three modes at
// three depths, then three table cases in perspective. The centre pixel is compared with the blend
// computed here, and the block write counter is checked at the end.
TEST_F(GlStages, FogMatchesItsFormulas) {
  constexpr uint32_t kColour = 0xFFC04020u, kFog = 0x0020A0E0u;
  const uint32_t L = PLGFX_FOG_LINEAR, E = PLGFX_FOG_EXP, E2 = PLGFX_FOG_EXP2, NONE = PLGFX_FOG_NONE;
  std::vector<FogCase> cases;
  for (int table = 0; table < 2; ++table) {
    for (uint32_t mode : {L, E, E2}) {
      for (float d : {0.2f, 0.5f, 0.8f}) cases.push_back({table ? "table" : "vertex", mode, table, d, 0});
    }
  }
  for (uint32_t mode : {L, E, E2}) cases.push_back({"table, eye depth", mode, 1, 4.0f, 1});
  const uint64_t writesBefore = plgfxGlBlockWrites();
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, kFog);
  for (const FogCase& c : cases) {
    char name[64];
    snprintf(name, sizeof name, "%s, mode %u, depth %.1f", c.name, c.mode, static_cast<double>(c.depth));
    SCOPED_TRACE(name);
    // Device-z cases fog between 0.1 and 0.9 (density 1.5); eye-depth ones between 2 and 8 (0.25).
    float start = c.perspective ? 2.0f : 0.1f, end = c.perspective ? 8.0f : 0.9f,
          density = c.perspective ? 0.25f : 1.5f;
    uint32_t bits;
    // The render state takes a 32-bit integer, so the float's bits are copied into it. A cast
    // would convert 0.1 to 0.
    memcpy(&bits, &start, 4);
    plgfxSetRenderState(PLGFX_RS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    plgfxSetRenderState(PLGFX_RS_FOGEND, bits);
    memcpy(&bits, &density, 4);
    plgfxSetRenderState(PLGFX_RS_FOGDENSITY, bits);
    // One of the two modes is always NONE, so the result shows which path did the fogging.
    plgfxSetRenderState(PLGFX_RS_FOGTABLEMODE, c.table ? c.mode : NONE);
    plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, c.table ? NONE : c.mode);
    // Near 1, far 10: w is the camera-space depth.
    const float q = 10.0f / 9.0f;
    // Gives z' = q * z - q and w = z. Depth 4 ends up at a device z of about 0.83, so fog computed
    // from device z instead of eye depth would differ clearly.
    const float persp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    plgfxSetTransform(PLGFX_TS_PROJECTION, c.perspective ? persp : ident);
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Under perspective the corners are divided by w, the depth, so 2 * depth lands at 2 and the
    // quad still covers the viewport.
    const float e = c.perspective ? 2 * c.depth : 1.0f, z = c.depth;
    const LitVertex v[4] = {{-e, e, z, 0, 0, -1, kColour, 0}, {e, e, z, 0, 0, -1, kColour, 0},
                            {-e, -e, z, 0, 0, -1, kColour, 0}, {e, -e, z, 0, 0, -1, kColour, 0}};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kLitFvf, v, 4), PLGFX_OK);
    float d = c.depth;
    // f is the share of the surface colour that remains. At depth 0.5, linear fog gives (0.9 -
    // 0.5) / 0.8 = 0.5, exp gives e^-0.75, about 0.47, and exp2 gives e^-0.5625, about 0.57.
    float f = c.mode == L ? (end - d) / (end - start) : c.mode == E ? std::exp(-density * d)
                                                                     : std::exp(-(density * d) * (density * d));
    f = std::clamp(f, 0.0f, 1.0f);
    const float col[3] = {0xC0 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f}, fog[3] = {0x20 / 255.0f, 0xA0 / 255.0f, 0xE0 / 255.0f};
    float want[3];
    // At f = 0.5 the colours C04020 and 20A0E0 average to 707080.
    for (int i = 0; i < 3; ++i) want[i] = f * col[i] + (1 - f) * fog[i];
    EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), packRgb(want)));
  }
  // Each case changed the fog values once, and only those were rewritten; a draw with nothing
  // changed rewrites nothing.
  EXPECT_LE(plgfxGlBlockWrites() - writesBefore, cases.size());
  // The next draw keeps the last case's states and changes just the vertices and the primitive
  // type, so the counter has to stand still. Its pixels are not checked.
  const uint64_t writesAfter = plgfxGlBlockWrites();
  const LitVertex p = {0, 0, 0.5f, 0, 0, -1, kColour, 0};
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_POINTLIST, kLitFvf, &p, 1), PLGFX_OK);
  EXPECT_EQ(plgfxGlBlockWrites(), writesAfter);
}

// White vertices and black fog make the pixel a direct reading of the fog factor. Depth 4 gives (8
// - 4) / 6, about 0.67 or AA, and distance 5 gives 0.5 or 80, far enough apart for the tolerance
// not to confuse them.
TEST_F(GlStages, RangeFogReadsTheDistanceFromTheEye) {
  // A vertex at camera-space (3, 0, 4) under a perspective projection: depth 4, distance 5.
  const float q = 10.0f / 9.0f;
  const float persp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
  plgfxSetTransform(PLGFX_TS_PROJECTION, persp);
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, 0x00000000u);
  plgfxSetRenderState(PLGFX_RS_FOGTABLEMODE, PLGFX_FOG_NONE);
  plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, PLGFX_FOG_LINEAR);
  const float start = 2.0f, end = 8.0f;
  uint32_t bits;
  memcpy(&bits, &start, 4);
  plgfxSetRenderState(PLGFX_RS_FOGSTART, bits);
  memcpy(&bits, &end, 4);
  plgfxSetRenderState(PLGFX_RS_FOGEND, bits);
  const struct {
    int range;
    float distance;
  } cases[] = {{0, 4.0f}, {1, 5.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range ? "range" : "depth");
    plgfxSetRenderState(PLGFX_RS_RANGEFOGENABLE, static_cast<uint32_t>(c.range));
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const LitVertex p = {3, 0, 4, 0, 0, -1, 0xFFFFFFFFu, 0};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_POINTLIST, kLitFvf, &p, 1), PLGFX_OK);
    const float f = (end - c.distance) / (end - start);
    const float grey[3] = {f, f, f};
    // The vertex projects to x = 3 / 4 and y = 0.
    EXPECT_TRUE(near(pointPixel(0.75f, 0.0f), packRgb(grey)));
  }
  // Range fog is not among the states SetUp resets.
  plgfxSetRenderState(PLGFX_RS_RANGEFOGENABLE, 0);
}

// With both fog modes off, the factor comes from the specular alpha. 40 / FF is about 0.25, so
// black under white fog keeps a quarter of its own colour and takes three quarters of the fog:
// 0.75 * FF is BF.
TEST_F(GlStages, PreTransformedVerticesCarryTheirFogInSpecularAlpha) {
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, 1);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, 0x00FFFFFFu);
  plgfxSetRenderState(PLGFX_RS_FOGTABLEMODE, PLGFX_FOG_NONE);
  plgfxSetRenderState(PLGFX_RS_FOGVERTEXMODE, PLGFX_FOG_NONE);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_DIFFUSE);
  const float e = static_cast<float>(kSize);
  const uint32_t d = 0xFF000000u, sp = 0x40000000u;  // black, a quarter unfogged
  const Vertex v[4] = {{0, 0, 0.5f, 1, d, sp}, {e, 0, 0.5f, 1, d, sp}, {0, e, 0.5f, 1, d, sp}, {e, e, 0.5f, 1, d, sp}};
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, v, 4), PLGFX_OK);
  EXPECT_TRUE(near(pixel(kSize / 2, kSize / 2), 0xBFBFBFu));
}
}  // namespace
