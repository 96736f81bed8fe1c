// Fuzz target: arbitrary bytes as the attribute block of a model description, read by the
// attribute reader on a parser the harness owns; the record is then copied onto a node and
// released. Bad text is fatal by design: the fatal hook throws and the harness closes its parser.
#include "fuzz/hmf/hobj_fuzz.h"
#include "fuzz/support/script_fuzz.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = hobjfuzz::setUp("fuzz_objattr");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/dmf/x.txt", data, size)) return 0;
  hobjfuzz::startPools();
  FSHANDLE f = qvfsOpen("dmf\\x.txt", QVFS_READ);
  PARSER* p = f ? parOpen(f) : nullptr;
  if (p) {
    try {
      DMF* model = dmfCreate();
      ReadObjAttr(p, model);
      HOBJECT* n = AllocHOBJECT();
      if (n && model->user_data) CopyObjAttr(static_cast<OBJATTR*>(n->user), static_cast<OBJATTR*>(model->user_data));
      FreeHOBJECT(n);
      dmfDestroy(model);
    } catch (const FuzzFatal&) {
      qvFatalRecover();
    }
    parClose(p);
  }
  if (f) qvfsClose(f);
  hobjfuzz::stopPools();
  return 0;
}
