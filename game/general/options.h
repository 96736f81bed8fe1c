// The player's options: one global record, read from "Torvane.cfg" when the game starts and
// written back each time a race is unloaded.
#pragma once
#include <cstdint>

// Bits of the flag word.
enum : uint32_t {
  OPT_SHADOWS = 1u << 0,     // shadow pass of the race loop
  OPT_TRACKS = 1u << 1,      // tyre tracks and wheel effects
  OPT_SUNFLARE = 1u << 2,    // the sun's flare
  OPT_AUTO_GEARS = 1u << 3,  // automatic gearbox for the player
  OPT_HIDETAIL = 1u << 4,    // high detail: hierarchy nodes drawn, on-demand objects kept
};

// The music volume is in hundredths of a decibel: 0 full, -5000 the quietest, -10000 off.
constexpr float OPT_MUSIC_OFF = -10000.0f;
constexpr float OPT_MUSIC_QUIETEST = -5000.0f;

struct OPTIONS {
  uint32_t flags;
  char controlSet[16];
  float sfxVolume;    // 0..127
  float musicVolume;  // millibels, see above
  float steeringSensitivity;
  int32_t detail;  // texture detail 0..3; the engine's level is 3 - detail
  int32_t view;    // preferred camera view: 0, 1 or 5
  char playerName[16];
  // The track of the player's last race or trial ("trk5"), empty when none: a word after the
  // line's other fields, which a reader that knows only those leaves alone.
  char lastTrack[16];
};

extern OPTIONS Options;

// Sets the defaults, then reads "Torvane.cfg" through the file system when it exists, and sets
// the engine's texture detail from it. Every value read is brought into its range.
void LoadOptions();
// Writes the record as one line to "Torvane.cfg" (atomically, into the per-user overlay); a
// failure is traced and otherwise ignored.
void SaveOptions();
// The player-name field (16 characters).
char* GetPlayerName();
// Copies at most 15 characters into the player-name field and terminates it.
void SetPlayerName(const char* text);
