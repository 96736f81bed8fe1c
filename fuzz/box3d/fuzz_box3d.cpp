// Fuzz target: arbitrary bytes as the model file of a 3-D box, written as "box3d\x.dmf",
// "box3d\x.bmf" and "box3d\x.hmf" and set as the shapes of three boxes of a window that turn by
// themselves; the window is drawn twice on the recording device and the shapes are dropped. Bad
// script text is fatal by design: the fatal hook throws, the harness abandons the read and goes on.
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/model_fuzz.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
std::string g_dir;
gadget* g_window = nullptr;
G3DBOX* g_boxes[3] = {};
const char* const kShapes[3] = {"box3d\\x.dmf", "box3d\\x.bmf", "box3d\\x.hmf"};

void drawFrame() {
  qvvpBeginScene(nullptr);
  guiBeginFrame(1);
  guiDrawWindows(g_window);
  qvvpEndScene();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = modelfuzz::setUp("fuzz_box3d");
  mkdir((g_dir + "/box3d").c_str(), 0700);
  qvScreenWidth = 800;
  qvScreenHeight = 600;
  guiInit(64);
  guiSetScene(qvscnCreate());
  guiInstallControls();
  std::string wnd = "WINDOW w\n";
  for (const char* name : {"d", "b", "h"})
    wnd += std::string(" 3DBOX ") + name + "\n  AT 10 10\n  SIZE 300 200\n  OBJPOS 0 0 30\n  CAMPOS 0 0 -10\n"
           "  DATAVEC 100 200 300\n  MOVEMETHOD ROTATE\n END3DBOX\n";
  wnd += "ENDWINDOW\n";
  if (!fuzzWriteText(g_dir + "/gui/boxes.wnd", wnd.c_str())) abort();
  g_window = guiOpenWnd("boxes");
  int i = 0;
  for (gadget* g = g_window ? g_window->firstChild : nullptr; g && i < 3; g = g->next) g_boxes[i++] = guiCast<G3DBOX>(g);
  if (i != 3) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  for (const char* ext : {"dmf", "bmf", "hmf"})
    if (!fuzzWriteFile(g_dir + "/box3d/x." + ext, data, size)) return 0;
  for (int i = 0; i < 3; ++i) {
    try {
      guiBox3DSetShape(g_boxes[i], kShapes[i]);
    } catch (const FuzzFatal&) {
      hmfAbandonLoadForRecovery();
      qvFatalRecover();
    }
  }
  drawFrame();
  drawFrame();
  // The next input's files share these names: nothing of them stays loaded.
  for (G3DBOX* b : g_boxes) guiBox3DSetShape(b, "");
  if (hmfLoadedCount() != 0) abort();
  return 0;
}
