// The recording audio double: the players, channels and emitter engine of ae.h answered by an
// active engine that plays nothing, every call written to a log that tests read. This file holds
// the log, the declared sounds, the double's own calls and the clock; the players and channels are
// in aerecplayer.cpp, the emitter engine in aerecemitter.cpp.
#include "engine/qvaudio/rec/aerec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "engine/qvaudio/rec/aerec_int.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"

namespace aerec {

State& st() {
  static State s;
  return s;
}

void logCall(const char* fn, const char* fmt, ...) {
  char args[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(args, sizeof args, fmt, ap);
  va_end(ap);
  State& s = st();
  auto mix = [&s](const char* text) {
    for (const char* c = text; *c; ++c) {
      s.hash ^= static_cast<uint8_t>(*c);
      s.hash *= 1099511628211ull;
    }
  };
  mix(fn);
  mix(" ");
  mix(args);
  mix("\n");
  ++s.total;
  if (s.log.size() < aerecLOG_LIMIT) s.log.push_back(AERECCALL{fn, args});
}

// ---- Sounds.
Sound* soundOf(SSHandle h) {
  const uint32_t n = h >> 16;
  State& s = st();
  return n >= 1 && n <= s.sounds.size() ? s.sounds[n - 1].get() : nullptr;
}
SSHandle addSound(const char* name, uint32_t hz, uint32_t ms) {
  State& s = st();
  auto snd = std::make_unique<Sound>();
  snd->name = name;
  snd->hz = hz;
  snd->ms = ms;
  memset(static_cast<void*>(&snd->ss), 0, sizeof snd->ss);
  snd->ss.inst = 1;
  s.sounds.push_back(std::move(snd));
  return aeMakeSSHandle(0, static_cast<uint32_t>(s.sounds.size()));
}
SSHandle findSound(const char* name) {
  State& s = st();
  for (size_t i = 0; i < s.sounds.size(); ++i)
    if (strcasecmp(s.sounds[i]->name.c_str(), name) == 0) return aeMakeSSHandle(0, static_cast<uint32_t>(i + 1));
  return 0;
}
// The sound calls of the engine are fatal on a handle that names no sound, as the engine's are.
Sound& mustSound(SSHandle h) {
  Sound* snd = soundOf(h);
  if (!snd) QV_FATAL("Invalid SS desc : %u", static_cast<unsigned>(h >> 16));
  return *snd;
}

bool isOpen(const aePlayer* p) {
  if (!p) return false;
  for (const auto& rp : st().players)
    if (rp && &rp->p == p) return true;
  return false;
}
const char* pname(const aePlayer* p) { return p ? reinterpret_cast<const RecPlayer*>(p)->name.c_str() : "null"; }

}  // namespace aerec

using namespace aerec;

namespace {

// ---- Device calls: the double has no device, so these answer as a device without 3-D voices.
int devGetMode() { return 0; }
int devGetHWVoices(aeHWVoices*) { return 1; }
void devSetListenerParams(aeDs3dListener*) {}
void devUpdateListener(const float*, const float*, const float*) {}
int devSetEnvironment(int32_t) { return 0; }
const aeDeviceCalls kNoDevice = {devGetMode, devGetHWVoices, devSetListenerParams, devUpdateListener,
                                 devSetEnvironment};

}  // namespace

// ---- The double's own calls.
void aerecReset() {
  State& s = st();
  s.log.clear();
  s.hash = 1469598103934665603ull;
  s.total = 0;
  // The owners' variables are left alone: a test's own may be long gone by now.
  s.emitters.clear();
  s.owners.clear();
  s.freeIds.clear();
  s.engines.clear();
  for (auto& p : s.players) p.reset();
  s.sounds.clear();
  s.onlyDeclared = 0;
  s.available = 1;
  s.time = nullptr;
  s.frameClockStep = s.frameClock = 0;
  s.orientation = nullptr;
  s.device = nullptr;
}

void aerecSetFrameClock(uint32_t ms) {
  st().frameClockStep = ms;
  st().frameClock = 0;
}

void aerecClearLog() {
  State& s = st();
  s.log.clear();
  s.hash = 1469598103934665603ull;
  s.total = 0;
}

const std::vector<AERECCALL>& aerecCalls() { return st().log; }

int aerecCount(const char* fn) {
  int n = 0;
  for (const AERECCALL& c : st().log) n += c.fn == fn ? 1 : 0;
  return n;
}

std::vector<AERECCALL> aerecCallsOf(const char* fn) {
  std::vector<AERECCALL> out;
  for (const AERECCALL& c : st().log)
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::string aerecLogText() {
  std::string out;
  for (const AERECCALL& c : st().log) out += c.fn + " " + c.args + "\n";
  return out;
}

uint64_t aerecLogHash() { return st().hash; }
uint64_t aerecLogTotal() { return st().total; }

void aerecDeclareSound(const char* name, uint32_t hz, uint32_t ms) {
  if (!name) return;
  if (Sound* snd = soundOf(findSound(name))) {
    snd->hz = hz;
    snd->ms = ms;
    return;
  }
  addSound(name, hz, ms);
}

void aerecOnlyDeclaredSounds(int only) { st().onlyDeclared = only; }
void aerecSetPlayersAvailable(int available) { st().available = available; }

int aerecLiveEmitters() {
  int n = 0;
  for (const auto& e : st().emitters) n += e->list != aeFREE ? 1 : 0;
  return n;
}

int aerecOpenPlayers() {
  int n = 0;
  for (const auto& p : st().players) n += p ? 1 : 0;
  return n;
}

const AERECCHANNEL* aerecChannel(const aePlayer* player, uint16_t channel) {
  int i = 0;
  if (channelIndex(const_cast<aePlayer*>(player), channel, &i) != aeOK) return nullptr;
  return &reinterpret_cast<const RecPlayer*>(player)->rec[i];
}

const char* aerecPlayerName(const aePlayer* player) { return player ? pname(player) : ""; }
const char* aerecSoundName(uint32_t handle) {
  const Sound* snd = soundOf(handle);
  return snd ? snd->name.c_str() : "";
}

// ---- The clock and the device table.
uint32_t aeTimeGetTime() {
  const State& s = st();
  if (s.time) return s.time();
  return s.frameClockStep ? s.frameClock : plsysMilliseconds();
}
void aeSetTimeSource(AETIMESOURCE fn) { st().time = fn; }
void aeSetDeviceCalls(const aeDeviceCalls* calls) { st().device = calls; }
const aeDeviceCalls* aeGetDeviceCalls() { return st().device ? st().device : &kNoDevice; }
