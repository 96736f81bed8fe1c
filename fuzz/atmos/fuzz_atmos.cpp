// Fuzz target: arbitrary bytes as an atmosphere file. Bad files are fatal by design (the hook
// throws and the harness closes the script); a table past 16 records or a value outside its
// clamp counts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/terrain/terrain.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_atmos");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/a.atm", data, size)) return 0;
  GetWorldDesc()->atmosphere[0] = 'a';
  GetWorldDesc()->atmosphere[1] = 0;
  try {
    LoadAtmospheres();
    const int n = GetAtmosphereCount();
    if (n < 1 || n > ATMOS_MAX) abort();
    for (int i = 0; i < n; ++i) {
      const ATMOSPHERE* a = GetAtmosphere(i);
      if (a->rain < 0 || a->rain > 400 || a->windStrength < 0 || a->windStrength > 10) abort();
      // An atmosphere without a wind line has no gusts (interval 0).
      if (a->windGustiness < 0 || a->windGustiness > 5 || (a->windInterval != 0 && (a->windInterval < 6000 || a->windInterval > 60000)))
        abort();
      if (a->label[sizeof a->label - 1] != 0) abort();
    }
  } catch (const FuzzFatal&) {
    AbandonAtmosphereReadForRecovery();
    qvFatalRecover();
  }
  return 0;
}
