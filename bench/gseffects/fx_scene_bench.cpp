// One frame of a full effects scene on the recording device: 2,000 particles, 4 cloths of 16 x 16
// nodes in view, 2,000 trail segments, 100 animated shapes and 20 morphs, updated and drawn, in
// microseconds per frame, with the engine heap requests per frame in steady state.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxparts.h"
#include "gamelibs/gseffects/fxshapes.h"
#include "gamelibs/gseffects/fxtrail.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
// Raised by countingAlloc while it is installed, and set to zero after the first, uncounted frame.
long g_allocs = 0;
void* countingAlloc(size_t size) {
  ++g_allocs;
  return malloc(size);
}

std::string g_dir;

// Takes a path relative to g_dir, whose subfolders must exist already. A short write aborts, so no
// benchmark runs on a cut file.
void writeBytes(const std::string& rel, const void* data, size_t size) {
  FILE* f = fopen((g_dir + "/" + rel).c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
void writeText(const std::string& rel, const std::string& text) { writeBytes(rel, text.data(), text.size()); }

// Makes a one-section model of 64 vertices in an 8 by 8 grid, where y is the distance between
// rows. Two calls with different y give models that match in layout and differ only in vertex
// heights, which lets the morph run from one to the other.
FVFMODEL tri(float y) {
  FVFMODEL m{};
  m.sphere[3] = 100.0f;
  FVFSECTION s{};
  s.fvf = 0x012;
  // Six floats of four bytes, a position and a normal; this must agree with the array v below.
  s.vertexSize = 24;
  s.vertexCount = 64;
  for (int i = 0; i < 64; ++i) {
    // For i = 10 the column is 2 and the row is 1, so the vertex is at (2, y, 0). With y = 0 all
    // eight rows fall on one line.
    const float v[6] = {static_cast<float>(i % 8), y * static_cast<float>(i / 8), 0, 0, 0, -1};
    s.vertices.insert(s.vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 6));
  }
  s.entries.push_back(FVFENTRY{0, nullptr, {0, 0, 0, 100}, 0, 64, 3, {0, 1, 2}});
  m.sections.push_back(std::move(s));
  m.materialNames = {"plain"};
  return m;
}

// Once per process: the benchmark library may call the benchmark more than once.
void makeData() {
  // The folder name doubles as the flag that the data exists, so a repeated call leaves the files
  // and the file system as they are.
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/bench_gsfxscene_XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  g_dir = tmpl;
  for (const char* sub : {"/scripts", "/bmf", "/dmf"}) mkdir((g_dir + sub).c_str(), 0700);
  setenv("QENAPPDATA", g_dir.c_str(), 1);
  qvfsInit("");
  BMF m = bmfBuildStart("plain");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&m, lo, hi);
  bmfBuildFinish(&m);
  const std::vector<uint8_t> box = bmfWrite(&m);
  writeBytes("bmf/puff.bmf", box.data(), box.size());
  writeText("dmf/puff.dmf", "[BEGINDMF]\nNAME puff\nNUMLODS 1\nLOD puff.bmf 0\n[ENDDMF]\n");
  // Writes w0 with all rows at height 0 and w1 with rows at heights 0 to 7. The morph script below
  // goes from W0 to W1 and back.
  for (int k = 0; k < 2; ++k) {
    const FVFMODEL w = tri(static_cast<float>(k));
    const std::vector<uint8_t> bytes = fvfWrite(&w);
    writeBytes("bmf/w" + std::to_string(k) + ".fvf", bytes.data(), bytes.size());
  }
  // The effects script stays empty because the benchmark creates the particles and calls the
  // animation and morph triggers itself.
  writeText("scripts/effects.sfx", "");
  for (const char* name : {"volumes.vol", "emitters.emt", "xplodes.txt", "trails.trl", "light.lts", "flash.fsh"})
    writeText(std::string("scripts/") + name, "");
  writeText("scripts/particle.ptl",
            "PARTICLE P\n AT 0\n SHAPE PUFF\n IVEL 1 +- 1 0 1\n WIND 0.5\n LIFE -1\nENDPARTICLE\n");
  // The cloth has 16 nodes each way, numbered from 0, so the anchors 0 0 and 0 15 are the two ends
  // of one edge.
  writeText("scripts/cloths.txt",
            "MAXCLOTHS 1\nCLOTH FLAG\n XSIZE 200 16\n ZSIZE 120 16\n MATERIAL plain 1 1\n"
            " ANCHORS 2\n 0 0\n 0 15\nENDCLOTH\n");
  writeText("scripts/morph.mrp",
            "MORPH WAVE\n LOAD_SOURCE\n SOURCE W0\n AT 0 W0\n AT 1 W1\n AT 2 W0\n LIFE 2\n LOOP 0\nENDMORPH\n");
  writeText("scripts/anims.anm",
            "ANIMATION FLAME\n FLAT\n AVEL 0 0 90\n AT 0 PUFF\n AT 1 PUFF SCALE 2\n AT 2 PUFF\n"
            " REPEAT 0\nENDANIMATION\n");
  writeText("scripts/trlparts.tpt", "TRAILPART PUFF\n MATERIAL plain\n FADEOUT_TIME 1\nENDTRAILPART\n");
  // The very long LIFE keeps the segments from running out while frames are being timed.
  writeText("scripts/trlsegs.tsg",
            "TRAILSEG SEG\n LIFE 1000000\n INITIAL_SIZE 1\n INITIAL_ALPHA 1\n"
            " MAIN_MATERIAL plain\n END_MATERIAL plain\nENDTRAILSEG\n");
}
}  // namespace

