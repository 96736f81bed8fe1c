// The device side of materials on the recording device: what a selection sends through the state
// cache, the state words by type and stage flags, the apply functions by device and detail, the
// device reset, wireframe and fog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvgrph/d3dvp.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx_rec.h"
#include "settings/store/regstore.h"
#include "tests/qvmats/mat_fixture.h"

using mattest::MatTest;
using mattest::fbits;
using mattest::recLines;

namespace {
// Selects materials on a device that records its calls, then checks the outcome in two ways: the
// recorded lines show what was sent, and the read-back helpers show the value now in force. A test
// usually clears the recording just before the step it examines, so that an exact list or count
// covers that step alone. Texture binds are counted separately by the texture layer. Tests that
// need another device or setting shut the material system down, change the machine or setting,
// open the device and only then start materials again. The last tests follow cached textures
// through a lost device and a mode change.
std::string rsLine(uint32_t state, uint32_t value) {
  return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}
uint32_t stageState(uint32_t stage, uint32_t type) {
  uint32_t v = 0;
  plgfxGetTextureStageState(stage, type, &v);
  return v;
}
uint32_t renderState(uint32_t state) {
  uint32_t v = 0;
  plgfxGetRenderState(state, &v);
  return v;
}
}  // namespace

TEST_F(MatTest, SelectingTheSameMaterialTwiceSendsNothingTheSecondTime) {
  MATERIAL m = textured("twice", QVMAT_TYPE_SPECULAR, 3, {"base", "detail"}, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_ADD);
  uint32_t fvf = 0;
  ASSERT_EQ(qvmatSelect(m, &fvf), 1);
  // Two stages need two sets of texture coordinates, and the vertex format keeps that count from
  // bit 8 up: 2 << 8 = 0x200.
  EXPECT_EQ(fvf, 2u << 8);
  EXPECT_GT(plgfxRecCount(), 0);
  // Everything the first selection sent is dropped here, and the bind count is saved, so both
  // checks below measure the second selection only.
  plgfxRecClear();
  int binds = qvtexTestBindCount();
  ASSERT_EQ(qvmatSelect(m, &fvf), 1);
  EXPECT_EQ(plgfxRecCount(), 0);
  EXPECT_EQ(qvtexTestBindCount(), binds);
  qvmatRelease(m);
}

TEST_F(MatTest, ATextureOnlyDifferenceSendsOnlyTheBinding) {
  MATERIAL a = textured("grassA", 0, 1, {"grass"});
  MATERIAL b = textured("grassB", 0, 1, {"sand"});
  qvmatSelect(a, nullptr);
  EXPECT_STREQ(qvtexTestLastBound(0), "grass");
  plgfxRecClear();
  int binds = qvtexTestBindCount();
  qvmatSelect(b, nullptr);
  Texture* sand = nullptr;
  b->stages[0].texture->GetTexture(&sand);
  ASSERT_NE(sand, nullptr);
  // The whole recording is compared, so one extra state word would fail the test. That works
  // because both materials have the same type, stage mask and flags, and b is selected straight
  // after a.
  EXPECT_EQ(recLines(), std::vector<std::string>{"SetTexture 0 " + std::to_string(sand->surface)});
  EXPECT_EQ(qvtexTestBindCount(), binds + 1);
  EXPECT_STREQ(qvtexTestLastBound(0), "sand");
  qvmatRelease(a);
  qvmatRelease(b);
}

// A material released with its texture bound, and another made after it: the new texture is
// bound even where it lies at the old one's address (as a freed block is often given out again),
// instead of being taken for the texture the device still holds. (Taken for it, a tree loaded
// again drew its picture's place with a texture that was gone: a dark square.)
TEST_F(MatTest, ATextureMadeAfterTheBoundOneWasReleasedIsBound) {
  int reused = 0;
  for (int round = 0; round < 8; ++round) {
    MATERIAL a = textured(("before" + std::to_string(round)).c_str(), 0, 1, {"bark"});
    qvmatSelect(a, nullptr);
    // Kept only as an address to compare with. The material that held it is released on the next
    // line, so it must not be dereferenced after that.
    const TexSource* gone = a->stages[0].texture;
    qvmatRelease(a);
    MATERIAL b = textured(("after" + std::to_string(round)).c_str(), 0, 1, {"leaf"});
    reused += b->stages[0].texture == gone;
    const int binds = qvtexTestBindCount();
    qvmatSelect(b, nullptr);
    EXPECT_EQ(qvtexTestBindCount(), binds + 1) << "round " << round;
    EXPECT_STREQ(qvtexTestLastBound(0), "leaf") << "round " << round;
    qvmatRelease(b);
  }
  // Whether a freed address comes back depends on the allocator, so the number of rounds where it
  // did is reported and not asserted. The bind must happen in either case.
  RecordProperty("reused", reused);
}

