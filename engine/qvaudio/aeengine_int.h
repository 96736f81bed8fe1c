// Steps the engine's calls and its frame update share.
#pragma once
#include <cstdint>

struct aeEngine;
struct emitter;

// Stops the emitter's channel and clears its owner; no channel and stale handles are normal.
void aeEndChannel(aeEngine* engine, emitter* e);
// Moves an emitter to the head (or tail) of a list, ending the channel it holds; the channel's
// status code (0, 102 or 103).
int aeEmitterChangeList(aeEngine* engine, emitter* e, int32_t list, int atTail);
// Puts an emitter back on aeFREE, clears the owner's variable and uncounts it.
void aeFreeEmitter(aeEngine* engine, emitter* e);
// A one-shot sound has ended: freed with the self-freeing flag, else back to aeACTIVE.
void aeEmitterEnded(aeEngine* engine, emitter* e);
