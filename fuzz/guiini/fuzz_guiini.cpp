// Fuzz target: arbitrary bytes as "gui\gui.ini", read at two screen widths; the file only turns
// resolution dependence on, and the factor follows the width whatever the file holds.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "gamelibs/qvgui/gui.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_guiini");
  mkdir((g_dir + "/gui").c_str(), 0700);
  qvfsInit("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/gui/gui.ini", data, size)) return 0;
  int dependent = -1;
  for (int width : {800, 1024}) {
    qvScreenWidth = width;
    qvScreenHeight = width * 3 / 4;
    guiReadIni();
    if (guiResolutionFactor() != static_cast<float>(width) * 0.00125f) abort();
    // The same file says the same each time it is read.
    if (dependent >= 0 && guiRezDependent() != dependent) abort();
    dependent = guiRezDependent();
  }
  return 0;
}
