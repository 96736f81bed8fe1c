// Benchmarks of the audio engine's frame update: 128 and 1024 moving looping emitters on a player
// of 32 channels, on a driver that only keeps state. Reports microseconds per frame and the ratio
// to std::sort of as many keys, the sorting the update does in its tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvio/qvfs.h"

namespace {
// The whole state of a playing instance: status is 3 after play or start and 0 after stop, and pos
// holds what setPos last stored. No sound is made and the position does not advance by itself.
struct Inst {
  int32_t status;
  uint32_t pos;
};
struct Desc {
  Inst* inst;
};
// A hand-driven clock for the engine. It moves only when the benchmark adds to it, so the updates
// see the same time steps on a fast or a slow machine.
uint32_t g_now = 1000;
uint32_t clock() { return g_now; }

int descSize(SS*, uint32_t* b) {
  *b = sizeof(Desc);
  return 0;
}
int hwSize(SS*, uint32_t* b) {
  *b = sizeof(Inst);
  return 0;
}
// The description and the instance array are both taken from the bank, with the sizes that
// descSize and hwSize report. Unload and Destroy do nothing, so this driver never frees them
// itself.
int load(bank* b, SS* ss) {
  auto* d = static_cast<Desc*>(aeBankAllocDesc(b, sizeof(Desc)));
  d->inst = static_cast<Inst*>(aeBankTakeInstances(b, ss, sizeof(Inst)));
  ss->description = d;
  return 0;
}
// The index is not checked; it must be below the instance count the bank reserved for the sound.
Inst* inst(SS* ss, int32_t i) { return static_cast<Desc*>(ss->description)->inst + i; }
int zero(SS*) { return 0; }
int play(aePlayer*, SS* ss, int32_t i, aeChannel*) {
  inst(ss, i)->status = 3;
  return 0;
}
int start(SS* ss, int32_t i, aeChannel*) {
  inst(ss, i)->status = 3;
  return 0;
}
int stop(SS* ss, int32_t i) {
  inst(ss, i)->status = 0;
  return 0;
}
int setPos(SS* ss, int32_t i, uint32_t p) {
  inst(ss, i)->pos = p;
  return 0;
}
int getPos(SS* ss, int32_t i, uint32_t* p) {
  *p = inst(ss, i)->pos;
  return 0;
}
int setVolume(SS*, int32_t, int32_t*, int32_t) { return 0; }
int setInt(SS*, int32_t, int32_t) { return 0; }
int getStatus(SS* ss, int32_t i, int32_t* s) {
  *s = inst(ss, i)->status;
  return 0;
}
int setFrameUse(SS* ss, int32_t n) {
  ss->frameUseCount = n;
  return 0;
}
int getFrameUse(SS* ss, int32_t* n) {
  *n = ss->frameUseCount;
  return 0;
}
int incFrameUse(SS* ss) {
  ++ss->frameUseCount;
  return 0;
}
// One answer serves bytes per second, size and recorded frequency. With size equal to bytes per
// second, a length worked out from them is one second.
int value(SS*, uint32_t* v) {
  *v = 44100;
  return 0;
}
int duration(SS*, uint32_t* v) {
  *v = 1000;
  return 0;
}
int caps(SS*, int32_t, uint32_t* c) {
  *c = 0;
  return 0;
}
// Every sound type gets this same table. It is static because the caller keeps using the pointer
// after the return.
int registerBench(aeDriver** out) {
  static aeDriver t;
  // The null driver's entries go in first and the bench's own replace some of them; the other way
  // round they would be overwritten.
  aeNullRegister(&t);
  t.SSDescGetSize = descSize;
  t.SSHWGetSize = hwSize;
  t.Load = load;
  t.Unload = zero;
  t.Destroy = zero;
  t.HWIsAvailable = zero;
  t.Play = play;
  t.Start = start;
  t.Stop = stop;
  t.SetPos = setPos;
  t.GetPos = getPos;
  t.SetVolume = setVolume;
  t.SetFreq = setInt;
  t.SetPan = setInt;
  t.SetTrigger = setInt;
  t.GetStatus = getStatus;
  t.SetFrameUseCount = setFrameUse;
  t.GetFrameUseCount = getFrameUse;
  t.IncFrameUseCount = incFrameUse;
  t.GetDuration = duration;
  t.GetBytesPerSec = value;
  t.GetSize = value;
  t.GetRecordedFreq = value;
  t.GetCaps = caps;
  *out = &t;
  return 0;
}

// Writes the configuration of a player with 32 channels and a bank of 8 sounds with 32 instances
// each, 256 in all. The 3d folder matches the name given to aeCreateEngine, and the files must
// exist before that call.
std::string makeData() {
  const std::string dir = "/tmp/bench_qvaudio_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/audio/3d");
  std::ofstream(dir + "/audio/bank.cfg") << "max_banks 2\n";
  std::string script = "[BeginPlayer]\nCHANNELS 32\n[EndPlayer]\n[BeginBank]\nbank_name b\n";
  for (int i = 0; i < 8; ++i) script += "[BeginSS]\ntype 0\nname s" + std::to_string(i) + "\ninst 32\n[EndSS]\n";
  std::ofstream(dir + "/audio/3d/3d.cfg") << script + "[EndBank]\n";
  setenv("QENAPPDATA", dir.c_str(), 1);
  return dir;
}