// Builds the whole scene anew on each call and tears it down at the end; only the data folder is
// kept. The order matters: device, then material, then scene, then effects, and after those the
// parts, which need all of them.
static void BM_FullEffectsScene(benchmark::State& state) {
  qvSqrtInit();
  // Sets the processor record by hand, so code that consults it gets the same answer on each
  // machine.
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
  makeData();
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(16) != 1) abort();
  // The mesh, cloth and trail data all name this material, so it is created before the effects
  // library starts and released after that library has shut down.
  MATDESCRIPTION pd{"plain", 0, 0, 0};
  MATERIAL plain = nullptr;
  if (qvmatCreate(&pd, &plain) != 1) abort();
  SCENE* scene = qvscnCreate();
  fxSetScene(scene);
  if (fxInitEffects(1 << 20) != 1) abort();
  fxSetViewRange(5000.0f);
  CRD* root = qvscnGetRootCrd(scene);

  PARTICLEDEF* p = FindParticleDef("P");
  for (int i = 0; i < 2000; ++i) {
    // The 2,000 particles share 100 starting points, 20 on each.
    const DVEC3 at{static_cast<double>(i % 100), 0, 100};
    CreateParticle(nullptr, &at, p);
  }
  std::vector<FXMEDIUM*> cloths;
  for (int i = 0; i < 4; ++i) {
    FXMEDIUM* c = clothCreateMedium(1e9f);  // always the finest level
    clothMediumAddLODByName(c, "FLAG");
    // The centres run from x = -375 to 375 in steps of 250, wider than the cloth's 200, so
    // neighbours leave a gap.
    const DVEC3 at{static_cast<double>(i) * 250.0 - 375.0, 0, 600};
    fxMediumPlace(c, crdCreate(root), &at);
    cloths.push_back(c);
  }
  CRD* emitter = crdCreate(root);
  TRAILSEG* seg = FindTrailSegDef("SEG");
  TRAILSEGINST* older = nullptr;
  const float offset[3] = {0, 0, 0};
  // Segment i starts with the emitter at x = i and is extended with it at i + 1, where the next
  // one starts. Passing the previous segment as older joins them into one trail.
  for (int i = 0; i < TRAILSEG_RING; ++i) {
    const VEC3 at{static_cast<float>(i), 0, 300};
    qvcrdSetPosition(emitter, nullptr, &at);
    TRAILSEGINST* s = StartTrailSeg(emitter, seg, older, offset, nullptr);
    const VEC3 next{static_cast<float>(i) + 1.0f, 0, 300};
    qvcrdSetPosition(emitter, nullptr, &next);
    ExtendTrailSeg(emitter, s, 1);
    older = s;
  }
  // Both vectors get their full size here because the triggers receive pointers to the elements;
  // growing them later would move the elements. They also outlive the shutdown of the effects
  // below.
  std::vector<EFFECTINST> insts(120);
  std::vector<FXCALLBACK> slots(120);
  for (int i = 0; i < 120; ++i) {
    EFFECTINST& e = insts[static_cast<size_t>(i)];
    e.position = {static_cast<double>(i), 0, 200};
    e.scale[0] = e.scale[1] = e.scale[2] = 1.0f;
    void* cache = nullptr;
    // Instances 0 to 99 carry the animation and 100 to 119 the morph.
    if (i < 100) {
      fxTriggerAnim(&e, &slots[static_cast<size_t>(i)], nullptr, "FLAME", &cache);
    } else {
      fxTriggerMorph(&e, &slots[static_cast<size_t>(i)], nullptr, "WAVE", &cache);
    }
  }
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  qvvpSetFarClip(vp, 100000.0f);
  for (int i = 0; i < 12; ++i) Video_EndFrame();
  // One complete frame. The update runs inside the open scene and is part of the timing, and the
  // recording is emptied at the end so that it does not grow from frame to frame.
  auto frame = [&]() {
    qvvpBeginScene(nullptr);
    qvvpBegin(vp);
    fxUpdateEffects(1.0f / 60.0f);
    fxRenderEffects();
    qvvpEnd();
    qvvpEndScene();
    plgfxRecClear();
  };
  // Buffers first requested on the first frame are set up here, before counting begins, so the
  // figure shows the steady state.
  frame();
  qvSetHeapAllocForTest(countingAlloc);
  g_allocs = 0;
  long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  qvSetHeapAllocForTest(nullptr);
  state.counters["heap_allocs_per_frame"] = frames ? static_cast<double>(g_allocs) / static_cast<double>(frames) : 0.0;
  // Teardown runs against the order of building: cloths and effects go first, the scene is
  // detached before it is destroyed, and the material is released before the material system
  // closes.
  fxMediumFreeAll();
  fxShutdownEffects();
  qvvpDestroy(vp);
  fxSetScene(nullptr);
  qvscnDestroy(scene);
  qvmatRelease(plain);
  qvmatShutdown();
  qvdevResetForTest();
}
BENCHMARK(BM_FullEffectsScene)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
