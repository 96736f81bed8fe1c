// Speed of the table square root and sine against the library's, and of world-matrix updates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvmath/qvmath.h"
#include "engine/qvscene/qvscene.h"

namespace {
constexpr int kInputs = 4096;

std::vector<float> positiveInputs() {
  std::vector<float> v(kInputs);
  for (int i = 0; i < kInputs; ++i) v[i] = 0.01f + static_cast<float>(i) * 37.3f;
  return v;
}

// Sums a square root over the inputs.
template <typename Root>
void sumRoots(benchmark::State& state, Root root) {
  const std::vector<float> in = positiveInputs();
  for (auto _ : state) {
    float sum = 0;
    for (float x : in) sum += root(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

void BM_SqrtFast(benchmark::State& state) {
  sumRoots(state, [](float x) { return qvSqrtFast(x); });
}

void BM_SqrtThroughPointer(benchmark::State& state) {
  sumRoots(state, [](float x) { return qvfSqrt(x); });
}

void BM_StdSqrt(benchmark::State& state) {
  sumRoots(state, [](float x) { return std::sqrt(x); });
}

void BM_TableSin(benchmark::State& state) {
  for (auto _ : state) {
    float sum = 0;
    for (int a = 0; a < 0x10000; a += 16) sum += qvSin(a * 7);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_StdSin(benchmark::State& state) {
  for (auto _ : state) {
    float sum = 0;
    for (int a = 0; a < 0x10000; a += 16) sum += std::sin(static_cast<float>(a * 7) * 9.58738e-05f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}

// A 2000-frame tree under one top frame, four children per frame; the top frame is moved and
// every world matrix read again, which recomputes each one once.
void BM_WorldAfterMovingTheRoot(benchmark::State& state) {
  SCENE* scene = qvscnCreate();
  std::vector<CRD*> frames;
  frames.push_back(crdCreate(qvscnGetRootCrd(scene)));
  for (int i = 1; i < 2000; ++i) {
    CRD* f = crdCreate(frames[static_cast<size_t>((i - 1) / 4)]);
    qvcrdTranslate(f, 1, 0.5f, 2);
    qvcrdRotateLocal(f, 0x0100 * i, 0x0040, 0);
    frames.push_back(f);
  }
  for (auto _ : state) {
    qvcrdTranslateParent(frames[0], 0.25f, 0, 0);
    for (CRD* f : frames) benchmark::DoNotOptimize(qvcrdGetWorldMatrix(f));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  qvscnDestroy(scene);
}

// Reading the same tree again without a change costs only the flag tests.
void BM_WorldWithoutChange(benchmark::State& state) {
  SCENE* scene = qvscnCreate();
  std::vector<CRD*> frames;
  frames.push_back(crdCreate(qvscnGetRootCrd(scene)));
  for (int i = 1; i < 2000; ++i) frames.push_back(crdCreate(frames[static_cast<size_t>((i - 1) / 4)]));
  for (auto _ : state)
    for (CRD* f : frames) benchmark::DoNotOptimize(qvcrdGetWorldMatrix(f));
  state.SetItemsProcessed(state.iterations() * 2000);
  qvscnDestroy(scene);
}
}  // namespace

BENCHMARK(BM_SqrtFast);
BENCHMARK(BM_SqrtThroughPointer);
BENCHMARK(BM_StdSqrt);
BENCHMARK(BM_TableSin);
BENCHMARK(BM_StdSin);
BENCHMARK(BM_WorldAfterMovingTheRoot);
BENCHMARK(BM_WorldWithoutChange);
BENCHMARK_MAIN();
