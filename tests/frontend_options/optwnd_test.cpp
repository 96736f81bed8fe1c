// The sample set's options and editor window scripts on the recording device: the options window
// opens its pages and keeps the page shown between openings; the editor's window shows the
// player model's values in its fields and carries its four button windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/frontend/feoptions.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/qvgui/controls_fixture.h"

namespace {

class OptionWindows : public guitest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    for (const char* m : {"hand", "btnup", "btndown", "btnhi", "track", "knob", "listrow", "barbg", "bar"}) material(m, 0);
    for (const auto& f : std::filesystem::directory_iterator(TORVANE_DATA_SOURCE "/gui"))
      if (f.path().extension() == ".wnd" || f.path().extension() == ".cur")
        std::filesystem::copy_file(f.path(), data + "/gui/" + f.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(data + "/scripts");
    for (const char* f : {"model.txt", "tyrdat.dat"})
      std::filesystem::copy_file(std::string(TORVANE_DATA_SOURCE "/scripts/") + f, data + "/scripts/" + f);
    guiOpenCursors("cursors");
    feRegisterOptionScreens();
  }
  void TearDown() override {
    feEditSetModel(nullptr, nullptr);
    feEditDropBackups();
    ControlTest::TearDown();
  }
  std::string text(gadget* list, const char* name) {
    gadget* g = guiFindGadget(list, name);
    return g && g->type == GUI_INPUT ? guiCast<GINPUT>(g)->buffer : "(none)";
  }
};

TEST_F(OptionWindows, PagesOpenAndTheLastShownComesBack) {
  gadget* w = guiOpenWnd("opigbg");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(feOptionPageCount(), 3);
  ASSERT_NE(w->next, nullptr);
  EXPECT_EQ(w->next->name, "audioop");
  frame(w);
  qvgFindFunction("SetOptionWindow")(guiFindGadget(w, "DETAIL"));
  EXPECT_EQ(feOptionPageShown(), 1);
  EXPECT_NE(guiFindGadget(w, "TEXDETAIL"), nullptr);
  frame(w);
  guiDestroyGadgets(w);
  w = guiOpenWnd("opigbg");
  ASSERT_NE(w->next, nullptr);
  EXPECT_EQ(w->next->name, "detailop");
  EXPECT_EQ(w->next->next, nullptr);
  guiDestroyGadgets(w);
}

TEST_F(OptionWindows, EditorShowsTheModelAndItsButtons) {
  gsInitModels();
  GSMODEL* m = gsCreateModel("KESTREL");
  ASSERT_NE(m, nullptr);
  feEditSetModel(m, "KESTREL");
  gadget* w = guiOpenWnd("model");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(text(w, "IDLE_REVS_VAL"), "900");
  EXPECT_EQ(text(w, "MASS_VAL"), "1000.000000");
  EXPECT_EQ(text(w, "NO_OF_GEARS"), "6");
  EXPECT_EQ(text(w, "INERTIA_VALY"), "1600.000000");
  EXPECT_EQ(text(w, "STIFFNESS_VAL"), "40000.000");
  EXPECT_EQ(text(w, "ATT_LABEL"), "FRONTLEFT");
  EXPECT_EQ(text(w, "ENGINE_TYPE"), "HAWK16V");
  int windows = 0;
  for (gadget* g = w->next; g; g = g->next) ++windows;
  EXPECT_EQ(windows, 4);
  ASSERT_NE(guiFindGadget(w, "StrutSelect"), nullptr);
  qvgFindFunction("SelectStrut")(guiFindGadget(w, "StrutSelect"));
  EXPECT_EQ(text(w, "ATT_LABEL"), "FRONTRIGHT");
  frame(w);
  guiDestroyGadgets(w);
  feEditSetModel(nullptr, nullptr);
  gsDestroyModel(m);
}

}  // namespace
