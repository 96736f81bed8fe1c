// Benchmarks of the file system: QZ decompression throughput next to memcpy and zlib's inflate of
// the same data, and opening and loading a small member through a 16-layer search stack.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvio/qzunpack.h"
#include "engine/qvio/xfs.h"
#include "tools/xfsar/xfsar.h"

namespace {
// Text-like data: words of a small vocabulary with numbers, as scripts and tables are.
const std::vector<uint8_t>& sample() {
  static std::vector<uint8_t> data = [] {
    const char* words[] = {"VEHICLE ", "gravel ", "0.250 ", "mud\r\n", "ridge ", "TORQUE ", "1200 ", "; comment\r\n",
                           "wheel ", "strut ", "-3.5 ", "dune "};
    std::vector<uint8_t> d;
    uint32_t seed = 7;
    while (d.size() < (4u << 20)) {
      seed = seed * 214013u + 2531011u;
      const char* w = words[(seed >> 16) % 12];
      d.insert(d.end(), w, w + strlen(w));
      if ((seed >> 8) % 7 == 0) d.push_back(static_cast<uint8_t>('0' + (seed >> 20) % 10));
    }
    return d;
  }();
  return data;
}

void BM_QzUnpack(benchmark::State& state) {
  const auto& in = sample();
  std::vector<uint8_t> packed = xfsarQzPack(in.data(), in.size());
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    if (!qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), packed.data(), packed.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(in.size());
}
BENCHMARK(BM_QzUnpack)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const auto& in = sample();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const auto& in = sample();
  uLongf packedSize = compressBound(in.size());
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, in.data(), in.size(), 6);
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(in.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// 15 archives of 200 members each above the folder layer; the member sought lies in the lowest.
struct Stack {
  std::string dir;
  Stack() {
    dir = std::filesystem::temp_directory_path().string() + "/bench_qvfs_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    setenv("QENAPPDATA", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    std::string error;
    for (int a = 0; a < XFS_MAX_LAYERS - 1; ++a) {
      std::vector<XfsarMember> members;
      for (int m = 0; m < 200; ++m) {
        XfsarMember x;
        x.name = "layer" + std::to_string(a) + "\\file" + std::to_string(m) + ".txt";
        std::string text = "member " + std::to_string(m) + " of archive " + std::to_string(a) + "\r\n";
        for (int r = 0; r < 8; ++r) x.data.insert(x.data.end(), text.begin(), text.end());
        members.push_back(x);
      }
      if (a == 0) members.push_back({"small.txt", std::vector<uint8_t>(300, 's'), XFSAR_STORE, false});
      if (a == 0) members.push_back({"small_packed.txt", std::vector<uint8_t>(300, 'p'), XFSAR_COMPRESS, false});
      xfsarPack(dir + "/a" + std::to_string(a) + ".xfs", members, {}, &error);
    }
    qvfsInit("");
    for (int a = 0; a < XFS_MAX_LAYERS - 1; ++a) qvFsPushDatFile(("a" + std::to_string(a) + ".xfs").c_str());
    qvfsSetFdb(0);
  }
  ~Stack() {
    qvfsShutdown();
    std::filesystem::remove_all(dir);
  }
};

Stack& stack() {
  static Stack s;
  return s;
}

void BM_OpenReadCloseSmallMember(benchmark::State& state) {
  stack();
  char buf[512];
  for (auto _ : state) {
    FSHANDLE h = qvfsOpen("Small.txt", QVFS_READ);
    benchmark::DoNotOptimize(qvfsRead(h, buf, sizeof buf));
    qvfsClose(h);
  }
}
BENCHMARK(BM_OpenReadCloseSmallMember);

void BM_LoadSmallMember(benchmark::State& state) {
  stack();
  const char* name = state.range(0) ? "small_packed.txt" : "small.txt";
  for (auto _ : state) {
    void* block = qvfsLoad(name, 1);
    benchmark::DoNotOptimize(block);
    qvfsUnloadAddr(block);
  }
}
BENCHMARK(BM_LoadSmallMember)->Arg(0)->Arg(1);
}  // namespace

BENCHMARK_MAIN();
