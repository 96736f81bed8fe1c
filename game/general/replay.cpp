// The replay buffer: recording, playback with interpolated poses, and stepping.
#include "game/general/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvcore/qvfatal.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/racetrace.h"
#include "game/general/views.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
constexpr float kSampleStep = 0.15f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

struct ReplayState {
  REPLAYSAMPLE frames[REPLAY_FRAMES][REPLAY_SLOTS];
  bool used[REPLAY_FRAMES][REPLAY_SLOTS];
  int frameCount = 0;
  int frame = 0;
  float time = 0.0f;
  float nextSample = 0.0f;
  uint8_t state = REPLAY_OFF;
  uint8_t previous = REPLAY_OFF;
  int button = 1;
  bool stepTaken = false;
  bool soundsPaused = false;
  bool keyHeld = false;   // a key, direction or button acted and is not yet released
  bool pressActed = false;  // the first frame of a rewind or fast-forward press has acted
  bool slowMotion = false;  // the panel's own slow motion, beside the game's request
  int pointerButton = -1;   // the button under the pointer when the display last looked
  bool pointerPressed = false, pointerHeld = false;
  REPLAYREADFUNC read = nullptr;
  REPLAYAPPLYFUNC apply = nullptr;
  // The poses playback gave the pool's cars this frame, which they show after their update.
  REPLAYSAMPLE shown[REPLAY_SLOTS];
  bool showing[REPLAY_SLOTS];
};
ReplayState g;

// The car pool's view of a slot: the car of that pool index.
int readCar(int slot, REPLAYSAMPLE* out) {
  const CAR* car = GetCARByIndex(slot);
  if (!car) return 0;
  out->drive = car->drive;
  out->steer = car->steer;
  out->position[0] = car->position.x;
  out->position[1] = car->position.y;
  out->position[2] = car->position.z;
  memcpy(out->angles, car->angles, sizeof out->angles);
  const AIVEHICLE* driver = aiGetVehicle(car->aiId);
  out->racePosition = driver ? driver->racePosition : -1;
  out->lap = driver ? driver->lap : -1;
  return 1;
}

// The car and its physics model on a pose.
void placeCar(CAR* car, const REPLAYSAMPLE* pose) {
  car->position.x = pose->position[0];
  car->position.y = pose->position[1];
  car->position.z = pose->position[2];
  memcpy(car->angles, pose->angles, sizeof car->angles);
  car->steer = pose->steer;
  car->drive = pose->drive;
  // The car update takes its pose from the physics model: the played pose goes there too, or
  // the next physics step would put the car back where the model left it.
  // The angles first: the model places its centre of gravity by its orientation.
  if (car->model) {
    const VEC3 a{pose->angles[0], pose->angles[1], pose->angles[2]};
    gsSetAngles(car->model, &a);
    gsSetPosition(car->model, &car->position);
  }
}

void applyCar(int slot, const REPLAYSAMPLE* pose) {
  CAR* car = GetCARByIndex(slot);
  if (!car) return;
  placeCar(car, pose);
  if (slot >= 0 && slot < REPLAY_SLOTS) {
    g.shown[slot] = *pose;
    g.showing[slot] = true;
  }
}

int readSlot(int slot, REPLAYSAMPLE* out) { return g.read ? g.read(slot, out) : readCar(slot, out); }
void applySlot(int slot, const REPLAYSAMPLE* pose) { g.apply ? g.apply(slot, pose) : applyCar(slot, pose); }

float wrapAngle(float d) {
  if (d > kPi) return d - kTwoPi;
  if (d < -kPi) return d + kTwoPi;
  return d;
}

void applyFrame() {
  const int f = g.frame;
  const bool hasNext = f + 1 < g.frameCount;
  float t = 0.0f;
  if (hasNext) {
    float span = g.frames[f + 1][0].time - g.frames[f][0].time;
    // Two samples of one time leave nothing to interpolate.
    t = span != 0.0f ? (g.time - g.frames[f][0].time) / span : 0.0f;
  }
  if (GetRaceTraceLevel() >= 2)
    QV_TRACE(2, "replay play frame %u sample %d time %.9g", Game.framesRun, f, static_cast<double>(g.time));
  for (int s = 0; s < REPLAY_SLOTS; ++s) {
    if (!g.used[f][s]) continue;
    REPLAYSAMPLE pose = g.frames[f][s];
    if (hasNext && g.used[f + 1][s]) {
      const REPLAYSAMPLE& next = g.frames[f + 1][s];
      for (int k = 0; k < 3; ++k) {
        pose.position[k] += t * (next.position[k] - pose.position[k]);
        pose.angles[k] += t * wrapAngle(next.angles[k] - pose.angles[k]);
      }
      pose.steer += t * (next.steer - pose.steer);
      pose.drive += t * (next.drive - pose.drive);
    }
    applySlot(s, &pose);
  }
}

