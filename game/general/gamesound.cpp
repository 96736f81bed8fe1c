// The game's layer over the audio engine: the 3-D engine on the player "3d", the interface
// player "2d", crash sounds from their script, the listener's balance in the player's car and the
// ambient sound of the atmosphere. Without a sound device (or without the sound data) every call
// finds no player and does nothing, so the game runs silent.
#include "game/general/gamesound.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aenotify.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvscene/qvscene.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/window/plwin.h"

namespace {

// The window the music drivers' workers post their ends to, kept where those threads can read it.
std::atomic<PLHWND> g_notifyWindow{nullptr};

static_assert(aeMM_MCINOTIFY == MM_MCINOTIFY && aeWM_MEDIA_EVENT == WM_USER + 200,
              "the audio engine's notifications are the window layer's messages");

int PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const PLHWND w = g_notifyWindow.load();
  return w ? plwinPostMessage(w, message, wParam, lParam) : 0;
}
// The crash script's slots: a fixed table, lines beyond it are traced and skipped.
constexpr int kMaxCrashSounds = 32;

struct SoundState {
  aeEngine* engine = nullptr;
  aePlayer* player2d = nullptr;
  uint16_t last2dChannel = 0;
  SSHandle crash[kMaxCrashSounds] = {};
  int crashCount = 0;
  emitter* crashEmitter = nullptr;
  AMBIENTSOUND ambientDesc = {};
  AMBIENTSTATE ambient = {};
  int inside = 0;
  uint32_t randState = 1;
};
SoundState g;

// The player of the 3-D engine when sound can be had: sound on and the engine active.
aePlayer* player3d() {
  if (!g.engine || !aeIsEngineActive(g.engine) || !aeIsSoundEnabled(g.engine)) return nullptr;
  aePlayer* p = nullptr;
  return aeGetPlayer(g.engine, &p) == 0 ? p : nullptr;
}

// A handle names a sound of the player's banks (SS numbers start at 1, so 0 is none).
bool hasSample(aePlayer* p, SSHandle h) { return p && (h >> 16) != 0 && aeGetSS(p, h) != nullptr; }

SSHandle findIn(aePlayer* p, const char* name) {
  SSHandle h = 0;
  if (!p || !name || aeFindSSByName(p, name, &h) != 0) return 0;
  return h;
}

// A channel for a sound of the 2-D player: any instance strategy, then any channel strategy.
uint16_t start2d(SSHandle h, int32_t volume, int32_t trigger) {
  if (!hasSample(g.player2d, h)) return 0;
  int32_t strategy = 0;
  uint16_t channel = 0;
  if (aeAllocChannel(g.player2d, h, 0xF, 0x7, &strategy, &channel) != 0) return 0;
  aeSetChannelVolume(g.player2d, channel, volume);
  aeSetChannelTrigger(g.player2d, channel, trigger);
  if (aePlayChannel(g.player2d, channel) != 0) return 0;
  return channel;
}

void setLevel(emitter* e, int level) {
  if (e) aeSetEmitterParam(g.engine, e, 3, static_cast<int32_t>(level));
}

const MAT34* cameraMatrix() { return Game.cameraFrame ? qvcrdGetWorldMatrix(Game.cameraFrame) : nullptr; }

DVEC3 listenerPosition() {
  if (const MAT34* m = cameraMatrix()) return DVEC3{m->t.x, m->t.y, m->t.z};
  return DVEC3{0.0, 0.0, 0.0};
}

void placeOnListener(emitter* e) {
  const DVEC3 at = listenerPosition();
  const double where[3] = {at.x, at.y, at.z};
  aeSetEmitterParam(g.engine, e, 12, static_cast<const void*>(where));
}

// The crash script's one keyword: each line takes the next slot, found or not.
void carCrashFx(PARSER* p) {
  parNextToken(p);
  if (g.crashCount >= kMaxCrashSounds) {
    QV_TRACE(1, "LoadCrashSounds - more than %d sounds, %s on line %u skipped", kMaxCrashSounds, p->token,
             p->lineNumber);
    return;
  }
  g.crash[g.crashCount++] = findIn(player3d(), p->token);
}
const COMTABLE kCrashTable[] = {{"CARCRASHFX", carCrashFx}, {nullptr, nullptr}};
}  // namespace

// ---- The sound-only generator.
int SoundRand() {
  g.randState = g.randState * 214013u + 2531011u;
  return static_cast<int>((g.randState >> 16) & 0x7FFF);
}
void SoundSrand(uint32_t seed) { g.randState = seed; }

