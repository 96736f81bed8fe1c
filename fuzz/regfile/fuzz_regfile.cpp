// Fuzz target: arbitrary bytes as a settings file; what is read must write back and read again
// to the same records.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plsysSetDebugOutputQuiet(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PLREGFILE first;
  plregParseText(std::string_view(reinterpret_cast<const char*>(data), size), &first);
  std::string text = plregFormatText(first);
  PLREGFILE second;
  if (plregParseText(text, &second) != 0) abort();
  if (plregFormatText(second) != text) abort();
  return 0;
}
