// The slot calls the music stream drivers share.
#include "engine/qvaudio/aestreamslots.h"

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"

int aeStreamAllocate(bank* b, SS* ss, uint32_t descBytes) {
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
  if (size < 0) QV_FATAL("%s not found", path);
  *bytes = static_cast<uint32_t>(size);
  return 0;
}
