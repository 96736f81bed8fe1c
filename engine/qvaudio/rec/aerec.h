// The recording audio double: a stand-in of the audio engine's players, channels, emitters and
// notifications that answers as an active engine with a device, plays nothing and logs every call.
// Tests link the library qvaudio_rec (an object library, so its definitions win over the real
// engine's archive members) instead of the engine proper.
//
// What it answers: every player name makes an open player of 16 channels; every sound name is
// found (a new sound of 22050 Hz lasting 1000 ms on its first look-up) unless the test declared
// the sounds it wants with aerecOnlyDeclaredSounds; emitters are kept in a pool whose records
// never move; a one-shot emitter ends at the first update after its sound's duration, as the
// engine ends it. The clock reads are not logged: they say nothing about what the game asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct aePlayer;
struct aeEngine;
struct emitter;

// One logged call: the function's name and its arguments as text (emitters as "e<id>", players
// by their name, channels and sound handles as numbers, floats with 9 digits), never addresses,
// so that two identical runs give identical logs.
struct AERECCALL {
  std::string fn;
  std::string args;
};

// Frees every engine, player, emitter and sound (without touching the variables that pointed at
// the emitters), empties the log and restores the defaults (every name found, players
// available, the system clock).
void aerecReset();
// Empties the log (and its hash) only.
void aerecClearLog();
// The calls logged since the last reset or clear, in order (the first aerecLOG_LIMIT of them).
const std::vector<AERECCALL>& aerecCalls();
constexpr size_t aerecLOG_LIMIT = 1u << 20;
// How many calls of a function were logged (the count goes on past the log limit).
int aerecCount(const char* fn);
// The calls of a function, in order.
std::vector<AERECCALL> aerecCallsOf(const char* fn);
// The log as text, one "fn args" line per call.
std::string aerecLogText();
// A 64-bit FNV-1a hash over every call logged since the last reset or clear (the limit aside).
uint64_t aerecLogHash();
// The number of calls logged since the last reset or clear, the limit aside.
uint64_t aerecLogTotal();

// Declares a sound the players find, with its recorded rate and its duration.
void aerecDeclareSound(const char* name, uint32_t hz, uint32_t ms);
// 1: only declared sounds are found (others answer 201); 0 (default): every name is found.
void aerecOnlyDeclaredSounds(int only);
// 0: every player answers 400 as without a device, so an engine made now is inactive and silent.
void aerecSetPlayersAvailable(int available);

// A clock of the double's own for runs that must repeat exactly: with ms > 0 the audio clock
// starts at 0 and moves on by ms at every aeUpdate (a time source installed with
// aeSetTimeSource still wins); 0 (default) reads the system clock as the engine does.
void aerecSetFrameClock(uint32_t ms);

// The emitters the game holds now (neither free nor ended and freed).
int aerecLiveEmitters();
// The players open now.
int aerecOpenPlayers();
// A player's channel: the sound it holds (0 = free), its volume in hundredths of a decibel, its
// trigger (1 loop) and whether it plays.
struct AERECCHANNEL {
  uint32_t sound;
  int32_t volume;
  int32_t trigger;
  int32_t playing;
};
// The channel of a handle on a player, or null when the handle is stale or names none.
const AERECCHANNEL* aerecChannel(const aePlayer* player, uint16_t channel);
// The name a player was made with ("" for null).
const char* aerecPlayerName(const aePlayer* player);
// The name of a sound handle ("" when it names no sound).
const char* aerecSoundName(uint32_t handle);
