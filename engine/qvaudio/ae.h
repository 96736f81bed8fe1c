// The audio engine's entry points that the window layer and the game call.
#pragma once
#include <cstdint>

struct aePlayer;

// Handles a CD-audio notification of the main window.
void aeMciNotify(uintptr_t wParam, intptr_t lParam);
// Handles the compressed-music player's events (WM_USER + 200).
void EventHandler(uintptr_t wParam, intptr_t lParam);
// Finds or makes the named player; 400 when no audio is available.
int aeCreatePlayer(aePlayer** out, const char* name);

struct aeDriver;
struct aeWaveFormat;
struct aeEmitterLists;
struct emitter;

// Fills every slot of a driver table with the null driver, whose entries trace
// "<slot> not implemented for type <type>" and return 1; returns 1.
int aeNullRegister(aeDriver* table);
// The six drivers' register functions: each fills its own table (null entries first), hands out
// its address and returns 0, or an error code when the driver cannot start.
int aeSampleRegister(aeDriver** out);
int aeMidiRegister(aeDriver** out);
int aeStreamRegister(aeDriver** out);
int aeSamp3dRegister(aeDriver** out);
int aeCDRegister(aeDriver** out);
int aeWMediaRegister(aeDriver** out);

// Loads a WAVE file whole and reads its format: the block (released with qvfsUnloadAddr), its
// size, the format, the 12 RIFF header bytes and the offset after the format; 0. A missing or
// broken file is fatal "Error reading <path>".
int aeReadWaveHeader(const char* path, void** outBlock, uint32_t* outSize, aeWaveFormat* outFormat, uint8_t* outRiff,
                     uint32_t* outAfterFormat);
// aeReadWaveHeader, then the data chunk: its size (cut to the file) and its first byte inside the
// block; 0. No data chunk is fatal "Can't find data chunk in <path>", with the block released.
int aeLoadWave(const char* path, void** outBlock, uint32_t* outFileSize, uint32_t* outDataSize, void* unused,
               aeWaveFormat* outFormat, const uint8_t** outData);

// Makes the pool's block of capacity records, all on aeFREE in id order; other lists empty.
void aeListInit(aeEmitterLists* pool, int32_t capacity);
// Takes aeFREE's head (doubling the pool when aeFREE is empty) onto the head of aeACTIVE.
emitter* aeListTake(aeEmitterLists* pool);
// Moves an element from one list to the head (or the tail) of another; fatal "Not on list" when
// it is not on from.
void aeListMove(aeEmitterLists* pool, int32_t from, int32_t to, emitter* e, int atTail);
// Frees the pool's block.
void aeListFree(aeEmitterLists* pool);
