// A simulating driver for every sound-source type: per-instance state in the bank's pools, a call
// log, a fake clock, and a data folder with the bank configuration and player scripts.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aeplayer.h"
#include "engine/qvaudio/aewave.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "tests/qvaudio/audio_folder.h"

namespace aesim {
// Declared ahead because Desc points at instances whose type is defined after it.
struct Inst;
// The sound's data as the driver reports it, and its instances.
struct Desc {
  // The duration is in milliseconds and has to agree with the others: 44100 bytes at 44100 bytes a
  // second last 1000.
  uint32_t rate, bytesPerSec, size, duration;
  Inst* inst;
};
// One instance's state.
struct Inst {
  int32_t status;  // 0 stopped, 3 playing
  uint32_t pos;
  int32_t freq, pan, volume, trigger, master;
  aeDs3dBuffer block;
  int32_t mode;
};

inline std::vector<std::string> g_log;  // "Play NAME.i", "Stop NAME.i", "Start NAME.i"
inline bool g_logAll = false;             // also log SetFreq, SetVolume, SetPan, Set3d
// A value other than 0 makes play return it: the call is still logged, but the instance's status
// stays as it was.
inline int g_playResult = 0;
// A value other than 0 makes load return it before anything is taken from the bank.
inline int g_loadResult = 0;
inline bool g_readWaves = false;  // Load reads each sound's WAVE file and reports its format
inline std::vector<std::string> g_waves;  // "PATH RATE BITS CHANNELS BYTES" of every file read
// In milliseconds. Nothing in the driver moves it, so time stands still until a test changes it.
inline uint32_t g_now = 1000;
inline uint32_t clock() { return g_now; }
inline std::vector<std::string> g_device;  // device calls: "voices", "env N", "listener ..."
inline int32_t g_grantVoices = 0;
inline int g_mode = 0;

inline Desc* desc(SS* ss) { return static_cast<Desc*>(ss->description); }
// The index is not checked: i must lie within the instances the bank gave this sound, and load
// must have run first.
inline Inst* inst(SS* ss, int32_t i) { return desc(ss)->inst + i; }
inline void log(const char* what, SS* ss, int32_t i) { g_log.push_back(std::string(what) + " " + ss->name + "." + std::to_string(i)); }

// The sizes told here and in hwSize are the ones load takes from the bank, so the pairs must
// change together.
inline int descSize(SS*, uint32_t* b) {
  *b = sizeof(Desc);
  return 0;
}
inline int hwSize(SS*, uint32_t* b) {
  *b = sizeof(Inst);
  return 0;
}
inline int load(bank* b, SS* ss) {
  if (g_loadResult) return g_loadResult;
  ss->description = aeBankAllocDesc(b, sizeof(Desc));
  void* pool = aeBankTakeInstances(b, ss, sizeof(Inst));
  // Without both blocks there is nowhere to keep state, so the load fails with 9. Otherwise the
  // sound starts as one second of 16-bit mono: 22050 samples of 2 bytes make 44100 bytes.
  if (!ss->description || !pool) return 9;
  *desc(ss) = Desc{22050, 44100, 44100, 1000, static_cast<Inst*>(pool)};
  if (g_readWaves && ss->type == aeTYPE_WMEDIA) {
    // Compressed music is no WAVE: its file is only found.
    const char* path = aeGetSSPath(ss, ss->type);
    g_waves.push_back(std::string(path) + " compressed " + std::to_string(qvfsFileSize(path) > 0));
    // Only the duration changes here; rate, bytes per second and size keep the defaults set above.
    desc(ss)->duration = 20000;
  } else if (g_readWaves && ss->type == aeTYPE_CD) {
    // A CD sound is a track of the disc: it has no file of its own.
    g_waves.push_back(std::string(ss->name) + " cd");
    desc(ss)->duration = 130000;
  } else if (g_readWaves) {
    const char* path = aeGetSSPath(ss, ss->type);
    void* block = nullptr;
    uint32_t fileSize = 0, dataSize = 0;
    aeWaveFormat f{};
    const uint8_t* data = nullptr;
    // data points into block and f is a copy, so the samples can be used only until the block is
    // unloaded.
    aeLoadWave(path, &block, &fileSize, &dataSize, nullptr, &f, &data);
    // The duration below is worked out in 64 bits because bytes times 1000 can pass 32 bits:
    // 5292000 bytes of music give 5292000000, which over 176400 bytes a second is 30000 ms.
    g_waves.push_back(std::string(path) + " " + std::to_string(f.samplesPerSec) + " " + std::to_string(f.bitsPerSample) +
                      " " + std::to_string(f.channels) + " " + std::to_string(dataSize));
    *desc(ss) = Desc{f.samplesPerSec, f.avgBytesPerSec, dataSize,
                     static_cast<uint32_t>(uint64_t{dataSize} * 1000 / f.avgBytesPerSec), static_cast<Inst*>(pool)};
    // The description keeps only figures, never the samples, so the file can go as soon as they
    // are copied.
    qvfsUnloadAddr(block);
  }
  return 0;
}
inline int zero(SS*) { return 0; }
inline int hw(SS*) { return 0; }
// Logged before the result is looked at, so a test also sees the attempts that were refused.
inline int play(aePlayer*, SS* ss, int32_t i, aeChannel*) {
  log("Play", ss, i);
  if (g_playResult) return g_playResult;
  inst(ss, i)->status = 3;
  return 0;
}
// Unlike play it takes no notice of g_playResult. The separate log word lets a test tell a channel
// taken over while sounding ("Start ONE.0") from a fresh play.
inline int start(SS* ss, int32_t i, aeChannel*) {
  log("Start", ss, i);
  inst(ss, i)->status = 3;
  return 0;
}
inline int stop(SS* ss, int32_t i) {
  log("Stop", ss, i);
  inst(ss, i)->status = 0;
  return 0;
}
inline int setPos(SS* ss, int32_t i, uint32_t b) {
  inst(ss, i)->pos = b;
  return 0;
}
inline int getPos(SS* ss, int32_t i, uint32_t* b) {
  *b = inst(ss, i)->pos;
  return 0;
}
// The volume comes in by pointer but is only read. With g_logAll the value stands before the name,
// as in "SetVolume -600 ENG.0".
inline int setVolume(SS* ss, int32_t i, int32_t* v, int32_t master) {
  inst(ss, i)->volume = *v;
  inst(ss, i)->master = master;
  if (g_logAll) log(("SetVolume " + std::to_string(*v)).c_str(), ss, i);
  return 0;
}
inline int getVolume(SS* ss, int32_t i, int32_t* v) {
  *v = inst(ss, i)->volume;
  return 0;
}
inline int setFreq(SS* ss, int32_t i, int32_t hz) {
  inst(ss, i)->freq = hz;
  return 0;
}
inline int getFreq(SS* ss, int32_t i, int32_t* hz) {
  *hz = inst(ss, i)->freq;
  return 0;
}
inline int setPan(SS* ss, int32_t i, int32_t pan) {
  inst(ss, i)->pan = pan;
  if (g_logAll) log(("SetPan " + std::to_string(pan)).c_str(), ss, i);
  return 0;
}
inline int getPan(SS* ss, int32_t i, int32_t* pan) {
  *pan = inst(ss, i)->pan;
  return 0;
}
inline int setTrigger(SS* ss, int32_t i, int32_t t) {
  inst(ss, i)->trigger = t;
  return 0;
}
// No instance ends by itself, however far the clock runs: a test ends a one-shot by writing 0 to
// its status.
inline int getStatus(SS* ss, int32_t i, int32_t* s) {
  *s = inst(ss, i)->status;
  return 0;
}
// The use count lives in the sound itself, not in Desc, so the three calls below share it with
// whoever else reads the sound.
inline int setFrameUse(SS* ss, int32_t n) {
  ss->frameUseCount = n;
  return 0;
}
inline int getFrameUse(SS* ss, int32_t* n) {
  *n = ss->frameUseCount;
  return 0;
}
inline int incFrameUse(SS* ss) {
  ++ss->frameUseCount;
  return 0;
}
// Read from the description at each call, so a test can replace *desc(ss) after loading and this
// and the next three calls report the new figures.
inline int duration(SS* ss, uint32_t* v) {
  *v = desc(ss)->duration;
  return 0;
}
inline int bytesPerSec(SS* ss, uint32_t* v) {
  *v = desc(ss)->bytesPerSec;
  return 0;
}
inline int size(SS* ss, uint32_t* v) {
  *v = desc(ss)->size;
  return 0;
}
inline int rate(SS* ss, uint32_t* v) {
  *v = desc(ss)->rate;
  return 0;
}
// The block is copied, so a test can look at it after the caller's own block has gone or changed.
inline int set3d(SS* ss, int32_t i, const aeDs3dBuffer* b, int32_t mode) {
  inst(ss, i)->block = *b;
  inst(ss, i)->mode = mode;
  return 0;
}
inline int caps(SS* ss, int32_t, uint32_t* c) {
  *c = ss->type == aeTYPE_SAMP3D ? 0x80u : 0u;
  return 0;
}

// The table is static: the pointer handed out stays valid, and every type registered with this
// function shares the one table.
inline int registerSim(aeDriver** out) {
  static aeDriver t;
  // This must come first, so that the assignments below have the last word on the calls they set.
  aeNullRegister(&t);
  t.SSDescGetSize = descSize;
  t.SSHWGetSize = hwSize;
  t.Load = load;
  t.Unload = zero;
  t.Destroy = zero;
  t.HWIsAvailable = hw;
  t.Play = play;
  t.Start = start;
  t.Stop = stop;
  t.SetPos = setPos;
  t.GetPos = getPos;
  t.SetVolume = setVolume;
  t.GetVolume = getVolume;
  t.SetFreq = setFreq;
  t.GetFreq = getFreq;
  t.SetPan = setPan;
  t.GetPan = getPan;
  t.SetTrigger = setTrigger;
  t.GetStatus = getStatus;
  t.SetFrameUseCount = setFrameUse;
  t.GetFrameUseCount = getFrameUse;
  t.IncFrameUseCount = incFrameUse;
  t.GetDuration = duration;
  t.GetBytesPerSec = bytesPerSec;
  t.GetSize = size;
  t.GetRecordedFreq = rate;
  t.Set3dParams = set3d;
  t.GetCaps = caps;
  *out = &t;
  return 0;
}

inline int devMode() { return g_mode; }
// The grant is written even when it is 0, and a grant of 0 is also reported as a failure.
inline int devVoices(aeHWVoices* v) {
  g_device.push_back("voices " + std::to_string(v->requested));
  v->voices = g_grantVoices;
  return g_grantVoices ? 0 : 1;
}
inline void devListenerParams(aeDs3dListener* b) { g_device.push_back("params " + std::to_string(b->distanceFactor)); }
// %g drops trailing zeros, so whole numbers give short text that tests can compare as a string,
// such as "listener 1 2 3 front 1 0 0 top 0 1 0".
inline void devListener(const float* p, const float* f, const float* t) {
  char s[160];
  snprintf(s, sizeof s, "listener %g %g %g front %g %g %g top %g %g %g", p[0], p[1], p[2], f[0], f[1], f[2], t[0],
           t[1], t[2]);
  g_device.push_back(s);
}
inline int devEnv(int32_t n) {
  g_device.push_back("env " + std::to_string(n));
  return 0;
}
// Filled by position, so the order must follow the members of aeDeviceCalls.
inline const aeDeviceCalls kDevice = {devMode, devVoices, devListenerParams, devListener, devEnv};

// Each block ends with a line break, so blocks can be joined one after another behind header() to
// form a script.
inline std::string ssBlock(const std::string& name, int type, int inst, int pri = 100) {
  return "[BeginSS]\ntype " + std::to_string(type) + "\nname " + name + "\ninst " + std::to_string(inst) + "\npri " +
         std::to_string(pri) + "\n[EndSS]\n";
}
inline std::string header(int channels) {
  return "[BeginPlayer]\nCHANNELS " + std::to_string(channels) + "\n[EndPlayer]\n";
}

// A fresh data folder, the simulating driver for every type, the fake clock and device.
class Fixture : public AudioFolder {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names go into the folder's name, so that tests don't meet each other's
    // files.
    openFolder(std::string("aesim_") + info->test_suite_name() + "_" + info->name(), registerSim);
    ASSERT_EQ(aeRegisterDrivers(), 0);
    // These globals outlive a test, so whatever one test switched on has to be put back before the
    // next.
    g_log.clear();
    g_device.clear();
    g_logAll = false;
    g_playResult = g_loadResult = 0;
    g_readWaves = false;
    g_waves.clear();
    g_grantVoices = 0;
    g_mode = 0;
    g_now = 1000;
    aeSetTimeSource(clock);
    aeSetDeviceCalls(&kDevice);
    write("bank.cfg", "max_banks 4\n");
  }
  void TearDown() override {
    // Players go before the bank, since their sounds' descriptions and instances lie in the bank's
    // memory.
    aeDestroyAllPlayers();
    aeBankShutdown();
    aeSetTimeSource(nullptr);
    aeSetDeviceCalls(nullptr);
    // SetUp doesn't set this source; a test may have, and its function must not steer the listener
    // of the next one.
    aeSetOrientationSource(nullptr);
    closeFolder();
  }
};
}  // namespace aesim