TEST_F(MatTest, BlendWordsFollowTheTypeFlags) {
  D3DDEVENTRY* e = d3dSelectedEntry();
  ASSERT_NE(e, nullptr);
  // invSrc and src are the device's abilities to blend by the inverse source colour and by the
  // source colour. A multiplying material prefers the inverse, then the plain source colour. With
  // neither it gets ZERO and ONE, that is 0 × source + 1 × destination, which leaves the picture
  // behind it as it was.
  struct Case {
    uint32_t type;
    int invSrc, src;
    uint32_t srcBlend, destBlend, alphaOp;
  } cases[] = {
      {QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_ADDITIVE, 1, 1, PLGFX_BLEND_SRCALPHA, PLGFX_BLEND_ONE, PLGFX_TOP_MODULATE},
      {QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA, 1, 1, PLGFX_BLEND_SRCALPHA, PLGFX_BLEND_INVSRCALPHA,
       PLGFX_TOP_MODULATE},
      {QVMAT_TYPE_SEMITRANS, 1, 1, PLGFX_BLEND_SRCALPHA, PLGFX_BLEND_INVSRCALPHA, PLGFX_TOP_DISABLE},
      {QVMAT_TYPE_MULTIPLY, 1, 1, PLGFX_BLEND_ZERO, PLGFX_BLEND_INVSRCCOLOR, PLGFX_TOP_DISABLE},
      {QVMAT_TYPE_MULTIPLY, 0, 1, PLGFX_BLEND_ZERO, PLGFX_BLEND_SRCCOLOR, PLGFX_TOP_DISABLE},
      {QVMAT_TYPE_MULTIPLY, 0, 0, PLGFX_BLEND_ZERO, PLGFX_BLEND_ONE, PLGFX_TOP_DISABLE},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "blend" + std::to_string(n);
    std::string tex = "t" + std::to_string(n++);
    SCOPED_TRACE(name);
    // The abilities are written into the selected device's own entry before the material is made,
    // so they are in place both for its set-up and for its selection.
    e->destBlendInvSrcColour = c.invSrc;
    e->destBlendSrcColour = c.src;
    MATERIAL m = textured(name.c_str(), c.type, 1, {tex.c_str()});
    qvmatSelect(m, nullptr);
    EXPECT_EQ(renderState(PLGFX_RS_ALPHABLENDENABLE), 1u);
    // Depth writes are off for each blended kind, so a surface drawn later behind it is not hidden
    // by it.
    EXPECT_EQ(renderState(PLGFX_RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(renderState(PLGFX_RS_SRCBLEND), c.srcBlend);
    EXPECT_EQ(renderState(PLGFX_RS_DESTBLEND), c.destBlend);
    EXPECT_EQ(stageState(0, PLGFX_TSS_ALPHAOP), c.alphaOp);
    EXPECT_EQ(stageState(0, PLGFX_TSS_COLOROP), PLGFX_TOP_MODULATE);
    // A disabled colour operation ends the chain of stages, so a one-stage material has to leave
    // it at index 1, or a stage left over from an earlier material could still take part.
    EXPECT_EQ(stageState(1, PLGFX_TSS_COLOROP), PLGFX_TOP_DISABLE);
    qvmatRelease(m);
  }
}

TEST_F(MatTest, AlphaTestAndBlendingByTheTextureAlphaKind) {
  // The variants are set before the materials are made, because the class is already checked right
  // after creation. Variant 2 leads to class 2, alpha test only, but variant 1 leads to class 3,
  // test and blending, so the two numberings must not be mixed up.
  qvtexTestSetVariant("fence", 2);
  qvtexTestSetVariant("smoke", 1);
  struct Case {
    const char* tex;
    uint32_t cls, alphaTest, blend, alphaRef;
  } cases[] = {{"opaque", 1, 0, 0, 0}, {"fence", 2, 1, 0, 0}, {"smoke", 3, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tex);
    // The type passed is 0 for all three, so the differences in test, blending and reference come
    // from the texture alone.
    MATERIAL m = textured(c.tex, 0, 1, {c.tex});
    EXPECT_EQ(m->cls, c.cls);
    qvmatSelect(m, nullptr);
    EXPECT_EQ(renderState(PLGFX_RS_ALPHATESTENABLE), c.alphaTest);
    EXPECT_EQ(renderState(PLGFX_RS_ALPHABLENDENABLE), c.blend);
    EXPECT_EQ(renderState(PLGFX_RS_ALPHAREF), c.alphaRef);
    qvmatRelease(m);
  }
}

TEST_F(MatTest, SecondStageOperationsByItsBlendFlag) {
  struct Case {
    uint32_t flag, op;
  } cases[] = {{QVMAT_STAGE_ADD, PLGFX_TOP_ADD},           {QVMAT_STAGE_MODULATE, PLGFX_TOP_MODULATE},
               {QVMAT_STAGE_BLENDFACTOR, PLGFX_TOP_BLENDFACTORALPHA}, {QVMAT_STAGE_MODULATE2X, PLGFX_TOP_MODULATE2X},
               {QVMAT_STAGE_ADDSIGNED, PLGFX_TOP_ADDSIGNED}, {QVMAT_STAGE_MODALPHA_ADDCOLOUR,
                                                             PLGFX_TOP_MODULATEALPHA_ADDCOLOR}};
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "op" + std::to_string(n), t0 = "a" + std::to_string(n), t1 = "b" + std::to_string(n);
    ++n;
    SCOPED_TRACE(name);
    MATERIAL m = textured(name.c_str(), 0, 3, {t0.c_str(), t1.c_str()});
    // The stage named 2 here is the material's second one, which the device calls stage 1. The
    // operation is therefore read back at index 1, and index 2 must show the end of the chain.
    qvmatSetStageFlags(m, 2, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | c.flag);
    EXPECT_EQ(m->setupValid, 1u);
    qvmatSelect(m, nullptr);
    EXPECT_EQ(stageState(1, PLGFX_TSS_COLOROP), c.op);
    // The first stage keeps modulating whichever operation the second one is given.
    EXPECT_EQ(stageState(0, PLGFX_TSS_COLOROP), PLGFX_TOP_MODULATE);
    EXPECT_EQ(stageState(2, PLGFX_TSS_COLOROP), PLGFX_TOP_DISABLE);
    EXPECT_EQ(stageState(0, PLGFX_TSS_MINFILTER), static_cast<uint32_t>(PLGFX_TEXF_LINEAR));
    EXPECT_EQ(stageState(0, PLGFX_TSS_ADDRESS), static_cast<uint32_t>(PLGFX_TADDRESS_WRAP));
    qvmatRelease(m);
  }
  // 0x2000 alone is no operation: the set-up is refused, and so is preloading.
  MATERIAL bad = textured("pass", 0, 3, {"p0", "p1"});
  qvmatSetStageFlags(bad, 2, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_PASS2000);
  EXPECT_EQ(bad->setupValid, 0u);
  qvmatRelease(bad);
}

TEST_F(MatTest, FiltersNeedExactlyOneChoiceAndFallBackByDeviceCaps) {
  // min and mip count only where valid is 1; in the refused rows they are fillers. A point filter
  // without mipmaps gives mip NONE. Mipmaps with a linear mip filter are accepted without a
  // separate bilinear flag and give LINEAR for both, but adding that flag makes two choices and is
  // refused.
  struct Case {
    uint32_t flags;
    uint32_t valid, min, mip;
  } cases[] = {
      {QVMAT_STAGE_POINT, 1, PLGFX_TEXF_POINT, PLGFX_TEXF_NONE},
      {QVMAT_STAGE_BILINEAR | QVMAT_STAGE_MIPMAP, 1, PLGFX_TEXF_LINEAR, PLGFX_TEXF_LINEAR},  // point mip -> linear
      {QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, 1, PLGFX_TEXF_LINEAR, PLGFX_TEXF_LINEAR},
      {QVMAT_STAGE_BILINEAR | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, 0, 0, 0},
      {QVMAT_STAGE_BILINEAR | QVMAT_STAGE_MIPLINEAR, 0, 0, 0},  // linear mip without mipmaps
      {QVMAT_STAGE_POINT | QVMAT_STAGE_BILINEAR, 0, 0, 0},
      {0, 0, 0, 0},
  };
  qvmatSetDefaultGroup(1);
  int n = 0;
  for (const Case& c : cases) {
    // The counter goes up in the second initialiser, after the first has used it, so material and
    // texture share a number: f0 goes with ft0.
    std::string name = "f" + std::to_string(n), tex = "ft" + std::to_string(n++);
    SCOPED_TRACE(name);
    MATERIAL m = textured(name.c_str(), 0, 1, {tex.c_str()}, c.flags);
    EXPECT_EQ(m->setupValid, c.valid);
    // The materials are made while the default group is 1, and this value has that bit set too, so
    // the group is not what makes a preload fail. The result then depends on the filter flags.
    qvmatSetActiveGroup(0xFFFFFFFF);
    EXPECT_EQ(qvmatPreLoad(m), static_cast<int>(c.valid));
    if (!c.valid) {
      EXPECT_EQ(qvmatGetLastError(), 87);
    } else {
      EXPECT_EQ(m->stages[0].setup.minFilter, c.min);
      EXPECT_EQ(m->stages[0].setup.mipFilter, c.mip);
    }
    qvmatRelease(m);
  }
}

TEST_F(MatTest, ApplyFunctionsByDeviceStagesSettingAndDetail) {
  // A device that blends one stage only.
  PLGFXRECADAPTER a = plgfxRecDefaultAdapter();
  // Every device of the adapter is limited, so the outcome does not depend on which one is opened.
  for (int i = 0; i < a.deviceCount; ++i) a.devices[i].maxTextureBlendStages = 1;
  // The apply functions are chosen to suit the device, so materials go down before the machine is
  // swapped and start again only once the new device is open.
  qvmatShutdown();
  plgfxRecSetMachine(&a, 1);
  openDevice();
  ASSERT_EQ(qvmatInit(16), 1);
  MATERIAL two = textured("two", 0, 3, {"x0", "x1"}, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_ADD);
  qvmatSelect(two, nullptr);
  EXPECT_EQ(stageState(0, PLGFX_TSS_COLOROP), PLGFX_TOP_MODULATE);
  // The material has a second stage that adds, but this device cannot blend it, so the chain ends
  // after the first one.
  EXPECT_EQ(stageState(1, PLGFX_TSS_COLOROP), PLGFX_TOP_DISABLE);
  EXPECT_EQ(matmgrApplyTable()[2][0], &d3dmatApplyOneStage);
  qvmatRelease(two);

  // "multex" 2 turns the two- and three-stage entries into one-stage ones on any device.
  qvmatShutdown();
  plgfxRecSetMachine(nullptr, 0);
  ASSERT_EQ(regOpenAppKey("Torvane"), 1);
  uint32_t multex = 2;
  // The setting has to be stored before the device is opened and materials start. Going back to 0
  // further down likewise shows in the table only after a shutdown and a new start.
  regWriteNumber("multex", &multex);
  openDevice();
  ASSERT_EQ(qvmatInit(16), 1);
  EXPECT_EQ(matmgrApplyTable()[2][0], &d3dmatApplyOneStage);
  EXPECT_EQ(matmgrApplyTable()[3][0], &d3dmatApplyOneStage);
  multex = 0;
  regWriteNumber("multex", &multex);
  qvmatShutdown();
  openDevice();
  ASSERT_EQ(qvmatInit(16), 1);
  EXPECT_EQ(matmgrApplyTable()[2][0], &d3dmatApplyTwoStages);
  EXPECT_EQ(matmgrApplyTable()[3][0], &d3dmatApplyThreeStages);
  // Entry 8 uses the two-stage function as well, so the first index of the table is not simply a
  // number of stages.
  EXPECT_EQ(matmgrApplyTable()[8][0], &d3dmatApplyTwoStages);

  // Detail 1 draws one stage, detail 2 none.
  MATERIAL m = textured("detail", 0, 3, {"d0", "d1"}, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_ADD);
  // Unlike the setting above, the detail needs no restart: the next selection that really changes
  // the material follows it.
  qvmatSetStageDetail(1);
  qvmatSelect(m, nullptr);
  EXPECT_EQ(stageState(1, PLGFX_TSS_COLOROP), PLGFX_TOP_DISABLE);
  EXPECT_EQ(stageState(0, PLGFX_TSS_COLOROP), PLGFX_TOP_MODULATE);
  MATERIAL other = nullptr;
  qvmatGetDefault(&other);
  // Selecting the material that is already current sends nothing, so another one goes in between
  // to make the second selection of m apply the new detail.
  qvmatSelect(other, nullptr);
  qvmatSetStageDetail(2);
  qvmatSelect(m, nullptr);
  EXPECT_EQ(stageState(0, PLGFX_TSS_COLOROP), PLGFX_TOP_DISABLE);
  // The detail belongs to no single material, so it would go on affecting later selections if it
  // were left at 2.
  qvmatSetStageDetail(0);
  qvmatRelease(other);
  qvmatRelease(m);
}

TEST_F(MatTest, AfterADeviceResetAnUnlitMaterialSendsLightingOff) {
  MATERIAL m = textured("unlit", QVMAT_TYPE_NOLIGHT, 1, {"u"});
  qvmatSelect(m, nullptr);
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 0u);
  MATERIAL d = nullptr;
  qvmatGetDefault(&d);
  // Moves the selection away from m, so that selecting it again after the reset is a real change
  // and not skipped as a repeat.
  qvmatSelect(d, nullptr);
  d3dmatResetStates();  // as after a lost scene: the device says lit
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 1u);
  plgfxRecClear();
  qvmatSelect(m, nullptr);
  // Exactly one line is wanted. None would mean that the cache still believed lighting was off
  // from before the reset, and two would mean that the filter let a repeat through.
  EXPECT_EQ(recLines(rsLine(PLGFX_RS_LIGHTING, 0).c_str()).size(), 1u);
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 0u);
  qvmatRelease(d);
  qvmatRelease(m);
}

