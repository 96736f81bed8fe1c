// Benchmarks of the file system: QZ decompression beside zlib's inflate of the same text, mesh
// and bitmap data (and memcpy), and opening and loading a small member through a 16-layer stack.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
std::vector<uint8_t> makeText() {
  const char* words[] = {"VEHICLE ", "gravel ", "0.250 ", "mud\r\n", "ridge ", "TORQUE ", "1200 ", "; comment\r\n",
                         "wheel ", "strut ", "-3.5 ", "dune "};
  std::vector<uint8_t> d;
  uint32_t seed = 7;
  // The length is tested before a word is added, so the result is at least 4 MiB and may run over
  // by a few bytes.
  while (d.size() < (4u << 20)) {
    // A linear congruential step with a fixed seed: unsigned wrap-around is well defined, so every
    // run gets the same bytes. The choices below use shifted values because the lowest bits of
    // such a generator repeat after short periods.
    seed = seed * 214013u + 2531011u;
    const char* w = words[(seed >> 16) % 12];
    d.insert(d.end(), w, w + strlen(w));
    // About one word in seven is followed by a digit, which breaks up the repeats a compressor
    // would find.
    if ((seed >> 8) % 7 == 0) d.push_back(static_cast<uint8_t>('0' + (seed >> 20) % 10));
  }
  return d;
}

// Adds the value's bytes in the host's order, 4 for a float and 2 for an index. T must be
// trivially copyable, since memcpy takes its raw bytes.
template <typename T>
void append(std::vector<uint8_t>& d, T v) {
  uint8_t b[sizeof v];
  memcpy(b, &v, sizeof v);
  d.insert(d.end(), b, b + sizeof v);
}

// Mesh-like data: meshes of a bumpy terrain patch, each a vertex table (position, normal and
// texture coordinates as floats) followed by 16-bit triangle indices, as model files hold them.
std::vector<uint8_t> makeModel() {
  std::vector<uint8_t> d;
  constexpr int kGrid = 64;
  // Only whole meshes are written. One has 64 * 64 vertices of 32 bytes and 63 * 63 cells of 12
  // index bytes, 178700 bytes together, so the loop stops after 24 meshes with 4288800 bytes.
  for (int mesh = 0; d.size() < (4u << 20); ++mesh) {
    // The spacing cycles through seven values from 1.0 to 2.5, so successive meshes do not repeat
    // the same position bytes.
    float scale = 1.0f + 0.25f * static_cast<float>(mesh % 7);
    for (int z = 0; z < kGrid; ++z) {
      for (int x = 0; x < kGrid; ++x) {
        float fx = static_cast<float>(x) * scale, fz = static_cast<float>(z) * scale;
        float h = 2.0f * std::sin(fx * 0.21f + static_cast<float>(mesh)) * std::cos(fz * 0.17f);
        float nx = -0.42f * std::cos(fx * 0.21f) * std::cos(fz * 0.17f), nz = 0.34f * std::sin(fz * 0.17f);
        // The y part is 1 before scaling, so the length is at least 1 and the divisions below
        // cannot meet zero.
        float len = std::sqrt(nx * nx + 1.0f + nz * nz);
        for (float v : {fx, h, fz, nx / len, 1.0f / len, nz / len, static_cast<float>(x) / kGrid, static_cast<float>(z) / kGrid})
          append(d, v);
      }
    }
    // Both loops stop one short of the edge because a cell also uses the next row and column. The
    // largest index is 4095, which fits 16 bits.
    for (int z = 0; z + 1 < kGrid; ++z) {
      for (int x = 0; x + 1 < kGrid; ++x) {
        auto i = static_cast<uint16_t>(z * kGrid + x);
        // Two triangles cover a cell and share its diagonal: the first cell gives 0, 64, 1 and 1,
        // 64, 65.
        for (uint16_t v : {i, static_cast<uint16_t>(i + kGrid), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1),
                           static_cast<uint16_t>(i + kGrid), static_cast<uint16_t>(i + kGrid + 1)})
          append(d, v);
      }
    }
  }
  return d;
}

