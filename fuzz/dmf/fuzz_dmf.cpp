// Fuzz target: arbitrary bytes as a level-of-detail model script, read over a mesh and a
// collision box the harness provides; each model of the chain then picks its levels at several
// depths and is drawn, a second load shares the first, and both are destroyed. Bad script text is
// fatal by design: the fatal hook throws, the harness abandons the read and goes on.
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvrender.h"
#include "fuzz/support/model_fuzz.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = modelfuzz::setUp("fuzz_dmf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/dmf/x.dmf", data, size)) return 0;
  try {
    DMF* first = LoadDmf("dmf\\x.dmf");
    DMF* again = LoadDmf("DMF/X.DMF");
    if (again != first) abort();
    for (DMF* d = first; d; d = d->next) {
      if (d->lod_count > DMF_MAX_LODS) abort();
      for (float depth : {-1.0f, 0.0f, 150.0f, 1e9f}) {
        const int level = dmfChooseLod(d, depth);
        if (level >= static_cast<int>(d->lod_count)) abort();
      }
      for (COLLISIONBOX* b = d->col_boxes; b; b = b->next)
        if (b->size_x < 0 && b->size_y < 0 && b->size_z < -1e30f) abort();  // touches each box
      dmfRenderAtDepth(d, 10.0f);
    }
    dmfDestroy(again);
    dmfDestroy(first);
  } catch (const FuzzFatal&) {
    dmfAbandonLoadForRecovery();
    qvFatalRecover();
  }
  return 0;
}