TEST_F(MatTest, AnUnlitMaterialStaysUnlitAcrossLightModes) {
  MATERIAL a = textured("unlitA", QVMAT_TYPE_NOLIGHT, 1, {"u"});
  MATERIAL b = textured("unlitB", QVMAT_TYPE_NOLIGHT, 1, {"v"});
  d3dLightMode(0);
  qvmatSelect(a, nullptr);
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 0u);
  // This switches lighting on outside any material selection. Both materials ask for lighting off,
  // so comparing b only with the previously selected a would find no difference and leave b lit.
  // The comparison has to be with what the device was last told.
  d3dLightMode(1);
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 1u);
  qvmatSelect(b, nullptr);
  EXPECT_EQ(renderState(PLGFX_RS_LIGHTING), 0u);
  qvmatRelease(a);
  qvmatRelease(b);
}

TEST_F(MatTest, WireframeThenSolidSendsTheCullModeAgain) {
  d3dmatSetWireframe(1);
  EXPECT_EQ(recLines(), (std::vector<std::string>{rsLine(PLGFX_RS_FILLMODE, PLGFX_FILL_WIREFRAME)}));
  plgfxRecClear();
  d3dmatSetWireframe(0);
  // Leaving wireframe sends the fill mode first and then the cull mode. The repeated call below
  // sends the fill mode again but no cull mode, so the cull mode follows only a real change from
  // wireframe to solid.
  EXPECT_EQ(recLines(), (std::vector<std::string>{rsLine(PLGFX_RS_FILLMODE, PLGFX_FILL_SOLID),
                                                  rsLine(PLGFX_RS_CULLMODE, PLGFX_CULL_CCW)}));
  plgfxRecClear();
  d3dmatSetWireframe(0);
  EXPECT_EQ(recLines(), (std::vector<std::string>{rsLine(PLGFX_RS_FILLMODE, PLGFX_FILL_SOLID)}));
}

