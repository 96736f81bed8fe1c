// The trail family: trails laying segments, the segment ring taken again when full, the ribbon's
// tail, the definition cache, trail particles and their effects, the family switch, the scripts.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmodels/muffile.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxshapes.h"
#include "gamelibs/gseffects/fxtrail.h"
#include "tests/gseffects/fx_fixture.h"
#include "tests/gseffects/fx_samples.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

// Loads small scripts through the fixture, steps the trail code by hand with fixed time steps,
// then inspects its live lists, its segment ring and the recorded draw calls. A trail follows the
// frame held in inst and lays segments, and a segment may drop particles; the three scripts below
// name each other along that same chain. A frame is moved before the update that is to see it, and
// an update comes before the draw whose vertices are read. The teardown shuts the effects down, so
// trails still live at the end of a test do not reach the next.
const char* kParts =
    "TRAILPART SMOKEPUFF\n MATERIAL smoke\n INITIAL_SIZE 1\n DISPERSION 2\n INITIAL_ALPHA 0.2\n"
    " PEAK_ALPHA 0.8\n FADEIN_TIME 0\n FADEOUT_TIME 1\nENDTRAILPART\n";
// SMOKESEG lives 1000 seconds, so none expires while a test counts segments; the longest run here
// is about 40 seconds. PUFFSEG is the one that drops particles, two of SMOKEPUFF, and it is gone
// after half a second.
const char* kSegs =
    "TRAILSEG SMOKESEG\n LIFE 1000\n INITIAL_SIZE 1\n DISPERSION 0\n INITIAL_ALPHA 1\n"
    " MAIN_MATERIAL smoketrail\n END_MATERIAL smoketrail\nENDTRAILSEG\n"
    "TRAILSEG PUFFSEG\n LIFE 0.5\n PARTICLE_NUM 2\n TRAILSEG_PARTICLE SMOKEPUFF\n"
    " MAIN_MATERIAL smoketrail\n END_MATERIAL smoketrail\nENDTRAILSEG\n";
// SMOKE, EVERY and ONCE have no LIFE line and run until stopped, while SHORT ends by itself after
// 0.5 seconds. An INTERVAL of 0 lays a segment at each update; one of 1000 lays a single segment
// within a test.
const char* kTrails =
    "TRAIL SMOKE\n INTERVAL 0.1\n TRAILSEG SMOKESEG\n OFFSET 0 0 0\nENDTRAIL\n"
    "TRAIL EVERY\n INTERVAL 0\n TRAILSEG SMOKESEG\nENDTRAIL\n"
    "TRAIL ONCE\n INTERVAL 1000\n TRAILSEG SMOKESEG\nENDTRAIL\n"
    "TRAIL SHORT\n INTERVAL 0.1\n TRAILSEG PUFFSEG\n LIFE 0.5\nENDTRAIL\n";

