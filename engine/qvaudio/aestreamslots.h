// The slot calls that the music stream drivers (streamed WAVE, MIDI, CD, compressed music) answer
// alike: their description's room in the bank, the sizes they report, and the size of the file
// behind a sound.
#pragma once
#include <cstdint>

struct bank;
struct SS;

// The sound's description of descBytes from the bank; 0, or 1 without a sound or room.
int aeStreamAllocate(bank* b, SS* ss, uint32_t descBytes);
// Reports size through bytes (when asked); 0.
int aeStreamReportSize(uint32_t* bytes, uint32_t size);
// The bytes of the sound's file of the given type; fatal when the file is not there. 1 without a
// sound or an answer to give.
int aeStreamFileSize(SS* ss, int32_t type, uint32_t* bytes);
