// Fuzz target: arbitrary bytes given to the decoder as a music file; what it accepts is decoded
// to its end (at most a bounded number of frames), rewound and read again.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/media/plmedia.h"
#include "tests/support/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testmem::MemFile<std::span<const uint8_t>, PlMediaIo> mem{{data, size}};
  int r = 0;
  PlMedia* m = plmediaOpen(&mem.io, &r);
  if (!m) return 0;
  PlMediaFormat f{};
  plmediaFormat(m, &f);
  if (f.channels < 1 || f.channels > 2 || f.rate == 0) abort();
  std::vector<int16_t> buf(512 * 2);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 2000; ++i) {
      uint32_t got = 0;
      if (plmediaRead(m, buf.data(), 512, &got) != PLMEDIA_OK || got == 0) break;
      if (got > 512) abort();
    }
    if (plmediaRewind(m) != PLMEDIA_OK) break;
  }
  plmediaClose(m);
  return 0;
}