// Holds what a trail needs around it: the two materials the scripts name, a scene, and an effect
// instance on a movable frame. Loading is left to start(), which a test calls first, because some
// tests need other effect or particle scripts.
class FxTrailTest : public FxDeviceTest {
 protected:
  MATERIAL smoke = nullptr, ribbon = nullptr;
  SCENE* scene = nullptr;
  EFFECTINST inst{};
  void SetUp() override {
    FxDeviceTest::SetUp();
    // These names are the ones the scripts ask for. The materials have to exist before start()
    // loads the scripts, since a particle material that is not found switches trails off and a
    // missing segment material is fatal.
    MATDESCRIPTION a{"smoke", 0, 0, 0}, b{"smoketrail", 0, 0, 0};
    ASSERT_EQ(qvmatCreate(&a, &smoke), 1);
    ASSERT_EQ(qvmatCreate(&b, &ribbon), 1);
    scene = qvscnCreate();
    fxSetScene(scene);
    inst.frame = crdCreate(qvscnGetRootCrd(scene));
    inst.scale[0] = inst.scale[1] = inst.scale[2] = 1.0f;
    // The counter behind countEnd is shared by the tests, so it starts from zero here and the
    // expected numbers of ends hold in any test order.
    g_ends = 0;
  }
  void TearDown() override {
    // The effects go first, while the scene, the frame and the materials they were started with
    // still exist.
    fxShutdownEffects();
    fxSetScene(nullptr);
    qvscnDestroy(scene);
    qvmatRelease(smoke);
    qvmatRelease(ribbon);
    FxDeviceTest::TearDown();
  }
  // All three trail scripts are written before init() loads them, as a trail looks up its segment
  // type and a segment its particle type during loading. The sfx text is passed on to init() as
  // the effect script.
  void start(const std::string& sfx = "", const char* parts = kParts) {
    put("scripts/trlparts.tpt", parts);
    put("scripts/trlsegs.tsg", kSegs);
    put("scripts/trails.trl", kTrails);
    init(sfx);
  }
  // Returns the head of the live list, which is the trail just started because new trails go in at
  // the front; the ring test relies on this while another trail is live. A cache that already
  // holds a definition overrides the name, so callers set it to null before asking for another
  // trail.
  TRAILINST* trigger(const char* name, FXCALLBACK* slot, void** cache) {
    FXCALLBACK end{countEnd, nullptr};
    EXPECT_EQ(fxTriggerTrail(&inst, slot, &end, name, cache), 1);
    return fxFirstTrail();
  }
  void moveTo(float x, float y, float z) {
    const VEC3 at{x, y, z};
    qvcrdSetPosition(inst.frame, nullptr, &at);
  }
  // Walks the live list rather than the ring, so slots that are not in use are not counted.
  static int liveSegs() {
    int n = 0;
    for (TRAILSEGINST* s = fxFirstTrailSeg(); s; s = s->next) ++n;
    return n;
  }
};

}  // namespace

TEST_F(FxTrailTest, TrailsLaySegmentsFromTheFirstUpdate) {
  start();
  FXCALLBACK slot{};
  void* cache = nullptr;
  TRAILINST* t = trigger("SMOKE", &slot, &cache);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(cache, FindTrailDef("SMOKE")) << "the first trigger fills the cache";
  // SMOKE has no LIFE line, and -1 is what the definition then holds: no time limit.
  EXPECT_EQ(t->def->life, -1.0f);
  UpdateTrails(0.02f);
  ASSERT_EQ(liveSegs(), 1) << "the first segment at the first update";
  TRAILSEGINST* first = t->newest;
  moveTo(100, 0, 0);
  UpdateTrails(0.02f);
  EXPECT_EQ(liveSegs(), 1);
  EXPECT_EQ(first->endPoint.x, 100.0) << "the newest follows the point";
  // With the update above these make 0.12 seconds since the first segment was laid, just past the
  // 0.1 interval, so exactly one more segment appears.
  for (int i = 0; i < 5; ++i) UpdateTrails(0.02f);
  EXPECT_EQ(liveSegs(), 2);
  EXPECT_EQ(t->newest->older, first);
  EXPECT_EQ(t->newest->start.x, 100.0);
  // LIFE -1: it goes on until its stop slot is called; the segments stay.
  for (int i = 0; i < 100; ++i) UpdateTrails(0.02f);
  EXPECT_EQ(fxFirstTrail(), t);
  // The stop slot was filled by the trigger. Calling it takes the trail off the list and reports
  // its end once, while the segments already laid live on without an owner.
  slot.fn(slot.arg);
  EXPECT_EQ(fxFirstTrail(), nullptr);
  EXPECT_EQ(g_ends, 1);
  EXPECT_GT(liveSegs(), 2);
  for (TRAILSEGINST* s = fxFirstTrailSeg(); s; s = s->next) EXPECT_EQ(s->owner, nullptr);

  // A later trigger uses what the cache holds without a search.
  void* other = FindTrailDef("ONCE");
  // The name says SMOKE but the cache holds ONCE, and ONCE is what starts.
  t = trigger("SMOKE", &slot, &other);
  EXPECT_EQ(t->def, FindTrailDef("ONCE"));
  // A frameless instance starts nothing.
  EFFECTINST bare{};
  FXCALLBACK end{countEnd, nullptr};
  // The cache is filled and the trails are on, so the 0 comes from the missing frame alone.
  EXPECT_EQ(fxTriggerTrail(&bare, &slot, &end, "SMOKE", &cache), 0);
}