void BM_aeUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  qvSetTraceLevel(-1);
  const std::string dir = makeData();
  // The function runs more than once in a process, each time with a rewritten folder, so the file
  // system is shut down before use and again at the end.
  qvfsShutdown();
  for (int t = 0; t < aeTYPE_COUNT; ++t) aeSetDriverRegister(t, registerBench);
  aeRegisterDrivers();
  aeSetTimeSource(clock);
  const aeEngineCreate create{10.0f, 10.0f, 1024, 15000.0, 1000.0f, 0, nullptr, nullptr};
  aeEngine* en = nullptr;
  aeCreateEngine(&en, "3d", &create);
  aeEnableSound(en, 1);
  aePlayer* p = nullptr;
  aeGetPlayer(en, &p);
  std::vector<emitter*> vars(static_cast<size_t>(count), nullptr);
  std::vector<DVEC3> pos(static_cast<size_t>(count));
  // The fixed seed gives every run of the same count the same starting layout, so results can be
  // compared.
  qvSrand(1);
  for (int i = 0; i < count; ++i) {
    aeCreateEmitter(en, &vars[i]);
    // The emitters take the eight sounds in turn: i = 0 and i = 8 both use index 1, i = 7 uses
    // index 8.
    aeSetEmitterSound(en, vars[i], aeMakeSSHandle(0, 1 + static_cast<uint32_t>(i % 8)));
    aeSetEmitterParam(en, vars[i], 0, 1);
    pos[i] = {qvRand() % 6000 - 3000.0, 0.0, qvRand() % 6000 - 3000.0};
    // The engine is handed the address of an element; pos got its full size beforehand and is not
    // resized, so these addresses stay valid.
    aeSetEmitterParam(en, vars[i], 12, &pos[i]);
    aePlayEmitter(en, vars[i]);
  }
  const DVEC3 listener{0, 0, 0};
  // One update outside the timing takes the cost of the first frame, when all emitters have just
  // been started.
  aeUpdate(en, &listener);
  std::vector<double> keys(static_cast<size_t>(count));
  double updateSeconds = 0, sortSeconds = 0;
  int frame = 0;
  for (auto _ : state) {
    // Every emitter moves a little each frame, so the order and the channel holders change.
    for (int i = 0; i < count; ++i) {
      // The x steps run from -3 to 3 and add up to zero over seven frames, the z steps from -2 to
      // 2 over five. Emitters therefore wobble around their starting places and do not drift away
      // in long runs.
      vars[i]->worldPosition.x += ((i + frame) % 7) - 3;
      vars[i]->worldPosition.z += ((i * 3 + frame) % 5) - 2;
    }
    ++frame;
    g_now += 16;
    const auto t0 = std::chrono::steady_clock::now();
    aeUpdate(en, &listener);
    const auto t1 = std::chrono::steady_clock::now();
    // Collecting the keys falls between t1 and t2, so it counts as part of the sorting time.
    for (int i = 0; i < count; ++i) keys[i] = vars[i]->sortKey + i;
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
    const auto t2 = std::chrono::steady_clock::now();
    updateSeconds += std::chrono::duration<double>(t1 - t0).count();
    sortSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // Totals become averages here: 0.5 s over 1000 frames is 500 microseconds a frame.
  state.counters["us_per_frame"] = updateSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["sort_us"] = sortSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio_to_sort"] = sortSeconds > 0 ? updateSeconds / sortSeconds : 0;
  // The engine goes before the banks, and the folder is deleted only after the file system has
  // shut down.
  aeDestroyEngine(en);
  aeBankShutdown();
  aeSetTimeSource(nullptr);
  qvfsShutdown();
  std::filesystem::remove_all(dir);
}
// Both counts exceed the 32 channels, by 4 and by 32 times, so emitters have to compete for them.
BENCHMARK(BM_aeUpdate)->Arg(128)->Arg(1024);
}  // namespace

BENCHMARK_MAIN();
