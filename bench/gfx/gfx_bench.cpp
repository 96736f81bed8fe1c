// Frames and draw calls per second: 10,000 coloured pre-transformed triangles a frame at 800 by
// 600, each its own indexed draw, on the OpenGL device offscreen and on the recording device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_rec.h"
#include "platform/window/plwin.h"

namespace {
// Times a frame made of very many tiny draws, once for each of two back ends. Both benchmarks call
// frames(), which opens the device, fills the shared triangle array and then times a loop that
// clears, draws every triangle by its own call and presents. The OpenGL window is made on first
// use and kept in g_window for later opens, while the device is reset before each open and again
// after the loop. main() picks the video driver before any window exists and resets the device
// before it shuts the window layer down.
constexpr int kTriangles = 10000;

struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
};

intptr_t proc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

PLHWND g_window = nullptr;
Vertex g_tris[kTriangles][3];

// Opens the device of a back end at 800 by 600 windowed.
bool openDevice(int backend) {
  d3dUseDriver();
  qvdevResetForTest();
  plgfxSetBackend(backend);
  // The recording back end is opened with a null window, so the window layer is started for OpenGL
  // alone.
  if (backend == PLGFX_BACKEND_GL && !g_window) {
    if (!plwinInit()) return false;
    plwinRegisterClass("Bench", &proc, 0);
    g_window = plwinCreateWindow(0, "Bench", "bench", WS_CAPTION, 800, 600);
    if (!g_window) return false;
  }
  if (qvdevOpen(backend == PLGFX_BACKEND_GL ? g_window : nullptr) != 0) return false;
  VIDMODEREQ req = {800, 600, 32, 0, 1};
  VIDMODE* mode = nullptr;
  if (qvdevFindMode(&req, &mode) != 0) return false;
  return qvdevSetMode(mode) == 0;
}

void makeTriangles() {
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (auto& t : g_tris) {
    // The corner stays at or below (779, 579), so the largest offsets, 20 across and 18 down,
    // reach (799, 597) and no triangle is clipped at 800 by 600.
    float x = static_cast<float>(next() % 780), y = static_cast<float>(next() % 580);
    // A value has 15 bits, so shifted by 9 it ends at bit 23 and the alpha byte stays 0xFF.
    uint32_t c = 0xFF000000u | (next() << 9) | next();
    t[0] = {x, y, 0.5f, 1, c};
    t[1] = {x + 20, y + 4, 0.5f, 1, c};
    t[2] = {x + 6, y + 18, 0.5f, 1, c};
  }
}

void frames(benchmark::State& state, int backend) {
  if (!openDevice(backend)) {
    state.SkipWithError("no device");
    return;
  }
  makeTriangles();
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  const uint16_t idx[3] = {0, 1, 2};
  int64_t frameCount = 0;
  for (auto _ : state) {
    Video_BeginFrame();
    d3dvpSetRenderInfo(screen);
    d3dBeginScene();
    d3dClear(2, 3, 0xFF000000u);
    for (auto& t : g_tris) d3dDrawIndexedTriList(PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE, t, 3, idx, 3);
    d3dEndScene();
    d3dPresent();
    Video_EndFrame();
    // The record of a frame is dropped, as a test would after reading it.
    if (backend == PLGFX_BACKEND_REC) plgfxRecClear();
    ++frameCount;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frameCount), benchmark::Counter::kIsRate);
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(frameCount) * kTriangles, benchmark::Counter::kIsRate);
  qvdevResetForTest();
}

void BM_FrameGl(benchmark::State& state) { frames(state, PLGFX_BACKEND_GL); }
void BM_FrameRec(benchmark::State& state) { frames(state, PLGFX_BACKEND_REC); }
BENCHMARK(BM_FrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameRec)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qvdevResetForTest();
  plwinShutdown();
  return 0;
}
