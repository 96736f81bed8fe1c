// Viewports, transforms, vertex buffers and the semi-opaque queue on the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvmats/matint.h"
#include "engine/qvscene/qvscene.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/gl_device.h"

namespace {

// Drives the engine's vertex buffers, viewports, light modes and semi-opaque queue against a
// device that logs its calls as text, then checks the log, the device's state and the engine's own
// records. The fixture opens the device for each test and releases the buffers and viewports the
// tests made through it. Drawing follows a fixed nesting: begin the scene, begin a viewport, draw,
// end the viewport, end the scene. Queued semi-opaque draws reach the device when the viewport
// ends. Tests often clear the log just before the calls they examine, because set-up calls are
// logged too.
struct Vtx {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZ | PLGFX_FVF_DIFFUSE;
const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

// Counts runs of refillQuad, whether called by the fixture or by the engine after a loss; the
// set-up callback puts it back to zero.
int g_refills = 0;
// Serves both as the callback given to qvvbCreate and as the first fill made by quad(). The count
// rises before the insert, so a failed insert still counts as a run. The corners go round the
// square in order, which lets kQuad split it into triangles 0-1-2 and 0-2-3.
void refillQuad(VERTEXBUFFER* vb, uintptr_t colour) {
  ++g_refills;
  void* p = nullptr;
  ASSERT_EQ(qvvbInsert(vb, &p, 0, 0, 4), 1);
  const auto c = static_cast<uint32_t>(colour);
  const Vtx v[4] = {{-1, -1, 10, c}, {1, -1, 10, c}, {1, 1, 10, c}, {-1, 1, 10, c}};
  memcpy(p, v, sizeof v);
  // The commit ends the write; for a static buffer it also leaves the record optimised, after
  // which another insert is fatal.
  qvvbCommit(vb);
}

uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

class RecGraphics : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. The log is cleared last, so that
  // each test starts without the lines from opening the device.
  void SetUp() override {
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_TRUE(gltest::openRecordingDevice([] {
      qvvpResetForTest();
      qvvpSceneResetForTest();
      d3dSemiOpaqueResetForTest();
      g_refills = 0;
    }));
    plgfxRecClear();
  }
  // Goes over the entries by reference because qvvbRelease nulls the pointer it is given. An entry
  // that a test has already released is null, and releasing it again does nothing but return 0.
  void TearDown() override {
    for (VERTEXBUFFER*& vb : buffers) qvvbRelease(&vb);
    for (VIEWPORT* vp : viewports) qvvpDestroy(vp);
    qvvpSceneResetForTest();
    qvdevResetForTest();
  }
  // Creation registers the callback but does not run it, so a static buffer is filled here by
  // hand. With flags 0 the buffer is dynamic and stays unwritten. The returned pointer is
  // borrowed: the copy in buffers is the one released at teardown.
  VERTEXBUFFER* quad(uint32_t colour, uint32_t flags = QVVB_STATIC) {
    VERTEXBUFFER* vb = nullptr;
    EXPECT_EQ(qvvbCreate(kFvf, 4, flags, &vb, &refillQuad, colour), 1);
    if (flags & QVVB_STATIC) refillQuad(vb, colour);
    buffers.push_back(vb);
    return vb;
  }
  // Makes a viewport without a scene and leaves its destruction to TearDown.
  VIEWPORT* viewport(int type, QVRECT r) {
    VIEWPORT* vp = qvvpCreate(type, &r, nullptr);
    viewports.push_back(vp);
    return vp;
  }
  // Returns copies in recorded order, so the result outlives a later plgfxRecClear. The match is
  // at the start of the line, which keeps "LockVertexBuffer" from also finding
  // "UnlockVertexBuffer".
  static std::vector<std::string> lines(const char* prefix) {
    std::vector<std::string> out;
    for (int i = 0; i < plgfxRecCount(); ++i) {
      if (strncmp(plgfxRecLine(i), prefix, strlen(prefix)) == 0) out.emplace_back(plgfxRecLine(i));
    }
    return out;
  }
  std::vector<VERTEXBUFFER*> buffers;
  std::vector<VIEWPORT*> viewports;
};

// The size is the sum of the position, the optional parts and 8 bytes per texture coordinate set.
// The first case is 12 for the position, 12 for the normal, 4 for the colour and 2 * 8 for two
// sets, 44 in all.
TEST(VertexBufferSize, FromTheFormat) {
  struct {
    uint32_t fvf;
    int size;
  } cases[] = {
      {PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL | PLGFX_FVF_DIFFUSE | 0x200, 44},
      {PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | 0x100, 28},
      {PLGFX_FVF_XYZ, 12},
      {PLGFX_FVF_XYZ | PLGFX_FVF_DIFFUSE | PLGFX_FVF_SPECULAR, 20},
      {PLGFX_FVF_XYZRHW | 0x800, 80},
      // The size bits of a set add nothing: three coordinates count as two.
      {PLGFX_FVF_XYZ | 0x100 | 0x10000, 20},
      // Positions with blend weights count as the position their bits hold.
      {0x006, 12},
      {0x00C, 16},
      {0x00E, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(qvvbVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST_F(RecGraphics, StaticBuffersRefillOnceAfterLossAndDynamicOnesAreLeft) {
  VERTEXBUFFER* stat = quad(0xFF00FF00u);
  VERTEXBUFFER* dyn = quad(0, 0);
  EXPECT_EQ(stat->optimised, 1u);
  EXPECT_EQ(g_refills, 1);
  EXPECT_EQ(qvvbCount(), 2);
  // The device handles are saved now because re-creation replaces iface inside the same record,
  // while the VERTEXBUFFER pointers stay valid.
  const uint32_t oldStatic = stat->iface, oldDynamic = dyn->iface;
  plgfxInjectDeviceLoss(1);
  // The first check finds the device lost and returns 0; the second returns 1, and by then the
  // static buffer has a new handle and its contents back.
  EXPECT_EQ(qvdevCheck(), 0);
  EXPECT_EQ(qvdevCheck(), 1);
  EXPECT_EQ(g_refills, 2);  // exactly once more
  EXPECT_EQ(stat->optimised, 1u);
  EXPECT_NE(stat->iface, oldStatic);
  EXPECT_EQ(dyn->iface, oldDynamic);  // its contents are written every frame anyway
  // A full re-creation (a mode change) makes every buffer anew.
  VIDMODE* mode = nullptr;
  qvdevGetMode(&mode);
  ASSERT_EQ(qvdevSetMode(mode), 0);
  // Two buffers are made anew but the count rises by one, from 2 to 3: the dynamic buffer has a
  // callback too, yet gets no refill.
  EXPECT_EQ(g_refills, 3);
  EXPECT_NE(dyn->iface, oldDynamic);
  EXPECT_EQ(plgfxVertexBufferCount(), 2);
}

// The third argument of qvvbInsert chooses between a rewrite (0) and an append (1). Both lock with
// the same base flags, and the append adds PLGFX_LOCK_NOOVERWRITE. Committing a dynamic buffer
// does not make it optimised, so it can be written again.
TEST_F(RecGraphics, DynamicBuffersDiscardOnLockAndAppendsDoNotOverwrite) {
  VERTEXBUFFER* dyn = quad(0, 0);
  void* p = nullptr;
  ASSERT_EQ(qvvbInsert(dyn, &p, 0, 0, 4), 1);
  qvvbCommit(dyn);
  ASSERT_EQ(qvvbInsert(dyn, &p, 1, 0, 4), 1);
  qvvbCommit(dyn);
  EXPECT_EQ(dyn->optimised, 0u);
  const auto locks = lines("LockVertexBuffer");
  ASSERT_EQ(locks.size(), 2u);
  char want[64];
  snprintf(want, sizeof want, "LockVertexBuffer %u %X", dyn->iface,
           PLGFX_LOCK_WAIT | PLGFX_LOCK_WRITEONLY | PLGFX_LOCK_NOSYSLOCK | PLGFX_LOCK_DISCARD);
  EXPECT_EQ(locks[0], want);
  snprintf(want, sizeof want, "LockVertexBuffer %u %X", dyn->iface,
           PLGFX_LOCK_WAIT | PLGFX_LOCK_WRITEONLY | PLGFX_LOCK_NOSYSLOCK | PLGFX_LOCK_DISCARD | PLGFX_LOCK_NOOVERWRITE);
  EXPECT_EQ(locks[1], want);
  // Appending nothing locks nothing.
  EXPECT_EQ(qvvbInsert(dyn, &p, 1, 0, 0), 1);
  EXPECT_EQ(lines("LockVertexBuffer").size(), 2u);
}

// The last two arguments are the first vertex and the count, and the unlock line gives a byte
// offset and length. At 16 bytes a vertex, appending vertices 1 and 2 gives offset 16 and length
// 32.
TEST_F(RecGraphics, InsertSendsOnlyTheVerticesItNames) {
  VERTEXBUFFER* dyn = quad(0, 0);
  const size_t s = static_cast<size_t>(plgfxFvfSize(kFvf));
  void* p = nullptr;
  // Appending vertices 1 and 2, then a whole rewrite (no count).
  ASSERT_EQ(qvvbInsert(dyn, &p, 1, 1, 2), 1);
  qvvbCommit(dyn);
  // In a rewrite a count of 0 stands for the whole buffer, here 4 * 16 = 64 bytes from offset 0,
  // whereas in an append it locks nothing.
  ASSERT_EQ(qvvbInsert(dyn, &p, 0, 0, 0), 1);
  qvvbCommit(dyn);
  const auto unlocks = lines("UnlockVertexBuffer");
  ASSERT_EQ(unlocks.size(), 2u);
  char want[64];
  snprintf(want, sizeof want, "UnlockVertexBuffer %u %zu %zu", dyn->iface, s, 2 * s);
  EXPECT_EQ(unlocks[0], want);
  snprintf(want, sizeof want, "UnlockVertexBuffer %u %zu %zu", dyn->iface, size_t{0}, 4 * s);
  EXPECT_EQ(unlocks[1], want);
}

TEST_F(RecGraphics, CreationFailureAndRelease) {
  plgfxFailVertexBufferCreates(1);
  // Starts from a non-null dummy so that the check below proves a failed create writes null to the
  // caller's pointer.
  VERTEXBUFFER* vb = reinterpret_cast<VERTEXBUFFER*>(1);
  EXPECT_EQ(qvvbCreate(kFvf, 4, 0, &vb, nullptr, 0), 0);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(qvvbCount(), 0);
  // A set of one coordinate: the record's 20 bytes a vertex would not fit the device's 16.
  EXPECT_EQ(qvvbCreate(PLGFX_FVF_XYZ | 0x100 | 0x30000, 4, 0, &vb, nullptr, 0), 0);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(qvvbCount(), 0);
  Vtx v[3] = {};
  // The vertices are copied in during creation, so a static buffer comes back already optimised
  // without a refill callback.
  ASSERT_EQ(qvvbCreateFromMemory(kFvf, 3, QVVB_STATIC, v, &vb, nullptr, 0), 1);
  EXPECT_EQ(vb->optimised, 1u);
  EXPECT_EQ(qvvbGetFVF(vb), kFvf);
  EXPECT_EQ(qvvbRelease(&vb), 1);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(qvvbRelease(&vb), 0);
  EXPECT_EQ(qvvbRelease(nullptr), 0);
  EXPECT_EQ(plgfxVertexBufferCount(), 0);
}

TEST_F(RecGraphics, InsertIntoAnOptimisedBufferIsFatal) {
  VERTEXBUFFER* stat = quad(0);
  void* p = nullptr;
  // The statement runs in a child process, so the exit does not end the test program; the message
  // is matched against the child's error output.
  EXPECT_EXIT(qvvbInsert(stat, &p, 0, 0, 4), testing::ExitedWithCode(255), "Already optimised");
}

TEST_F(RecGraphics, ClearAndClipPlaneRules) {
  ASSERT_EQ(d3dBeginScene(), 1);
  plgfxRecClear();
  d3dClear(1, 1, 0xFF123456u);  // a 2-D viewport clears its colour for any flags
  EXPECT_TRUE(plgfxRecHas("Clear 1 FF123456 0 0"));
  const float plane[4] = {1, 0, 0, 5};
  ASSERT_EQ(d3dEnableClipPlane(0, 1), 1);
  ASSERT_EQ(d3dEnableClipPlane(1, 1), 1);
  ASSERT_EQ(d3dEnableClipPlane(2, 1), 1);
  // Each enabled plane is one bit of the mask: planes 0, 1 and 2 give 1 + 2 + 4 = 7, and switching
  // plane 1 off leaves 5.
  uint32_t mask = 0;
  plgfxGetRenderState(PLGFX_RS_CLIPPLANEENABLE, &mask);
  EXPECT_EQ(mask, 7u);
  ASSERT_EQ(d3dEnableClipPlane(1, 0), 1);
  plgfxGetRenderState(PLGFX_RS_CLIPPLANEENABLE, &mask);
  EXPECT_EQ(mask, 5u);
  const int max = d3dGetMaxUserClipPlanes();
  ASSERT_GT(max, 0);
  // Valid plane indices run from 0 to max - 1, so max itself is refused by both the setter and the
  // enable call.
  EXPECT_EQ(d3dSetClipPlane(static_cast<uint32_t>(max), plane), 0);
  EXPECT_EQ(d3dEnableClipPlane(static_cast<uint32_t>(max), 1), 0);
  EXPECT_EQ(d3dSetClipPlane(static_cast<uint32_t>(max - 1), plane), 1);
  d3dEndScene();
}

TEST_F(RecGraphics, BeginSendsViewportProjectionViewAndClear) {
  // The rectangle is 640 wide, of which 540 pixels are on the target. The full picture's centre is
  // at -100 + 320 = 220 and the visible part's at 270, which gives the shift of -50 checked below.
  VIEWPORT* vp = viewport(QVVP_3D, {-100, 0, 540, 480});  // cut by the target's left edge
  qvvpEnableClear(vp, 1);
  qvvpSetClearColour(vp, 0xFF0000FFu);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  EXPECT_EQ(qvvpBeginScene(nullptr), 0);
  plgfxRecClear();
  ASSERT_EQ(qvvpBegin(vp), 1);
  EXPECT_EQ(qvvpGetCurrent(), vp);
  EXPECT_EQ(qvvpBegin(vp), 0);
  EXPECT_TRUE(plgfxRecHas("SetViewport 0 0 540 480 0 1"));
  // The 3 joins bit 1 for the colour, enabled above, with bit 2 for the z-buffer, which a 3-D
  // viewport clears by default.
  EXPECT_TRUE(plgfxRecHas("Clear 3 FF0000FF 1 0"));
  float proj[16], view[16];
  plgfxGetTransform(PLGFX_TS_PROJECTION, proj);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(proj[i], vp->projection[i]) << i;
  // Off-centre: the full picture's centre lies left of the visible part's, by 50 of 270 half-pixels.
  EXPECT_NEAR(proj[8], -50.0f / 270.0f, 1e-6f);
  plgfxGetTransform(PLGFX_TS_VIEW, view);
  EXPECT_EQ(view[15], 1.0f);
  // A fog change of the started viewport reaches the device at once, through the material
  // manager's fog operations.
  d3dFogInstall();
  qvvpSetFogRange(vp, 10.0f, 20.0f);
  uint32_t v = 0;
  plgfxGetRenderState(PLGFX_RS_FOGEND, &v);
  EXPECT_EQ(v, fbits(20.0f));
  // Takes out the hooks installed above, so they do not carry over into later tests.
  matmgrResetFogHooks();
  // The user clip plane is sent negated as plane 0.
  const QVPLANE cut = {0, 1, 0, -5};
  qvvpSetUserClipPlane(vp, &cut);
  float dev[4];
  plgfxGetClipPlane(0, dev);
  EXPECT_EQ(dev[1], -1.0f);
  EXPECT_EQ(dev[3], 5.0f);
  plgfxGetRenderState(PLGFX_RS_CLIPPLANEENABLE, &v);
  EXPECT_EQ(v, 1u);
  qvvpSetUserClipPlane(vp, nullptr);
  plgfxGetRenderState(PLGFX_RS_CLIPPLANEENABLE, &v);
  EXPECT_EQ(v, 0u);
  // A second viewport replaces the first.
  VIEWPORT* other = viewport(QVVP_2D, {0, 0, 100, 100});
  // Beginning another viewport without ending the first is allowed: the first is marked as not
  // started.
  ASSERT_EQ(qvvpBegin(other), 1);
  EXPECT_EQ(vp->started, 0);
  qvvpEnd();
  EXPECT_EQ(qvvpGetCurrent(), nullptr);
  qvvpEnd();  // none: traced and ignored
  // A viewport wholly outside the target does not begin.
  VIEWPORT* off = viewport(QVVP_3D, {700, 0, 800, 100});
  EXPECT_EQ(qvvpBegin(off), 0);
  EXPECT_EQ(qvvpGetCurrent(), nullptr);
  qvvpEndScene();
  EXPECT_EQ(plgfxRecCountPrefix("Present"), 1);
}

// A shadow pass begins as a viewport does with nothing receiving shadows, clears, and turns the
// z-buffer off; a null viewport is refused.
TEST_F(RecGraphics, AShadowPassSwitchesReceivingOffAndRefusesANullViewport) {
  VIEWPORT* vp = viewport(QVVP_3D, {0, 0, 320, 240});
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  EXPECT_EQ(qvvpBeginShdws(nullptr), 0);
  EXPECT_EQ(qvvpGetCurrent(), nullptr);
  // Switched on first, so that the 0 read after the pass begins shows that qvvpBeginShdws turned
  // it off.
  qvvpSetShadowReceiving(1);
  plgfxRecClear();
  ASSERT_EQ(qvvpBeginShdws(vp), 1);
  EXPECT_EQ(qvvpGetCurrent(), vp);
  EXPECT_EQ(qvvpGetShadowReceiving(), 0u);
  EXPECT_TRUE(plgfxRecHas("SetViewport 0 0 320 240 0 1"));
  // Starts at 1, so a read that wrote nothing would fail the check for 0.
  uint32_t z = 1;
  plgfxGetRenderState(PLGFX_RS_ZENABLE, &z);
  EXPECT_EQ(z, 0u);
  EXPECT_EQ(qvvpBeginShdws(vp), 0) << "already started";
  qvvpEndShdws();
  EXPECT_EQ(qvvpGetCurrent(), nullptr);
  qvvpEndScene();
}

TEST_F(RecGraphics, SemiOpaqueDrawsReplayInOrderWithTheirOwnStates) {
  VERTEXBUFFER* a = quad(0x80FF0000u);
  VERTEXBUFFER* b = quad(0x8000FF00u);
  VIEWPORT* vp = viewport(QVVP_3D, {0, 0, 640, 480});
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  // The second argument marks the draws that follow as semi-opaque, which sends them to the queue
  // instead of the device.
  d3dSetDrawMaterial(nullptr, 1);
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, 0x111111u);
  PLGFXLIGHT light = {};
  light.type = 1;
  light.range = 50.0f;
  plgfxSetLight(0, &light);
  d3dEnableClipPlane(0, 1);
  d3dEnableClipPlane(2, 1);
  const float p0[4] = {1, 0, 0, 0}, p2[4] = {0, 0, 1, -3};
  d3dSetClipPlane(0, p0);
  d3dSetClipPlane(2, p2);
  ASSERT_EQ(d3dDrawIndexedVB(a, 0, 4, kQuad, 6, nullptr), 1);
  // Changes the state between the two queued draws. If the queue read the device's state at replay
  // instead of keeping it per draw, the first draw would come out with the second one's fog colour
  // and planes.
  plgfxSetRenderState(PLGFX_RS_FOGCOLOR, 0x222222u);
  light.range = 80.0f;
  plgfxSetLight(0, &light);
  d3dEnableClipPlane(0, 0);
  d3dEnableClipPlane(2, 0);
  ASSERT_EQ(d3dDrawIndexedVB(b, 0, 4, kQuad, 6, nullptr), 1);
  EXPECT_EQ(d3dSemiOpaqueCount(), 2);
  EXPECT_EQ(a->queued, 1u);
  EXPECT_EQ(lines("DrawIndexedPrimitiveVB").size(), 0u);  // nothing drawn yet
  // Opaque draws are drawn at once.
  d3dSetDrawMaterial(nullptr, 0);
  ASSERT_EQ(d3dDrawIndexedVB(b, 0, 4, kQuad, 6, nullptr), 1);
  EXPECT_EQ(lines("DrawIndexedPrimitiveVB").size(), 1u);
  plgfxRecClear();
  qvvpEnd();
  EXPECT_EQ(d3dSemiOpaqueCount(), 0);
  EXPECT_EQ(a->queued, 0u);
  // In submission order, each after its own fog colour and clip planes.
  std::vector<std::string> seq;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    std::string l = plgfxRecLine(i);
    // The space after the state number keeps 34 from also matching longer numbers that begin with
    // it.
    if (l.rfind("SetRenderState 34 ", 0) == 0 || l.rfind("SetRenderState 152 ", 0) == 0 ||
        l.rfind("SetClipPlane", 0) == 0 || l.rfind("DrawIndexedPrimitiveVB", 0) == 0)
      seq.push_back(l);
  }
  char drawA[64], drawB[64];
  snprintf(drawA, sizeof drawA, "DrawIndexedPrimitiveVB 4 %u 0 4 6", a->iface);
  snprintf(drawB, sizeof drawB, "DrawIndexedPrimitiveVB 4 %u 0 4 6", b->iface);
  // 1118481 is 0x111111 and 2236962 is 0x222222. Mask 5 is planes 0 and 2, so both are sent before
  // the first draw; the second has mask 0 and sends no plane.
  const std::vector<std::string> want = {
      "SetRenderState 34 1118481", "SetRenderState 152 5", "SetClipPlane 0", "SetClipPlane 2", drawA,
      "SetRenderState 34 2236962", "SetRenderState 152 0", drawB};
  EXPECT_EQ(seq, want);
  qvvpEndScene();
}

TEST_F(RecGraphics, TheFiveHundredAndFirstSemiOpaqueDrawIsRefused) {
  VERTEXBUFFER* a = quad(0x80FF0000u);
  VIEWPORT* vp = viewport(QVVP_3D, {0, 0, 640, 480});
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  d3dSetDrawMaterial(nullptr, 1);
  for (int i = 0; i < D3D_SEMIOPAQUE_MAX; ++i) ASSERT_EQ(d3dDrawIndexedVB(a, 0, 4, kQuad, 6, nullptr), 1) << i;
  // With the queue full the call returns 0 and the draw is dropped, neither queued nor drawn in
  // place.
  EXPECT_EQ(d3dDrawIndexedVB(a, 0, 4, kQuad, 6, nullptr), 0);
  // Opaque draws still go through.
  d3dSetDrawMaterial(nullptr, 0);
  EXPECT_EQ(d3dDrawIndexedVB(a, 0, 4, kQuad, 6, nullptr), 1);
  // Queuing off: semi-opaque draws are drawn in place.
  d3dSetDrawMaterial(nullptr, 1);
  d3dEnableAlphaSort(0);
  EXPECT_EQ(d3dDrawIndexedVB(a, 0, 4, kQuad, 6, nullptr), 1);
  // One opaque draw and one semi-opaque draw made with sorting off; the full queue has drawn
  // nothing yet.
  EXPECT_EQ(lines("DrawIndexedPrimitiveVB").size(), 2u);
  d3dEnableAlphaSort(1);
  plgfxRecClear();
  qvvpEnd();
  EXPECT_EQ(lines("DrawIndexedPrimitiveVB").size(), size_t(D3D_SEMIOPAQUE_MAX));
  qvvpEndScene();
}

TEST_F(RecGraphics, AQueuedDrawOutlivesNeitherItsBufferNorItsIndices) {
  VERTEXBUFFER* a = quad(0x80FF0000u);
  VERTEXBUFFER* b = quad(0x8000FF00u);
  VIEWPORT* vp = viewport(QVVP_3D, {0, 0, 640, 480});
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  d3dSetDrawMaterial(nullptr, 1);
  // The index lists are freed before the flush: the queue keeps its own copies (ASan would catch a read).
  auto* ia = new uint16_t[6]{0, 1, 2, 0, 2, 3};
  auto* ib = new uint16_t[3]{0, 1, 2};
  ASSERT_EQ(d3dDrawIndexedVB(a, 0, 4, ia, 6, nullptr), 1);
  ASSERT_EQ(d3dDrawIndexedVB(b, 0, 4, ib, 3, nullptr), 1);
  delete[] ia;
  delete[] ib;
  // The first buffer is released before the viewport ends: its draw is dropped, the other one stays.
  const uint32_t bIface = b->iface;
  // Released through the fixture's own entry so that it becomes null; releasing through the local
  // pointer would leave a stale entry for TearDown to release again.
  qvvbRelease(&buffers[0]);
  plgfxRecClear();
  qvvpEnd();
  const auto draws = lines("DrawIndexedPrimitiveVB");
  ASSERT_EQ(draws.size(), 1u);
  char want[64];
  snprintf(want, sizeof want, "DrawIndexedPrimitiveVB 4 %u 0 4 3", bIface);
  EXPECT_EQ(draws[0], want);
  qvvpEndScene();
}

// Starts from a value that no check expects, so a query that writes nothing cannot pass for 0 or
// 1.
uint32_t rsValue(uint32_t which) {
  uint32_t v = 0xDEADu;
  plgfxGetRenderState(which, &v);
  return v;
}

TEST_F(RecGraphics, LightModesSetTheDeviceColourSources) {
  VIEWPORT* vp = viewport(QVVP_3D, {0, 0, 640, 480});
  EXPECT_EQ(vp->lightMode, 1) << "the start mode";
  const uint32_t kSources[4] = {PLGFX_RS_AMBIENTMATERIALSOURCE, PLGFX_RS_EMISSIVEMATERIALSOURCE,
                                PLGFX_RS_DIFFUSEMATERIALSOURCE, PLGFX_RS_SPECULARMATERIALSOURCE};
  // The cases depend on their order. Mode 0 switches lighting off and keeps the sources of the
  // case before it, so its two entries expect different sources. No viewport has begun, yet each
  // change reaches the device.
  struct Case {
    int mode;
    uint32_t lighting;
    uint32_t sources[4];  // ambient, emissive, diffuse, specular: 0 material, 1 vertex colour 1
  } cases[] = {
      {2, 1, {0, 1, 0, 0}},
      {0, 0, {0, 1, 0, 0}},  // mode 0 leaves the sources as they were
      {3, 1, {0, 0, 1, 0}},
      {1, 1, {0, 0, 0, 0}},
      {0, 0, {0, 0, 0, 0}},
  };
  int previous = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(qvvpSetLightMode(vp, c.mode), previous);
    previous = c.mode;
    EXPECT_EQ(rsValue(PLGFX_RS_LIGHTING), c.lighting) << c.mode;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rsValue(kSources[i]), c.sources[i]) << "mode " << c.mode << " source " << i;
  }
  EXPECT_EQ(qvvpSetLightMode(vp, 4), 0) << "a mode past 3 is refused";
  EXPECT_EQ(qvvpSetLightMode(vp, -1), 0);
  // Neither refused mode was stored; the 0 is left from the last case.
  EXPECT_EQ(vp->lightMode, 0);
}

// Stands in for the query of how many lights the device can take; the test installs it before
// making the scene and removes it at the end.
int eightLights() { return 8; }

TEST_F(RecGraphics, A3dViewportSendsItsLightsAndSwitchesThemOffAtTheEnd) {
  qvscnSetMaxLightsQuery(&eightLights);
  SCENE* scene = qvscnCreate();
  CRD* root = qvscnGetRootCrd(scene);
  LIGHTSOURCE* dir = qvlightCreateDir(crdCreate(root), 100, 0, 0, 1);
  LIGHTSOURCE* omni = qvlightCreateOmni(crdCreate(root), 0, 255, 0, 10, 1);
  const QVRECT whole{0, 0, 640, 480};
  // Created directly because the fixture's helper passes no scene, and the lights come from the
  // scene. It still goes into viewports for teardown.
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &whole, scene);
  viewports.push_back(vp);
  VIEWPORT* flat = viewport(QVVP_2D, {0, 0, 640, 480});
  // Reads the colour back from the device rather than from the light's record, since the doubling
  // is checked on what was sent: 100 becomes 200 / 255 in mode 3.
  auto deviceRed = [&] {
    PLGFXLIGHT l{};
    EXPECT_EQ(plgfxGetLight(dir->index, &l), 0);
    return l.diffuse.r;
  };
  auto enabled = [](const LIGHTSOURCE* l) {
    int on = -1;
    plgfxGetLightEnable(l->index, &on);
    return on;
  };
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  qvvpSetLightMode(vp, 3);
  ASSERT_EQ(qvvpBegin(vp), 1);
  EXPECT_NEAR(deviceRed(), 200 / 255.0f, 1e-5f) << "mode 3 doubles directional lights";
  const SPHERE near{0, 0, 5, 1};
  d3dLightsSelect(&near);
  EXPECT_EQ(enabled(dir), 1);
  EXPECT_EQ(enabled(omni), 1);
  struct Case {
    int mode;
    float red;
  } cases[] = {{2, 100 / 255.0f}, {1, 100 / 255.0f}, {3, 200 / 255.0f}, {0, 100 / 255.0f}};
  for (const Case& c : cases) {
    qvvpSetLightMode(vp, c.mode);
    EXPECT_NEAR(deviceRed(), c.red, 1e-5f) << "sent again when the doubling changes, mode " << c.mode;
  }
  EXPECT_EQ(enabled(omni), 0) << "a second send switches off what the first one enabled";
  EXPECT_EQ(omni->enabled, 0u);
  // Selects the lights again, since the resends switched them off; without this, ending the
  // viewport would have nothing to switch off.
  d3dLightsSelect(&near);
  qvvpEnd();
  EXPECT_EQ(enabled(dir), 0);
  EXPECT_EQ(enabled(omni), 0);
  EXPECT_EQ(dir->enabled, 0u);
  // A 2-D viewport sends no lights.
  plgfxRecClear();
  ASSERT_EQ(qvvpBegin(flat), 1);
  qvvpEnd();
  EXPECT_EQ(plgfxRecCountPrefix("SetLight "), 0);
  EXPECT_EQ(plgfxRecCountPrefix("LightEnable"), 0);
  qvvpEndScene();
  qvscnDestroy(scene);
  qvscnSetMaxLightsQuery(nullptr);
}

}  // namespace
