// Fuzz target: arbitrary bytes as a material file, checked through the reader's non-fatal entry
// point (record table, table sizes, stage mask). Whatever it accepts is written again with our
// writer and must read back to the same contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/qvmats/matfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MATFILEDATA first;
  if (matfileParse(data, size, &first) != MATFILE_OK) return 0;
  std::vector<uint8_t> written = matfileWrite(&first);
  MATFILEDATA second;
  if (matfileParse(written.data(), written.size(), &second) != MATFILE_OK) abort();
  // The writer always writes the current version.
  first.version = second.version;
  if (memcmp(&first, &second, sizeof first) != 0) abort();
  return 0;
}