double d(float v) { return static_cast<double>(v); }

// Floats to nine digits: a harness reads the very values back.
void traceSample(int frame, int slot, const REPLAYSAMPLE& r) {
  QV_TRACE(2, "replay sample %d frame %u slot %d time %.9g at %.9g %.9g %.9g angles %.9g %.9g %.9g", frame,
           Game.framesRun, slot, d(r.time), d(r.position[0]), d(r.position[1]), d(r.position[2]), d(r.angles[0]),
           d(r.angles[1]), d(r.angles[2]));
}

// Shared end of both steps: stand on a frame and play it once.
void stepTo(int frame) {
  g.frame = frame;
  g.time = g.frames[frame][0].time;
  g.previous = g.state;
  g.state = REPLAY_STEP;
  g.stepTaken = true;
}
}  // namespace

void SetReplayCarAccess(REPLAYREADFUNC read, REPLAYAPPLYFUNC apply) {
  g.read = read;
  g.apply = apply;
}

void SetReplayState(int state) { g.state = static_cast<uint8_t>(state); }

int GetReplayState() { return g.state; }

void ResetReplay() {
  g.frameCount = 0;
  g.frame = 0;
  g.time = 0.0f;
  g.nextSample = 0.0f;
  g.slowMotion = false;
}

void StartReplay() {
  // A replay shorter than 16 frames starts on its last frame, never past it: of 15 frames, frame 14.
  int frame = g.frameCount <= REPLAY_FIRST_REWIND_FRAME ? g.frameCount - 1 : REPLAY_FIRST_REWIND_FRAME;
  g.frame = frame > 0 ? frame : 0;
  g.time = g.frameCount > 0 ? g.frames[g.frame][0].time : 0.0f;
  g.button = 1;
  g.slowMotion = false;
}

void RecordReplayFrame() {
  if (g.state != REPLAY_RECORDING || Game.trackPreview || g.frameCount >= REPLAY_FRAMES) return;
  if (!(g.nextSample > g.time)) {
    const int f = g.frameCount;
    for (int s = 0; s < REPLAY_SLOTS; ++s) {
      REPLAYSAMPLE& sample = g.frames[f][s];
      memset(&sample, 0, sizeof sample);
      g.used[f][s] = readSlot(s, &sample) != 0;
      sample.time = g.time;
      if (g.used[f][s] && GetRaceTraceLevel() >= 2) traceSample(f, s, sample);
    }
    g.nextSample += kSampleStep;
    ++g.frameCount;
  }
  g.time += Game.dt;
}

namespace {
constexpr int kKeyLeft = 0x75, kKeyRight = 0x78, kKeyEnter = 0x1C;

void pauseSounds() {
  aePauseAll(GetGameAudioEngine());
  g.soundsPaused = true;
}

// Rewind and fast forward act every frame while held; their first frame also silences the race.
void stepButton(bool back) {
  if (!g.pressActed) {
    g.pressActed = true;
    // The wheels' dust and skid sounds belong to the race as it ran, not to the jump.
    ResetAllFXStruts();
    pauseSounds();
    Play2DSound("CLICK1", Options.sfxVolume);
  }
  if (back) ReplayStepBack();
  else ReplayStepForward();
}

void activate(int button) {
  const int frameBefore = g.frame;
  switch (button) {
    case 0: stepButton(true); break;
    case 1: ReplayPlay(); break;
    case 2: ReplayToggleSlow(); break;
    case 3: ReplayTogglePause(); break;
    case 4: LeaveReplay(); break;
    case 5: ReplayNextCamera(); break;
    case 6: stepButton(false); break;
    default: break;
  }
  // What each button did, for a harness that presses them: the frame it moved from and to, the
  // state, the slow motion and the view.
  if (GetRaceTraceLevel() >= 1)
    QV_TRACE(1, "replay panel button %d frame %d to %d state %d slow %d view %d", button, frameBefore, g.frame, g.state,
             g.slowMotion ? 1 : 0, GetView());
}
}  // namespace