// ---- Start and end.
void InitSound() {
  if (g.engine) return;
  // A data set without sound (a bare test folder) runs silent rather than fatal.
  if (qvfsFileSize("audio\\bank.cfg") < 0) {
    QV_TRACE(1, "%s", "InitSound - no audio\\bank.cfg, sound is off");
    return;
  }
  // The music drivers' ends come back as messages to the main window.
  g_notifyWindow = qvGetMainWindow();
  aeSetPostFunction(PostToMainWindow);
  const aeEngineCreate create{10.0f, 10.0f, 1024, 15000.0, 1000.0f, 0, nullptr, nullptr};
  aeCreateEngine(&g.engine, "3d", &create);
  aeEnableSound(g.engine, 1);
  aeSetDopplerFactor(g.engine, 1.0);
  aeSetPanDistance(g.engine, 200);
  aeSetMaxDistance(g.engine, 40000.0f);
  aeSetGlobalRolloff(g.engine, 6100.0f);
  aeSetOrientationSource(cameraMatrix);
  if (aeCreatePlayer(&g.player2d, "2d") != 0) g.player2d = nullptr;
  // One line at start-up says whether the game will be heard.
  QV_TRACE(1, "InitSound - engine %s, 2-D player %s", aeIsEngineActive(g.engine) ? "active" : "silent",
           g.player2d ? "made" : "not available");
  ApplySfxVolume();
}

aeEngine* GetGameAudioEngine() { return g.engine; }

void ShutdownSound() {
  aeSetOrientationSource(nullptr);
  if (g.engine) aeDestroyEngine(g.engine);
  if (g.player2d) aeDestroyPlayer(g.player2d);
  g = SoundState{};
}

void ApplySfxVolume() {
  const int volume = static_cast<int>(std::lround(Options.sfxVolume));
  guiSetSoundVolume(volume);
  Set3DSoundVolume(volume);
}

// ---- 2-D sounds.
SSHandle Find2DSample(const char* name) { return findIn(g.player2d, name); }

uint16_t Play2DSound(const char* name, float volume) {
  const SSHandle h = Find2DSample(name);
  if (!h || volume == 0.0f) return 0;
  const uint16_t channel = start2d(h, static_cast<int32_t>(std::lround(volume * 31.496f - 4000.0f)), 0);
  if (channel) g.last2dChannel = channel;
  return channel;
}

uint16_t Loop2DSample(SSHandle sound) { return start2d(sound, 0, 1); }
uint16_t Loop2DSample(const char* name) { return Loop2DSample(Find2DSample(name)); }

void Set2DSoundVolume(uint16_t channel, int millibels) {
  if (g.player2d && channel) aeSetChannelVolume(g.player2d, channel, millibels);
}
void Stop2DSound(uint16_t channel) {
  if (g.player2d && channel) aeStopChannel(g.player2d, channel);
}
void StopAll2DSounds() {
  if (g.player2d) aeStopAllChannels(g.player2d);
}
uint16_t GetLast2DChannel() { return g.last2dChannel; }

// ---- 3-D sounds.
SSHandle Find3DSample(const char* name) { return findIn(player3d(), name); }

uint32_t Get3DSampleFreq(SSHandle sound) {
  aePlayer* p = player3d();
  uint32_t hz = 0;
  if (!hasSample(p, sound) || aeGetSSRecordedFreq(p, sound, &hz) != 0) return 0;
  return hz;
}

void Create3DLoopEmitter(emitter** out, SSHandle sound, int level, float rolloff, int trigger, int flags,
                         const float* offset) {
  if (!out) return;
  aePlayer* p = player3d();
  if (!hasSample(p, sound)) {
    *out = nullptr;
    return;
  }
  emitter* e = aeCreateEmitter(g.engine, out);
  if (!e) return;
  aeSetEmitterFreq(g.engine, e, static_cast<int32_t>(Get3DSampleFreq(sound)));
  aeSetEmitterSound(g.engine, e, sound);
  setLevel(e, level);
  aeSetEmitterRolloff(g.engine, e, rolloff);
  aeSetEmitterParam(g.engine, e, 0, static_cast<int32_t>(trigger));
  aeSetEmitterParam(g.engine, e, 9, static_cast<int32_t>(flags));
  if (offset) aeSetEmitterParam(g.engine, e, 1, static_cast<const void*>(offset));
}

void Play3DSoundAt(emitter** out, SSHandle sound, int level, float rolloff, const DVEC3* position) {
  if (!out || !position) return;
  Create3DLoopEmitter(out, sound, level, rolloff, 0, 0, nullptr);
  if (!*out) return;
  const double where[3] = {position->x, position->y, position->z};
  aeSetEmitterParam(g.engine, *out, 11, static_cast<const void*>(where));
  aePlayEmitter(g.engine, *out);
}

void Set3DSoundVolume(int volume) {
  if (aePlayer* p = player3d()) aeSetPlayerVolume(p, volume);
}

void SetListenerInCar(int inside, emitter* exterior, emitter* interior, emitter* whine) {
  g.inside = inside ? 1 : 0;
  if (!player3d()) return;
  setLevel(exterior, inside ? 400 : 100);
  setLevel(interior, inside ? 0 : 500);
  setLevel(whine, inside ? 700 : 500);
}
int IsListenerInCar() { return g.inside; }