// Image-like data: a 1024 x 1024 RGBA texture of smooth gradients and flat shapes with a little
// grain in the low bits, as painted textures are.
std::vector<uint8_t> makeBitmap() {
  constexpr int kSide = 1024;
  std::vector<uint8_t> d;
  d.reserve(kSide * kSide * 4);
  uint32_t seed = 11;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 214013u + 2531011u;
      // The grain is -2 to 2 and the same for red, green and blue, so it changes a pixel's
      // brightness and hardly its hue.
      int grain = static_cast<int>((seed >> 16) % 5) - 2;
      // The picture is divided into cells of 96 by 80 pixels, and every third one along a row or
      // column holds a flat 70 by 60 rectangle. At y = 0 these start at x = 0, 288 and 576, with
      // the gradient showing between them.
      bool stone = ((x / 96 + y / 80) % 3 == 0) && (x % 96) < 70 && (y % 80) < 60;
      int r = stone ? 128 : 60 + x * 120 / kSide, g = stone ? 120 : 90 + y * 100 / kSide, b = stone ? 110 : 40 + (x + y) * 60 / (2 * kSide);
      // Alpha is a constant 255 without grain. The colours stay between 38 and 191 with these
      // gradients, so the clamp only guards the narrowing to a byte if the formulas change.
      for (int c : {r + grain, g + grain, b + grain, 255}) d.push_back(static_cast<uint8_t>(std::clamp(c, 0, 255)));
    }
  }
  return d;
}

// One kind of data, packed by our compressor and by zlib at its default level.
struct Sample {
  std::vector<uint8_t> in, qz, zlib;
};

// Builds a kind on first use and keeps it for the life of the process, so benchmarks sharing a
// kind unpack identical data. Callers do this before their loops, which keeps packing out of the
// timing. The kind must be 0, 1 or 2; it indexes the array unchecked.
const Sample& sample(int kind) {
  static Sample samples[3];
  Sample& s = samples[kind];
  if (s.in.empty()) {
    s.in = kind == 0 ? makeText() : kind == 1 ? makeModel() : makeBitmap();
    s.qz = xfsarQzPack(s.in.data(), s.in.size());
    // compressBound gives the worst-case size for the buffer. compress2 then replaces packedSize
    // with the real length, and the second resize trims the vector so that its size can be used as
    // the packed size.
    uLongf packedSize = compressBound(s.in.size());
    s.zlib.resize(packedSize);
    compress2(s.zlib.data(), &packedSize, s.in.data(), s.in.size(), Z_DEFAULT_COMPRESSION);
    s.zlib.resize(packedSize);
  }
  return s;
}

// The numbering must match the one in sample, or results would carry the wrong label.
const char* kindName(int kind) { return kind == 0 ? "text" : kind == 1 ? "model" : "bitmap"; }

