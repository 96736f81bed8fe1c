// Tyre tracks: the shared indices, laying and extending strips, segments of at most 22 vertices
// joined without a gap, recycling oldest first, ageing, fading and drawing sub-ranges.
#include <cmath>
#include <vector>

#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;

namespace {

// Every test gets a buffer of three segments, the smallest size at which recycling order still
// shows. The shared index table is built before the buffer, and the buffer is freed before the
// materials that its segments point at are released.
class TracksTest : public GameFxTest {
 protected:
  MATERIAL mark = nullptr, other = nullptr;
  TRACKBUFFER* buf = nullptr;
  const VEC3 up{0, 1, 0};
  void SetUp() override {
    GameFxTest::SetUp();
    mark = makeMaterial("tyremark");
    other = makeMaterial("skidmark");
    InitTrackIndices();
    buf = CreateTrackBuffer(3);
    ASSERT_NE(buf, nullptr);
  }
  void TearDown() override {
    FreeTrackBuffer(buf);
    qvmatRelease(mark);
    qvmatRelease(other);
    GameFxTest::TearDown();
  }
  // Each segment owns a fixed run of vertices at its own position in the segs array, so the third
  // segment starts at 2 * 22 = 44. The pointer must come from this buffer, or the subtraction
  // means nothing.
  TRACKVERT* verts(TRACKSEG* s) { return buf->verts + (s - buf->segs) * TRACK_SEG_VERTS; }
  // Lays a strip 20 wide heading along +z at full alpha. The result is null when all three
  // segments are taken and the oldest is still open.
  TRACKSEG* start(float z = 0.0f, float life = 4.0f, float fade = 2.0f) {
    const VEC3 p{0, 0, z}, travel{0, 0, 1};
    return CreateTrack(buf, &p, &travel, &up, 20.0f, mark, life, fade, 255);
  }
  int usedCount() {
    int n = 0;
    for (TRACKSEG* s = buf->used; s; s = s->next) ++n;
    return n;
  }
};

// Checks the position and v, the values worked out from distances and directions; u is left out.
bool finite(const TRACKVERT& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.v); }

}  // namespace

TEST_F(TracksTest, SharedIndicesAreTenQuads) {
  const uint16_t* idx = GetTrackIndices();
  ASSERT_NE(idx, nullptr);
  for (int i = 0; i < 10; ++i) {
    // Quad i joins the vertex pairs 2i and 2i + 2 with two triangles that share the edge 2i + 1,
    // 2i + 2. The last quad, i = 9, ends at vertex 21, which is why a segment stops at 22 vertices
    // and 60 indices.
    const uint16_t want[6] = {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 2),
                              uint16_t(2 * i + 2), uint16_t(2 * i + 1), uint16_t(2 * i + 3)};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[6 * i + k], want[k]) << i << " " << k;
  }
  ResetTrackIndices();
  EXPECT_EQ(GetTrackIndices(), nullptr);
  EXPECT_EQ(CreateTrackBuffer(0), nullptr);
}

TEST_F(TracksTest, NewTrackIsAZeroLengthStripAcrossTheTravel) {
  TRACKSEG* s = start();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->open, 1);
  EXPECT_EQ(s->vertexCount, 4);
  EXPECT_EQ(s->indexCount, 6);
  TRACKVERT* v = verts(s);
  // up × forward(z) = +x: the first vertex is on the +x side, u 0; the second on -x, u 1.
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  EXPECT_FLOAT_EQ(v[1].x, -10.0f);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[1].u, 1.0f);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  // The second pair lies on the first until the wheel moves, so one quad of 6 indices exists from
  // the start.
  EXPECT_EQ(v[2].x, v[0].x);
  EXPECT_EQ(v[3].x, v[1].x);
}

TEST_F(TracksTest, ExtendingFollowsTheWheelThenFixesPairsAndJoinsSegments) {
  TRACKSEG* s = start();
  const VEC3 near{0, 0, 30};
  EXPECT_EQ(ExtendTrack(s, &near, &up, 20.0f, mark, 50.0f, 4, 2, 200), s);
  EXPECT_EQ(s->vertexCount, 4) << "within a step the last pair follows the wheel";
  EXPECT_FLOAT_EQ(verts(s)[3].z, 30.0f);
  // v grows with distance measured in strip widths: 30 / 20 = 1.5.
  EXPECT_FLOAT_EQ(verts(s)[3].v, 1.5f);
  EXPECT_EQ(verts(s)[3].colour >> 24, 200u);
  float z = 0.0f;
  for (int i = 0; i < 9; ++i) {
    // The step is measured from the last fixed pair, not from the pair following the wheel: the
    // first call is only 30 past the following pair but 60 past the fixed one, above the step of
    // 50. Nine calls add a pair each, 4 + 9 * 2 = 22.
    z += 60.0f;
    const VEC3 p{0, 0, z};
    ASSERT_EQ(ExtendTrack(s, &p, &up, 20.0f, mark, 50.0f, 4, 2, 255), s);
  }
  EXPECT_EQ(s->vertexCount, 22);
  EXPECT_EQ(s->indexCount, 60);
  z += 60.0f;
  const VEC3 p{0, 0, z};
  // The segment is full, so the strip goes on in another one. A caller has to keep the returned
  // pointer, because the old segment is closed.
  TRACKSEG* n = ExtendTrack(s, &p, &up, 20.0f, mark, 50.0f, 4, 2, 255);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n, s);
  EXPECT_EQ(s->open, 0);
  EXPECT_EQ(n->open, 1);
  EXPECT_EQ(n->vertexCount, 4);
  EXPECT_EQ(verts(n)[0].z, verts(s)[20].z) << "no gap between segments";
  EXPECT_EQ(verts(n)[1].x, verts(s)[21].x);
  EXPECT_FLOAT_EQ(verts(n)[2].z, z);
  // A new material ends the strip and starts another.
  const VEC3 q{0, 0, z + 5};
  // Five units is well within the step, so only the change of material can cause the new segment.
  TRACKSEG* m = ExtendTrack(n, &q, &up, 20.0f, other, 50.0f, 4, 2, 255);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, n);
  EXPECT_EQ(m->material, other);
  EXPECT_EQ(ExtendTrack(nullptr, &q, &up, 20.0f, mark, 50.0f, 4, 2, 255), nullptr);
}

