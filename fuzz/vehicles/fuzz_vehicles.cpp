// Fuzz target: arbitrary bytes as "scripts\vehicles.txt". Bad scripts are fatal by design: the
// fatal hook throws and the harness closes the script. A script that loads has every description
// looked up by name and index and its strut and moving-part lists walked.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"

namespace {
std::string g_dir;
SSHandle findSound(const char* name) { return strcmp(name, "engine") == 0 ? 0x10001u : 0; }
volatile float g_sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_vehicles");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  SetCarDescSoundFinder(findSound);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/scripts/vehicles.txt";
  if (!fuzzWriteScript(path, data, size)) return 0;
  try {
    LoadVehicleDesc("vehicles");
  } catch (const FuzzFatal&) {
    AbandonVehicleDescForRecovery();
    qvFatalRecover();
    return 0;
  }
  int n = GetNumCarDescs();
  if (n < 0 || n > MAXCARDESCS) abort();
  int struts = 0, parts = 0;
  for (int i = 0; i < n; ++i) {
    CARDESC* d = FindCarDesc(i);
    if (!d || FindCarDescByName(GETCARNAME(i)) != d) abort();
    if (strlen(d->name) >= CARDESC_WORD || strlen(GETCARDESC(i)) >= CARDESC_WORD) abort();
    for (STRUTDESC* s = d->struts; s; s = s->next) {
      if (++struts > MAXSTRUTDESCS || s->wheel > 3) abort();
      g_sink = s->value;
    }
    for (MOVPARTDESC* m = d->movParts; m; m = m->next)
      if (++parts > MAXMOVPARTDESCS || m->moveFunction != 0) abort();
  }
  return 0;
}
