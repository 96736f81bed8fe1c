// The sample set's options and editor window scripts on the recording device: the options window
// opens its pages and keeps the page shown between openings; the editor's window shows the
// player model's values in its fields and carries its four button windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/frontend/feoptions.h"
#include "game/general/controls.h"
#include "platform/input/plinput.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "game/hud/hud.h"
#include "tests/qvgui/controls_fixture.h"

namespace {

class OptionWindows : public guitest::ControlTest {
 public:
  // One frame of input and drawing, for runners that play the player.
  void playerFrame(gadget* list) { inputFrame(list); }

 protected:
  void SetUp() override {
    // The axis test has a game pad plugged in before the input layer starts.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test.find("Axis") != std::string::npos) {
      ASSERT_NE(scriptedinput::window(800, 600), nullptr);
      // The platform's joystick layer must be up to take a virtual pad.
      ASSERT_EQ(plinInit(), PLIN_OK);
      pad_ = plinInjectJoystickAttach("Test Pad", 2, 4, 0);
      ASSERT_GT(pad_, 0);
    }
    ControlTest::SetUp();
    for (const char* m : {"hand", "btnup", "btndown", "btnhi", "track", "knob", "listrow", "barbg", "bar"}) material(m, 0);
    for (const auto& f : std::filesystem::directory_iterator(TORVANE_DATA_SOURCE "/gui"))
      if (f.path().extension() == ".wnd" || f.path().extension() == ".cur")
        std::filesystem::copy_file(f.path(), data + "/gui/" + f.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(data + "/scripts");
    for (const char* f : {"model.txt", "tyrdat.dat", "control.txt"})
      std::filesystem::copy_file(std::string(TORVANE_DATA_SOURCE "/scripts/") + f, data + "/scripts/" + f);
    guiOpenCursors("cursors");
    feRegisterOptionScreens();
  }
  void TearDown() override {
    feEditSetModel(nullptr, nullptr);
    feEditDropBackups();
    ControlTest::TearDown();
    plinInjectJoystickDetachAll();
  }
  int pad_ = 0;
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
  // Closing the options window saves the options into the overlay.
  char key[QVFS_MAXNAME];
  ASSERT_TRUE(qvfsMakeKey("Torvane.cfg", key));
  EXPECT_TRUE(std::filesystem::exists(qvfsOverlayFilePath(key)));
  EXPECT_FALSE(std::filesystem::exists(data + "/torvane.cfg"));
}

// Every on/off toggle of the option pages (shadows, tyre tracks, sun flare, texture detail,
// automatic gears) looks plainly different on and off: its two pictures differ by a wide margin
// of colour, and on is the brighter to the eye.
TEST_F(OptionWindows, TheTogglesShowOnAndOffPlainly) {
  // A slot's mean of one channel over its four corners.
  auto mean = [](const GADGETMAT& m, int shift) {
    int sum = 0;
    for (uint32_t c : m.colours) sum += static_cast<int>((c >> shift) & 0xFF);
    return sum / 4;
  };
  auto luminance = [&](const GADGETMAT& m) { return 0.3 * mean(m, 16) + 0.59 * mean(m, 8) + 0.11 * mean(m, 0); };
  int toggles = 0;
  for (const char* page : {"detailop", "controlop"}) {
    gadget* w = guiOpenWnd(page);
    ASSERT_NE(w, nullptr) << page;
    for (gadget* g = w->firstChild; g; g = g->next) {
      if (g->type != GUI_BUTTON || !(g->flags & GB_TOGGLE)) continue;
      ++toggles;
      const GADGETMAT &off = g->slots[0], &on = g->slots[1];
      int distance = 0;
      for (int shift : {0, 8, 16}) distance += std::abs(mean(on, shift) - mean(off, shift));
      EXPECT_GE(distance, 100) << page << " " << g->name;
      EXPECT_GE(luminance(on) - luminance(off), 30.0) << page << " " << g->name;
    }
    guiDestroyGadgets(w);
  }
  EXPECT_EQ(toggles, 5);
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

// The editor as a player uses it: a value typed into a field is kept when the player leaves the
// field by Tab or by clicking Save, without Return; Save writes the file and says so.
TEST_F(OptionWindows, LeavingAFieldKeepsItsValueAndSaveSaysItSaved) {
  gsInitModels();
  GSMODEL* m = gsCreateModel("KESTREL");
  ASSERT_NE(m, nullptr);
  feEditSetModel(m, "KESTREL");
  static OptionWindows* self;
  self = this;
  // The buttons lie at the bottom of the 800 by 600 screen: the device's back buffer is as large.
  VIDMODE* mode = nullptr;
  const VIDMODEREQ want{800, 600, 32, 0, 1};
  ASSERT_EQ(qvdevFindMode(&want, &mode), 0);
  ASSERT_EQ(qvdevSetMode(mode), 0);
  // The editor's window runs in this runner: the player's clicks and keys, frame by frame.
  feSetWindowRunner([](gadget* window, int, void (*afterFrame)(), const int* done) {
    auto step = [&](int frames) {
      for (int i = 0; i < frames && !*done; ++i) {
        self->playerFrame(window);
        afterFrame();
      }
    };
    auto click = [&](int x, int y) {
      scriptedinput::moveTo(x, y);
      scriptedinput::leftButton(true, x, y);
      step(1);
      scriptedinput::leftButton(false, x, y);
      step(1);
    };
    // The fields at x 142..242: MAX_TORQUE_VAL at y 346, IDLE_REVS_VAL at 372; Save at (160, 560).
    click(192, 384);
    for (uint32_t k : {0x0Au, 0x06u, 0x0Bu}) scriptedinput::tap(k);  // 9 5 0
    step(4);
    scriptedinput::tap(0x0F);  // Tab
    step(2);
    click(192, 358);
    for (uint32_t k : {0x05u, 0x0Bu}) scriptedinput::tap(k);  // 4 0
    step(4);
    click(220, 577);
  });
  feOpenCarEditor();
  feSetWindowRunner(nullptr);
  EXPECT_EQ(feWindowResult(), 2);
  ASSERT_NE(m->engines, nullptr);
  EXPECT_EQ(m->engines->def->idleRevs, 950);
  EXPECT_EQ(m->engines->def->maxTorque, 40);
  EXPECT_EQ(std::string(hudGetMessage()), "MODEL SAVED scripts\\model.txt");
  char key[QVFS_MAXNAME];
  ASSERT_TRUE(qvfsMakeKey("scripts\\model.txt", key));
  std::ifstream saved(qvfsOverlayFilePath(key), std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("MAX_TORQUE 40"), std::string::npos) << all;
  EXPECT_NE(all.find("IDLE_REVS 950"), std::string::npos) << all;
  feEditSetModel(nullptr, nullptr);
  gsDestroyModel(m);
}

// Re-binding: a key of another control is refused and shows the error for 50 ticks, during
// which every input is ignored; then a free key binds the control.
TEST_F(OptionWindows, UsedKeyIsRefusedForFiftyTicks) {
  InitGameTexts("");
  LoadVehicleControlType("control", 1);
  gadget* w = guiOpenWnd("controlop");
  ASSERT_NE(w, nullptr);
  CONTROLBIND* set = GetVehicleControls();
  ASSERT_STREQ(set[2].input1, "PCKB_30_KEY");  // GEAR_UP on A
  EXPECT_FALSE(guiFindGadget(w, "A_CHOICE3")->flags & GF_HIDDEN);
  EXPECT_TRUE(guiFindGadget(w, "A_CHOICE8")->flags & GF_HIDDEN);
  qvgFindFunction("ClickControl")(guiFindGadget(w, "A_CHOICE3"));  // GEAR_DOWN
  EXPECT_EQ(feControlWaiting(), 3);
  inputFrame(w);  // the wait takes inputs from the frame after the one that opened it
  scriptedinput::tap(0x1E);  // A
  inputFrame(w, 10);
  EXPECT_EQ(feControlErrorTicks(), 50);
  EXPECT_EQ(guiFindGadget(w, "ERROR2")->caption, "IN USE");
  EXPECT_EQ(guiFindGadget(w, "ERROR1")->caption, std::string(set[2].text1));
  for (int i = 0; i < 4; ++i) {
    scriptedinput::tap(0x10);  // Q: free, but the error still shows
    inputFrame(w, 10);
    EXPECT_EQ(feControlWaiting(), 3) << i;
  }
  EXPECT_STREQ(set[3].input1, "PCKB_44_KEY");
  inputFrame(w, 10);
  EXPECT_EQ(feControlErrorTicks(), 0);
  EXPECT_EQ(guiFindGadget(w, "ERROR1")->caption, "\n");
  scriptedinput::tap(0x10);
  inputFrame(w, 10);
  EXPECT_EQ(feControlWaiting(), -1);
  EXPECT_STREQ(set[3].input1, "PCKB_16_KEY");
  EXPECT_EQ(guiFindGadget(w, "A_CHOICE3")->caption, std::string(set[3].text1));
  // Closing the page writes the bindings to the overlay.
  guiDestroyGadgets(w);
  char key[QVFS_MAXNAME];
  ASSERT_TRUE(qvfsMakeKey("control.txt", key));
  std::ifstream saved(qvfsOverlayFilePath(key));
  std::string all((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("\"GEAR_DOWN\" \"PCKB\" \"PCKB_16_KEY\""), std::string::npos) << all;
}

// Re-binding as a player does it, with the mouse and the keys: the slot says that it waits, the
// click that opened it is not taken, Escape gives the old binding back without the options'
// own Escape acting, two keys bind the throttle, and a mouse click binds a button without also
// pressing the button under the pointer. control.txt then holds exactly these bindings.
TEST_F(OptionWindows, RebindingTakesOnlyWhatThePlayerChose) {
  InitGameTexts("");
  LoadVehicleControlType("control", 1);
  gadget* w = guiOpenWnd("controlop");
  ASSERT_NE(w, nullptr);
  gadget* keys = open("WINDOW keys\n BUTTON done\n  AT 0 0\n  SIZE 0 0\n  HOTKEY ESC\n  ONPRESS press\n"
                      " ENDBUTTON\nENDWINDOW\n",
                      "keys");
  guiAttachWindow(w, keys);
  guiEnableHotKeys();
  CONTROLBIND* set = GetVehicleControls();
  // The page at (215, 50): DRIVE's first slot at (365, 58), GEAR_UP's at (365, 130), Defaults at (225, 508).
  const int driveX = 450, driveY = 75, gearY = 147, defaultsX = 315, defaultsY = 525;
  press(w, driveX, driveY);
  EXPECT_EQ(feControlWaiting(), 0);
  EXPECT_EQ(guiFindGadget(w, "A_CHOICE0")->caption, "PRESS A KEY");
  EXPECT_EQ(guiFindGadget(w, "B_CHOICE0")->caption, "PRESS A KEY");
  inputFrame(w);
  release(w, driveX, driveY);
  inputFrame(w);
  EXPECT_EQ(feControlWaiting(), 0) << "the opening click is not bound";
  EXPECT_STREQ(set[0].input1, "PCKB_121_KEY");
  take();
  scriptedinput::tap(0x01);  // Escape
  inputFrame(w);
  inputFrame(w);
  EXPECT_EQ(feControlWaiting(), -1);
  EXPECT_STREQ(set[0].input1, "PCKB_121_KEY");
  EXPECT_STREQ(set[0].input2, "PCKB_113_KEY");
  EXPECT_EQ(guiFindGadget(w, "A_CHOICE0")->caption, std::string(set[0].text1));
  EXPECT_TRUE(take().empty()) << "the Escape that cancels does not also close the options";

  click(w, driveX, driveY);
  inputFrame(w);
  scriptedinput::tap(0x11);  // W
  inputFrame(w);
  EXPECT_EQ(feControlWaitingSecond(), 1);
  EXPECT_EQ(guiFindGadget(w, "B_CHOICE0")->caption, "PRESS A KEY");
  scriptedinput::tap(0x1F);  // S
  inputFrame(w);
  EXPECT_EQ(feControlWaiting(), -1);
  EXPECT_STREQ(set[0].input1, "PCKB_17_KEY");
  EXPECT_STREQ(set[0].input2, "PCKB_31_KEY");

  click(w, driveX, gearY);  // GEAR_UP
  inputFrame(w);
  EXPECT_EQ(feControlWaiting(), 2);
  click(w, defaultsX, defaultsY);  // the click is the answer: Defaults does not act
  inputFrame(w);
  EXPECT_EQ(feControlWaiting(), -1);
  EXPECT_STREQ(set[2].input1, "MOUSE_L_BUTTON");
  EXPECT_STREQ(set[2].deviceClass, "MOUSE");
  EXPECT_STREQ(set[0].input1, "PCKB_17_KEY") << "the defaults were not loaded";
  guiDisableHotKeys();
  guiDetachGadget(keys);
  guiDestroyGadgets(keys);
  guiDestroyGadgets(w);
  char key[QVFS_MAXNAME];
  ASSERT_TRUE(qvfsMakeKey("control.txt", key));
  std::ifstream saved(qvfsOverlayFilePath(key), std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            "BEGINVEHICLE\r\r\n"
            "   CONTROL \"DRIVE\" \"PCKB\" \"PCKB_17_KEY\" \"PCKB_31_KEY\" \r\r\n"
            "   CONTROL \"TURN\" \"PCKB\" \"PCKB_117_KEY\" \"PCKB_120_KEY\" \r\r\n"
            "   CONTROL \"GEAR_UP\" \"MOUSE\" \"MOUSE_L_BUTTON\" \"\" \r\r\n"
            "   CONTROL \"GEAR_DOWN\" \"PCKB\" \"PCKB_44_KEY\" \"\" \r\r\n"
            "   CONTROL \"REAR_CAM\" \"PCKB\" \"PCKB_46_KEY\" \"\" \r\r\n"
            "   CONTROL \"RESET_CAR\" \"PCKB\" \"PCKB_19_KEY\" \"\" \r\r\n"
            "   CONTROL \"HAND_BRAKE\" \"PCKB\" \"PCKB_57_KEY\" \"\" \r\r\n"
            "   CONTROL \"VIEW\" \"PCKB\" \"PCKB_47_KEY\" \"\" \r\r\n"
            "ENDVEHICLE\r\r\n");
}

// An analog control bound with an axis shows the axis in both choices.
TEST_F(OptionWindows, AxisBindsBothChoicesWithOneText) {
  ASSERT_EQ(jsJoystickPresent(), 1);
  LoadVehicleControlType("control", 1);
  gadget* w = guiOpenWnd("controlop");
  ASSERT_NE(w, nullptr);
  scriptedinput::inputPass();
  qvgFindFunction("ClickControl")(guiFindGadget(w, "A_CHOICE1"));  // TURN
  ASSERT_EQ(feControlWaiting(), 1);
  inputFrame(w, 1);
  plinInjectJoystickAxis(pad_, 0, 65535);
  inputFrame(w, 1);
  EXPECT_EQ(feControlWaiting(), -1);
  CONTROLBIND* set = GetVehicleControls();
  EXPECT_STREQ(set[1].input1, "PCJOY_0_XAXIS");
  EXPECT_STREQ(set[1].input2, "");
  EXPECT_STREQ(set[1].text1, set[1].text2);
  EXPECT_EQ(guiFindGadget(w, "A_CHOICE1")->caption, guiFindGadget(w, "B_CHOICE1")->caption);
  EXPECT_EQ(guiFindGadget(w, "B_CHOICE1")->caption, std::string(set[1].text1));
  guiDestroyGadgets(w);
}

}  // namespace
