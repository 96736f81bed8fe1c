// Fuzz target: parses an archive image and reads every member its index names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/xfs.h"

namespace {
// Serves the input bytes as an archive through a read callback, so the parser and the member
// reader work on a file that exists only in memory. An image that parses has up to 64 index
// entries looked up by hash and read; each block is freed at once and the archive at the end.
struct Image {
  const uint8_t* data;
  size_t size;
};

int readAt(void* context, void* buffer, int count, int64_t offset) {
  const auto* img = static_cast<Image*>(context);
  if (offset < 0 || static_cast<size_t>(offset) >= img->size || count <= 0) return 0;
  size_t n = img->size - static_cast<size_t>(offset);
  if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
  memcpy(buffer, img->data + offset, n);
  return static_cast<int>(n);
}
}  // namespace

// Damaged images are the point: their traces would only fill the log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image img{data, size};
  XFSARCHIVE a;
  const char* message = nullptr;
  if (xfsParseArchive(&readAt, &img, static_cast<int64_t>(size), &a, &message) != 1) return 0;
  uint32_t limit = a.count < 64 ? a.count : 64;
  for (uint32_t i = 0; i < limit; ++i) {
    xfsFindEntry(a.index, a.count, a.index[i].hash);
    uint32_t offset = a.index[i].offset;
    // An extended archive's stored offsets include the split size, which comes off before the
    // read.
    if (a.extended) offset -= a.splitSize;
    if (void* block = xfsReadMember(&readAt, &img, static_cast<int64_t>(size), offset, 1, nullptr, nullptr)) FreeMem(block);
  }
  xfsFreeArchive(&a);
  return 0;
}