// Ours and zlib's inflate of the same data, alternated in every iteration so that both see the
// same machine load: each one's throughput, ours as a multiple of zlib's, and both packed sizes.
void BM_QzBesideZlib(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  // Sized to the original length, which the packed data must fill; the same buffer serves both
  // decoders.
  std::vector<uint8_t> out(s.in.size());
  double qzSeconds = 0, zlibSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), s.qz.data(), s.qz.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
    auto t1 = std::chrono::steady_clock::now();
    // uncompress takes the capacity in this variable and overwrites it with the length produced,
    // so it is set anew for each call.
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, s.zlib.data(), s.zlib.size()) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
    auto t2 = std::chrono::steady_clock::now();
    // t1 ends the first measurement and starts the second, so the two spans have no gap between
    // them.
    qzSeconds += std::chrono::duration<double>(t1 - t0).count();
    zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double bytes = static_cast<double>(state.iterations()) * static_cast<double>(s.in.size());
  // Rates count unpacked bytes in units of 10^6. In the ratio zlib's time is on top, so 2 s
  // against 1 s gives 2.0, meaning twice as fast. The size counters are fractions of the original,
  // where smaller is better.
  state.counters["qz_MBps"] = bytes / qzSeconds / 1e6;
  state.counters["zlib_MBps"] = bytes / zlibSeconds / 1e6;
  state.counters["speed_vs_zlib"] = zlibSeconds / qzSeconds;
  state.counters["qz_size"] = static_cast<double>(s.qz.size()) / static_cast<double>(s.in.size());
  state.counters["zlib_size"] = static_cast<double>(s.zlib.size()) / static_cast<double>(s.in.size());
}
BENCHMARK(BM_QzBesideZlib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same decoding without zlib in the loop, so the library's own timing and byte rate apply to
// it alone.
void BM_QzUnpack(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  std::vector<uint8_t> out(s.in.size());
  for (auto _ : state) {
    if (!qzUnpackBuffer(out.data(), static_cast<uint32_t>(out.size()), s.qz.data(), s.qz.size())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.in.size()));
}
BENCHMARK(BM_QzUnpack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The archive's path: the stream comes through a reader in refills of 512 bytes.
void BM_QzUnpackStreamed(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  struct Cursor {
    const std::vector<uint8_t>* data;
    size_t pos;
  };
  // The lambda captures nothing and finds its position through the context pointer. It hands out
  // at most what is left and returns 0 at the end; pos never passes the size, so the unsigned
  // subtraction cannot wrap.
  auto read = [](void* context, uint8_t* buffer, int count) {
    auto* c = static_cast<Cursor*>(context);
    size_t n = std::min(static_cast<size_t>(count), c->data->size() - c->pos);
    memcpy(buffer, c->data->data() + c->pos, n);
    c->pos += n;
    return static_cast<int>(n);
  };
  std::vector<uint8_t> out(s.in.size());
  for (auto _ : state) {
    // A new cursor for each iteration, since the previous decode has moved the old one forward.
    Cursor c{&s.qz, 0};
    if (!qzUnpackFrom(out.data(), static_cast<uint32_t>(out.size()), read, &c)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.in.size()));
}
BENCHMARK(BM_QzUnpackStreamed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Uses the same cached samples and byte count as BM_QzUnpack, so the two rates compare directly.
void BM_ZlibInflate(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  std::vector<uint8_t> out(s.in.size());
  for (auto _ : state) {
    uLongf outSize = out.size();
    if (uncompress(out.data(), &outSize, s.zlib.data(), s.zlib.size()) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.in.size()));
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Runs over the unpacked text, so the rate is per original byte. Passing the result to
// DoNotOptimize keeps the call from being dropped.
void BM_QzChecksum(benchmark::State& state) {
  const Sample& s = sample(0);
  for (auto _ : state) benchmark::DoNotOptimize(qzChecksum(s.in.data(), s.in.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.in.size()));
}
BENCHMARK(BM_QzChecksum)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const Sample& s = sample(0);
  std::vector<uint8_t> out(s.in.size());
  for (auto _ : state) {
    memcpy(out.data(), s.in.data(), s.in.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot leave out the repeated
    // copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// 15 archives of 200 members each above the folder layer; the member sought lies in the lowest.
struct Stack {
  // The constructor's order matters: the environment names the folder before the file system
  // starts, and the archives are written before they are pushed.
  std::string dir;
  Stack() {
    dir = std::filesystem::temp_directory_path().string() + "/bench_qvfs_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    setenv("QENAPPDATA", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    std::string error;
    // One layer fewer than the limit, which leaves room for the folder layer beneath the archives.
    for (int a = 0; a < XFS_MAX_LAYERS - 1; ++a) {
      std::vector<XfsarMember> members;
      for (int m = 0; m < 200; ++m) {
        XfsarMember x;
        // The archive number is in the path, so no member hides one of the same name in another
        // layer.
        x.name = "layer" + std::to_string(a) + "\\file" + std::to_string(m) + ".txt";
        std::string text = "member " + std::to_string(m) + " of archive " + std::to_string(a) + "\r\n";
        // Eight copies of the line give the packer something to shorten: the first member is 8 *
        // 23 = 184 bytes.
        for (int r = 0; r < 8; ++r) x.data.insert(x.data.end(), text.begin(), text.end());
        members.push_back(x);
      }
      // This member and the next hold 300 bytes each, one stored and one compressed, so loading
      // them in turn shows what unpacking adds.
      if (a == 0) members.push_back({"small.txt", std::vector<uint8_t>(300, 's'), XFSAR_STORE, false});
      if (a == 0) members.push_back({"small_packed.txt", std::vector<uint8_t>(300, 'p'), XFSAR_COMPRESS, false});
      xfsarPack(dir + "/a" + std::to_string(a) + ".xfs", members, {}, &error);
    }
    qvfsInit("");
    // Archive 0 is pushed first, which puts the two small members below the other fourteen
    // archives.
    for (int a = 0; a < XFS_MAX_LAYERS - 1; ++a) qvFsPushDatFile(("a" + std::to_string(a) + ".xfs").c_str());
    qvfsSetFdb(0);
  }
  // Runs at program exit, as the only instance is static. The file system is shut down before the
  // folder holding its archives is deleted.
  ~Stack() {
    qvfsShutdown();
    std::filesystem::remove_all(dir);
  }
};

// Built on the first call, so runs filtered to the decompression benchmarks never write the
// archives.
Stack& stack() {
  static Stack s;
  return s;
}

void BM_OpenReadCloseSmallMember(benchmark::State& state) {
  stack();
  // Larger than the 300-byte member, so one read can take all of it.
  char buf[512];
  for (auto _ : state) {
    // The capital letter differs from the packed name small.txt, so the lookup has to ignore case
    // to find it.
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
    // Released within the iteration, so blocks do not pile up over a long run.
    qvfsUnloadAddr(block);
  }
}
BENCHMARK(BM_LoadSmallMember)->Arg(0)->Arg(1);
}  // namespace

BENCHMARK_MAIN();