// ---- Crash sounds.
int GUIParseFile(const char* fileName, const COMTABLE* table, PARERRFUNC onError) {
  FSHANDLE f = qvfsOpen(fileName, QVFS_READ);
  if (!f) return 1;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("GUIParseFile - unable to open parser library");
  parSetCom(p, table);
  parSetErrorFunc(p, onError);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  parClose(p);
  qvfsClose(f);
  return 0;
}

void LoadCrashSounds(const char* script) {
  memset(g.crash, 0, sizeof g.crash);
  g.crashCount = 0;
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "scripts\\%s.txt", script ? script : "");
  if (GUIParseFile(path, kCrashTable, nullptr) != 0) QV_TRACE(1, "LoadCrashSounds - no %s, crashes are silent", path);
}

void PlayCrashSoundAt(const DVEC3* position, float speed) {
  int level = static_cast<int>(std::lround(250.0f - speed * 50.0f));
  if (level < 0) level = 0;
  if (g.crashCount > 0 && position) {
    const SSHandle h = g.crash[SoundRand() % g.crashCount];
    aePlayer* p = player3d();
    if (hasSample(p, h)) {
      // One crash sound at a time: the last one gives way to the new.
      if (g.crashEmitter) aeDestroyEmitter(g.engine, &g.crashEmitter);
      Play3DSoundAt(&g.crashEmitter, h, level, 2.5f, position);
    }
  }
  if (g.crashEmitter) {
    const double hz = (21283 + SoundRand() % 1792) * static_cast<double>(GetSlowMotionSoundScale());
    aeSetEmitterFreq(g.engine, g.crashEmitter, static_cast<int32_t>(std::lround(hz)));
  }
}

int GetCrashSoundCount() { return g.crashCount; }
SSHandle GetCrashSound(int slot) { return slot >= 0 && slot < g.crashCount ? g.crash[slot] : 0; }
emitter* GetCrashEmitter() { return g.crashEmitter; }

void StopGameSounds() {
  StopAll2DSounds();
  if (g.engine) aeDestroyAllEmitters(g.engine);
  // The engine clears its owners' variables; these are cleared even without an engine.
  g.crashEmitter = nullptr;
  g.ambient.e = nullptr;
}

// ---- Ambient sound.
void SetAmbientSound(const AMBIENTSOUND* ambient) {
  if (ambient) {
    g.ambientDesc = *ambient;
    g.ambientDesc.sound[sizeof g.ambientDesc.sound - 1] = 0;
  } else {
    g.ambientDesc = AMBIENTSOUND{};
  }
}

void StartAmbientSound() {
  AMBIENTSTATE& a = g.ambient;
  if (a.e) aeDestroyEmitter(g.engine, &a.e);
  a = AMBIENTSTATE{};
  if (!g.ambientDesc.sound[0]) return;
  // The atmosphere is heard where the listener is: a fixed level, placed on the listener each
  // frame, so that neither distance nor pan changes it.
  Create3DLoopEmitter(&a.e, Find3DSample(g.ambientDesc.sound), 350, 1.0f, 1, aeEF_FIXED_VOLUME, nullptr);
  if (a.e) placeOnListener(a.e);
  a.lastChange = a.lastStep = aeTimeGetTime();
  a.step = 0;
  a.level = a.previous = 2500 - 150 * g.ambientDesc.baseLevel;
  a.lowest = a.highest = a.level;
  if (g.ambientDesc.spread) {
    a.lowest = a.level - 150 * g.ambientDesc.spread;
    a.highest = a.level + 150 * g.ambientDesc.spread;
  }
  if (a.highest > 3000) a.highest = 3000;
  if (a.lowest < 1000) a.lowest = 1000;
  if (a.e) {
    setLevel(a.e, a.level);
    aePlayEmitter(g.engine, a.e);
  }
}

void UpdateAmbientSound() {
  AMBIENTSTATE& a = g.ambient;
  if (!a.e) return;
  const uint32_t now = aeTimeGetTime();
  if (a.step == 0) {
    if (now - a.lastChange < g.ambientDesc.interval) return;
    a.lastChange = now;
    const int bits = SoundRand() & 7;
    if (bits <= 2) a.step = -100;
    else if (bits >= 6) a.step = 100;
    return;
  }
  if (now - a.lastStep < 1000) return;
  a.lastStep = now;
  a.previous = a.level;
  a.level += a.step;
  if (a.level < a.lowest || a.level > a.highest) {
    a.level = a.level < a.lowest ? a.lowest : a.highest;
    a.step = 0;
  }
  if (a.level != a.previous) setLevel(a.e, a.level);
}

const AMBIENTSTATE* GetAmbientState() { return &g.ambient; }

// ---- The frame update.
void UpdateGameAudio() {
  if (!g.engine) return;
  const DVEC3 listener = listenerPosition();
  if (g.ambient.e) placeOnListener(g.ambient.e);
  aeUpdate(g.engine, &listener);
}
void PauseGameAudio() {
  if (g.engine) aePauseAll(g.engine);
}
void ResumeGameAudio() {
  if (g.engine) aeResumeAll(g.engine);
}