TEST_F(FxTrailTest, IntervalZeroAndAShortLife) {
  start();
  FXCALLBACK slot{};
  void* cache = nullptr;
  TRAILINST* t = trigger("EVERY", &slot, &cache);
  UpdateTrails(0.02f);
  TRAILSEGINST* a = t->newest;
  // The move is 50 units between two updates. The second update both stretches the first segment
  // to x = 50 and starts the next one there.
  moveTo(50, 0, 0);
  UpdateTrails(0.02f);
  TRAILSEGINST* b = t->newest;
  ASSERT_NE(a, b) << "a new segment every update";
  EXPECT_EQ(a->endPoint.x, 50.0) << "the previous one extended at once";
  EXPECT_EQ(a->direction[0], 100.0f);
  EXPECT_EQ(b->direction[0], 100.0f) << "set at once, from the older one's end before it was extended";
  slot.fn(slot.arg);

  // Without this the cache would still hold EVERY and SHORT would not be started.
  cache = nullptr;
  TRAILINST* shortLived = trigger("SHORT", &slot, &cache);
  EXPECT_EQ(shortLived->def->life, 0.5f);
  // Thirty updates of 0.02 make 0.6 seconds, enough to pass the 0.5 of LIFE. The loop leaves early
  // once the trail is gone, and its end brings the count to 2 after the stop above.
  for (int i = 0; i < 30 && fxFirstTrail(); ++i) UpdateTrails(0.02f);
  EXPECT_EQ(fxFirstTrail(), nullptr) << "LIFE 0.5 stops it";
  EXPECT_EQ(g_ends, 2);
}

TEST_F(FxTrailTest, TheFullRingRetakesItsOldestWithoutCorruptingAnotherTrail) {
  start();
  FXCALLBACK slotA{}, slotB{};
  void* cache = nullptr;
  TRAILINST* a = trigger("ONCE", &slotA, &cache);
  UpdateTrails(0.02f);
  // The first trail lays its only segment in slot 0 and then waits out its long interval, so that
  // slot is the oldest when the ring fills.
  ASSERT_EQ(a->newest, &fxTrailSegRing()[0]);
  cache = nullptr;
  TRAILINST* b = trigger("EVERY", &slotB, &cache);
  // One segment per update fills the slots left: with a ring of 2000, 1 + 1999 segments use each
  // slot once and nothing has been retaken yet.
  for (int i = 0; i < TRAILSEG_RING - 1; ++i) UpdateTrails(0.02f);
  EXPECT_EQ(liveSegs(), TRAILSEG_RING);
  EXPECT_EQ(a->newest, &fxTrailSegRing()[0]);
  UpdateTrails(0.02f);
  EXPECT_EQ(liveSegs(), TRAILSEG_RING);
  EXPECT_EQ(b->newest, &fxTrailSegRing()[0]) << "the 2001st segment takes slot 1 again";
  EXPECT_EQ(a->newest, nullptr) << "the other trail no longer names it";
  // The order by age runs across the end of the ring: the segment in slot 0 is now the newest and
  // its older neighbour sits in the last slot.
  EXPECT_EQ(b->newest->older, &fxTrailSegRing()[TRAILSEG_RING - 1]);
  EXPECT_EQ(b->newest->older->newer, b->newest);
  // B's oldest segment (slot 2) lost its older neighbour with slot 1.
  EXPECT_EQ(fxTrailSegRing()[1].older, nullptr);
}

