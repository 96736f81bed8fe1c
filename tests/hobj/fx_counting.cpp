// A counting stand-in of the effects that object attributes hold: every medium is a real block,
// so that a second free is a sanitizer report, and every free and destroy is counted.
#include "gamelibs/gseffects/fxmodules.h"
#include "tests/hobj/hobj_fixture.h"

namespace hobjtest {
FxCounts& fxCounts() {
  static FxCounts counts;
  return counts;
}
}  // namespace hobjtest

using hobjtest::fxCounts;

namespace {
FXMEDIUM* makeMedium() {
  ++fxCounts().mediaLive;
  ++fxCounts().mediaMade;
  return reinterpret_cast<FXMEDIUM*>(new char[16]);
}
}  // namespace

FXMEDIUM* clothCreateMedium(float) { return makeMedium(); }
int clothMediumAddLODByName(FXMEDIUM*, const char*) { return 1; }
void fxMediumSetTemplate(FXMEDIUM*, int) {}
FXMEDIUM* fxMediumClone(FXMEDIUM* m) { return m ? makeMedium() : nullptr; }
void fxMediumFree(FXMEDIUM* m) {
  ++fxCounts().mediumFrees[m];
  --fxCounts().mediaLive;
  delete[] reinterpret_cast<char*>(m);
}
XPLODEDEF* FindXplodeDef(const char*) { return nullptr; }
int32_t CreatePertEmitter(const char*) { return ++fxCounts().pertMade; }
void DestroyPertEmitter(int32_t id) { ++fxCounts().pertDestroyed[id]; }
int32_t CreateWindEmitter(const char*) { return 100 + ++fxCounts().windMade; }
void DestroyWindEmitter(int32_t id) { ++fxCounts().windDestroyed[id]; }
