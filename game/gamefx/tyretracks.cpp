// Tyre tracks: textured strips behind the wheels, laid in fixed buffers of segments that age,
// fade and are recycled oldest first.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvrender.h"
#include "game/gamefx/gamefx.h"

namespace {

// Keeps each buffer's segments on two linked lists, free and used, with the newest used segment at
// the head and the oldest tracked separately. CreateTrack opens a segment, ExtendTrack moves or
// adds its trailing vertex pair, and EndTrack closes it so that it may be recycled. UpdateTracks
// runs down the lives, and DrawTracks copies the near segments into the vertex buffer with their
// fade applied and draws them. Segments share one index table, so InitTrackIndices has to run
// before anything is drawn.
constexpr uint32_t kFvf = 0x142;  // x, y, z, diffuse colour, one (u, v) pair
constexpr uint32_t kCreateFlags = 2;
constexpr int kRaceSegments = 200;

uint16_t g_indices[TRACK_INDEX_COUNT];
bool g_indicesFilled = false;
TRACKBUFFER* g_race[2] = {nullptr, nullptr};

// White with the given alpha in the top byte: 128 gives 0x80FFFFFF. Only the low eight bits count,
// so 256 would wrap to 0.
uint32_t white(int alpha) { return (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0x00FFFFFFu; }

void unlink(TRACKSEG** head, TRACKSEG* s) {
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  if (*head == s) *head = s->next;
  s->prev = s->next = nullptr;
}

// Moves a segment from one list to the head of another.
void transferSegment(TRACKSEG** from, TRACKSEG** to, TRACKSEG* s) {
  unlink(from, s);
  if (*to == s) {
    QV_TRACE(2, "TransferSegment(): Invalid segment transfer");
    return;
  }
  s->next = *to;
  if (*to) (*to)->prev = s;
  *to = s;
}

// Used segments run from newest to oldest, so prev is the next newer one. It has to be read before
// the transfer, which clears the links.
void releaseSegment(TRACKBUFFER* b, TRACKSEG* s) {
  if (b->oldest == s) b->oldest = s->prev;  // the next newer one
  transferSegment(&b->used, &b->freeList, s);
  s->inUse = 0;
  s->open = 0;
}

// Takes the head of the free list, first recycling the oldest used segment if the list is empty.
// An open oldest segment is not taken, since a wheel may still be extending it; the result is then
// null, even if newer segments are closed.
TRACKSEG* allocSegment(TRACKBUFFER* b, MATERIAL material, float life, float fadeTime, int alpha) {
  if (!b->freeList && b->oldest && !b->oldest->open) releaseSegment(b, b->oldest);
  TRACKSEG* s = b->freeList;
  if (!s) return nullptr;
  if (!b->used) b->oldest = s;
  transferSegment(&b->freeList, &b->used, s);
  s->owner = b;
  s->inUse = 1;
  s->open = 0;
  s->visible = 0;
  s->life = life;
  s->fadeTime = fadeTime;
  s->alphaRate = fadeTime != 0.0f ? static_cast<float>(alpha) / fadeTime : 0.0f;
  s->material = material;
  s->vertexCount = 0;
  s->indexCount = 0;
  return s;
}

// A segment's index in segs also picks its fixed run of vertices, so segment 3 starts at vertex 3
// * TRACK_SEG_VERTS. DrawTracks uses the same layout in the vertex buffer.
TRACKVERT* vertsOf(TRACKSEG* s) { return s->owner->verts + (s - s->owner->segs) * TRACK_SEG_VERTS; }

// normalise(strut × dir); a zero cross product (no motion, or motion along the strut) keeps the
// segment's previous side so that no vertex becomes NaN.
void sideVector(TRACKSEG* s, const VEC3* strut, const VEC3* dir) {
  VEC3 c{};
  qvVecCross(&c, strut, dir);
  float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  // Written as a negated comparison so that a NaN length is refused as well.
  if (!(len > 1e-12f) || !std::isfinite(len)) return;
  s->side[0] = c.x / len;
  s->side[1] = c.y / len;
  s->side[2] = c.z / len;
}

// Puts one vertex half a width to either side of p: with side (1, 0, 0), width 0.4 and p.x 10, at
// x 10.2 and 9.8. The texture's u runs 0 to 1 across the strip, tv along it.
void writePair(TRACKVERT* v, const TRACKSEG* s, const VEC3* p, float width, float tv, int alpha) {
  float h = width * 0.5f;
  float wx = s->side[0] * h, wy = s->side[1] * h, wz = s->side[2] * h;
  v[0] = {p->x + wx, p->y + wy, p->z + wz, white(alpha), 0.0f, tv};
  v[1] = {p->x - wx, p->y - wy, p->z - wz, white(alpha), 1.0f, tv};
}

TRACKSEG* startTrack(TRACKBUFFER* b, const VEC3* p, const VEC3* travel, const VEC3* strut, float width,
                     MATERIAL material, float life, float fadeTime, int alpha, const float* fallbackSide) {
  TRACKSEG* s = allocSegment(b, material, life, fadeTime, alpha);
  if (!s) return nullptr;
  s->open = 1;
  s->vertexCount = 4;
  s->indexCount = 6;
  s->side[0] = fallbackSide ? fallbackSide[0] : 1.0f;
  s->side[1] = fallbackSide ? fallbackSide[1] : 0.0f;
  s->side[2] = fallbackSide ? fallbackSide[2] : 0.0f;
  sideVector(s, strut, travel);
  TRACKVERT* v = vertsOf(s);
  writePair(v, s, p, width, 0.0f, alpha);
  // The second pair starts on top of the first, giving a quad of no length that ExtendTrack then
  // stretches. An open segment thus has at least four vertices, which ExtendTrack needs to look
  // one pair back.
  v[2] = v[0];
  v[3] = v[1];
  s->last[0] = p->x;
  s->last[1] = p->y;
  s->last[2] = p->z;
  return s;
}

}  // namespace

// Two triangles for each quad between neighbouring vertex pairs; quad 1 gives 2, 3, 4 and 4, 3, 5.
// The ten quads reach vertex 21. The numbers are relative to a segment's first vertex, so one
// table serves every segment.
void InitTrackIndices() {
  for (int i = 0; i < 10; ++i) {
    auto q = static_cast<uint16_t>(2 * i);
    uint16_t* o = &g_indices[6 * i];
    o[0] = q;
    o[1] = static_cast<uint16_t>(q + 1);
    o[2] = static_cast<uint16_t>(q + 2);
    o[3] = static_cast<uint16_t>(q + 2);
    o[4] = static_cast<uint16_t>(q + 1);
    o[5] = static_cast<uint16_t>(q + 3);
  }
  g_indicesFilled = true;
}

void ResetTrackIndices() { g_indicesFilled = false; }
const uint16_t* GetTrackIndices() { return g_indicesFilled ? g_indices : nullptr; }

TRACKBUFFER* CreateTrackBuffer(int segments) {
  if (segments < 1) {
    QV_TRACE(2, "CreateTrackBuffer() : Invalid number of segments");
    return nullptr;
  }
  auto* b = static_cast<TRACKBUFFER*>(calloc(1, sizeof(TRACKBUFFER)));
  if (!b) QV_FATAL("CreateTrackBuffer() : Out of memory");
  b->count = segments;
  b->verts = static_cast<TRACKVERT*>(calloc(static_cast<size_t>(segments) * TRACK_SEG_VERTS, sizeof(TRACKVERT)));
  b->segs = static_cast<TRACKSEG*>(calloc(static_cast<size_t>(segments), sizeof(TRACKSEG)));
  if (!b->verts || !b->segs) QV_FATAL("CreateTrackBuffer() : Out of memory");
  uint32_t vertexCount = static_cast<uint32_t>(segments) * TRACK_SEG_VERTS;
  if (vertexCount > 0xFFFFu || !qvvbCreate(kFvf, vertexCount, kCreateFlags, &b->vb, nullptr, 0) || !b->vb)
    QV_FATAL("CreateTrackBuffer() : Cannot allocate track vertex buffer.");
  ResetTrackBuffer(b);
  return b;
}

// Puts every segment back on the free list, open ones included, so segment pointers held from
// before must be dropped.
void ResetTrackBuffer(TRACKBUFFER* b) {
  if (!b) return;
  b->freeList = nullptr;
  b->used = nullptr;
  b->oldest = nullptr;
  // Array order on the free list: segment 0 at the head.
  for (int i = b->count - 1; i >= 0; --i) {
    TRACKSEG* s = &b->segs[i];
    *s = TRACKSEG{};
    s->owner = b;
    s->next = b->freeList;
    if (b->freeList) b->freeList->prev = s;
    b->freeList = s;
  }
}

void FreeTrackBuffer(TRACKBUFFER* b) {
  if (!b) return;
  if (b->vb) {
    d3dSemiOpaqueForget(b->vb);
    qvvbRelease(&b->vb);
  }
  free(b->verts);
  free(b->segs);
  free(b);
}

void UpdateTracks(TRACKBUFFER* b, float dt) {
  if (!b) return;
  for (TRACKSEG* s = b->used; s;) {
    // Releasing relinks the segment into the free list, so its successor has to be read first.
    TRACKSEG* next = s->next;
    s->life -= dt;
    // An open segment outlives its time and goes at the first update after EndTrack.
    if (s->life < 0.0f && !s->open) releaseSegment(b, s);
    s = next;
  }
}

void DrawTracks(TRACKBUFFER* b) {
  if (!b || !b->used || !g_indicesFilled) return;
  rndrSetModelMatrix(qvMtxGetIdentity());
  VEC3 cam{0, 0, 0};
  if (VIEWPORT* vp = qvvpGetCurrent()) {
    if (const MAT34* inv = qvvpGetInvViewMatrix(vp)) cam = inv->t;
  }
  const float limit = GetTrackTimings()->renderDistance2;
  for (TRACKSEG* s = b->used; s; s = s->next) {
    // Only the first vertex is measured, against a squared distance, so a segment appears or
    // vanishes as a whole.
    const TRACKVERT& v = vertsOf(s)[0];
    float dx = v.x - cam.x, dy = v.y - cam.y, dz = v.z - cam.z;
    s->visible = dx * dx + dy * dy + dz * dz < limit;
  }
  void* data = nullptr;
  if (!qvvbInsert(b->vb, &data, 0, 0, 0) || !data) return;
  auto* out = static_cast<TRACKVERT*>(data);
  for (int i = 0; i < b->count; ++i) {
    TRACKSEG* s = &b->segs[i];
    if (!s->inUse || !s->visible) continue;
    TRACKVERT* dst = out + i * TRACK_SEG_VERTS;
    memcpy(dst, b->verts + i * TRACK_SEG_VERTS, sizeof(TRACKVERT) * TRACK_SEG_VERTS);
    if (s->life < s->fadeTime) {
      // The fade changes only the copy, leaving the stored alpha intact. With alpha 128 and a fade
      // time of 2 the rate is 64, so a remaining life of 0.5 gives 32.
      int a = s->life >= 0.0f ? static_cast<int>(std::rint(s->alphaRate * s->life)) : 0;
      a = a < 0 ? 0 : a > 255 ? 255 : a;
      for (int k = 0; k < TRACK_SEG_VERTS; ++k) dst[k].colour = (dst[k].colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
    }
  }
  qvvbCommit(b->vb);
  d3dEnableAlphaSort(0);
  for (int i = 0; i < b->count; ++i) {
    TRACKSEG* s = &b->segs[i];
    if (!s->inUse || !s->visible) continue;
    qvmatSelect(s->material, nullptr);
    d3dDrawIndexedVB(b->vb, static_cast<uint32_t>(i * TRACK_SEG_VERTS), s->vertexCount, g_indices, s->indexCount,
                     nullptr);
  }
  d3dEnableAlphaSort(1);
}

TRACKSEG* CreateTrack(TRACKBUFFER* b, const VEC3* p, const VEC3* travel, const VEC3* strut, float width,
                      MATERIAL material, float life, float fadeTime, int alpha) {
  if (!b) return nullptr;
  return startTrack(b, p, travel, strut, width, material, life, fadeTime, alpha, nullptr);
}

// Callers must go on with the returned segment, which differs from seg after a material change or
// when seg was full. Null means that no segment was free, and seg is then already closed.
TRACKSEG* ExtendTrack(TRACKSEG* seg, const VEC3* p, const VEC3* strut, float width, MATERIAL material, float step,
                      float life, float fadeTime, int alpha) {
  if (!seg) {
    QV_TRACE(2, "ExtendTrack(): Invalid Segment ID");
    return nullptr;
  }
  VEC3 d{p->x - seg->last[0], p->y - seg->last[1], p->z - seg->last[2]};
  if (material != seg->material) {
    EndTrack(seg);
    return startTrack(seg->owner, p, &d, strut, width, material, life, fadeTime, alpha, seg->side);
  }
  float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  TRACKSEG* s = seg;
  // Up to step from the last fixed point, the trailing pair is just moved to p; beyond it, a new
  // pair is added and p becomes the fixed point.
  if (len > step) {
    if (s->vertexCount < TRACK_SEG_VERTS) {
      s->vertexCount = static_cast<uint16_t>(s->vertexCount + 2);
      s->indexCount = static_cast<uint16_t>(s->indexCount + 6);
    } else {
      // Allocating before EndTrack keeps the full segment open, so it cannot be recycled while its
      // last pair is still to be copied. That pair becomes the new segment's first, which leaves
      // no gap in the strip.
      TRACKSEG* n = allocSegment(s->owner, material, life, fadeTime, alpha);
      EndTrack(s);
      if (!n) return nullptr;
      n->open = 1;
      TRACKVERT* nv = vertsOf(n);
      const TRACKVERT* ov = vertsOf(s);
      nv[0] = ov[TRACK_SEG_VERTS - 2];
      nv[1] = ov[TRACK_SEG_VERTS - 1];
      n->vertexCount = 4;
      n->indexCount = 6;
      memcpy(n->side, s->side, sizeof n->side);
      s = n;
    }
    s->last[0] = p->x;
    s->last[1] = p->y;
    s->last[2] = p->z;
  }
  sideVector(s, strut, &d);
  TRACKVERT* v = vertsOf(s);
  int lastPair = s->vertexCount - 2;
  float tv = (width != 0.0f ? len / width : 0.0f) + v[lastPair - 2].v;
  writePair(&v[lastPair], s, p, width, tv, alpha);
  return s;
}

void EndTrack(TRACKSEG* seg) {
  if (seg) seg->open = 0;
}

void CreateRaceTrackBuffers() {
  // Frees earlier buffers first, so a repeated call leaks nothing.
  FreeRaceTrackBuffers();
  for (TRACKBUFFER*& b : g_race) b = CreateTrackBuffer(kRaceSegments);
}

TRACKBUFFER* GetRaceTrackBuffer(int index) { return index >= 0 && index < 2 ? g_race[index] : nullptr; }

void FreeRaceTrackBuffers() {
  for (TRACKBUFFER*& b : g_race) {
    FreeTrackBuffer(b);
    b = nullptr;
  }
}