TEST_F(MatTest, EnvironmentStagesGenerateTheirCoordinates) {
  MATERIAL m = textured("chrome", 0, 3, {"paint", "sky"});
  qvmatSetStageFlags(m, 2, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_ADD | QVMAT_STAGE_ENVMAP);
  qvmatSelect(m, nullptr);
  EXPECT_EQ(stageState(0, PLGFX_TSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(stageState(0, PLGFX_TSS_TEXTURETRANSFORMFLAGS), static_cast<uint32_t>(PLGFX_TTFF_COUNT2));
  // One word carries two things: the low part keeps the number of the coordinate set, 1, and the
  // flag above it tells the device to generate the coordinates from the normal in camera space.
  // The first stage has no such flag and reads set 0 from the vertices.
  EXPECT_EQ(stageState(1, PLGFX_TSS_TEXCOORDINDEX), 1u | PLGFX_TCI_CAMERASPACENORMAL);
  // The stage after the last one in use must have its texture transform off too.
  EXPECT_EQ(stageState(2, PLGFX_TSS_TEXTURETRANSFORMFLAGS), static_cast<uint32_t>(PLGFX_TTFF_DISABLE));
  qvmatRelease(m);
}

TEST_F(MatTest, FogSendsOnlyWhatItsModeNeeds) {
  matmgrSetFogColour(0xFFFFFFFF);  // equals the starting cache
  EXPECT_EQ(plgfxRecCount(), 0);
  matmgrSetFogColour(0xFF336699);
  matmgrSetFogColour(0xFF336699);
  // The colour was set twice and may be sent once. The space at the end of the filter text keeps
  // longer state numbers that begin with 34 from matching.
  EXPECT_EQ(recLines("SetRenderState 34 ").size(), 1u);
  plgfxRecClear();
  // Linear (the starting mode): start and end go, the density does not.
  matmgrSetFogStart(100.0f);
  matmgrSetFogEnd(900.0f);
  matmgrSetFogEnd(900.0f);
  matmgrSetFogDensity(0.5f);
  // The repeated end distance is dropped, and the density is held back in this mode. Float values
  // travel as their bit patterns, hence fbits.
  EXPECT_EQ(recLines(), (std::vector<std::string>{rsLine(PLGFX_RS_FOGSTART, fbits(100.0f)),
                                                  rsLine(PLGFX_RS_FOGEND, fbits(900.0f))}));
  plgfxRecClear();
  matmgrSetFogVertexMode(PLGFX_FOG_EXP);
  matmgrSetFogStart(5.0f);
  matmgrSetFogDensity(0.5f);
  // Now the start distance is held back and the density goes. The same 0.5 was already given in
  // linear mode without being sent, so a value that was held back must not count as known to the
  // device.
  EXPECT_EQ(recLines(), (std::vector<std::string>{rsLine(PLGFX_RS_FOGVERTEXMODE, PLGFX_FOG_EXP),
                                                  rsLine(PLGFX_RS_FOGDENSITY, fbits(0.5f))}));
}

TEST_F(MatTest, ARecreatedDeviceGetsTheFogStatesAgain) {
  matmgrSetFogEnable(1);
  matmgrSetFogColour(0xFF102030);
  matmgrSetFogStart(50.0f);
  matmgrSetFogEnd(500.0f);
  // A new device: the reset after creation restores every fog state it needs.
  qvmatShutdown();
  qvdevResetForTest();
  // The hooks go in after the reset of the device layer and before the open, so that they are
  // there when the device is created.
  qvmatInstallDeviceHooks();
  ASSERT_EQ(qvdevOpen(nullptr), 0);
  ASSERT_EQ(qvmatInit(16), 1);
  matmgrSetFogEnable(1);
  matmgrSetFogColour(0xFF102030);
  matmgrSetFogStart(50.0f);
  matmgrSetFogEnd(500.0f);
  // The fog values have just been set, so a plain repeat of them would be filtered out. Clearing
  // here shows that the reset sends them all the same.
  plgfxRecClear();
  d3dmatResetStates();
  for (const std::string& want :
       {rsLine(PLGFX_RS_FOGTABLEMODE, 0), rsLine(PLGFX_RS_FOGVERTEXMODE, PLGFX_FOG_LINEAR),
        rsLine(PLGFX_RS_FOGENABLE, 1), rsLine(PLGFX_RS_FOGCOLOR, 0xFF102030),
        rsLine(PLGFX_RS_FOGSTART, fbits(50.0f)), rsLine(PLGFX_RS_FOGEND, fbits(500.0f))})
    EXPECT_TRUE(plgfxRecHas(want.c_str())) << want;
  EXPECT_EQ(renderState(PLGFX_RS_FOGSTART), fbits(50.0f));
  // A material that allows fog, with the fog switch on, keeps it on.
  d3dmatSetFogEnable(1);
  MATERIAL m = textured("foggy", 0, 1, {"f"});
  qvmatSelect(m, nullptr);
  EXPECT_EQ(renderState(PLGFX_RS_FOGENABLE), 1u);
  // The fog switch is still on at this point, so it is the material's own type that turns fog off,
  // and only while it is selected.
  MATERIAL clear = textured("clear", QVMAT_TYPE_NOFOG, 1, {"c"});
  qvmatSelect(clear, nullptr);
  EXPECT_EQ(renderState(PLGFX_RS_FOGENABLE), 0u);
  qvmatRelease(m);
  qvmatRelease(clear);
}

// The device came back without the textures it had: every cached texture is made again.
TEST_F(MatTest, ALostDeviceRestoresEveryCachedTexture) {
  // One texture and then two, three in all, which is the count expected once the device is back.
  std::vector<MATERIAL> mats = {textured("lostA", 0, 1, {"rock"}), textured("lostB", 0, 3, {"moss", "tar"})};
  std::vector<Texture*> textures;
  for (MATERIAL m : mats)
    for (uint32_t i = 0; i < m->stageCount; ++i) {
      Texture* t = nullptr;
      m->stages[i].texture->GetTexture(&t);
      ASSERT_NE(t, nullptr);
      ASSERT_NE(t->surface, 0u);
      textures.push_back(t);
      plgfxReleaseTexture(t->surface);  // what the lost device took
    }
  EXPECT_EQ(plgfxTextureCount(), 0);
  plgfxInjectDeviceLoss(1);
  // The first check meets the injected loss and returns 0. The second finds the device usable
  // again, and by the time it returns the textures must have been made anew, without any material
  // being selected.
  EXPECT_EQ(qvdevCheck(), 0);
  EXPECT_NE(qvdevCheck(), 0);
  EXPECT_EQ(plgfxTextureCount(), 3);
  // These pointers were collected before the loss. Restoring must therefore put a new surface into
  // the same texture objects, because the materials go on pointing at them.
  for (Texture* t : textures) {
    PLGFXTEXDESC d{};
    EXPECT_EQ(plgfxGetTextureDesc(t->surface, &d), PLGFX_OK);
  }
  for (MATERIAL m : mats) qvmatRelease(m);
  EXPECT_EQ(plgfxTextureCount(), 0);
}

// A mode change makes the device again: the cached textures are made on the new one.
TEST_F(MatTest, AModeChangeMakesTheCachedTexturesOnTheNewDevice) {
  MATERIAL m = textured("moved", 0, 3, {"slate", "gravel"});
  VIDMODE* mode = nullptr;
  qvdevGetMode(&mode);
  // Setting the mode that is already in use is enough to have the device made again. Success is 0
  // here, whereas qvmatInit reports it as 1.
  ASSERT_EQ(qvdevSetMode(mode), 0);
  EXPECT_EQ(plgfxTextureCount(), 2);
  for (uint32_t i = 0; i < 2; ++i) {
    Texture* t = nullptr;
    m->stages[i].texture->GetTexture(&t);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Kept()) << i;
  }
  qvmatRelease(m);
  // Zero shows that releasing the material frees the surfaces made on the new device and that none
  // remain counted from the old one.
  EXPECT_EQ(plgfxTextureCount(), 0);
}
