// The recording back end: a scene's calls recorded in order, and a record that stays bounded
// however long the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
// Fields sit in the order kFvf names, four position floats and then the packed colour, 20 bytes a
// vertex. The byte counts expected of a vertex buffer unlock rest on that stride.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;

class RecRecord : public testing::Test {
 protected:
  // The back end is chosen before the layer opens, and each later step needs the one before it, so
  // a failed step ends the setup.
  void SetUp() override {
    plgfxSetBackend(PLGFX_BACKEND_REC);
    ASSERT_EQ(plgfxOpen(0, nullptr), PLGFX_OK);
    ASSERT_EQ(plgfxCreateSurfaces(64, 32, 32, 1, PLGFX_MEM_VIDEO), PLGFX_OK);
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_TNLHAL), PLGFX_OK);
    plgfxRecClear();
  }
  void TearDown() override {
    // Zero puts the default limit back, so a small limit set by one test does not carry into the
    // next.
    plgfxRecSetLimit(0);
    plgfxClose();
  }
};

TEST_F(RecRecord, ASceneRecordsItsCallsInOrder) {
  uint32_t vb = 0;
  ASSERT_EQ(plgfxCreateVertexBuffer(kFvf, 8, 0, &vb), PLGFX_OK);
  PLGFXLIGHT light{};
  light.type = PLGFX_LIGHT_DIRECTIONAL;
  PLGFXMATERIAL material{};
  const float plane[4] = {1, 0, 0, 0};
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  void* p = nullptr;
  // Drops anything recorded while the buffer was created, so the list starts at BeginScene.
  plgfxRecClear();
  ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
  plgfxSetRenderState(PLGFX_RS_FOGENABLE, 1);
  plgfxSetTextureStageState(1, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
  plgfxSetLight(0, &light);
  plgfxLightEnable(0, 1);
  plgfxSetMaterial(&material);
  plgfxSetClipPlane(0, plane);
  // Vertices 4 to 7 of 8: offset 4 * 20 = 80 and size 4 * 20 = 80, the "80 80" of the unlock line.
  ASSERT_EQ(plgfxLockVertexBufferRange(vb, PLGFX_LOCK_NOOVERWRITE, 4, 4, &p, nullptr), PLGFX_OK);
  ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 4, 4, quad, 6), PLGFX_OK);
  plgfxEndScene();
  plgfxPresent();
  // The buffer's handle is only known at run time, so it is spliced into the lines that name it.
  const std::vector<std::string> want = {
      "BeginScene",
      "SetRenderState 28 1",
      "SetTextureStageState 1 24 2",
      "SetLight 0 3",
      "LightEnable 0 1",
      "SetMaterial",
      "SetClipPlane 0",
      "LockVertexBuffer " + std::to_string(vb) + " 1000",
      "UnlockVertexBuffer " + std::to_string(vb) + " 80 80",
      "DrawIndexedPrimitiveVB 4 " + std::to_string(vb) + " 4 4 6",
      "EndScene",
      "Present",
  };
  std::vector<std::string> got;
  // Copied into strings so that the comparison is of text, not of pointers.
  for (int i = 0; i < plgfxRecCount(); ++i) got.emplace_back(plgfxRecLine(i));
  EXPECT_EQ(got, want);
  plgfxReleaseVertexBuffer(vb);
}

TEST_F(RecRecord, TheRecordKeepsOnlyTheNewestLines) {
  plgfxRecSetLimit(100);
  for (uint32_t i = 0; i < 250; ++i) plgfxSetRenderState(PLGFX_RS_ALPHAREF, i);
  EXPECT_EQ(plgfxRecCount(), 100);
  EXPECT_EQ(plgfxRecDropped(), 150u);
  EXPECT_STREQ(plgfxRecLine(0), "SetRenderState 24 150");
  EXPECT_STREQ(plgfxRecLine(99), "SetRenderState 24 249");
  EXPECT_FALSE(plgfxRecHas("SetRenderState 24 149"));
  // A long run at the default limit stays at the limit.
  plgfxRecSetLimit(0);
  for (int i = 0; i < kPlgfxRecDefaultLimit + 10; ++i) plgfxPresent();
  EXPECT_EQ(plgfxRecCount(), kPlgfxRecDefaultLimit);
  // The overrun above left a dropped count, which clearing must reset along with the lines.
  plgfxRecClear();
  EXPECT_EQ(plgfxRecCount(), 0);
  EXPECT_EQ(plgfxRecDropped(), 0u);
}
}  // namespace