TEST_F(FxTrailTest, TheOldestSegmentHasATransparentNarrowTail) {
  start();
  // The eye is high above a ribbon that runs along x, so the ribbon is spread along z and its
  // width can be read from z alone.
  const DVEC3 eye{0, 1000, 0};
  fxSetViewPos(&eye);
  const float offset[3] = {0, 0, 0};
  TRAILSEG* d = FindTrailSegDef("SMOKESEG");
  TRAILSEGINST* oldest = StartTrailSeg(inst.frame, d, nullptr, offset, nullptr);
  moveTo(100, 0, 0);
  ExtendTrailSeg(inst.frame, oldest, 0);
  TRAILSEGINST* next = StartTrailSeg(inst.frame, d, oldest, offset, nullptr);
  // Without a frame no segment is started, and next stays the newest for the draws below.
  EXPECT_EQ(StartTrailSeg(nullptr, d, next, offset, nullptr), nullptr);
  plgfxRecClear();
  DrawTrailSegs();
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1) << "the one not yet extended is skipped";
  moveTo(200, 0, 0);
  ExtendTrailSeg(inst.frame, next, 0);
  plgfxRecClear();
  DrawTrailSegs();
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 1) << "one draw for the definition";
  // Has to match the layout of the segment vertices byte for byte, as the buffer is read through a
  // cast: position, colour, then one texture coordinate pair, without a normal.
  struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  const auto* v = reinterpret_cast<const V*>(fxTrailSegVertices());
  // The newest segment is drawn first (the live list is newest first); then the oldest.
  const V* tail = v + 4;
  EXPECT_EQ(tail[0].colour >> 24, 0u);
  EXPECT_EQ(tail[3].colour >> 24, 0u);
  EXPECT_EQ(tail[1].colour >> 24, 255u);
  const float tailWidth = std::fabs(tail[3].z - tail[0].z), headWidth = std::fabs(tail[2].z - tail[1].z);
  EXPECT_FLOAT_EQ(headWidth, 200.0f);
  // The tail edge is drawn at 0.4 of the full width: 80 units where the head has 200.
  EXPECT_FLOAT_EQ(tailWidth, 0.4f * 200.0f);
  EXPECT_EQ(v[0].colour >> 24, 255u) << "a segment with an older neighbour has no transparent edge";
}

TEST_F(FxTrailTest, TrailParticlesPlaceDriftFadeAndLeaveTheirEffectRunning) {
  start("EFFECT SMOKEPUFF\n AT 10 TRAIL SMOKE\nENDEFFECT\n");
  TRAILPART* d = FindTrailPartDef("SMOKEPUFF");
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(TrailPartAlpha(d, 0.0f), 0.8f) << "no fade-in: the peak at once";
  // The fade runs from the peak of 0.8 down to INITIAL_ALPHA 0.2, not to zero: halfway through the
  // one second, 0.8 - 0.6 * 0.5 = 0.5.
  EXPECT_FLOAT_EQ(TrailPartAlpha(d, 0.5f), 0.5f);
  // Placed anywhere between A and B, whatever the sign of B's x.
  fxSetWorldScale(0.0f);
  const DVEC3 a{0, 0, 0}, b{-100, 0, 0};
  double lowest = 0.0;
  for (int i = 0; i < 20; ++i) {
    DVEC3 p;
    TrailPointBetween(&p, &a, &b);
    EXPECT_LE(p.x, 0.0);
    EXPECT_GE(p.x, -100.0);
    lowest = std::min(lowest, p.x);
  }
  // Twenty points that all stayed near A would mean B's negative x was not followed.
  EXPECT_LT(lowest, -10.0);
  fxSetWorldScale(1.0f);
  const float wind[4] = {1, 0, 0, 0};
  fxSetWind(wind);
  TRAILPARTICLE* p = CreateTrailParticle(d, &a, &b);
  ASSERT_NE(p->effect, nullptr) << "the effect of the same name rides along";
  EFFECTINST* effect = p->effect;
  EXPECT_EQ(fxFirstEffectInst(), effect);
  EXPECT_EQ(effect->position.x, p->position.x) << "started where the particle stands";
  const double x0 = p->position.x;
  UpdateTrailParts(0.01f);
  // The two steps differ widely in length, 0.01 and 0.5, yet each moves the particle by the same
  // wind of 1, which gives the 2.0 below. They also bring its age to 0.51, so the next half second
  // carries it past the fade time of 1.
  UpdateTrailParts(0.5f);
  EXPECT_EQ(p->position.x, x0 + 2.0) << "drift once per update";
  UpdateTrailParts(0.5f);
  EXPECT_EQ(fxFirstTrailParticle(), nullptr) << "both fade times passed";
  EXPECT_EQ(fxFirstEffectInst(), effect) << "its effect runs its own course";
  // The freed record is the next particle's: the first effect's end must not reach it.
  TRAILPARTICLE* next = CreateTrailParticle(d, &a, &b);
  ASSERT_EQ(next, p);
  ASSERT_NE(next->effect, nullptr);
  ASSERT_NE(next->effect, effect);
  // Ending the first effect must touch only a particle that still owns it. The record at this
  // address now belongs to another particle, so clearing its effect pointer would cut off the
  // wrong one.
  fxStopEffect(effect);
  EXPECT_NE(next->effect, nullptr) << "the new particle keeps its own effect";
  FreeTrailParticle(next);
  // The wind is kept by the effects code and not by this fixture, so it is set back to nothing.
  const float calm[4] = {0, 0, 0, 0};
  fxSetWind(calm);
}