void ReplaySetPointer(int button, int pressed, int held) {
  g.pointerButton = button >= 0 && button < 7 ? button : -1;
  if (pressed && g.pointerButton >= 0) g.pointerPressed = true;
  g.pointerHeld = held && g.pointerButton >= 0;
}

void ReplayPanel() {
  g.stepTaken = false;
  // A click on a button acts as the keys do; held on rewind or fast forward it repeats.
  const bool clicked = g.pointerPressed;
  const bool pointerRepeat = g.pointerHeld && g.pointerButton == g.button && (g.button == 0 || g.button == 6);
  g.pointerPressed = false;
  const bool left = kbKeyDown(kKeyLeft, nullptr) || joyLeft();
  const bool right = kbKeyDown(kKeyRight, nullptr) || joyRight();
  const bool enter = kbKeyDown(kKeyEnter, nullptr) || joyAnyButton();
  if (!left && !right && !enter && !joyUp() && !joyDown() && !g.pointerHeld) {
    g.keyHeld = false;
    g.pressActed = false;
  }
  if (clicked) {
    if (g.button != g.pointerButton) g.pressActed = false;
    g.button = g.pointerButton;
    // From the last frame a click takes the replay on: its menu goes.
    if (ReplayAtEnd() && g.button != 4) CloseReplayCompleteMenu();
    activate(g.button);
    return;
  }
  if (pointerRepeat) {
    activate(g.button);
    return;
  }
  // At the last frame the keys belong to the replay-complete menu; a click still acts.
  if (ReplayAtEnd()) return;
  if (!g.keyHeld && (left || right)) {
    g.button = left ? (g.button + 6) % 7 : (g.button + 1) % 7;
    Play2DSound("CLICK1", Options.sfxVolume);
    g.keyHeld = true;
    return;
  }
  if (!enter) return;
  // Rewind and fast forward repeat while held; every other button acts once per press.
  if (g.button == 0 || g.button == 6) {
    g.keyHeld = true;
    activate(g.button);
  } else if (!g.keyHeld) {
    g.keyHeld = true;
    activate(g.button);
  }
}

void UpdateReplayPlayback() {
  for (bool& showing : g.showing) showing = false;
  if (g.state != REPLAY_STEP && g.state != REPLAY_PAUSED && g.state != REPLAY_PLAYING) return;
  if (g.frameCount <= 0) return;  // nothing was recorded: nothing to play
  ReplayPanel();
  if (g.state == REPLAY_PLAYING) {
    if (g.soundsPaused) aeResumeAll(GetGameAudioEngine());
    g.soundsPaused = false;
    // Past every frame at or before the replay time, then back one: the frame that stands at the
    // replay time is kept, not the one before it.
    while (g.frame < g.frameCount && g.frames[g.frame][0].time <= g.time) ++g.frame;
    if (g.frame >= g.frameCount) {
      g.frame = g.frameCount - 1;
      g.state = REPLAY_PAUSED;
      g.soundsPaused = true;
      return;
    }
    if (g.frame > 0) --g.frame;
  } else if (g.state == REPLAY_STEP) {
    g.state = g.previous;
  } else {
    // Paused: the cars stay on the frame's pose. Left to their physics they would roll on from
    // it while the replay stands still.
    applyFrame();
    return;
  }
  applyFrame();
  g.time += Game.dt;
}

void ShowReplayPoses() {
  for (int s = 0; s < REPLAY_SLOTS; ++s) {
    if (!g.showing[s]) continue;
    g.showing[s] = false;
    CAR* car = GetCARByIndex(s);
    if (!car) continue;
    // The car update has stepped its physics over the played pose, for its revs, wheels and
    // sounds; but the car is seen where the race had it, not a frame's travel on from there.
    placeCar(car, &g.shown[s]);
    SyncCARFrame(car);
  }
}

int ReplayAtEnd() { return g.frameCount > 0 && g.frame == g.frameCount - 1; }

void ReplayPlay() {
  g.state = REPLAY_PLAYING;
  g.slowMotion = false;
  Game.slowMotionRequest = 0;
}

void ReplayTogglePause() {
  if (g.state == REPLAY_PLAYING) {
    g.state = REPLAY_PAUSED;
    pauseSounds();
  } else if (g.state == REPLAY_PAUSED) {
    ReplayPlay();
  }
}

