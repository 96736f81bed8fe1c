// Fuzz target: arbitrary bytes as the tyre table, read through the vehicle physics reader and then
// looked up inside, on and beyond its axes. Refused data comes back as a report from the reader's
// non-fatal entry point and is passed over.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
volatile float g_sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_tyrdat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/tyrdat.dat";
  if (!fuzzWriteScript(path, data, size)) return 0;
  char error[256];
  if (gsReadTyreData("tyrdat.dat", error, sizeof error) != GS_READ_OK) return 0;
  const GSTYRETABLE& t = g_gsTyres;
  const float loads[] = {-1.0f, t.load[3], 0.5f * (t.load[1] + t.load[2]), 1e30f, NAN};
  const float angles[] = {-1.0f, t.angle[8], t.angle[16], 3.0f};
  const float thirds[] = {-1.0f, t.third[2], 0.5f * (t.third[0] + t.third[1]), 1e9f};
  for (float l : loads)
    for (float a : angles)
      for (float k : thirds) g_sink = gsTyreLookup(l, a, k);
  return 0;
}
