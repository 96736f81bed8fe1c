// Fuzz target: arbitrary bytes as a light script read into a fresh scene. A bad light type or
// shadow strength is fatal by design: the fatal hook throws, the harness closes the script and
// drops the scene. Numbers read as in any keyword script, so one too large for a float gives an
// infinite position or direction; only crashes, sanitizer reports and lights of the wrong kind or
// number count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
int maxLights() { return 8; }

void checkLights(SCENE* scene) {
  int n = 0;
  for (int kind : {QVLIGHT_OMNI, QVLIGHT_SPOT, QVLIGHT_DIR}) {
    for (LIGHTSOURCE* l = qvscnGetFirstLight(scene, kind); l; l = l->next, ++n) {
      if (l->d3d.type != static_cast<uint32_t>(kind)) abort();
    }
  }
  if (n != qvscnGetNumLights(scene) || n >= maxLights()) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_lights");
  qvscnSetMaxLightsQuery(maxLights);
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/lights.txt", data, size)) return 0;
  SCENE* scene = qvscnCreate();
  try {
    // An ambient block reaches the device only when one exists; here none does.
    if (qvscnLoadLights(scene, "lights.txt", 1) == 1) checkLights(scene);
  } catch (const FuzzFatal&) {
    qvscnAbortLoadLights();
    qvFatalRecover();
  }
  qvscnDestroy(scene);
  return 0;
}
