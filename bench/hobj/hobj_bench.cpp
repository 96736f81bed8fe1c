// Hierarchy costs on the recording device: cloning and freeing a 10-node object (what the
// environment does for each object the view comes near), beside allocating and freeing 10 node
// records from the heap; and the drawing pass over 2,000 placed nodes, beside drawing the same
// mesh 2,000 times directly (the pass's own cost is the difference).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
// Sets both the number of nodes renderPass places and the number of meshes directDraws draws. The
// two must stay equal for their times to be comparable.
constexpr int kNodes = 2000;
// Loaded once by start and kept until the program ends. A value other than null also tells start
// that its work is done.
HOBJ* g_template = nullptr;
VIEWPORT* g_vp = nullptr;
// Seconds per iteration, handed from one benchmark to the next: cloneAndFree to heapTenRecords,
// renderPass to directDraws. The registration order therefore matters, and a ratio comes out as 0
// if its first half was filtered out of the run.
double g_cloneSeconds = 0, g_renderSeconds = 0;

// Uses the steady clock, so a change of the system time cannot distort a difference.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void writeFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// Prepares the folder, device, material, mesh and node pools for whichever benchmark comes first,
// then loads the template last, since loading needs all of these.
void start() {
  if (g_template) return;
  qvSetTraceLevel(-1);
  char dir[] = "/tmp/bench_hobj_XXXXXX";
  if (!mkdtemp(dir)) abort();
  for (const char* sub : {"/bmf", "/hmf", "/mats"}) mkdir((std::string(dir) + sub).c_str(), 0700);
  setenv("QENAPPDATA", dir, 1);
  qvfsInit("");
  plgfxSetBackend(PLGFX_BACKEND_REC);
  plgfxRecSetLimit(64);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  qvdevOpen(nullptr);
  qvmatInit(16);
  MATDESCRIPTION d{"stone", 0, 0, 0};
  MATERIAL m = nullptr;
  qvmatCreate(&d, &m);
  BMF cube = bmfBuildStart("stone");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&cube, lo, hi);
  bmfBuildFinish(&cube);
  const std::vector<uint8_t> bytes = bmfWrite(&cube);
  writeFile(std::string(dir) + "/bmf/cube.bmf", bytes.data(), bytes.size());
  std::string hmf = "ComponentShape c cube.bmf\n[BeginObject]\nIdentifier n0\nComponentShape c\n[EndObject]\n";
  // Node i hangs under node i / 2, so a parent is always written before its children. The chain 9,
  // 4, 2, 1, 0 is the longest, five levels deep.
  for (int i = 1; i < 10; ++i)
    hmf += "[BeginObject]\nIdentifier n" + std::to_string(i) + "\nParent n" + std::to_string(i / 2) +
           "\nComponentShape c\nTranslation 0 10 0\nInitialAngPos 0 4096 0\n[EndObject]\n";
  writeFile(std::string(dir) + "/hmf/ten.hmf", hmf.data(), hmf.size());
  SCENE* scene = qvscnCreate();
  SetHOBJRootFrame(qvscnGetRootCrd(scene));
  SetRotationOrder(2);
  InitShapes();
  InitObjAttrs(300);
  // Leaves 20 nodes above kNodes: renderPass has 2,010 alive at once, its 2,000 and the template's
  // ten.
  InitHOBJs(2000, 28, kNodes + 20, static_cast<int>(sizeof(HOBJECTUD)), 2000);
  SetHOBJECTReleaseHook(&FreeObjAttr);
  g_template = LoadHObj("ten");
  const QVRECT r{0, 0, 640, 480};
  g_vp = qvvpCreate(QVVP_3D, &r, scene);
}

// Takes its own time because a later benchmark needs the result. The clock starts after start(),
// so loading is left out, while the move of each clone is included.
void cloneAndFree(benchmark::State& state) {
  start();
  const double t0 = now();
  for (auto _ : state) {
    HOBJ* h = CloneHOBJ(g_template);
    MoveHOBJTo(h, 100.0f, 0.0f, 100.0f);
    FreeHOBJ(h);
  }
  g_cloneSeconds = (now() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(cloneAndFree);

// The baseline makes ten separate heap records and frees them when the vector goes out of scope.
// The vector's own growth is timed too, as nothing is reserved.
void heapTenRecords(benchmark::State& state) {
  const double t0 = now();
  for (auto _ : state) {
    std::vector<std::unique_ptr<HOBJECT>> nodes;
    for (int i = 0; i < 10; ++i) nodes.push_back(std::make_unique<HOBJECT>());
    benchmark::DoNotOptimize(nodes.data());
  }
  const double base = (now() - t0) / static_cast<double>(state.iterations());
  state.counters["clone_per_heap"] = g_cloneSeconds / base;
}
BENCHMARK(heapTenRecords);

void renderPass(benchmark::State& state) {
  start();
  // 200 objects of 10 nodes each on a grid, all within range of the view.
  std::vector<HOBJ*> placed;
  for (int i = 0; i < kNodes / 10; ++i) {
    HOBJ* h = CloneHOBJ(g_template);
    // Twenty columns and ten rows, 100 apart: object 199 stands at x = 1900, z = 900. The view
    // point at (1000, 0, 500) is near the middle of the grid.
    MoveHOBJTo(h, static_cast<float>((i % 20) * 100), 0.0f, static_cast<float>((i / 20) * 100));
    placed.push_back(h);
  }
  const float view[3] = {1000, 0, 500};
  qvvpBeginScene(nullptr);
  qvvpBegin(g_vp);
  const double t0 = now();
  for (auto _ : state) {
    plgfxRecClear();
    RenderHOBJECTs(view);
  }
  g_renderSeconds = (now() - t0) / static_cast<double>(state.iterations());
  qvvpEnd();
  qvvpEndScene();
  // The library may call this function again, and the next call needs these 2,000 nodes back in
  // the pool.
  for (HOBJ* h : placed) FreeHOBJ(h);
}
BENCHMARK(renderPass);

void directDraws(benchmark::State& state) {
  start();
  BMF* mesh = GetShapeModel(FindShape("cube"))->lod_bmf[0];
  qvvpBeginScene(nullptr);
  qvvpBegin(g_vp);
  MAT34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  const double t0 = now();
  for (auto _ : state) {
    // The clearing is timed here as it is in renderPass, so it weighs on both sides of the
    // comparison.
    plgfxRecClear();
    for (int i = 0; i < kNodes; ++i) {
      // Each draw gets a different matrix, so setting it is part of the baseline's cost.
      m.t.x = static_cast<float>(i);
      rndrSetModelMatrix(&m);
      bmfRender(mesh);
    }
  }
  const double base = (now() - t0) / static_cast<double>(state.iterations());
  qvvpEnd();
  qvvpEndScene();
  // If the pass took 3 ms and the direct draws 2 ms, this shows 1.5.
  state.counters["pass_per_direct"] = g_renderSeconds / base;
}
BENCHMARK(directDraws);
}  // namespace

BENCHMARK_MAIN();
