// Terrain costs on a track of 4 x 4 tiles of 4096 units at 16 quads a side (the sample track's
// size), on the recording device: building and writing the quadtree caches; ground heights per
// second; strut-length probes per second against the 10,000 a race needs (10 cars x 4 struts x 4
// integrator passes x 60 frames); and the near-view pass over 1,000 on-demand objects beside a
// plain scan of the same objects (the grid's saving is the ratio).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "platform/gfx/plgfx_rec.h"
#include "tools/trackgen/trackgen.h"

namespace {
constexpr int kObjects = 1000;
std::string g_dir;
// Seconds per iteration of nearViewPass, kept for plainScan to divide by its own figure. It stays
// 0 until nearViewPass has run, so that benchmark has to be registered ahead of plainScan.
double g_nearSeconds = 0;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Writes one file below g_dir, making its parent folders first. A file that cannot be opened or is
// written short ends the program, since the benchmarks would have no track to measure.
void writeFile(const std::string& rel, const void* data, size_t size) {
  const std::filesystem::path p = g_dir + "/" + rel;
  std::filesystem::create_directories(p.parent_path());
  FILE* f = fopen(p.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
void writeText(const std::string& rel, const std::string& s) { writeFile(rel, s.data(), s.size()); }

// Builds the track once per process: a non-empty g_dir marks it as done. Each benchmark calls this
// before its timed loop, so one picked alone by a filter still finds a loaded world and set-up
// stays out of the timings.
void start() {
  if (!g_dir.empty()) return;
  qvSetTraceLevel(-1);
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/bench_terrain_XXXXXX";
  if (!mkdtemp(dir)) abort();
  g_dir = dir;
  setenv("QENAPPDATA", dir, 1);
  setenv("XDG_DATA_HOME", (g_dir + "/xdg").c_str(), 1);
  qvfsInit("");
  plgfxSetBackend(PLGFX_BACKEND_REC);
  plgfxRecSetLimit(64);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  qvdevOpen(nullptr);
  qvmatInit(16);
  for (const char* name : {"mud", "grass", "stone"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    qvmatCreate(&d, &m);
  }
  TGDESC d;
  d.landscape = "b";
  d.tilesX = d.tilesZ = 4;
  d.tileSize = 4096;
  d.quads = 16;
  d.materials = {{20.0f, "mud"}, {1e9f, "grass"}};
  // 4 tiles of 16 quads make 64 quads a side and so 65 grid points, which is why both loops
  // include 64: 65 x 65 = 4225 heights, with i running fastest.
  for (int j = 0; j <= 64; ++j)
    for (int i = 0; i <= 64; ++i) d.heights.push_back(static_cast<float>(200.0 * std::sin(i / 5.0) * std::cos(j / 7.0)));
  std::vector<TGFILE> files;
  // tgBuild answers with an empty result on success; anything in it stops the program.
  if (!tgBuild(d, &files).empty()) abort();
  for (const TGFILE& f : files) writeFile("tracks/b/" + f.path, f.bytes.data(), f.bytes.size());
  BMF cube = bmfBuildStart("stone");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&cube, lo, hi);
  bmfBuildFinish(&cube);
  const std::vector<uint8_t> bytes = bmfWrite(&cube);
  writeFile("bmf/cube.bmf", bytes.data(), bytes.size());
  writeText("hmf/post.hmf", "ComponentShape c cube.bmf\n[BeginObject]\nIdentifier post\nComponentShape c\n[EndObject]\n");
  std::string env;
  // A fixed seed, so the random numbers that place the objects are the same on every run and
  // timings can be compared.
  qvSrand(7);
  for (int i = 0; i < kObjects; ++i)
    env += "ADDOBJ post.hmf scale 1 at " + std::to_string(qvRand() % 16000 - 8000) + " 0 " +
           std::to_string(qvRand() % 16000 - 8000) + " rot 0 0 0 label NONE\n";
  writeText("tracks/b/env/near.env", "MAXOBJ " + std::to_string(kObjects) + "\n" + env);
  writeText("tracks/b/b.wld", "LANDSCAPE t b 4 4 4096 4096\nENVLAYER ALLOCONDEMAND near 1500\n");
  // From here the files written above are read back, so they must all be on disk by now. The
  // object pools are sized before LoadEnvs, with ten places to spare over the kObjects that
  // near.env declares.
  SCENE* scene = qvscnCreate();
  SetHOBJRootFrame(qvscnGetRootCrd(scene));
  SetRotationOrder(2);
  InitShapes();
  InitObjAttrs(300);
  InitHOBJs(kObjects + 10, 28, kObjects + 10, static_cast<int>(sizeof(HOBJECTUD)), 10);
  SetHOBJECTReleaseHook(&FreeObjAttr);
  LoadWorld("tracks\\b\\b");
  InitWorldTerrain(nullptr);
  InitSpatialGrids();
  InitEnvLayers();
  LoadEnvs();
  SwapSpatialGrids();
  AddOnDemandLayerToGrid();
}

// A random coordinate: a draw of 8000 gives 0.25. The quarter keeps points off whole numbers, and
// so off the quad lines, which lie 4096 / 16 = 256 units apart.
float coord() { return static_cast<float>(qvRand() % 16000 - 8000) + 0.25f; }

void buildCaches(benchmark::State& state) {
  start();
  for (auto _ : state) LoadTerrainQuadTrees("tracks\\b\\env\\b", 1);
}
BENCHMARK(buildCaches)->Unit(benchmark::kMillisecond);

void groundHeight(benchmark::State& state) {
  start();
  // The library may call this function several times with growing iteration counts; seeding here
  // starts each call on the same sequence of points.
  qvSrand(1);
  float sum = 0;
  for (auto _ : state) {
    const float p[3] = {coord(), 0, coord()};
    sum += GetGroundHeight(p);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(groundHeight);

void strutProbe(benchmark::State& state) {
  start();
  qvSrand(2);
  int hits = 0;
  uint32_t hint[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    const float x = coord(), z = coord();
    const float p[3] = {x, 0, z};
    // The strut is placed relative to the ground under it so that it crosses the surface: with g =
    // 200 it runs from 2.45 down to 1.90 around ground at 2.00. The measured time therefore
    // includes one height lookup per probe.
    const float g = GetGroundHeight(p);
    // A strut of 0.55 physics units whose end reaches 0.1 below the ground, in physics units.
    const VEC3 top{x * 0.01f, (g + 45.0f) * 0.01f, z * 0.01f}, end{x * 0.01f, (g - 10.0f) * 0.01f, z * 0.01f};
    VEC3 hit, n, v;
    float d;
    // The hint is handed over before the probe and read back after it, so each probe starts with
    // what the previous one left; the first starts with zeros.
    SetTerrainContactHint(hint);
    hits += WorldSegmentProbe(&top, &end, &hit, &n, &v, &d);
    GetTerrainContactHint(hint);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // 10 x 4 x 4 x 60 is 9600, rounded up.
  state.counters["needed"] = 10000;
}
BENCHMARK(strutProbe);

void nearViewPass(benchmark::State& state) {
  start();
  float t = 0;
  const double t0 = now();
  for (auto _ : state) {
    // The view circles at radius 6000, moving about 60 units per iteration, so the objects near it
    // keep changing.
    t += 0.01f;
    const float view[3] = {6000.0f * std::sin(t), 0, 6000.0f * std::cos(t)};
    SetEnvViewPosition(view);
    UpdateOnDemandEnvObjects();
  }
  g_nearSeconds = (now() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(nearViewPass);

// The same decision by scanning all objects, without making anything.
void plainScan(benchmark::State& state) {
  start();
  std::vector<ENVOBJ*> all;
  // Layer 0 is the single ENVLAYER of b.wld. The list is gathered before the clock starts, so the
  // loop times only the distance tests.
  for (ENVOBJ* o = GetEnvLayerObjects(0); o; o = o->next) all.push_back(o);
  float t = 0;
  int near = 0;
  const double t0 = now();
  for (auto _ : state) {
    t += 0.01f;
    const float vx = 6000.0f * std::sin(t), vz = 6000.0f * std::cos(t);
    // The larger of the x and z distances is compared, so the near area is a square: with radius
    // 1500, an object 1400 away on both axes counts although it is about 1980 away in a straight
    // line.
    for (ENVOBJ* o : all)
      near += std::fmax(std::fabs(vx - o->position[0]), std::fabs(vz - o->position[2])) < o->radius;
  }
  benchmark::DoNotOptimize(near);
  const double base = (now() - t0) / static_cast<double>(state.iterations());
  // Below 1 the grid pass is the faster: 2 us against a scan of 10 us gives 0.2.
  state.counters["pass_per_scan"] = g_nearSeconds / base;
}
BENCHMARK(plainScan);
}  // namespace

BENCHMARK_MAIN();
