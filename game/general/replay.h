// The in-memory replay of a race: 9000 frames of the first four cars, recorded 0.15 s apart
// and played back with interpolated poses.
#pragma once

#include <cstdint>

enum { REPLAY_FRAMES = 9000, REPLAY_SLOTS = 4, REPLAY_FIRST_REWIND_FRAME = 15 };
// Replay states.
enum { REPLAY_OFF = 0, REPLAY_STEP = 1, REPLAY_PAUSED = 2, REPLAY_RECORDING = 3, REPLAY_PLAYING = 4 };

// One car's sample of a frame. The race position and lap are the driver record's signed bytes,
// so -1 (not known yet) survives a replay.
struct REPLAYSAMPLE {
  float time;
  float drive;
  float steer;
  float position[3];
  float angles[3];  // radians
  int8_t racePosition;
  int8_t lap;
};

// Reads the sample of the car in a slot (0..3); 0 when the slot has no car.
using REPLAYREADFUNC = int (*)(int slot, REPLAYSAMPLE* out);
// Gives a played pose to the car in a slot.
using REPLAYAPPLYFUNC = void (*)(int slot, const REPLAYSAMPLE* pose);
// Sets how the replay reaches the cars (null restores the car pool's).
void SetReplayCarAccess(REPLAYREADFUNC read, REPLAYAPPLYFUNC apply);

void SetReplayState(int state);
int GetReplayState();
// Empties the buffer: no frames, replay time 0, next sample time 0.
void ResetReplay();
// Playback starts at frame 15, or at the last frame of a shorter replay; play is selected.
void StartReplay();
// Once per frame after the cars: in the recording state stores a frame every 0.15 s.
void RecordReplayFrame();
// Once per frame before the cars: in the step, paused and playing states moves the cars.
void UpdateReplayPlayback();
// Once per frame after the cars: a car the playback posed this frame (through the car pool)
// stands on the pose played, whatever its physics step made of it.
void ShowReplayPoses();
// 1 when playback stands on the last frame.
int ReplayAtEnd();
void ReplayPlay();
void ReplayTogglePause();
// While playing toggles slow motion; while paused plays in slow motion.
void ReplayToggleSlow();
// The next replay camera: trackside, chase, in-car (the player's car) or driver, trackside.
void ReplayNextCamera();
// The panel of seven buttons, once per playback frame: left and right choose, Enter or any
// joystick button acts.
void ReplayPanel();
// The pointer over the panel, as the race display saw it this frame: the button under it (-1
// none), whether the left button went down there and whether it is held. The panel acts on it
// in its next run as it does on the keys.
void ReplaySetPointer(int button, int pressed, int held);
void ReplayStepForward();
void ReplayStepBack();
int GetReplayButton();
int GetReplayStepTaken();
// The race position and lap of the current frame's sample of a slot (-1 outside the buffer).
int GetReplayPosition(int slot);
int GetReplayLap(int slot);
// Stored frames and the frame playback stands on.
int GetReplayFrameCount();
int GetReplayFrame();
float GetReplayTime();
// 1 while the panel holds slow motion on: the trackside cameras leave the request alone then.
int GetReplaySlowMotion();
// Copies the stored sample of a slot in a frame; 0 (and nothing copied) outside the frames
// recorded or for a slot that had no car.
int GetReplaySample(int frame, int slot, REPLAYSAMPLE* out);
// Gives a pose to the car in a slot as the car pool does when no other access is set: the car's
// pose and commands, and its physics model's position and angles.
void ApplyReplayPoseToCar(int slot, const REPLAYSAMPLE* pose);
// Harness: after the race frames TORVANE_REPLAY_AT names (up to four, parted by commas), a race
// that records its replay is watched as the race-complete menu's "VIEW REPLAY" does. The race loop
// calls this once per pass with its frame number.
void RunReplayHarness(uint32_t frame);
