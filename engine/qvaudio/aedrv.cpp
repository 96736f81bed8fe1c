// The null driver, whose entries only trace, and the registry of the six sound-source drivers.
#include "engine/qvaudio/aedrv.h"

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"

namespace {
// The tables here are indexed by type value, so their order must follow aeTYPE_SAMPLE = 0 up to
// aeTYPE_WMEDIA = 5. A list one entry short still compiles and leaves a null at its end.
const char* const kTypeNames[aeTYPE_COUNT] = {"wav", "mid", "stream", "3d", "cd", "wma"};
// Parts from the names at types 2 and 3: streamed and 3-D sounds are both "wav" files.
const char* const kTypeExtensions[aeTYPE_COUNT] = {"wav", "mid", "wav", "wav", "cd", "wma"};
// The list aeSetDriverRegister restores from, which nothing writes to.
const AEDRIVERREGISTER kDefaultRegister[aeTYPE_COUNT] = {&aeSampleRegister, &aeMidiRegister, &aeStreamRegister,
                                                         &aeSamp3dRegister, &aeCDRegister,   &aeWMediaRegister};
// The register functions in force. One array cannot initialise another, so the list is repeated,
// and a change to one must be made in both.
AEDRIVERREGISTER g_register[aeTYPE_COUNT] = {&aeSampleRegister, &aeMidiRegister, &aeStreamRegister,
                                             &aeSamp3dRegister, &aeCDRegister,   &aeWMediaRegister};
// Null means not yet registered. The tables belong to their drivers: the registry drops these
// pointers without freeing anything.
aeDriver* g_tables[aeTYPE_COUNT] = {};

// The type name of the sound a null entry was called for; a null or damaged record still traces.
const char* typeOf(const SS* ss) { return aeGetTypeName(ss ? ss->type : -1); }

// The slot must be a string literal, because it is joined to the format at compile time.
// AE_NULL_TRACE("Load", ss) for a stream traces "Load not implemented for type stream".
#define AE_NULL_TRACE(slot, ss) QV_TRACE(0, slot " %s%s", "not implemented for type ", typeOf(ss))

// The null entries leave their output arguments untouched and return 1, so a caller has to test
// the result before it reads an output.
int nullAllocate(bank*, SS* ss) { AE_NULL_TRACE("Allocate", ss); return 1; }
int nullSSDescGetSize(SS* ss, uint32_t*) { AE_NULL_TRACE("SSDescGetSize", ss); return 1; }
int nullSSHWGetSize(SS* ss, uint32_t*) { AE_NULL_TRACE("SSHWGetSize", ss); return 1; }
int nullLoad(bank*, SS* ss) { AE_NULL_TRACE("Load", ss); return 1; }
int nullDestroy(SS* ss) { AE_NULL_TRACE("Destroy", ss); return 1; }
int nullHWIsAvailable(SS* ss) { AE_NULL_TRACE("HWIsAvailable", ss); return 1; }
int nullUnload(SS* ss) { AE_NULL_TRACE("Unload", ss); return 1; }
int nullPlay(aePlayer*, SS* ss, int32_t, aeChannel*) { AE_NULL_TRACE("Play", ss); return 1; }
int nullStart(SS* ss, int32_t, aeChannel*) { AE_NULL_TRACE("Start", ss); return 1; }
int nullStop(SS* ss, int32_t) { AE_NULL_TRACE("Stop", ss); return 1; }
int nullPause(SS* ss, int32_t) { AE_NULL_TRACE("Pause", ss); return 1; }
int nullResume(SS* ss, int32_t) { AE_NULL_TRACE("Resume", ss); return 1; }
int nullLock(SS* ss, int32_t) { AE_NULL_TRACE("Lock", ss); return 1; }
int nullUnlock(SS* ss, int32_t) { AE_NULL_TRACE("Unlock", ss); return 1; }
int nullSetPos(SS* ss, int32_t, uint32_t) { AE_NULL_TRACE("SetPos", ss); return 1; }
int nullGetPos(SS* ss, int32_t, uint32_t*) { AE_NULL_TRACE("GetPos", ss); return 1; }
int nullSetVolume(SS* ss, int32_t, int32_t*, int32_t) { AE_NULL_TRACE("SetVolume", ss); return 1; }
int nullGetVolume(SS* ss, int32_t, int32_t*) { AE_NULL_TRACE("GetVolume", ss); return 1; }
int nullSetFreq(SS* ss, int32_t, int32_t) { AE_NULL_TRACE("SetFreq", ss); return 1; }
int nullGetFreq(SS* ss, int32_t, int32_t*) { AE_NULL_TRACE("GetFreq", ss); return 1; }
int nullSetPan(SS* ss, int32_t, int32_t) { AE_NULL_TRACE("SetPan", ss); return 1; }
int nullGetPan(SS* ss, int32_t, int32_t*) { AE_NULL_TRACE("GetPan", ss); return 1; }
int nullSetTrigger(SS* ss, int32_t, int32_t) { AE_NULL_TRACE("SetTrigger", ss); return 1; }
int nullGetTrigger(SS* ss, int32_t, int32_t*) { AE_NULL_TRACE("GetTrigger", ss); return 1; }
int nullSetType(SS* ss, int32_t) { AE_NULL_TRACE("SetType", ss); return 1; }
int nullGetType(SS* ss, int32_t*) { AE_NULL_TRACE("GetType", ss); return 1; }
int nullGetStatus(SS* ss, int32_t, int32_t*) { AE_NULL_TRACE("GetStatus", ss); return 1; }
int nullGetUseCount(SS* ss, int32_t*) { AE_NULL_TRACE("GetUseCount", ss); return 1; }
int nullSetFrameUseCount(SS* ss, int32_t) { AE_NULL_TRACE("SetFrameUseCount", ss); return 1; }
int nullGetFrameUseCount(SS* ss, int32_t*) { AE_NULL_TRACE("GetFrameUseCount", ss); return 1; }
int nullIncFrameUseCount(SS* ss) { AE_NULL_TRACE("IncFrameUseCount", ss); return 1; }
int nullDecFrameUseCount(SS* ss) { AE_NULL_TRACE("DecFrameUseCount", ss); return 1; }
int nullGetDuration(SS* ss, uint32_t*) { AE_NULL_TRACE("GetDuration", ss); return 1; }
int nullGetBytesPerSec(SS* ss, uint32_t*) { AE_NULL_TRACE("GetBytesPerSec", ss); return 1; }
int nullGetSize(SS* ss, uint32_t*) { AE_NULL_TRACE("GetSize", ss); return 1; }
int nullGetRecordedFreq(SS* ss, uint32_t*) { AE_NULL_TRACE("GetRecordedFreq", ss); return 1; }
int nullSet3dParams(SS* ss, int32_t, const aeDs3dBuffer*, int32_t) { AE_NULL_TRACE("Set3dParams", ss); return 1; }
int nullGetCaps(SS* ss, int32_t, uint32_t*) { AE_NULL_TRACE("GetCaps", ss); return 1; }
int nullGetDataSize(SS* ss, uint32_t*) { AE_NULL_TRACE("GetDataSize", ss); return 1; }
// The unnamed slot takes no sound, so its trace can name no type.
int nullSlot39(intptr_t) { QV_TRACE(0, "Slot39 %s%s", "not implemented", ""); return 1; }
int nullGetOutputSamples(SS* ss, int32_t, void*, uint32_t) { AE_NULL_TRACE("GetOutputSamples", ss); return 1; }
int nullGetWFMT(SS* ss, const aeWaveFormat**) { AE_NULL_TRACE("GetWFMT", ss); return 1; }
int nullCreateNew(SS* ss, uint32_t, int32_t) { AE_NULL_TRACE("CreateNew", ss); return 1; }
int nullCopyData(SS* ss, int32_t, const void*) { AE_NULL_TRACE("CopyData", ss); return 1; }

#undef AE_NULL_TRACE

// Filled by position, so the order must be that of aeDriver. Neighbours such as Stop and Pause
// share a signature, and swapping them would compile without a warning.
const aeDriver kNullDriver = {
    &nullAllocate,      &nullSSDescGetSize,    &nullSSHWGetSize,      &nullLoad,
    &nullDestroy,       &nullHWIsAvailable,    &nullUnload,           &nullPlay,
    &nullStart,         &nullStop,             &nullPause,            &nullResume,
    &nullLock,          &nullUnlock,           &nullSetPos,           &nullGetPos,
    &nullSetVolume,     &nullGetVolume,        &nullSetFreq,          &nullGetFreq,
    &nullSetPan,        &nullGetPan,           &nullSetTrigger,       &nullGetTrigger,
    &nullSetType,       &nullGetType,          &nullGetStatus,        &nullGetUseCount,
    &nullSetFrameUseCount, &nullGetFrameUseCount, &nullIncFrameUseCount, &nullDecFrameUseCount,
    &nullGetDuration,   &nullGetBytesPerSec,   &nullGetSize,          &nullGetRecordedFreq,
    &nullSet3dParams,   &nullGetCaps,          &nullGetDataSize,      &nullSlot39,
    &nullGetOutputSamples, &nullGetWFMT,       &nullCreateNew,        &nullCopyData,
};
// A slot added to aeDriver but not to kNullDriver would silently be null; the changed size stops
// the build here instead. Two swapped slots are not noticed.
static_assert(sizeof(aeDriver) == 44 * sizeof(void (*)()), "the driver table has 44 slots");

// Accepts 0 to 5. The -1 that typeOf passes for a null sound fails here and becomes "unknown".
bool validType(int32_t type) { return type >= 0 && type < aeTYPE_COUNT; }
}  // namespace

