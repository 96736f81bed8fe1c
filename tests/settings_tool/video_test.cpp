// The Video page: devices and their modes, the resolution rule, the depth and filter lists, and the
// values saved and loaded for the application in the bottom list.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/settings_tool/tool_fixture.h"

namespace {

// Plays the player against the form model: the tests describe a machine with useMachine, store an
// application's values, start the model, then set a combo's index and call its change handler.
// Results are read from the model's controls and, after OK, Apply or Cancel, from the store.
// Machine and stored values must be in place before start(), which fills the lists and selects
// from them. Tests that loop over cases rewrite, delete or rename what the case before stored, so
// that old values cannot pass for new ones.
const std::vector<PLGFXMODE> kModes = {
    {320, 240, 16, 60},  {640, 480, 16, 60},  {800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 600, 16, 60},
    {640, 480, 8, 60},   {640, 480, 24, 60},  {800, 600, 24, 60}, {640, 480, 32, 60},  {1024, 768, 32, 60},
};

// Holds only the modes of the depth chosen in BppCombo, so the result changes after
// BppComboChange.
std::vector<std::string> modesOf(const TConfig& t) { return t.ModeCombo.items; }

using VideoPage = ToolTest;

TEST_F(VideoPage, DevicesTheirIdsAndTheDepthsTheyRender) {
  PLGFXRECADAPTER second = recAdapter(false, 0x42, kModes);
  second.devices[0].perspectiveTextures = second.devices[1].perspectiveTextures = 0;  // never listed
  PLGFXRECADAPTER third = recAdapter(false, 0x43, kModes);
  third.info.has3d = 0;  // never listed
  PLGFXRECADAPTER fourth = recAdapter(false, 0x44, kModes);
  useMachine({recAdapter(true, 0, kModes), second, third, fourth});
  addApp("Alpha");
  auto t = start();
  ASSERT_EQ(t->video.devices.size(), 2u);
  // The name keeps the adapter's place on the machine: the fourth adapter is "Display 4" although
  // it is second in the list.
  EXPECT_EQ(t->DeviceCombo.items, (std::vector<std::string>{"Primary display", "Display 4"}));
  EXPECT_EQ(t->video.devices[0].guid[0], 0xFF);
  EXPECT_TRUE(t->video.devices[0].primary);
  EXPECT_EQ(t->video.devices[1].guid[5], 0x44);
  EXPECT_EQ(t->DeviceDesc.text, "First card");
  // 16 and 32 bits only: the 24- and 8-bit modes that the adapter reports are not offered.
  EXPECT_EQ(t->BppCombo.items, (std::vector<std::string>{"16 bpp", "32 bpp"}));
  t->BppCombo.index = 1;
  t->BppComboChange();
  EXPECT_EQ(modesOf(*t), (std::vector<std::string>{"640 x 480", "1024 x 768"}));
  // Of the ten modes in kModes five are 16-bit and two are 32-bit, which makes 7; the two adapters
  // left out add none.
  EXPECT_EQ(t->video.modes.size(), 14u);  // 7 of each listed device
}

TEST_F(VideoPage, TheResolutionRuleFiltersTheModeList) {
  struct Case {
    uint32_t minW, minH, maxW, maxH;
    std::vector<std::string> modes;
  };
  // A bound of 0 sets no limit, and the bounds are inclusive: a minimum width of 640 keeps 640 x
  // 480. With 800, 0, 1024, 700 the height drops 1024 x 768 and the width drops 1280 x 600, which
  // leaves 800 x 600 alone.
  const Case cases[] = {
      {0, 0, 0, 0, {"320 x 240", "640 x 480", "800 x 600", "1024 x 768", "1280 x 600"}},
      {640, 0, 0, 0, {"640 x 480", "800 x 600", "1024 x 768", "1280 x 600"}},
      {0, 0, 800, 0, {"320 x 240", "640 x 480", "800 x 600"}},
      {0, 480, 0, 600, {"640 x 480", "800 x 600", "1280 x 600"}},
      {800, 0, 1024, 700, {"800 x 600"}},
      {2000, 0, 0, 0, {}},
  };
  useMachine({recAdapter(true, 0, kModes)});
  for (const Case& c : cases) {
    plregFlushCache();
    addApp("Alpha");
    // All four bounds are written in every case, zeros included, because the cases share one
    // application and a bound left from the case before would filter too.
    setNumber("Alpha", "minxrez", c.minW);
    setNumber("Alpha", "minyrez", c.minH);
    setNumber("Alpha", "maxxrez", c.maxW);
    setNumber("Alpha", "maxyrez", c.maxH);
    auto t = start();
    EXPECT_EQ(modesOf(*t), c.modes) << c.minW << " " << c.minH << " " << c.maxW << " " << c.maxH;
  }
}

TEST_F(VideoPage, SavedValuesGoToTheStoreAndLoadBack) {
  useMachine({recAdapter(true, 0, kModes), recAdapter(false, 0x42, kModes)});
  addApp("Alpha");
  auto t = start();
  // Nothing stored: the game's own mode, 640 x 480 at 16 bits, on the primary display.
  EXPECT_EQ(t->ModeCombo.text(), "640 x 480");
  EXPECT_EQ(t->DeviceCombo.index, 0);
  t->ModeCombo.index = t->ModeCombo.find("800 x 600");
  t->ModeComboChange();
  t->ClickDynamic();
  t->Filter.index = 1;
  t->FilterClick();
  t->OKClick();
  EXPECT_TRUE(t->closed);
  // What the player changed is written (the mode with its depth); what it left stays missing.
  EXPECT_EQ(number("Alpha", "Preferred Width"), 800u);
  EXPECT_EQ(number("Alpha", "Preferred Height"), 600u);
  EXPECT_EQ(number("Alpha", "Preferred BPP"), 16u);
  EXPECT_EQ(number("Alpha", "Dynamic Textures"), 1u);
  EXPECT_EQ(number("Alpha", "filter"), 1u);
  for (const char* untouched : {"Preferred Video Device", "Windowed", "Mix Method", "Preferred Spatialisation Method",
                                "Preferred Audio Device", "CD Audio Input Mixer", "Preferred CD Device"})
    EXPECT_FALSE(has("Alpha", untouched)) << untouched;

  regResetForTests();
  auto again = start();
  EXPECT_EQ(again->ModeCombo.text(), "800 x 600");
  EXPECT_TRUE(again->Dynamic.checked);
  EXPECT_EQ(again->Filter.index, 1);
  // Loading stored values must not count as a change, or closing the form untouched would ask to
  // save.
  EXPECT_FALSE(again->changed);
  EXPECT_FALSE(again->Apply.enabled);
}

TEST_F(VideoPage, ANonPrimaryOrNonWindowedDeviceSavesFullScreen) {
  PLGFXRECADAPTER noWindow = recAdapter(true, 0, kModes);
  noWindow.info.canRenderWindowed = 0;
  struct Case {
    std::vector<PLGFXRECADAPTER> machine;
    int device;
    uint32_t windowed;
    uint8_t storedGuid;  // 0: none stored
    uint8_t guidByte;    // 0: none written
  };
  // A device stored before, other than the one chosen, makes the choice a change; a device that
  // cannot render windowed saves full screen even when nothing else changed.
  const Case cases[] = {
      {{recAdapter(true, 0, kModes), recAdapter(false, 0x42, kModes)}, 0, 1, 0x42, 0xFF},
      {{recAdapter(true, 0, kModes), recAdapter(false, 0x42, kModes)}, 1, 0, 0xFF, 0x42},
      {{noWindow}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    plregFlushCache();
    regResetForTests();
    // The cases share one application name. Without the delete, the device saved by the second
    // case would still be there in the third, which expects none.
    plregDeleteKey("SOFTWARE\\Pelmora\\Alpha");
    useMachine(c.machine);
    addApp("Alpha");
    if (c.storedGuid) setBinary("Alpha", "Preferred Video Device", std::vector<uint8_t>(16, c.storedGuid));
    // Stores the opposite of the expected result, so that the check after Apply passes only if the
    // value was really written.
    setNumber("Alpha", "Windowed", 1 - c.windowed);
    auto t = start();
    t->DeviceCombo.index = c.device;
    t->DeviceComboChange();
    EXPECT_EQ(t->FullScreen.enabled, c.windowed == 1);
    // Only the first case gets here: it starts from a stored Windowed of 0, and the click turns
    // full screen off, so 1 is saved. In the other two the box is disabled and the 0 comes from
    // the device itself.
    if (c.windowed == 1) t->ClickFullScreen();  // back to windowed: the stored full screen is changed
    t->ApplyClick();
    EXPECT_FALSE(t->Apply.enabled);
    EXPECT_EQ(number("Alpha", "Windowed"), c.windowed) << c.device;
    // value() gives an empty vector for a missing value, so the third case checks that an
    // unchanged device is not written even though Windowed is.
    EXPECT_EQ(value("Alpha", "Preferred Video Device"), c.guidByte ? std::vector<uint8_t>(16, c.guidByte) : std::vector<uint8_t>{});
    // The stored device is chosen again at the next start.
    regResetForTests();
    EXPECT_EQ(start()->DeviceCombo.index, c.device);
  }
}

TEST_F(VideoPage, PointFilteringIsListedFirstAndAStoredFilterOutOfRangeSelectsIt) {
  struct Case {
    uint32_t caps;
    uint32_t stored;
    size_t items;
    int selected;
  };
  const Case cases[] = {
      {PLGFX_FILTER_POINT | PLGFX_FILTER_LINEAR, 1, 2, 1},
      {PLGFX_FILTER_POINT | PLGFX_FILTER_LINEAR, 2, 2, 0},  // equal to the count: the first
      {PLGFX_FILTER_LINEAR, 1, 2, 1},                        // linear only still lists point first
      {PLGFX_FILTER_POINT, 1, 1, 0},
  };
  for (const Case& c : cases) {
    plregFlushCache();
    PLGFXRECADAPTER a = recAdapter(true, 0, kModes);
    // Both device entries get the same caps, so that the result does not depend on which of them
    // the page reads.
    a.devices[0].filterCaps = a.devices[1].filterCaps = c.caps;
    useMachine({a});
    addApp("Alpha");
    setNumber("Alpha", "filter", c.stored);
    auto t = start();
    ASSERT_EQ(t->Filter.items.size(), c.items);
    EXPECT_EQ(t->Filter.items[0], kCfgFilterPoint);
    // The stored number is an index into the list and is valid only below the item count: 1
    // selects the second of two items, but falls back to 0 when point filtering is the only item.
    EXPECT_EQ(t->Filter.index, c.selected) << c.caps << " " << c.stored;
  }
}

TEST_F(VideoPage, EachMissingValueReadsItsOwnDefault) {
  useMachine({recAdapter(true, 0, kModes)});
  addApp("Alpha");
  // Windowed 1 stored alone: Dynamic and filter must not take its value.
  setNumber("Alpha", "Windowed", 1);
  // Width and height are stored without a depth. The mode exists at 16 and at 32 bits, so the
  // depth shown below can only be the default.
  setNumber("Alpha", "Preferred Width", 1024);
  setNumber("Alpha", "Preferred Height", 768);
  auto t = start();
  EXPECT_EQ(t->BppCombo.text(), "16 bpp");
  EXPECT_EQ(t->ModeCombo.text(), "1024 x 768");
  EXPECT_FALSE(t->Dynamic.checked);
  EXPECT_EQ(t->Filter.index, 0);
  EXPECT_FALSE(t->FullScreen.checked);
}

TEST_F(VideoPage, CancelAsksOkAndApplySaveWithoutAsking) {
  useMachine({recAdapter(true, 0, kModes)});
  struct Case {
    const char* action;
    std::vector<bool> answers;
    size_t questions;
    bool saved;
  };
  const Case cases[] = {
      {"cancel", {true}, 1, true}, {"cancel", {false}, 1, false}, {"ok", {}, 0, true},
      {"apply", {}, 0, true},     {"unchanged cancel", {}, 0, false},
  };
  for (const Case& c : cases) {
    plregFlushCache();
    regResetForTests();
    // The two cancel cases differ only in their answer, so it goes into the name: "App cancel1"
    // and "App cancel0". Each case has an application of its own, and a width saved by one cannot
    // be found by another.
    std::string name = std::string("App ") + c.action + (c.answers.empty() || c.answers[0] ? "1" : "0");
    addApp(name);
    // The box outlives the loop, so the questions are cleared for the count below; the captions
    // are not, which is why the last one is checked.
    box.asked.clear();
    box.answers = c.answers;
    auto t = start(name);
    if (strcmp(c.action, "unchanged cancel") != 0) {
      t->ModeCombo.index = t->ModeCombo.find("800 x 600");
      t->ModeComboChange();
      EXPECT_TRUE(t->Apply.enabled);
    }
    if (strcmp(c.action, "apply") == 0) {
      t->ApplyClick();
      EXPECT_FALSE(t->Apply.enabled);
      EXPECT_FALSE(t->closed);
    } else if (strcmp(c.action, "ok") == 0) {
      t->OKClick();
    } else {
      // Both kinds of cancel end here; the unchanged one must close without a question.
      t->CancelClick();
    }
    EXPECT_EQ(box.asked.size(), c.questions) << c.action;
    if (c.questions) {
      EXPECT_EQ(box.asked[0], "Settings have been changed - would you like to save them?");
      EXPECT_EQ(box.captions.back(), "KUV Config Utility");
    }
    EXPECT_EQ(has(name, "Preferred Width"), c.saved) << c.action;
    // Holds after a No as well: refusing to save drops the change instead of leaving it pending.
    EXPECT_FALSE(t->changed);
  }
}

TEST_F(VideoPage, ChoosingAnotherApplicationAsksForTheOneShownSoFar) {
  useMachine({recAdapter(true, 0, kModes)});
  addApp("Alpha");
  addApp("Beta");
  setNumber("Beta", "Preferred Width", 1024);
  setNumber("Beta", "Preferred Height", 768);
  // Without this the fake box answers No, and Alpha would be left without a width.
  box.answers = {true};
  auto t = start();
  t->ModeCombo.index = t->ModeCombo.find("800 x 600");
  t->ModeComboChange();
  t->AppCombo.index = 1;
  // The combo already points at Beta when the handler runs, so the pending 800 x 600 must be saved
  // under the application shown before, not under the one now selected.
  t->AppComboChange();
  EXPECT_EQ(box.asked.size(), 1u);
  EXPECT_EQ(number("Alpha", "Preferred Width"), 800u);
  EXPECT_EQ(number("Beta", "Preferred Width"), 1024u);
  EXPECT_EQ(t->ModeCombo.text(), "1024 x 768");
  EXPECT_FALSE(t->Apply.enabled);
}

TEST_F(VideoPage, EmptyListsWriteNoModeAndNoDeviceDisablesThePage) {
  // A device without a mode at the rule: the depth picked is written, no width or height.
  useMachine({recAdapter(true, 0, kModes)});
  addApp("Alpha");
  // Wider than the widest mode, 1280, so the list is empty at both depths.
  setNumber("Alpha", "minxrez", 5000);
  auto t = start();
  EXPECT_TRUE(t->ModeCombo.items.empty());
  t->ClickDynamic();
  t->BppCombo.index = 1;
  t->BppComboChange();
  t->OKClick();
  EXPECT_FALSE(has("Alpha", "Preferred Width"));
  EXPECT_FALSE(has("Alpha", "Preferred Height"));
  EXPECT_EQ(number("Alpha", "Preferred BPP"), 32u);
  EXPECT_EQ(number("Alpha", "Dynamic Textures"), 1u);

  // No device at all: the page is disabled and OK still saves the sound values.
  plregFlushCache();
  regResetForTests();
  PLGFXRECADAPTER flat = recAdapter(true, 0, kModes);
  // The only adapter loses its 3D support, which leaves the device list empty.
  flat.info.has3d = 0;
  useMachine({flat});
  addApp("Beta");
  audio.offered = {fakeDevice("Soft", 0, PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN)};
  // Alpha was added earlier in this test, so the application to show is named.
  auto none = start("Beta");
  EXPECT_FALSE(none->DeviceCombo.enabled);
  EXPECT_FALSE(none->BppCombo.enabled);
  EXPECT_FALSE(none->Filter.enabled);
  EXPECT_FALSE(none->Dynamic.enabled);
  // The first entry is "None" and not the offered "Soft", as the name stored at the end shows.
  none->AudioDeviceCombo.index = 0;
  none->AudioDeviceComboChange();
  none->OKClick();
  EXPECT_FALSE(has("Beta", "Preferred Video Device"));
  EXPECT_FALSE(has("Beta", "Windowed"));
  EXPECT_EQ(text("Beta", "Preferred Audio Device Name"), "None");
}

}  // namespace
