// The options pages' functions on gadgets made in code: the music slider's off range, the detail
// toggles and texture detail, and the control page's choice of control by data string.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvaudio/rec/aerec.h"
#include "engine/qvio/qvfs.h"
#include "game/frontend/feoptions.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "gamelibs/qvgui/gui.h"

namespace {

// Each test gets an empty window and the registry of the option screens' functions. Gadgets are
// added by the names that the page functions look up, and those functions are then called by name,
// so no window script is needed.
class OptionPages : public testing::Test {
 protected:
  void SetUp() override {
    // The path is set before qvfsShutdown, so that LoadOptions below starts from the sample data
    // whatever an earlier test had left open.
    setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
    qvfsShutdown();
    LoadOptions();
    qvgRegistryCreate(200);
    feRegisterOptionScreens();
    window_ = guiAllocGadget(nullptr, GUI_WINDOW);
  }
  void TearDown() override {
    feResetControlPage();
    guiDestroyGadgets(window_);
    qvgRegistryFree();
  }
  // The caller passes the type twice, as T and as the type argument; they have to agree, since the
  // new gadget is cast to T. The change name has an effect for sliders alone, and a slider without
  // one gets a function that does nothing.
  template <class T>
  T* add(uint32_t type, const char* name, const char* change = nullptr) {
    gadget* g = guiAllocGadget(window_, type);
    g->name = name;
    if constexpr (T::kType == GUI_SLIDER) {
      T* s = guiCast<T>(g);
      s->change = change ? qvgFindFunction(change) : &guiDoNothing;
    }
    return guiCast<T>(g);
  }
  // A missing function fails the test here, but ASSERT_NE leaves just this helper: the calling
  // test runs on.
  void call(const char* function, gadget* g) {
    QVGFUNC f = qvgFindFunction(function);
    ASSERT_NE(f, nullptr) << function;
    f(g);
  }
  gadget* window_ = nullptr;
};

TEST_F(OptionPages, MusicBelowTheOffLineIsStoredOffAndStopped) {
  GSLIDER* music = add<GSLIDER>(GUI_SLIDER, "musiclevel", "ChangeMusicVolume");
  add<GSLIDER>(GUI_SLIDER, "sfxlevel", "ChangeSFXVolume");
  Options.musicVolume = -1000;
  call("CreateAudioOpWnd", window_);
  EXPECT_EQ(music->minimum, -5000.0f);
  EXPECT_EQ(music->value, -1000.0f);
  // A made-up channel number: were it 0 already, the check after the move would prove nothing.
  Game.musicChannel = 7;
  // The off line lies between -4600 and -4400: the first is stored as OPT_MUSIC_OFF instead of its
  // own value, the second as it is.
  guiSliderSetValue(music, -4600);
  EXPECT_EQ(Options.musicVolume, OPT_MUSIC_OFF);
  EXPECT_EQ(Game.musicChannel, 0);
  guiSliderSetValue(music, -4400);
  EXPECT_EQ(Options.musicVolume, -4400.0f);
}

// On the recording audio double: turning the music off stops its channel, and turning it back up
// starts the track's music again at the slider's level.
TEST_F(OptionPages, MusicTurnedBackUpPlaysAgain) {
  // The process id keeps test runs going on side by side out of each other's folder.
  const std::string dir = testing::TempDir() + "optmusic_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/audio");
  { std::ofstream(dir + "/audio/bank.cfg") << "\n"; }
  setenv("QENAPPDATA", dir.c_str(), 1);
  qvfsShutdown();
  aerecReset();
  InitSound();
  // InitSound has run on the temporary folder; the path goes back to the sample data before that
  // folder is removed.
  setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
  qvfsShutdown();
  std::filesystem::remove_all(dir);
  GSLIDER* music = add<GSLIDER>(GUI_SLIDER, "musiclevel", "ChangeMusicVolume");
  add<GSLIDER>(GUI_SLIDER, "sfxlevel", "ChangeSFXVolume");
  Options.musicVolume = -1000;
  call("CreateAudioOpWnd", window_);
  snprintf(Game.musicName, sizeof Game.musicName, "%s", "game_music2");
  Game.musicChannel = Loop2DSample(Game.musicName);
  // Kept because turning the music off sets Game.musicChannel to 0, while the log names the
  // channel that was stopped.
  const uint16_t first = Game.musicChannel;
  ASSERT_NE(first, 0);
  // Drops the calls made by starting the music, so the counts below belong to the slider alone.
  aerecClearLog();
  guiSliderSetValue(music, -4600);
  EXPECT_EQ(Options.musicVolume, OPT_MUSIC_OFF);
  EXPECT_EQ(Game.musicChannel, 0);
  ASSERT_EQ(aerecCallsOf("aeStopChannel").size(), 1u);
  EXPECT_EQ(aerecCallsOf("aeStopChannel")[0].args, "2d " + std::to_string(first));
  EXPECT_EQ(aerecCount("aePlayChannel"), 0);
  aerecClearLog();
  guiSliderSetValue(music, -4400);
  EXPECT_EQ(Options.musicVolume, -4400.0f);
  EXPECT_NE(Game.musicChannel, 0);
  EXPECT_EQ(aerecCount("aePlayChannel"), 1);
  const std::vector<AERECCALL> trigger = aerecCallsOf("aeSetChannelTrigger");
  ASSERT_EQ(trigger.size(), 1u);
  EXPECT_EQ(trigger[0].args, "2d " + std::to_string(Game.musicChannel) + " 1");  // looped, as it started
  const std::vector<AERECCALL> volume = aerecCallsOf("aeSetChannelVolume");
  ASSERT_FALSE(volume.empty());
  // Several volume calls may be logged; the last one decides what is heard.
  EXPECT_NE(volume.back().args.find("-4400"), std::string::npos) << volume.back().args;
  // Moving within the heard range only changes the level: no second music channel.
  guiSliderSetValue(music, -3000);
  // The log was not cleared since the music restarted, so the 1 is that restart and this move
  // added none.
  EXPECT_EQ(aerecCount("aePlayChannel"), 1);
  ShutdownSound();
  aerecReset();
}

