// Test support of the control tests: the GUI with the real control types on an 800 by 600
// screen, mouse and keys through the window layer, and registered functions that log their calls.
#pragma once
#include <string>
#include <vector>

#include "tests/qvgui/gui_fixture.h"
#include "tests/support/scripted_input.h"

namespace guitest {

inline std::vector<std::string> g_log;
inline void logCall(const char* what, gadget* g) { g_log.push_back(std::string(what) + " " + g->name); }

class ControlTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_NE(scriptedinput::window(800, 600), nullptr);
    guiShutdown();
    start(800, 600);
    guiInstallControls();
    static const struct {
      const char* name;
      QVGFUNC fn;
    } kFns[] = {{"press", [](gadget* g) { logCall("press", g); }},
                {"release", [](gadget* g) { logCall("release", g); }},
                {"change", [](gadget* g) { logCall("change", g); }},
                {"enter", [](gadget* g) { logCall("enter", g); }},
                {"click", [](gadget* g) { logCall("click", g); }},
                {"dblclk", [](gadget* g) { logCall("dblclk", g); }},
                {"ended", [](gadget* g) { logCall("ended", g); }},
                {"user", [](gadget* g) { logCall("user", g); }}};
    for (const auto& f : kFns) qvgRegisterFunction(f.name, f.fn);
    scriptedinput::moveTo(799, 599);
    scriptedinput::inputPass();
    g_log.clear();
  }
  // One frame after the input pass: zones registered while drawing are dispatched at its end.
  void inputFrame(gadget* list, int ticks = 1) {
    scriptedinput::inputPass();
    frame(list, ticks);
  }
  void press(gadget* list, int x, int y) {
    scriptedinput::moveTo(x, y);
    scriptedinput::leftButton(true, x, y);
    inputFrame(list);
  }
  void release(gadget* list, int x, int y) {
    scriptedinput::moveTo(x, y);
    scriptedinput::leftButton(false, x, y);
    inputFrame(list);
  }
  void click(gadget* list, int x, int y) {
    press(list, x, y);
    release(list, x, y);
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
  }
};

using Log = std::vector<std::string>;

}  // namespace guitest