// The race draws its effects unlit, where a vertex's own colour is all the device has of its
// alpha: a puff whose vertices kept the template's alpha 0 never showed, however far it had faded
// in. Each of its two triangles must also run clockwise as the camera sees it (x right, y up),
// the face the device keeps.
TEST_F(FxTrailTest, APuffsVerticesCarryItsAlphaAndFaceTheCamera) {
  start();
  TRAILPART* d = FindTrailPartDef("SMOKEPUFF");
  ASSERT_NE(d, nullptr);
  const DVEC3 at{0, 0, 500};
  // Both ends are the same point, so the particle is not spread along a segment.
  CreateTrailParticle(d, &at, &at);
  struct V {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  };
  // The ages are the running total of the 0.25 steps below. At 0.25 the alpha is 0.8 - 0.6 * 0.25
  // = 0.65, and 0.65 * 255 = 165.75 is stored as 166.
  for (const float age : {0.25f, 0.5f}) {
    UpdateTrailParts(0.25f);
    plgfxRecClear();
    DrawTrailParts();
    uint32_t fvf = 0, count = 0, indexCount = 0;
    const auto* v = static_cast<const V*>(plgfxRecLastVertices(&fvf, &count));
    const uint16_t* index = plgfxRecLastIndices(&indexCount);
    // Format and counts are checked before a vertex is read, since V is only right for this
    // format, which has a normal where the segments have none.
    ASSERT_EQ(fvf, TRAILPART_FVF);
    ASSERT_EQ(count, 4u);
    ASSERT_EQ(indexCount, 6u);
    const auto alpha = static_cast<uint32_t>(std::lround(TrailPartAlpha(d, age) * 255.0f));
    EXPECT_GT(alpha, 0u);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(v[i].colour >> 24, alpha) << "age " << age << " vertex " << i;
      EXPECT_EQ(v[i].colour & 0xFFFFFFu, 0xFFFFFFu);
    }
    for (int t = 0; t < 2; ++t) {
      const V &a = v[index[3 * t]], &b = v[index[3 * t + 1]], &c = v[index[3 * t + 2]];
      // With y up a negative cross product means clockwise: (0,0), (0,1), (1,0) gives 0 * 0 - 1 *
      // 1 = -1.
      EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "triangle " << t;
    }
  }
}

