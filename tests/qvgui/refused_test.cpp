// Records the heap refuses while a script is read: the fatal report names the type as the scripts'
// reports spell it, and the script line.
#include <cstddef>
#include <string>

#include "engine/qvcore/qvmem.h"
#include "gamelibs/qvgui/ctlint.h"
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;

using gui_controls_Refused = ControlTest;

// Refuses the try allocations of one size: the record of the type under test (the window's and
// the viewport's sizes differ from every control's).
size_t g_refusedSize = 0;
int refuseOneSize(size_t size, int kind) { return kind == QVALLOC_TRY && size == g_refusedSize; }

TEST_F(gui_controls_Refused, ARefusedRecordIsFatalWithItsTypeAndLine) {
  const struct {
    size_t size;
    const char* opener;
    const char* message;
  } rows[] = {
      {sizeof(GWINDOW), nullptr, "Unable to alloc Window at 1 (reading gui\\t.wnd)"},
      {sizeof(GBUTTON), "BUTTON", "Unable to alloc Button at 2 (reading gui\\t.wnd)"},
      {sizeof(GTEXT), "TEXT", "Unable to alloc Text at 2 (reading gui\\t.wnd)"},
      {sizeof(GSLIDER), "SLIDER", "Unable to alloc Slider at 2 (reading gui\\t.wnd)"},
      {sizeof(GBITLIST), "BITLIST", "Unable to alloc BitList at 2 (reading gui\\t.wnd)"},
      {sizeof(GINPUT), "INPUT", "Unable to alloc Input at 2 (reading gui\\t.wnd)"},
      {sizeof(GUSERBOX), "USERBOX", "Unable to alloc UserBox at 2 (reading gui\\t.wnd)"},
      {sizeof(G3DBOX), "3DBOX", "Unable to alloc 3DBox at 2 (reading gui\\t.wnd)"},
      {sizeof(GVIDEOBOX), "VIDEOBOX", "Unable to alloc VideoBox at 2 (reading gui\\t.wnd)"},
  };
  for (const auto& r : rows) {
    std::string script = "WINDOW w\n";
    if (r.opener) script += std::string(" ") + r.opener + " g\n END" + r.opener + "\n";
    script += "ENDWINDOW\n";
    g_refusedSize = r.size;
    qvSetAllocFailForTest(&refuseOneSize);
    const std::string got = openFatal(script);
    qvSetAllocFailForTest(nullptr);
    EXPECT_EQ(got, r.message) << script;
  }

  put("gui/refused.cur", "CURSOR hand cursor 0 0 1 1 4 2 24 24\n");
  g_refusedSize = sizeof(GUICURSOR);
  qvSetAllocFailForTest(&refuseOneSize);
  try {
    guiOpenCursors("refused");
    ADD_FAILURE();
  } catch (const guitest::FatalError& e) {
    qvFatalRecover();
    EXPECT_EQ(guitest::messageOf(e.what()), "Unable to alloc Cursor at 1 (reading gui\\refused.cur)");
  }
  qvSetAllocFailForTest(nullptr);
  EXPECT_EQ(guiFindCursor("hand"), nullptr);
}

}  // namespace
