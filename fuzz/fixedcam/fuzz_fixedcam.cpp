// Fuzz target: arbitrary bytes as a camera layer "cams.env", whose ".BOX" lines read zone boxes
// ("box\zone.box" and "box\gate.box" exist). Bad layers are fatal by design: the fatal hook
// throws and the harness closes the load. The loaded cameras are searched and their zones tested.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/general/views.h"

namespace {
std::string g_dir;
void putBox(const char* name) {
  std::string path = g_dir + "/box/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  const int32_t v[7] = {1, -100, -100, -100, 100, 100, 100};
  fwrite(v, sizeof v, 1, f);
  fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_fixedcam");
  mkdir((g_dir + "/box").c_str(), 0700);
  putBox("zone.box");
  putBox("gate.box");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/cams.env";
  if (!fuzzWriteScript(path, data, size)) return 0;
  try {
    FixedCamLoad("cams");
    const int n = GetNumFixedCams();
    if (n < 0 || n > MAXFIXEDCAMS) abort();
    const VEC3 at{0, 0, 0}, velocity{1000, 0, 0};
    for (int i = 0; i < n; ++i) {
      const FIXEDCAM* c = GetFixedCam(i);
      if (strlen(c->name) >= FIXEDCAM_NAME || c->kind < 0 || c->kind > FIXCAM_NONE) abort();
      if (c->kind == FIXCAM_COLBOX && !c->zone) abort();
      CarInCamZone(c, &at, &velocity, 0.02f);
      FindFixedCam(c->name);
    }
    FindNearestCamZone(&at);
  } catch (const FuzzFatal&) {
    AbandonFixedCamLoadForRecovery();
    qvFatalRecover();
  }
  FreeFixedCams();
  return 0;
}