void ReplayToggleSlow() {
  if (g.state == REPLAY_PLAYING) {
    g.slowMotion = !g.slowMotion;
    Game.slowMotionRequest = g.slowMotion ? 1 : 0;
  } else if (g.state == REPLAY_PAUSED) {
    g.slowMotion = true;
    Game.slowMotionRequest = 1;
    g.state = REPLAY_PLAYING;
  }
}

void ReplayNextCamera() {
  const int v = GetView();
  int next = VIEW_TRACKSIDE;
  if (v == VIEW_TRACKSIDE) next = VIEW_CHASE;
  else if (v == VIEW_CHASE) next = GetFocusCAR() && GetFocusCAR() == GetPlayerCAR() ? VIEW_INCAR : VIEW_DRIVER;
  else if (v == VIEW_INCAR) next = VIEW_DRIVER;
  SetView(next);
}

void ReplayStepForward() {
  if ((g.state != REPLAY_PLAYING && g.state != REPLAY_PAUSED) || g.frameCount <= 0) return;
  int frame = g.frame + 2;
  stepTo(frame < g.frameCount ? frame : g.frameCount - 1);
}

void ReplayStepBack() {
  if ((g.state != REPLAY_PLAYING && g.state != REPLAY_PAUSED) || g.frameCount <= 0) return;
  int frame = g.frame - 1;
  if (frame < REPLAY_FIRST_REWIND_FRAME) {
    frame = REPLAY_FIRST_REWIND_FRAME;
    // Rewound to the start: the cars stand still there, as when the replay was first watched.
    StopAllCars();
  }
  // A replay shorter than 16 frames rewinds to its last frame.
  if (frame >= g.frameCount) frame = g.frameCount - 1;
  stepTo(frame);
}

int GetReplayButton() { return g.button; }
int GetReplayStepTaken() { return g.stepTaken ? 1 : 0; }

int GetReplayPosition(int slot) {
  if (slot < 0 || slot >= REPLAY_SLOTS || g.frameCount <= 0 || !g.used[g.frame][slot]) return -1;
  return g.frames[g.frame][slot].racePosition;
}

int GetReplayLap(int slot) {
  if (slot < 0 || slot >= REPLAY_SLOTS || g.frameCount <= 0 || !g.used[g.frame][slot]) return -1;
  return g.frames[g.frame][slot].lap;
}

int GetReplaySlowMotion() { return g.slowMotion ? 1 : 0; }

int GetReplayFrameCount() { return g.frameCount; }
int GetReplayFrame() { return g.frame; }
float GetReplayTime() { return g.time; }

int GetReplaySample(int frame, int slot, REPLAYSAMPLE* out) {
  if (!out || frame < 0 || frame >= g.frameCount || slot < 0 || slot >= REPLAY_SLOTS || !g.used[frame][slot]) return 0;
  *out = g.frames[frame][slot];
  return 1;
}

void ApplyReplayPoseToCar(int slot, const REPLAYSAMPLE* pose) {
  if (pose) applyCar(slot, pose);
}

namespace {
enum { kHarnessWatches = 4 };
struct ReplayHarness {
  bool read = false;
  int count = 0;
  uint32_t at[kHarnessWatches];
};
ReplayHarness harness;

// TORVANE_REPLAY_AT=F,...: up to four race frames after which the replay is watched.
void readHarness() {
  harness.read = true;
  const char* text = getenv("TORVANE_REPLAY_AT");
  if (!text || !*text) return;
  ReplayHarness h{};
  h.read = true;
  for (const char* p = text;;) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(p, &end, 10);
    if (end == p || errno || *p == '-' || *p == '+' || v > 0xFFFFFFFFull || h.count == kHarnessWatches ||
        (*end != ',' && *end != '\0')) {
      fprintf(stderr, "TORVANE_REPLAY_AT='%s' ignored: not up to %d frame numbers parted by commas\n", text,
              kHarnessWatches);
      return;
    }
    h.at[h.count++] = static_cast<uint32_t>(v);
    if (*end == '\0') break;
    p = end + 1;
  }
  harness = h;
}
}  // namespace

void RunReplayHarness(uint32_t frame) {
  if (!harness.read) readHarness();
  if (Game.gameMode != GM_RACE || g.frameCount <= 0) return;
  for (int i = 0; i < harness.count; ++i) {
    if (harness.at[i] != frame) continue;
    QV_TRACE(1, "replay watched after frame %u of %d recorded", frame, g.frameCount);
    WatchReplay();
    return;
  }
}
