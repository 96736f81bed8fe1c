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

// The source of the mixer's lines; tests install their own list. Null restores the system mixer.
using AEMIXERLINES = void (*)(std::vector<aeMixerLine>* out);
// How the chosen line's volume is set (0..65535); null restores the system mixer.
using AEMIXERSET = int (*)(const char* name, uint32_t value);
void aeMixerSetSource(AEMIXERLINES lines, AEMIXERSET set);
// A line of the program's own, found before the system mixer's (the CD folder's "CD" line, whose
// control is its stream's gain); a null set removes it.
void aeMixerSetOwnLine(const char* name, uint32_t componentType, AEMIXERSET set);

// The first line whose name equals name exactly (case included) and that has a volume control
// becomes the chosen line: 1; else -1.
int aeMixerFindLineByName(const char* name);
// The first line of that component type with a volume control becomes the chosen line: 1; else -1.
int aeMixerFindLineByType(uint32_t componentType);
// Sets the chosen line's volume (0..65535, clamped); 1, or -1 without a chosen line.
int aeMixerSetVolume(int64_t value);
// The chosen line's name ("" when none).
const char* aeMixerChosenLine();
// The auxiliary device whose technology has a bit of mask: there are none, -1.
int InitMixer(uint32_t mask);
