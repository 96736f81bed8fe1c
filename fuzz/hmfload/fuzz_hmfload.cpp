// Fuzz target: arbitrary bytes as an object-tree script of the engine, read over a mesh and a
// level-of-detail model the harness provides, under a frame of a scene; a second load is a copy
// under another frame. Both are bounded, drawn and destroyed. Bad script text is fatal by design:
// the fatal hook throws, the harness abandons the read (and any model script inside it) and goes on.
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/model_fuzz.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
SCENE* g_scene = nullptr;

size_t countOf(HMFOBJECT** set) {
  size_t n = 0;
  while (set[n]) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = modelfuzz::setUp("fuzz_hmfload");
  g_scene = qvscnCreate();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/hmf/x.hmf", data, size)) return 0;
  CRD* root = qvscnGetRootCrd(g_scene);
  const int frames = qvscnGetNumCrds(g_scene);
  CRD* a = crdCreate(root);
  CRD* b = crdCreate(root);
  try {
    HMFOBJECT** set = hmfLoad(a, "hmf\\x.hmf");
    if (!set) abort();  // the file is there
    HMFOBJECT** copy = hmfLoad(b, "HMF/x.hmf");
    if (!copy || countOf(copy) != countOf(set)) abort();
    for (HMFOBJECT** s : {set, copy}) {
      if (s[0] && s[0]->crd) {
        hmfCalcBounds(s[0]);
        hmfRender(s[0]);
      }
    }
    hmfDestroy(copy);
    hmfDestroy(set);
  } catch (const FuzzFatal&) {
    hmfAbandonLoadForRecovery();
    qvFatalRecover();
  }
  // Nothing of the file stays loaded, and its frames went with its sets.
  if (hmfLoadedCount() != 0) abort();
  if (qvscnGetNumCrds(g_scene) != frames + 2) abort();
  qvcrdDestroy(b);
  qvcrdDestroy(a);
  return 0;
}