TEST_F(TracksTest, ZeroStepAndNoTravelGiveNoNaN) {
  // With zero travel there is no direction to normalise, so the side has to come from a fallback.
  const VEC3 p{5, 0, 5}, still{0, 0, 0};
  TRACKSEG* s = CreateTrack(buf, &p, &still, &up, 20.0f, mark, 4, 2, 255);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ExtendTrack(s, &p, &up, 20.0f, mark, 50.0f, 4, 2, 255), s);
  const VEC3 along{5, 80, 5};  // moving along the strut: no side from the cross product either
  ExtendTrack(s, &along, &up, 20.0f, mark, 50.0f, 4, 2, 255);
  for (int i = 0; i < s->vertexCount; ++i) EXPECT_TRUE(finite(verts(s)[i])) << i;
  EXPECT_FLOAT_EQ(std::fabs(verts(s)[0].x - verts(s)[1].x), 20.0f) << "the side keeps the strip's width";
}

TEST_F(TracksTest, FullBufferRecyclesOldestUnlessOpen) {
  TRACKSEG* a = start(0);
  TRACKSEG* b = start(100);
  TRACKSEG* c = start(200);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(buf->oldest, a);
  // Three open strips fill the buffer, and a new one may not take a segment away from a wheel
  // still laying it.
  EXPECT_EQ(start(300), nullptr) << "the oldest is still being laid";
  EndTrack(a);
  EndTrack(nullptr);
  TRACKSEG* d = start(300);
  // The same memory is handed out again, so a pointer kept to an ended strip may now refer to
  // another one.
  EXPECT_EQ(d, a) << "the oldest goes first";
  EXPECT_EQ(buf->oldest, b);
  EXPECT_EQ(usedCount(), 3);
  ResetTrackBuffer(buf);
  EXPECT_EQ(usedCount(), 0);
  EXPECT_EQ(buf->freeList, &buf->segs[0]);
}

TEST_F(TracksTest, AgeingReleasesClosedSegmentsOnly) {
  TRACKSEG* a = start(0, 1.0f);
  TRACKSEG* b = start(100, 1.0f);
  EndTrack(a);
  UpdateTracks(buf, 0.5f);
  EXPECT_EQ(usedCount(), 2);
  // The ages add up to 1.1, past the life of 1.0 that both segments have.
  UpdateTracks(buf, 0.6f);
  EXPECT_EQ(usedCount(), 1) << "the open one stays past its life";
  EXPECT_EQ(buf->used, b);
  EXPECT_EQ(a->inUse, 0);
}

TEST_F(TracksTest, DrawingFadesCopiesAndDrawsVisibleSegmentsWithSortingOff) {
  TRACKSEG* fading = start(0, 1.0f, 2.0f);       // life below its fade time: alpha 255/2 * 1
  TRACKSEG* steady = start(100, 1.0f, 0.0f);     // fade time 0: alpha kept to the end
  const VEC3 far{0, 0, 20000}, travel{0, 0, 1};
  TRACKSEG* away = CreateTrack(buf, &far, &travel, &up, 20.0f, mark, 4, 2, 255);
  ASSERT_TRUE(fading && steady && away);
  beginViewport(QVVP_3D, {0, 0, 640, 480});
  DrawTracks(buf);
  EXPECT_EQ(away->visible, 0) << "beyond the render distance";
  std::vector<std::string> drawn;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    std::string l = plgfxRecLine(i);
    // The search from position 25 starts past the call's name and into its first argument, so both
    // are dropped. What stays is the first vertex, the vertex count and the index count.
    if (l.rfind("DrawIndexedPrimitiveVB", 0) == 0) drawn.push_back(l.substr(l.find(' ', 25)));
  }
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], " 0 4 6");
  EXPECT_EQ(drawn[1], " 22 4 6");
  // Nothing was queued for sorted drawing; the strips went straight to the device.
  EXPECT_EQ(d3dSemiOpaqueCount(), 0);
  void* data = nullptr;
  ASSERT_EQ(qvvbInsert(buf->vb, &data, 0, 0, 0), 1);
  const auto* out = static_cast<const TRACKVERT*>(data);
  // 127.5 is rounded up to 128.
  EXPECT_EQ(out[0].colour >> 24, 128u);
  EXPECT_EQ(out[22].colour >> 24, 255u);
  qvvbCommit(buf->vb);
  UpdateTracks(buf, 2.0f);
  EXPECT_EQ(away->life, 2.0f) << "an unseen segment still ages";
}
