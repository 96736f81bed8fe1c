// Fuzz target: arbitrary bytes as a cursor file and as a window script with every control type. Bad scripts are fatal by
// design: the fatal hook throws, which ends the input; what was built is freed either way.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matfile.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/script_fuzz.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_guiscript");
  mkdir((g_dir + "/gui").c_str(), 0700);
  mkdir((g_dir + "/gui/mats").c_str(), 0700);
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.info.opacity = 1.0f;
  std::vector<uint8_t> bytes = matfileWrite(&d);
  for (const char* m : {"panel", "cursor"}) fuzzWriteFile(g_dir + "/gui/mats/" + m, bytes.data(), bytes.size());
  qvScreenWidth = 800;
  qvScreenHeight = 600;
  qvfsInit("");
  qvmatInit(256);
  qvSetFatalHook(fuzzThrowOnFatal);
  // Every control type is read; 3-D boxes put their frames in a scene of their own.
  guiSetScene(qvscnCreate());
  guiInstallControls();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/gui/f.cur", data, size) || !fuzzWriteFile(g_dir + "/gui/f.wnd", data, size)) return 0;
  try {
    guiOpenCursors("f");
    for (GUICURSOR* c = guiFindCursor("default"); c; c = nullptr)
      if (c->width < 0 && c->height < 0 && c->hotX == 0x7FFFFFFF) abort();  // touches the record
  } catch (const FuzzFatal&) {
    qvFatalRecover();
  }
  try {
    gadget* w = guiOpenWnd("f");
    guiDestroyGadgets(w);
  } catch (const FuzzFatal&) {
    qvFatalRecover();
  }
  guiFreeExtraWindows();
  guiFreeCursors();
  guiFreeFades();
  return 0;
}
