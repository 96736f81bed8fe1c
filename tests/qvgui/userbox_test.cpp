// User boxes: the game's function runs outside the GUI's viewports, never while the box is off
// the screen; without one only the background is drawn.
#include "engine/qvgrph/qvvp.h"
#include "tests/qvgui/controls_fixture.h"

namespace {
using guitest::ControlTest;
using guitest::Log;

using gui_controls_UserBox = ControlTest;

bool g_outside = false;
void userDraw(gadget* g) {
  g_outside = qvvpGetCurrent() == nullptr;
  guitest::logCall("user", g);
}

TEST_F(gui_controls_UserBox, TheFunctionRunsOutsideTheViewportsAndNotOffScreen) {
  qvgRegisterFunction("userdraw", &userDraw);
  gadget* w = open(
      "WINDOW w\n USERBOX box\n  AT 100 100\n  SIZE 100 50\n  MAT panel 0 0 1 1\n  USERFUNC userdraw\n"
      "  ONTRAN LR 0 1 none\n ENDUSERBOX\n USERBOX plain\n  SIZE 10 10\n ENDUSERBOX\nENDWINDOW\n");
  gadget* box = guiFindGadget(w, "box");
  ASSERT_NE(guiCast<GUSERBOX>(box)->ownViewport, nullptr);
  // The entry slide starts a screen to the left: the box is wholly off it at first.
  int firstCall = 0;
  for (int f = 1; f <= 50 && !firstCall; ++f) {
    frame(w);
    if (!guitest::g_log.empty()) firstCall = f;
  }
  // x = 100 - 800 * d * d / 2500 with d = 51 - f: its right edge (x + 100, just past its last
  // column) reaches 0 at d = 25, where it still covers nothing; at d = 24 it is on the screen.
  EXPECT_EQ(firstCall, 27);
  EXPECT_TRUE(g_outside);
  EXPECT_EQ(take(), (Log{"user box"}));  // the plain box calls nothing
  guiDestroyGadgets(w);
}

}  // namespace
