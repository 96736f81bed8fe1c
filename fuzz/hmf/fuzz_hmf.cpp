// Fuzz target: arbitrary bytes as a hierarchy file, read into a template over a mesh and a model
// the harness provides, then cloned, moved, turned, hit-tested and freed. Bad script text is fatal
// by design: the fatal hook throws, the harness closes the script and starts the pools again.
#include "fuzz/hmf/hobj_fuzz.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = hobjfuzz::setUp("fuzz_hmf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/hmf/x.hmf", data, size)) return 0;
  hobjfuzz::startPools();
  try {
    HOBJ* h = CreateHOBJ("x", 100, 0, -100, 1);
    const int32_t angles[3] = {16384, 100, -7};
    SetHOBJAngles(h, angles);
    MoveHOBJTo(h, -5.5f, 1e30f, 3.0f);
    const VEC3 from{-1000, 0, 0}, to{1000, 0, 0};
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling) HitTestFrameBox(n->frame, n->box.bounds, &from, &to);
    FreeHOBJ(h);
  } catch (const FuzzFatal&) {
    hobjAbandonLoadForRecovery();
    qvFatalRecover();
  }
  hobjfuzz::stopPools();
  return 0;
}
