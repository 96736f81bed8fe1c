// One 320x240 picture decoded and blitted per iteration (the clip seeks back when it ends),
// and a memcpy of the same picture as the baseline in the same run: the ratio is the two times.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/qvtexture/bltmgr.h"
#include "platform/video/plvideo.h"

namespace {

constexpr int kW = 320, kH = 240;

// A clip held in memory, read through the callbacks in io as if it were a file. io holds this
// object's own address, so a Mem must stay where it was made: a copy's io would still read the
// first object.
struct Mem {
  std::vector<uint8_t> bytes;
  int64_t at = 0;
  PlVideoIo io{this, rd, sk, sz};
  static int rd(void* u, uint8_t* out, int n) {
    Mem* m = static_cast<Mem*>(u);
    const int64_t left = static_cast<int64_t>(m->bytes.size()) - m->at;
    // Reads are cut at the end: with 10 bytes left, a request for 32 returns 10 and the next
    // returns 0.
    const int got = static_cast<int>(left < n ? left : n);
    if (got <= 0) return 0;
    std::memcpy(out, m->bytes.data() + m->at, static_cast<size_t>(got));
    m->at += got;
    return got;
  }
  static int64_t sk(void* u, int64_t off, int whence) {
    Mem* m = static_cast<Mem*>(u);
    const int64_t end = static_cast<int64_t>(m->bytes.size());
    const int64_t base = whence == 0 ? 0 : (whence == 1 ? m->at : end);
    // The end itself is a valid position; a target outside the data returns -1 and leaves the
    // position unchanged.
    if (base + off < 0 || base + off > end) return -1;
    return m->at = base + off;
  }
  static int64_t sz(void* u) { return static_cast<int64_t>(static_cast<Mem*>(u)->bytes.size()); }
};

std::vector<uint8_t> clip() {
  std::vector<std::vector<uint8_t>> frames(50);
  for (int i = 0; i < 50; ++i) {
    frames[i].resize(static_cast<size_t>(kW) * kH * 4);
    // p / 4 is the pixel number, so its four bytes are equal and the picture is grey. The pattern
    // shifts 3 columns per frame: in frame 2, column 10 of row 4 holds (10 + 6) ^ 4 = 20.
    for (size_t p = 0; p < frames[i].size(); ++p) frames[i][p] = static_cast<uint8_t>((p / 4 % kW + i * 3) ^ (p / 4 / kW));
  }
  std::vector<uint8_t> out;
  plvideoEncode(frames, kW, kH, 25, &out);
  return out;
}

void BM_CopyPicture(benchmark::State& state) {
  std::vector<uint8_t> a(static_cast<size_t>(kW) * kH * 4, 7), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  // An inverted rate is the time per iteration: 1000 iterations in 0.02 s give 0.00002 s.
  state.counters["ns"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyPicture);

void BM_DecodeAndBlit(benchmark::State& state) {
  // The player reads through m.io, so m has to outlive v, which is closed before this function
  // returns.
  Mem m;
  m.bytes = clip();
  PlVideo* v = plvideoOpen(&m.io, nullptr);
  if (!v) {
    state.SkipWithError("clip did not open");
    return;
  }
  std::vector<uint8_t> src(static_cast<size_t>(kW) * kH * 4), dst(src.size());
  BLTMGRSURFACE s{0, 3, 0, kW, kH, 32, kW * 4, src.data()}, d{0, 3, 0, kW, kH, 32, kW * 4, dst.data()};
  // One rectangle serves both surfaces, so the blit copies the picture at its own size, 1280 bytes
  // a row.
  const BLTRECT r{0, 0, kW, kH};
  for (auto _ : state) {
    // When no picture comes, the clip is rewound and its first one decoded, so this iteration
    // still has a picture to blit; its time then includes the seek.
    if (plvideoNext(v, src.data(), nullptr) != PLVIDEO_OK) {
      plvideoSeek(v, 0.0);
      plvideoNext(v, src.data(), nullptr);
    }
    bltStretchSysSys(&d, &r, &s, &r);
    benchmark::DoNotOptimize(dst.data());
  }
  plvideoClose(v);
  state.counters["ns"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeAndBlit);

}  // namespace

BENCHMARK_MAIN();
