// The bookkeeping the music stream drivers share.
#include "engine/qvaudio/aestreamslots.h"

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"

int aeStreamAllocate(bank* b, SS* ss, uint32_t descBytes) {
  // Running out of room is not fatal here: description stays null, and aeStreamLoadDesc asks the
  // bank again.
  if (!ss) return 1;
  ss->description = aeBankAllocDesc(b, descBytes);
  return ss->description ? 0 : 1;
}

int aeStreamReportSize(uint32_t* bytes, uint32_t size) {
  if (bytes) *bytes = size;
  return 0;
}

int aeStreamFileSize(SS* ss, int32_t type, uint32_t* bytes) {
  if (!ss || !bytes) return 1;
  const char* path = aeGetSSPath(ss, type);
  const int size = qvfsFileSize(path);
  // A negative size means no file; an empty file passes and reports 0.
  if (size < 0) QV_FATAL("%s not found", path);
  *bytes = static_cast<uint32_t>(size);
  return 0;
}

void* aeStreamLoadDesc(bank* b, SS* ss, uint32_t descBytes, const char* routine) {
  // An existing description is kept, and descBytes is then ignored. ss must not be null.
  if (!ss->description) ss->description = aeBankAllocDesc(b, descBytes);
  if (!ss->description) QV_FATAL("%s: no driver record left for %s", routine, ss->name);
  return ss->description;
}

// A missing array is skipped, but instance is not range-checked: the caller must pass an index the
// arrays hold.
void aeStreamClearInstance(SS* ss, int32_t instance) {
  if (ss->instChannels) ss->instChannels[instance] = 0;
  if (ss->instStartTimes) ss->instStartTimes[instance] = 0xFFFFFFFFu;
}

void aeStreamStarted(SS* ss, int32_t instance, aeChannel* channel) {
  if (ss->instStartTimes) ss->instStartTimes[instance] = aeTimeGetTime();
  // Keeps the channel's handle, not its pointer, replacing the 0 that aeStreamClearInstance
  // stores.
  if (ss->instChannels) ss->instChannels[instance] = aedsChannelHandle(channel);
}

void aeStreamReserve(SS* ss, int32_t instance, bool reserved) {
  // Must precede the shifts, which are undefined for counts below 0 or above 31. Instance 3 gives
  // bit 0x8.
  if (!ss || instance < 0 || instance >= 32) return;
  if (reserved) {
    ss->reservedMask |= 1u << instance;
  } else {
    ss->reservedMask &= ~(1u << instance);
  }
}

int aeStreamUseCount(SS* ss, int32_t* count) {
  if (!ss || !count) return 1;
  *count = ss->busyCount;
  return 0;
}
