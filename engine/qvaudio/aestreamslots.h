// The bookkeeping that the music stream drivers (streamed WAVE, MIDI, CD, compressed music) keep
// alike: their description's room in the bank, their instance records, the sizes they report, the
// sound's per-instance channel, start time and reservation, its use count, and the size of the
// file behind a sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvcore/qvfatal.h"

struct aeChannel;
struct bank;

// The sound's description of descBytes from the bank; 0, or 1 without a sound or room.
int aeStreamAllocate(bank* b, SS* ss, uint32_t descBytes);
// Reports size through bytes (when asked); 0.
int aeStreamReportSize(uint32_t* bytes, uint32_t size);
// The bytes of the sound's file of the given type; fatal when the file is not there. 1 without a
// sound or an answer to give.
int aeStreamFileSize(SS* ss, int32_t type, uint32_t* bytes);
// The sound's description as Load needs it: taken from the bank of descBytes where Allocate took
// none; fatal, naming routine and the sound, when the bank has no room left.
void* aeStreamLoadDesc(bank* b, SS* ss, uint32_t descBytes, const char* routine);
// A loaded instance has no channel and has not started.
void aeStreamClearInstance(SS* ss, int32_t instance);
// An instance starts now on channel.
void aeStreamStarted(SS* ss, int32_t instance, aeChannel* channel);
// Lock and Unlock: the instance reserved or free again (instances beyond the mask's 32 are never
// reserved).
void aeStreamReserve(SS* ss, int32_t instance, bool reserved);
// The sound's use count through count; 1 without a sound or a count.
int aeStreamUseCount(SS* ss, int32_t* count);

// A driver's description of a sound (null without a sound), and its instance record (null outside
// the sound's instances or before they are made).
template <typename Desc>
Desc* aeStreamDescOf(SS* ss) {
  return ss ? static_cast<Desc*>(ss->description) : nullptr;
}
template <typename Desc>
auto* aeStreamInstOf(SS* ss, int32_t instance) {
  Desc* d = aeStreamDescOf<Desc>(ss);
  using Inst = std::remove_reference_t<decltype(d->instances[0])>;
  if (!d || !d->instances || instance < 0 || instance >= ss->inst) return static_cast<Inst*>(nullptr);
  return &d->instances[instance];
}

// The sound's instance records from the bank, held in records; fatal, naming routine and the sound,
// when the bank has none left for a sound that has instances.
template <typename Inst>
void aeStreamTakeInstances(bank* b, SS* ss, Inst** records, const char* routine) {
  *records = static_cast<Inst*>(aeBankTakeInstances(b, ss, sizeof(Inst)));
  if (!*records && ss->inst > 0) QV_FATAL("%s: no instance records left for %s", routine, ss->name);
}

// The sound's instance records made anew, for drivers whose records hold threads, locks or
// decoders: the bank keeps only the arrays of pointers for them. Gives how many were made (none
// for a sound without instances).
template <typename Inst>
int32_t aeStreamNewInstances(bank* b, SS* ss, Inst** records) {
  aeBankTakeInstances(b, ss, sizeof(Inst*));
  const int32_t count = ss->inst > 0 ? ss->inst : 0;
  *records = count ? new Inst[static_cast<std::size_t>(count)] : nullptr;
  return count;
}