TEST_F(FxTrailTest, AMissingParticleMaterialSwitchesTheFamilyOff) {
  testing::internal::CaptureStderr();
  // A missing particle material is reported on stderr and loading goes on, unlike a segment's,
  // which is fatal. The message has the name in capitals because names are folded as they are
  // read.
  start("", "TRAILPART SMOKEPUFF\n MATERIAL nosuch\nENDTRAILPART\n");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("xPartMat() : Failed to load material NOSUCH"));
  EXPECT_EQ(fxTrailsOn(), 0);
  FXCALLBACK slot{}, end{countEnd, nullptr};
  void* cache = nullptr;
  // The instance has its frame, so the refusal comes from the family being off.
  EXPECT_EQ(fxTriggerTrail(&inst, &slot, &end, "SMOKE", &cache), 0);
}

TEST_F(FxTrailTest, ScriptFatalMessages) {
  struct Case {
    const char* file;
    const char* text;
    const char* fatal;
  };
  const Case cases[] = {
      {"trlparts.tpt", "TRAILPART A\nTRAILPART B\n", "TRAILPART defined inside TRAILPART block at 2"},
      {"trlparts.tpt", "ENDTRAILPART\n", "ENDTRAILPART without TRAILPART block at 1"},
      {"trlsegs.tsg", "TRAILSEG A\n MAIN_MATERIAL nosuch\nENDTRAILSEG\n", "MAINMATERIAL: Failed to load"},
      {"trlsegs.tsg", "TRAILSEG A\n TRAILSEG_PARTICLE NOSUCH\nENDTRAILSEG\n",
       "Unknown trail particle type NOSUCH, at 2"},
      {"trlsegs.tsg", "TRAILSEG A\n EMIT_PARTICLE NOSUCH\nENDTRAILSEG\n", "Unknown trail emitted particle type NOSUCH"},
      {"trails.trl", "TRAIL A\n TRAILSEG NOSUCH\nENDTRAIL\n", "Unknown trail segment type NOSUCH, at 2"},
      {"trails.trl", "ENDTRAIL\n", "ENDTRAIL without TRAIL block at 1"},
  };
  for (const Case& c : cases) {
    // The good scripts are written again for each case, then one is replaced, so a broken file
    // from the case before cannot cause the error.
    put("scripts/trlparts.tpt", kParts);
    put("scripts/trlsegs.tsg", kSegs);
    put("scripts/trails.trl", kTrails);
    put(std::string("scripts/") + c.file, c.text);
    std::string fatal;
    try {
      init("");
    } catch (const FatalError& e) {
      // A fatal error leaves the loader in the middle of a script and of the trail tables. Both
      // are abandoned before the fatal state is reset, so that the shutdown and the next case
      // start from a known state.
      fxAbandonScriptForRecovery();
      fxAbandonTrailLoad();
      qvFatalRecover();
      fatal = e.what();
    }
    fxShutdownEffects();
    EXPECT_THAT(fatal, HasSubstr(c.fatal)) << c.text;
  }
}

TEST_F(FxTrailTest, TwoCyclesWithEverythingLive) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    start(
        "EFFECT SMOKEPUFF\n AT 10 TRAIL SMOKE\nENDEFFECT\nEFFECT RUN\n AT 0 TRAIL SHORT\n AT 0 TRAIL "
        "SMOKE\nENDEFFECT\n");
    EFFECTINST* e = fxStartNamedEffectOnObject(inst.frame, nullptr, "RUN");
    ASSERT_NE(e, nullptr);
    // Twenty steps of 0.05 make one second. SHORT has ended by then, but its last puffs need a
    // full second to fade and are still live, as are the segments of SMOKE.
    for (int i = 0; i < 20; ++i) {
      moveTo(static_cast<float>(i) * 10.0f, 0, 0);
      fxUpdateEffects(0.05f);
      fxRenderEffects();
    }
    EXPECT_NE(fxFirstTrailParticle(), nullptr);
    EXPECT_GT(liveSegs(), 2);
    fxShutdownEffects();
    EXPECT_EQ(fxFirstTrail(), nullptr);
    EXPECT_EQ(fxFirstTrailSeg(), nullptr);
  }
}