// Copies the whole table, so a driver calls this first and then overwrites the slots it offers;
// the other order would wipe its own entries.
int aeNullRegister(aeDriver* table) {
  // Every slot, the unnamed one included: a call through it traces instead of jumping to null.
  if (table) *table = kNullDriver;
  // The same 1 comes back with or without a table, so it does not tell whether anything was
  // written.
  return 1;
}


// Gives a real string for every input, so the result can go straight to a %s.
const char* aeGetTypeName(int32_t type) { return validType(type) ? kTypeNames[type] : "unknown"; }

// Unlike the name, this can be null and must be tested before use as a string.
const char* aeGetTypeExtension(int32_t type) { return validType(type) ? kTypeExtensions[type] : nullptr; }

// A failure keeps what was registered before it: if type 3 fails on the first run, types 0 to 2
// are usable while 4 and 5 stay null until a later call gets past 3.
int aeRegisterDrivers() {
  for (int type = 0; type < aeTYPE_COUNT; ++type) {
    if (g_tables[type]) continue;
    // Starts null so that a register function that returns 0 without writing its table is caught
    // below.
    aeDriver* table = nullptr;
    int r = g_register[type](&table);
    if (r != 0) return r;
    // A register function that claims success without a table leaves the type unusable.
    if (!table) return 400;
    // Stored only after both checks, so aeGetDriver cannot hand out the table of a failed
    // registration.
    g_tables[type] = table;
  }
  return 0;
}

// Null means either a type out of range or one not registered yet, so aeRegisterDrivers has to run
// first.
aeDriver* aeGetDriver(int32_t type) { return validType(type) ? g_tables[type] : nullptr; }

// Takes effect at the next aeRegisterDrivers; until then the type has no table. A table pointer
// fetched earlier is not changed. A type out of range is ignored.
void aeSetDriverRegister(int32_t type, AEDRIVERREGISTER fn) {
  if (!validType(type)) return;
  g_register[type] = fn ? fn : kDefaultRegister[type];
  // Without this the loop in aeRegisterDrivers would skip the type and the new function would not
  // run.
  g_tables[type] = nullptr;
}

// Replaced register functions stay in force; only the table pointers go.
void aeClearDrivers() {
  for (aeDriver*& t : g_tables) t = nullptr;
}
