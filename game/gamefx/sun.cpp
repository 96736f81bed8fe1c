// The sky of a track: a sun that keeps its direction from the camera, its lens flares, glow and
// glare over the screen, and a horizon shape that follows the camera.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmath/qvround.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "game/gamefx/gamefx.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/gseffects/fx.h"

namespace {

constexpr uint32_t kFvf = 0x144;  // x, y, z, reciprocal w, diffuse colour, (u, v)
constexpr uint32_t kCreateFlags = 2;
// Script angles are in degrees while ANGLE16 counts 65536 to a full turn: 65536 / 360 = 182.04445,
// so 90 degrees becomes 16384.
constexpr float kDegToAngle = 182.04445f;
// Eight triangles of three vertices each, none shared, because neighbouring triangles need
// different texture coordinates at the same point.
constexpr int kFanVerts = 24;
// 1500 / 24 rounds down to 62 whole fans; the last 12 vertices of the buffer stay unused.
constexpr int kMaxElements = SUN_FLARE_VERTS / kFanVerts;

// The field order is the vertex layout that kFvf announces to Direct3D, 28 bytes a vertex; change
// one only together with the other.
struct FlareVert {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// A shape of -1 means no horizon. The name holds nine characters and the terminator, and drawing
// is switched on by InitSun and off by ClearSky.
struct Horizon {
  CRD* frame;
  int32_t shape;
  char name[10];
  int32_t drawing;
};

// The record keeps the frame and owns the flare list even while g_sun is null, so cleanup goes
// through the record and drawing goes through g_sun.
SUN g_sunRecord{};
SUN* g_sun = nullptr;  // the current sun, null until a DEFSUN
uint32_t g_maxIn, g_maxOut, g_minIn, g_minOut;
VERTEXBUFFER* g_vb = nullptr;
uint16_t g_fanIndices[kFanVerts];
MATERIAL g_bigsun = nullptr;
FADEVB g_glare{};
bool g_glareMade = false;
// Set while the last glare drawn was visible, so that its colour is put back to transparent just
// once when it fades out.
int g_glareMarked = 0;
Horizon g_horizon{nullptr, -1, {}, 0};
SKYVIEW g_view{};
int g_lastVerts = 0;

// The open script is held here and not in LoadSun's locals, so AbandonSunForRecovery can still
// close it after a fatal hook has thrown.
PARSER* g_parser = nullptr;
FSHANDLE g_file = 0;

// Each element owns one material reference and its own memory; next is read before the element is
// freed.
void freeFlares() {
  for (SUNFLARE* f = g_sunRecord.flares; f;) {
    SUNFLARE* next = f->next;
    if (f->material) qvmatRelease(f->material);
    free(f);
    f = next;
  }
  g_sunRecord.flares = nullptr;
}

// The script gives red, green, blue, alpha, and the result is ARGB: 255 128 0 64 becomes
// 0x40FF8000. Values outside a byte wrap through the mask, so 300 becomes 44.
uint32_t readColour(PARSER* p) {
  uint32_t c[4];
  for (uint32_t& v : c) v = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// Reads shape, distance, elevation and azimuth in that order. A second DEFSUN replaces the first
// and drops the flares defined so far, so a sun's TFLARE lines must follow its own DEFSUN.
void kwDefSun(PARSER* p) {
  parNextToken(p);
  char shape[64];
  snprintf(shape, sizeof shape, "%s", p->token);
  float distance = parReadFloat(p);
  float elevation = parReadFloat(p);
  float azimuth = parReadFloat(p);
  int index = LoadShape(shape);
  if (index < 0) QV_FATAL("unable to load sun shape %s", shape);
  g_sunRecord.shape = index;
  // (0, 0, distance) turned about x by minus the elevation, then about y by the azimuth.
  ANGLE16 ax = qvRoundAngle(65536.0f - elevation * kDegToAngle);
  ANGLE16 ay = qvRoundAngle(azimuth * kDegToAngle);
  // A quarter turn (16384) added to the angle makes the sine a cosine. Distance 1000, elevation 30
  // and azimuth 90 give y1 = 500 and z1 = 866, hence an offset of about (866, 500, 0).
  float sx = qvSin(ax), cx = qvSin(ax + 16384);
  float y1 = -distance * sx, z1 = distance * cx;
  float sy = qvSin(ay), cy = qvSin(ay + 16384);
  g_sunRecord.offset[0] = z1 * sy;
  g_sunRecord.offset[1] = y1;
  g_sunRecord.offset[2] = z1 * cy;
  g_sunRecord.offset[3] = 0.0f;
  freeFlares();
  if (g_bigsun) qvmatRelease(g_bigsun);
  g_bigsun = nullptr;
  if (!qvmatLoad("bigsun1", 0, &g_bigsun) || !g_bigsun)
    QV_FATAL("unable to load material %s. %s", "bigsun1", qvmatInterpretErrorCode());
  // Set last, once shape, offset and glow material are in place; from here on kwFlare accepts
  // elements.
  g_sun = &g_sunRecord;
}

// The four colour keywords only set the current colours. kwFlare copies them into each element, so
// they apply to the TFLARE lines after them until changed again.
void kwMaxIn(PARSER* p) { g_maxIn = readColour(p); }
void kwMaxOut(PARSER* p) { g_maxOut = readColour(p); }
void kwMinIn(PARSER* p) { g_minIn = readColour(p); }
void kwMinOut(PARSER* p) { g_minOut = readColour(p); }

void kwFlare(PARSER* p) {
  if (!g_sun) QV_FATAL("DEFFLARE without DEFSUN at line %d", static_cast<int>(p->lineNumber));
  float position = parReadFloat(p);
  float size = parReadFloat(p);
  float nearD = parReadFloat(p);
  float farD = parReadFloat(p);
  parNextToken(p);
  MATERIAL m = nullptr;
  if (!qvmatLoad(p->token, 0, &m) || !m) return;  // a missing material skips the element
  // A distance whose square passes the integer range lies beyond every screen distance.
  const int32_t near2 = qvRoundSat(nearD * nearD);
  // Both limits are held squared so that DrawSunFlares can compare them with d2 without a root.
  // That d2 comes from twice the sun's offset from the screen centre: a limit of 400 is reached
  // with the sun 200 pixels out.
  const int32_t far2 = qvRoundSat(farD * farD);
  // The colour blend divides by the span between the distances: an empty span has no blend.
  if (near2 == far2) {
    QV_TRACE(2, "LoadSun - flare at line %d refused: near and far distances are equal",
             static_cast<int>(p->lineNumber));
    // The material was already loaded, so its reference goes back before the element is refused.
    qvmatRelease(m);
    return;
  }
  auto* f = static_cast<SUNFLARE*>(calloc(1, sizeof(SUNFLARE)));
  if (!f) QV_FATAL("unable to alloc textured sunflare");
  const float s = size;
  const float pts[9][2] = {{0, -s}, {s, -s}, {s, 0}, {s, s}, {0, s}, {-s, s}, {-s, 0}, {-s, -s}, {0, 0}};
  memcpy(f->points, pts, sizeof pts);
  f->minIn = g_minIn;
  f->maxIn = g_maxIn;
  f->minOut = g_minOut;
  f->maxOut = g_maxOut;
  f->near2 = near2;
  f->far2 = far2;
  // The script gives whole percent along the axis: 50 becomes 0.5, the screen centre, and 100 the
  // point opposite the sun.
  f->position = static_cast<float>(std::rint(position)) * 0.01f;
  f->halfSize = s;
  f->material = m;
  // Elements are put at the head, so the one defined last is drawn first.
  f->next = g_sunRecord.flares;
  g_sunRecord.flares = f;
}

const COMTABLE kKeywords[] = {
    {"DEFSUN", kwDefSun}, {"MAXIN", kwMaxIn}, {"MAXOUT", kwMaxOut},
    {"MININ", kwMinIn},   {"MINOUT", kwMinOut}, {"TFLARE", kwFlare},
    {nullptr, nullptr},
};

// Each channel between the MIN and MAX colours by where d2 lies between near and far; the
// colour then carries its alpha premultiplied and draws opaque-white in the alpha byte.
uint32_t blend(uint32_t minC, uint32_t maxC, int64_t tMin, int64_t tMax) {
  uint32_t ch[4];
  for (int i = 0; i < 4; ++i) {
    int64_t lo = (minC >> (8 * i)) & 0xFF, hi = (maxC >> (8 * i)) & 0xFF;
    // The weights are in 256ths and add up to 256, or 255 after truncation. With lo 0, hi 255,
    // tMin 192 and tMax 64 the channel is 16320 >> 8 = 63.
    ch[i] = static_cast<uint32_t>(((lo * tMin + hi * tMax) >> 8) & 0xFF);
  }
  uint32_t a = ch[3];
  for (int i = 0; i < 3; ++i) ch[i] = (ch[i] * a) >> 8;
  return 0xFF000000u | (ch[2] << 16) | (ch[1] << 8) | ch[0];
}

void cameraPosition(VEC3* out) {
  float p[4] = {0, 0, 0, 1};
  // Without a camera the position stays at the origin.
  if (g_view.camera) qvcrdGetPosition(g_view.camera, nullptr, p);
  *out = VEC3{p[0], p[1], p[2]};
}

}  // namespace

// The struct is copied, but the camera and viewport in it are borrowed: they must live until the
// next call or FreeSun.
void SetSkyView(const SKYVIEW* view) { g_view = view ? *view : SKYVIEW{}; }
SUN* GetSun() { return g_sun; }
int GetSunFlareVertexCount() { return g_lastVerts; }
uint32_t GetSunGlareColour() { return g_glareMade ? g_glare.colour : 0; }

// Forgets the records without releasing anything, so frames and flares still held must go through
// FreeSun and FreeHorizon first. It also stops the horizon being drawn until InitSun runs.
void ClearSky() {
  g_sunRecord = SUN{nullptr, {0, 0, 0, 0}, -1, nullptr};
  g_sun = nullptr;
  g_horizon = Horizon{nullptr, -1, {}, 0};
  g_lastVerts = 0;
}

void InitSun() {
  g_sunRecord = SUN{nullptr, {0, 0, 0, 0}, -1, nullptr};
  g_sun = nullptr;
  // Without a scene the frame stays null, and UpdateSky and DrawSun pass over the sun.
  if (SCENE* scene = fxGetScene()) g_sunRecord.frame = crdCreate(qvscnGetRootCrd(scene));
  if (!qvvbCreate(kFvf, SUN_FLARE_VERTS, kCreateFlags, &g_vb, nullptr, 0) || !g_vb)
    QV_FATAL("Cannot allocate trail segment vertex buffer.");
  // The draw call wants an index list; as no vertex is shared, it simply counts 0 to 23 and serves
  // every fan.
  for (int i = 0; i < kFanVerts; ++i) g_fanIndices[i] = static_cast<uint16_t>(i);
  fadevbCreate(&g_glare);
  g_glareMade = true;
  g_glareMarked = 0;
  g_horizon.drawing = 1;
}

SUN* LoadSun(const char* name) {
  char path[QVFS_MAXNAME + 8];
  snprintf(path, sizeof path, "%s.sun", name);
  qvmatSetTexturesFullDetail(1);
  g_file = qvfsOpen(path, 1);
  if (!g_file) QV_FATAL("LoadSun - unable to read file %s", path);
  // Colours for scripts that set none: at the near distance the centre is opaque and the rim
  // transparent, at the far distance the reverse.
  g_maxIn = 0x00FFFFFFu;
  g_maxOut = 0xFFFFFFFFu;
  g_minIn = 0xFFFFFFFFu;
  g_minOut = 0x00FFFFFFu;
  // The previous sun stops being current before the read, so a script without DEFSUN returns null.
  g_sun = nullptr;
  g_parser = parOpen(g_file);
  if (!g_parser) QV_FATAL("LoadVERTLIST - unable to open parser library");
  parSetCom(g_parser, kKeywords);
  for (;;) {
    parReadLine(g_parser);
    // The first line that comes back empty ends the reading.
    if (g_parser->line[0] == '\0') break;
    parNextCom(g_parser);
  }
  parClose(g_parser);
  g_parser = nullptr;
  qvfsClose(g_file);
  g_file = 0;
  qvmatSetTexturesFullDetail(0);
  return g_sun;
}

// Does the closing steps LoadSun could not reach, including switching full texture detail off
// again. Null checks make it harmless when no script is open.
void AbandonSunForRecovery() {
  if (g_parser) parClose(g_parser);
  g_parser = nullptr;
  if (g_file) qvfsClose(g_file);
  g_file = 0;
  qvmatSetTexturesFullDetail(0);
}

void SetHorizon(const char* name, const char*, int) {
  // The old frame goes first, so the horizon can be changed without freeing it by hand.
  FreeHorizon();
  SCENE* scene = fxGetScene();
  g_horizon.frame = scene ? crdCreate(qvscnGetRootCrd(scene)) : nullptr;
  if (!g_horizon.frame) QV_FATAL("SetHorizon() - Unable To crdCreate");
  qvcrdScale(g_horizon.frame, 3.2f, 3.2f, 3.2f);
  snprintf(g_horizon.name, sizeof g_horizon.name, "%.9s", name ? name : "");
  // The shape is looked up by the stored name, so just the first nine characters of the argument
  // count.
  g_horizon.shape = LoadShape(g_horizon.name);
  if (g_horizon.shape < 0) QV_FATAL("Unable to load horizon %s (bmf\\%s.bmf)", g_horizon.name, g_horizon.name);
}

void UpdateSky() {
  VEC3 cam{};
  cameraPosition(&cam);
  if (g_horizon.frame) {
    // The horizon follows the camera sideways but stays at height 0, while the sun below follows
    // on all three axes and so keeps its direction. Both move here and not in DrawSun, so this
    // must run after the camera has moved.
    const VEC3 at{cam.x, 0.0f, cam.z};
    qvcrdSetPosition(g_horizon.frame, nullptr, &at);
  }
  if (g_sunRecord.frame) {
    const VEC3 at{cam.x + g_sunRecord.offset[0], cam.y + g_sunRecord.offset[1], cam.z + g_sunRecord.offset[2]};
    qvcrdSetPosition(g_sunRecord.frame, nullptr, &at);
  }
}

void DrawSun() {
  VIEWPORT* vp = qvvpGetCurrent();
  if (!vp) return;
  // The sky lies beyond the normal far clip, so the clip is widened for these two shapes and put
  // back at the end; a new early return in between would leave it wide for later drawing.
  float oldFar = qvvpSetFarClip(vp, 250000.0f);
  if (g_horizon.drawing && g_horizon.frame && g_horizon.shape >= 0) {
    if (DMF* model = GetShapeModel(g_horizon.shape)) {
      rndrSetModelCrd(g_horizon.frame);
      dmfRender(model);
    }
  }
  if (g_sun && g_sunRecord.frame && g_sunRecord.shape >= 0) {
    if (DMF* model = GetShapeModel(g_sunRecord.shape)) {
      if (g_view.camera) {
        float axis[4] = {};
        qvcrdGetAxis(g_view.camera, nullptr, axis, 'z');
        const VEC3 z{axis[0], axis[1], axis[2]};
        // Turns the sun's z axis along the camera's so that the shape keeps facing the viewer;
        // without a camera it keeps its last orientation.
        qvcrdAlignAxis(g_sunRecord.frame, nullptr, &z, 'z');
      }
      rndrSetModelCrd(g_sunRecord.frame);
      dmfRender(model);
    }
  }
  qvvpSetFarClip(vp, oldFar);
}

void DrawSunFlares() {
  g_lastVerts = 0;
  // View 1 leaves here, before the glare too.
  if (g_view.view == 1) return;
  VIEWPORT* vp2 = qvvpGetCurrent();
  QVRECT r{0, 0, 640, 480};
  if (vp2) qvvpGetRect(vp2, &r);
  const float W = static_cast<float>(r.right - r.left), H = static_cast<float>(r.bottom - r.top);
  // The value for a sun that is off screen or hidden: 40000 * 2.5e-5 = 1, which makes the glare
  // below fully transparent.
  int64_t d2 = 40000;
  float proj[4] = {};
  VEC3 cam{}, sunAt{};
  cameraPosition(&cam);
  if (g_sun) sunAt = VEC3{cam.x + g_sunRecord.offset[0], cam.y + g_sunRecord.offset[1], cam.z + g_sunRecord.offset[2]};
  // The order matters: the projection fills proj before the bounds read it, and the two
  // line-of-sight tests run only for a sun within 100 pixels of the screen.
  if ((g_view.options & SUN_OPT_FLARES) && g_sun && g_view.viewport3d &&
      qvvpProjectPoint(g_view.viewport3d, proj, &sunAt) && proj[0] >= -100.0f && proj[0] < W + 100.0f &&
      proj[1] >= -100.0f && proj[1] < H + 100.0f && !(g_view.carBlocks && g_view.carBlocks(&cam, &sunAt)) &&
      !trnLineBlocked(&cam.x, &sunAt.x)) {
    const float sx = proj[0], sy = proj[1];
    // The vector from the sun to its mirror point through the screen centre, twice the distance to
    // the centre. With W = 640 and sx = 100, dx is 440, and position 0.5 lands on x = 320.
    const float dx = W - 2.0f * sx, dy = H - 2.0f * sy;
    d2 = static_cast<int64_t>(std::rint(dx * dx + dy * dy));
    // Fans shrink as the sun nears the centre: full size from d2 = 120000, half at 60000, never
    // below a quarter.
    const float k = d2 > 120000 ? 1.0f : std::max(0.25f, static_cast<float>(d2) * 8.333333e-6f);
    SUNFLARE* drawn[kMaxElements];
    int count = 0;
    void* data = nullptr;
    if (g_vb && qvvbInsert(g_vb, &data, 0, 0, 0) && data) {
      auto* out = static_cast<FlareVert*>(data);
      for (SUNFLARE* f = g_sunRecord.flares; f; f = f->next) {
        // Both ends are included. An element whose near limit is above its far limit fails for
        // every d2, so the span below is always positive.
        if (f->near2 > d2 || d2 > f->far2) continue;
        const float x = sx + dx * f->position, y = sy + dy * f->position, s = f->halfSize;
        // The clip is the whole screen, whatever its size.
        if (x < -s || x > W + s || y < -s || y > H + s || !f->material) continue;
        if (count >= kMaxElements) break;  // the buffer holds whole fans only
        const int64_t span = f->far2 - f->near2;
        // With near2 10000, far2 90000 and d2 30000, tMax is 64 and tMin 192: a quarter of the way
        // to the MAX colours. The 64-bit product keeps large distances from overflowing.
        const int64_t tMax = ((d2 - f->near2) * 256) / span, tMin = ((f->far2 - d2) * 256) / span;
        const uint32_t in = blend(f->minIn, f->maxIn, tMin, tMax), rim = blend(f->minOut, f->maxOut, tMin, tMax);
        FlareVert* v = out + count * kFanVerts;
        auto at = [&](int pt, uint32_t colour, float u, float tv) {
          return FlareVert{x + k * f->points[pt][0], y + k * f->points[pt][1], 0.0f, 1.0f, colour, u, tv};
        };
        for (int t = 0; t < 8; ++t) {
          // Each pair of triangles covers one quadrant with the whole texture, its (0, 0) at the
          // centre and (1, 1) at the outer corner. Point 2 therefore ends one quadrant with (1, 0)
          // and starts the next with (0, 1).
          const int a = t, b = (t + 1) % 8;
          if (t % 2 == 0) {
            v[3 * t] = at(8, in, 0, 0);
            v[3 * t + 1] = at(a, rim, 0, 1);
            v[3 * t + 2] = at(b, rim, 1, 1);
          } else {
            v[3 * t] = at(8, in, 0, 0);
            v[3 * t + 1] = at(a, rim, 1, 1);
            v[3 * t + 2] = at(b, rim, 1, 0);
          }
        }
        // Remembers which element filled which fan, since skipped elements leave no gap in the
        // buffer.
        drawn[count++] = f;
      }
      qvvbCommit(g_vb);
    }
    g_lastVerts = count * kFanVerts;
    for (int i = 0; i < count; ++i) {
      // Each fan has its own material and so its own draw, starting at vertex 24 * i.
      qvmatSelect(drawn[i]->material, nullptr);
      d3dDrawIndexedVB(g_vb, static_cast<uint32_t>(i * kFanVerts), kFanVerts, g_fanIndices, kFanVerts, nullptr);
    }
    if (g_bigsun) {
      // The glow fades and turns as the sun leaves the centre: d2 = 470000 gives g = 0.5, alpha 50
      // and turns of 45 and 22.5 degrees for the two quads.
      const float rr = static_cast<float>(d2) / 940000.0f, g = std::min(rr, 1.0f);
      const uint32_t alpha = static_cast<uint32_t>(std::rint(100.0f - g * 100.0f)) & 0xFF;
      const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
      // The quad is placed on an 800 by 600 screen: at W = 1600, sx = 400 becomes 200.
      const float cx = 800.0f / W * sx, cy = 600.0f / H * sy;
      vportRotatedQuad(cx, cy, 500.0f, 400.0f, static_cast<ANGLE16>(std::rint(g * 16384.0f)), g_bigsun, colour);
      vportRotatedQuad(cx, cy, 500.0f, 400.0f, static_cast<ANGLE16>(std::rint(g * 8192.0f)), g_bigsun, colour);
    }
  }
  // The glare, always: strongest with the sun at the centre of the screen.
  if (!g_glareMade) return;
  const float v = std::min(static_cast<float>(d2) * 2.5e-5f, 1.0f);
  // Alpha is 125 with the sun at the centre, 100 at d2 = 8000 and 0 from 40000 on, 100 pixels out.
  const auto alpha = static_cast<uint32_t>(std::rint((250.0f - v * 250.0f) * 0.5f));
  if (alpha) {
    fadevbSetColour(&g_glare, (alpha << 24) | 0x00FFFFFFu);
    g_glareMarked = 1;
    fadevbDraw(&g_glare);
  } else if (g_glareMarked) {
    fadevbSetColour(&g_glare, 0x00FFFFFFu);
    g_glareMarked = 0;
  }
}

void FreeSun() {
  if (g_bigsun) qvmatRelease(g_bigsun);
  g_bigsun = nullptr;
  if (g_sunRecord.frame) qvcrdDestroy(g_sunRecord.frame);
  g_sunRecord.frame = nullptr;
  freeFlares();
  g_sun = nullptr;
  if (g_vb) {
    // Must come before the release, which gives up the buffer this call names.
    d3dSemiOpaqueForget(g_vb);
    qvvbRelease(&g_vb);
  }
  if (g_glareMade) fadevbFree(&g_glare);
  g_glareMade = false;
  g_glareMarked = 0;
  // The race's camera frame and viewport go with it.
  g_view = SKYVIEW{};
}

// Leaves the drawing flag alone, so SetHorizon can call this and the new horizon still shows.
void FreeHorizon() {
  if (g_horizon.frame) qvcrdDestroy(g_horizon.frame);
  g_horizon.frame = nullptr;
  g_horizon.shape = -1;
  g_horizon.name[0] = 0;
}
