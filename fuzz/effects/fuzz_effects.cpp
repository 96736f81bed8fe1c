// Fuzz target: arbitrary bytes as effects.sfx, loaded by the effects library's start. Bad scripts
// are fatal by design: the fatal hook throws, the harness closes the script and shuts the library
// down. A script that loads has each of its first definitions started and stepped to its end.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "gamelibs/gseffects/fx.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_effects");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  // The module scripts whose absence is fatal, empty.
  static const uint8_t none = 0;
  for (const char* name : {"volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh"}) {
    if (!fuzzWriteFile(g_dir + "/scripts/" + name, &none, 0)) return 1;
  }
  for (const char* name : {"xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
    if (!fuzzWriteFile(g_dir + "/scripts/" + name, &none, 0)) return 1;
  }
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/scripts/effects.sfx", data, size)) return 0;
  try {
    if (fxInitEffects(8192) == 1) {
      DVEC3 at{0, 0, 0};
      int n = 0;
      for (EFFECT* e = fxFirstEffectDef(); e && n < 8; e = e->next, ++n) fxStartEffectAtPos(&at, nullptr, e);
      for (int i = 0; i < 4; ++i) fxUpdateEffects(0.75f);
    }
  } catch (const FuzzFatal&) {
    fxAbandonScriptForRecovery();
    qvFatalRecover();
  }
  fxShutdownEffects();
  return 0;
}
