// Fuzz target: arbitrary bytes as a collision-box file in a private data folder; the list must
// hold no more boxes than the file has room for, chained to its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvcolbox.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = fuzzMakeDataDir("fuzz_colbox");
    qvfsInit("");
    return d;
  }();
  const std::string path = dir + "/t.box";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  COLLISIONBOX* head = LoadCollisionBoxes("t.box");
  size_t n = 0;
  for (COLLISIONBOX* b = head; b; b = b->next) ++n;
  if (size < 4 ? n != 0 : n > (size - 4) / 24) abort();
  if (head) FreeMem(head);
  return 0;
}
