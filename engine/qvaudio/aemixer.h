// Mixer lines (the CD input's volume) and the auxiliary volume device (the MIDI volume).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Component types of source lines.
enum : uint32_t { aeMIXER_SRC_COMPACTDISC = 0x1005, aeMIXER_SRC_AUXILIARY = 0x1009 };

// One source line of the system mixer as the searches see it.
struct aeMixerLine {
  std::string name;
  uint32_t componentType;  // 0 when the name says nothing of its kind
  int hasVolume;           // the line has a playback volume control
};

// The name of the program's own CD line (the stream's gain of the CD audio driver), which the
// settings tool offers first and the game finds before the system mixer's lines.
inline constexpr const char* aeMIXER_OWN_CD_LINE = "CD";

// The source of the mixer's lines; tests install their own list. Null restores the system mixer.
using AEMIXERLINES = void (*)(std::vector<aeMixerLine>* out);
// How the chosen line's volume is set, each side 0..65535: 1, or -1 when the line is not found.
using AEMIXERSET = int (*)(const char* name, uint32_t left, uint32_t right);
// How the chosen line's volume is read: 1, or -1 when the line cannot be read.
using AEMIXERGET = int (*)(const char* name, uint32_t* left, uint32_t* right);
// Null lines restore the system mixer (set and get too); a null get with a list of a test's own
// reads nothing.
void aeMixerSetSource(AEMIXERLINES lines, AEMIXERSET set, AEMIXERGET get = nullptr);
// A line of the program's own, found before the system mixer's (the CD driver's line, whose
// control is its stream's gain); a null set removes it. It reads back the last value set on it,
// full volume at first.
void aeMixerSetOwnLine(const char* name, uint32_t componentType, AEMIXERSET set);

// The first line whose name equals name exactly (case included) and that has a volume control
// becomes the chosen line: 1; else -1.
int aeMixerFindLineByName(const char* name);
// The first line of that component type with a volume control becomes the chosen line: 1; else -1.
int aeMixerFindLineByType(uint32_t componentType);
// Sets both sides of the chosen line's volume (0..65535, clamped); 1, or -1 without a chosen line.
int aeMixerSetVolume(int64_t value);
// Sets the chosen line's left and right volume (0..65535, clamped), as a kept volume is put back.
int aeMixerSetVolumes(uint32_t left, uint32_t right);
// Reads the chosen line's volume, both sides: 1, or -1 without a chosen line or when it cannot be read.
int aeMixerGetVolume(uint32_t* left, uint32_t* right);
// The chosen line's name ("" when none).
const char* aeMixerChosenLine();
// The auxiliary device whose technology has a bit of mask: there are none, -1.
int InitMixer(uint32_t mask);