TEST_F(FxTrailTest, TheSampleSetsScriptsLoad) {
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
  const fs::path source = fs::path(TORVANE_DATA_SOURCE) / "fxdata";
  // The sample scripts are copied over as they are, while the models and the flag's sheet are
  // built below.
  for (const char* folder : {"scripts", "dmf"}) {
    fs::create_directories(fs::path(data) / folder);
    for (const auto& e : fs::directory_iterator(source / folder)) {
      fs::copy_file(e.path(), fs::path(data) / folder / e.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  fs::create_directories(data + "/bmf");
  // Plain boxes two units wide stand in for the models of these names.
  for (const char* name : {"puff", "leaf"}) {
    BMF b = bmfBuildStart(name);
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    bmfBuildBox(&b, lo, hi);
    bmfBuildFinish(&b);
    writeBytes(data + "/bmf/" + name + ".bmf", bmfWrite(&b));
  }
  putEffectMediaSamples(data);
  // The flag's starting sheet, which the sample builder makes upright; a flat grid of the same
  // nodes serves to load it.
  fs::create_directories(data + "/muf");
  const FXGRIDDESC sheet{200.0f, 120.0f, 8, 8, "flag", 1.0f, 1.0f};
  MUF* grid = fxModelCreateGrid(&sheet);
  ASSERT_NE(grid, nullptr);
  writeBytes(data + "/muf/flagsheet.muf", mufWrite(grid));
  mufDestroy(grid);
  // Twice, with a trail, its segments and particles, a flame, a morph and a cloth live at the end.
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(fxInitEffects(256000), 1);
    CLOTHDEF* flag = FindClothDef("FLAG");
    ASSERT_NE(flag, nullptr);
    // The grid is 8 by 8, hence 64 nodes, and one edge of it gives the 8 anchors.
    EXPECT_EQ(flag->nodeCount, 64);
    EXPECT_EQ(flag->anchorCount, 8);  // the whole hoist
    EXPECT_NE(FindXplodeDef("CRATE"), nullptr);
    ASSERT_NE(FindMorphDef("WAVE"), nullptr);
    EXPECT_EQ(FindMorphDef("WAVE")->targetCount, 3);
    ASSERT_NE(FindAnimDef("FLAME"), nullptr);
    EXPECT_EQ(FindAnimDef("FLAME")->eventCount, 3);
    EXPECT_NE(FindTrailDef("SMOKE"), nullptr);
    EXPECT_EQ(fxTrailsOn(), 1);
    ASSERT_NE(fxStartNamedEffectOnObject(inst.frame, nullptr, "EXHAUST"), nullptr);
    ASSERT_NE(fxStartNamedEffectOnObject(inst.frame, nullptr, "FIRE"), nullptr);
    for (int i = 0; i < 30; ++i) {
      moveTo(static_cast<float>(i) * 20.0f, 0, 0);
      fxUpdateEffects(1.0f / 30.0f);
      fxRenderEffects();
    }
    EXPECT_GT(liveSegs(), 5);
    EXPECT_NE(fxFirstTrailParticle(), nullptr);
    EXPECT_NE(animFirstInst(), nullptr);
    FXCALLBACK slot{};
    void* cache = nullptr;
    EXPECT_EQ(fxTriggerMorph(&inst, &slot, nullptr, "WAVE", &cache), 1);
    FXMEDIUM* flagMedium = clothCreateMedium(1.0f);
    fxMediumSetTemplate(flagMedium, 1);
    ASSERT_EQ(clothMediumAddLODByName(flagMedium, "%FLAG"), 1);
    ASSERT_EQ(clothMediumAddLODByName(flagMedium, "none"), 1);
    const DVEC3 pole{0, 0, 100};
    EXPECT_EQ(fxMediumPlace(fxMediumClone(flagMedium), inst.frame, &pole), 1);
    for (int i = 0; i < 5; ++i) {
      fxUpdateEffects(1.0f / 30.0f);
      fxRenderEffects();
    }
    // The template and its placed clone both count as live, and the shutdown has to free both.
    EXPECT_EQ(fxMediumLiveCount(), 2);
    fxShutdownEffects();
    EXPECT_EQ(fxMediumLiveCount(), 0);
  }
}