TEST_F(OptionPages, DetailTogglesAndTextureDetail) {
  GBUTTON* shadows = add<GBUTTON>(GUI_BUTTON, "SHADOWS");
  add<GBUTTON>(GUI_BUTTON, "TRACKS");
  add<GTEXT>(GUI_TEXT, "SUNFLARE");  // a gadget of another type counts as missing
  GSLIDER* tex = add<GSLIDER>(GUI_SLIDER, "TEXDETAIL", "ChangeTexDetail");
  Options.flags = OPT_SHADOWS;
  Options.detail = 1;
  call("CreateDetailOpWnd", window_);
  EXPECT_EQ(shadows->current, 1);
  EXPECT_EQ(tex->maximum, 3.0f);
  EXPECT_EQ(tex->value, 1.0f);
  // 2.6 is stored as 3, so the value is rounded; cutting it off would give 2. At this top setting
  // the game's own texture detail is 0.
  guiSliderSetValue(tex, 2.6f);
  EXPECT_EQ(Options.detail, 3);
  EXPECT_EQ(GetGameTextureDetail(), 0);
  // The toggle is changed without calling any handler: the page's destroy function reads the
  // toggles and builds the flags from them.
  shadows->current = 0;
  call("DestroyDetailOpWnd", window_);
  // TRACKS off as its toggle is; SUNFLARE and HIDETAIL have no toggle and are set.
  EXPECT_EQ(Options.flags, OPT_SUNFLARE | OPT_HIDETAIL);
}

TEST_F(OptionPages, ClickControlTakesOnlyAnIndexInsideTheSet) {
  LoadVehicleControlType("control", 1);
  ASSERT_EQ(GetNumVehicleControls(), 8);
  // More rows than the eight controls loaded, so that the page has spare ones to hide.
  for (int i = 0; i < CONTROLBIND_MAX; ++i) {
    for (const char* format : {"CONTROL%d", "A_CHOICE%d", "B_CHOICE%d"}) {
      char name[32];
      snprintf(name, sizeof name, format, i);
      add<GBUTTON>(GUI_BUTTON, name);
    }
  }
  call("CreateControlOpWnd", window_);
  GBUTTON* a1 = guiCast<GBUTTON>(guiFindGadget(window_, "A_CHOICE1"));
  EXPECT_FALSE(a1->flags & GF_HIDDEN);
  EXPECT_TRUE(guiFindGadget(window_, "A_CHOICE9")->flags & GF_HIDDEN);
  EXPECT_EQ(guiFindGadget(window_, "B_CHOICE9")->caption, " ");
  gadget* click = guiAllocGadget(window_, GUI_BUTTON);
  // With eight controls the valid indexes are 0 to 7, so 8 is the first one past the end. "1x"
  // starts with a valid index but has text after it, and the last number is too large for a 32-bit
  // int.
  for (const char* bad : {"-1", "8", "x", "", "1x", "99999999999"}) {
    click->dataString = bad;
    call("ClickControl", click);
    EXPECT_EQ(feControlWaiting(), -1) << bad;
  }
  click->dataString = "1";
  call("ClickControl", click);
  EXPECT_EQ(feControlWaiting(), 1);
  EXPECT_EQ(a1->caption, "PRESS A KEY");
  EXPECT_EQ(a1->current, 1);
  // TURN is analog: both choices wait.
  EXPECT_EQ(guiFindGadget(window_, "B_CHOICE1")->caption, "PRESS A KEY");
  // Clicking another control restores the first one's captions.
  click->dataString = "2";
  call("ClickControl", click);
  EXPECT_EQ(feControlWaiting(), 2);
  EXPECT_NE(a1->caption, "PRESS A KEY");
  // Control 2 waits for a single input, so its second choice does not ask for a key.
  EXPECT_NE(guiFindGadget(window_, "B_CHOICE2")->caption, "PRESS A KEY");
}

}  // namespace
