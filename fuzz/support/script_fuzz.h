// What the fuzz targets of the parser's scripts share: the input written as the script file that
// the reader under test opens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/qvio/qvpar.h"
#include "fuzz/support/fuzz_support.h"

// Writes the input whole to path; false, so that the target skips the input, when it has a line
// past the parser's limit (a fatal report by design) or when it cannot be written.
inline bool fuzzWriteScript(const std::string& path, const uint8_t* data, size_t size) {
  return fuzzLongestScriptLine(data, size) <= static_cast<size_t>(PMAX_LINE_LENGTH - 1) &&
         fuzzWriteFile(path, data, size);
}
