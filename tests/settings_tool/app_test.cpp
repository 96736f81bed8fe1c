// The application list and the Application page: which keys are listed, the name on the command
// line, the rules, adding and deleting applications.
#include <gtest/gtest.h>

#include "tests/settings_tool/tool_fixture.h"

namespace {

using Applications = ToolTest;

TEST_F(Applications, KeysWithConfigurableAreListedWhateverItsValue) {
  addApp("Torvane");
  addApp("beta");
  setNumber("beta", "Configurable", 0);
  // "Gamma" gets a rule but no "Configurable" value, so it must stay off the list; "beta" has the
  // value, though it is 0, and is listed.
  addApp("Gamma", false);
  setNumber("Gamma", "minxrez", 640);
  auto t = start();
  // The order ignores case: by byte value "Torvane" would come before "beta".
  EXPECT_EQ(t->AppList.items, (std::vector<std::string>{"beta", "Torvane"}));
  EXPECT_EQ(t->AppCombo.items, t->AppList.items);
  EXPECT_EQ(t->AppCombo.index, 0);
  EXPECT_TRUE(t->applicationPageVisible);
  EXPECT_EQ(t->caption, kCfgCaption);
  EXPECT_FALSE(t->terminated);
}

TEST_F(Applications, TheNameOnTheCommandLineListsOnlyThatApplication) {
  addApp("Torvane");
  addApp("Other");
  // The name is matched without regard to case. The list shows the key's own spelling, while the
  // caption repeats what was typed, as in "TORVANE Config".
  for (const char* name : {"Torvane", "TORVANE"}) {
    auto t = start(name);
    EXPECT_EQ(t->AppCombo.items, std::vector<std::string>{"Torvane"});
    EXPECT_FALSE(t->applicationPageVisible);
    EXPECT_FALSE(t->AppCombo.visible);
    EXPECT_EQ(t->caption, std::string(name) + " Config");
    EXPECT_FALSE(t->terminated);
  }
  // Checked before the failing start, so that the single notice counted below can only come from
  // "Missing".
  EXPECT_TRUE(box.told.empty());
  EXPECT_TRUE(start("Missing")->terminated);
  ASSERT_EQ(box.told.size(), 1u);
  // The name is expected between angle quotes, which are one byte each in cp1251.
  EXPECT_NE(box.told[0].find("\xABMissing\xBB"), std::string::npos) << box.told[0];
  EXPECT_NE(box.told[0].find("pemcor Torvane"), std::string::npos) << box.told[0];
}

TEST_F(Applications, NothingConfigurableEndsTheToolWithANoticeSayingHowToGetSomething) {
  // A key exists, but without "Configurable" it does not count, so the list is empty and the tool
  // ends.
  addApp("Plain", false);
  auto t = start();
  EXPECT_TRUE(t->terminated);
  EXPECT_TRUE(t->AppCombo.items.empty());
  // In the form's language: "Нет приложений для настройки." and the command that names one.
  ASSERT_EQ(box.told.size(), 1u);
  EXPECT_EQ(box.told[0].rfind("\xCD\xE5\xF2 \xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE9", 0), 0u) << box.told[0];
  EXPECT_NE(box.told[0].find("pemcor Torvane"), std::string::npos) << box.told[0];
}

TEST_F(Applications, TheRuleShowsEachMissingValueAsZeroAndSavesWhatIsTyped) {
  addApp("Alpha");
  setNumber("Alpha", "maxxrez", 800);
  auto t = start();
  // Setting the page does not notify the form by itself, so the tests call the change handler
  // after it, as a click on the tab would.
  t->page = CFG_PAGE_APPLICATION;
  t->PageControl1Change();
  // The bottom list is locked while the Application page is shown, and is released again at the
  // end of this test on the Video page.
  EXPECT_FALSE(t->AppCombo.enabled);
  t->AppList.index = 0;
  t->AppListClick();
  EXPECT_EQ(t->AppName.text, "Alpha");
  EXPECT_EQ(t->MinWidth.text, "0");
  EXPECT_EQ(t->MinHeight.text, "0");
  EXPECT_EQ(t->MaxWidth.text, "800");
  EXPECT_EQ(t->MaxHeight.text, "0");  // not the value shown before it
  t->MinWidth.text = "640";
  t->MinHeight.text = "wide";  // no number: 0, not the number before it
  // Leading blanks are skipped and reading stops at the first character that is no digit, so this
  // saves 1024.
  t->MaxWidth.text = " 1024x";
  t->MaxHeight.text = "";
  // The name differs from the key only in case, so the values go to "Alpha".
  t->AppName.text = "ALPHA";
  t->SaveClick();
  EXPECT_EQ(number("Alpha", "minxrez"), 640u);
  EXPECT_EQ(number("Alpha", "minyrez"), 0u);
  EXPECT_EQ(number("Alpha", "maxxrez"), 1024u);
  EXPECT_EQ(number("Alpha", "maxyrez"), 0u);
  EXPECT_EQ(t->AppList.items, std::vector<std::string>{"Alpha"});  // other case: nothing added
  t->page = CFG_PAGE_VIDEO;
  t->PageControl1Change();
  EXPECT_TRUE(t->AppCombo.enabled);
}

TEST_F(Applications, SaveWithAnEmptyNameDoesNothingANewNameIsAdded) {
  addApp("Beta");
  auto t = start();
  t->page = CFG_PAGE_APPLICATION;
  t->PageControl1Change();
  std::string before = text("Beta", "Configurable");
  t->AppName.text = "";
  t->SaveClick();
  EXPECT_EQ(t->AppList.items.size(), 1u);
  t->AppName.text = "Alpha";
  t->MinWidth.text = "800";
  t->SaveClick();
  // "Alpha" sorts in front, which moves "Beta" from index 0 to 1. The bottom list's index has to
  // move along, or it would silently switch to the new application.
  EXPECT_EQ(t->AppList.items, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(t->AppCombo.items, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(t->AppList.index, 0);
  EXPECT_EQ(t->AppCombo.text(), "Beta");  // the bottom list keeps its application
  // Saving a new name also writes "Configurable", the value that gets it listed at the next start.
  EXPECT_EQ(number("Alpha", "Configurable"), 1u);
  EXPECT_EQ(number("Alpha", "minxrez"), 800u);
}

TEST_F(Applications, OkSavesToTheBottomApplicationAfterAnotherWasNamed) {
  addApp("Alpha");
  addApp("Beta");
  auto t = start();
  ASSERT_EQ(t->AppCombo.text(), "Alpha");
  // This edit belongs to "Alpha" and stays unsaved while other applications are named, clicked and
  // saved on the Application page. OK must still write it to "Alpha" and to no other key.
  t->ModeCombo.index = 1;
  t->ModeComboChange();
  t->page = CFG_PAGE_APPLICATION;
  t->PageControl1Change();
  t->AppName.text = "Beta";
  t->AppNameChange();
  t->AppListClick();
  t->AppName.text = "Gamma";
  t->SaveClick();
  t->page = CFG_PAGE_VIDEO;
  t->PageControl1Change();
  t->OKClick();
  EXPECT_TRUE(has("Alpha", "Preferred Width"));
  EXPECT_FALSE(has("Beta", "Preferred Width"));
  EXPECT_FALSE(has("Gamma", "Preferred Width"));
}

TEST_F(Applications, DeletingMovesTheSelectionsToTheNeighbour) {
  struct Case {
    std::vector<std::string> apps;
    const char* remove;
    int comboBefore;
    std::vector<std::string> left;
    int comboAfter;
    // The text expected in the name field. It follows the neighbour of the deleted entry, not the
    // bottom list: in the third case the bottom list stays on "C3", now at index 1, while the
    // field reads "B2".
    const char* name;
  };
  const Case cases[] = {
      {{"A1", "B2", "C3"}, "A1", 0, {"B2", "C3"}, 0, "B2"},  // the first: the one that took its place
      {{"A1", "B2", "C3"}, "c3", 2, {"A1", "B2"}, 1, "B2"},  // the last: the new last
      {{"A1", "B2", "C3"}, "A1", 2, {"B2", "C3"}, 1, "B2"},  // not the bottom one: it stays chosen
      {{"A1"}, "A1", 0, {}, -1, ""},                         // the only one: nothing left
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case has to clear what the one before left; the
    // first, for example, leaves "B2" and "C3".
    plregFlushCache();
    regResetForTests();
    plregDeleteKey("SOFTWARE\\Pelmora\\A1");
    plregDeleteKey("SOFTWARE\\Pelmora\\B2");
    plregDeleteKey("SOFTWARE\\Pelmora\\C3");
    for (const std::string& a : c.apps) addApp(a);
    // The yes has to be in place before DeleteClick asks; with a no the key would stay.
    box.answers = {true};
    auto t = start();
    t->AppCombo.index = c.comboBefore;
    t->page = CFG_PAGE_APPLICATION;
    t->PageControl1Change();
    t->AppName.text = c.remove;
    t->DeleteClick();
    EXPECT_EQ(t->AppList.items, c.left) << c.remove;
    EXPECT_EQ(t->AppCombo.items, c.left) << c.remove;
    EXPECT_EQ(t->AppCombo.index, c.comboAfter) << c.remove;
    EXPECT_EQ(t->AppName.text, c.name) << c.remove;
    EXPECT_FALSE(has(c.remove, "Configurable"));
  }
}

// Deleting the application the pages show: its unsaved edits go with its key; the pages show the
// one the bottom list chose instead, and OK brings no deleted key back nor writes the edits there.
TEST_F(Applications, DeletingTheShownApplicationShowsTheNextAndSavesNothingOfTheDeleted) {
  for (const char* app : {"Alpha", "Beta"}) addApp(app);
  setNumber("Beta", "Preferred Width", 800);
  setNumber("Beta", "Preferred Height", 600);
  auto t = start();
  ASSERT_EQ(t->AppCombo.text(), "Alpha");
  // An unsaved edit on "Alpha", with a mode unlike Beta's 800 x 600, so that it would show if it
  // were carried over to "Beta".
  t->ModeCombo.index = t->ModeCombo.find("1024 x 768");
  t->ModeComboChange();
  t->page = CFG_PAGE_APPLICATION;
  t->PageControl1Change();
  t->AppName.text = "Alpha";
  box.answers = {true};
  t->DeleteClick();
  EXPECT_EQ(t->AppCombo.text(), "Beta");
  EXPECT_EQ(t->ModeCombo.text(), "800 x 600");  // Beta's values
  EXPECT_FALSE(t->changed);
  t->page = CFG_PAGE_VIDEO;
  t->PageControl1Change();
  t->OKClick();
  // Checked after OK, since saving to the deleted application would create its key again.
  EXPECT_NE(plregOpenKey("SOFTWARE\\Pelmora\\Alpha"), PLREG_OK);
  // Had the dropped edit been written to the newly chosen application, this would be 1024.
  EXPECT_EQ(number("Beta", "Preferred Width"), 800u);
  // The only application deleted while shown: nothing is shown, and nothing is written.
  t = start();
  ASSERT_EQ(t->AppCombo.text(), "Beta");
  t->ModeCombo.index = t->ModeCombo.find("1024 x 768");
  t->ModeComboChange();
  t->AppName.text = "Beta";
  box.answers = {true};
  t->DeleteClick();
  EXPECT_EQ(t->AppCombo.index, -1);
  // With index -1 there is no application to save to, so OK must write nothing, even though a mode
  // was picked before the delete.
  t->OKClick();
  EXPECT_NE(plregOpenKey("SOFTWARE\\Pelmora\\Beta"), PLREG_OK);
}

TEST_F(Applications, DeleteAsksAndNoKeepsTheKeyAnUnlistedNameAsksNothing) {
  addApp("Alpha");
  auto t = start();
  // A name that is not in the list has nothing to delete, so no question comes up.
  t->AppName.text = "Nobody";
  t->DeleteClick();
  EXPECT_TRUE(box.asked.empty());
  // The lower-case name still finds "Alpha", so this time the question is asked, once, and the no
  // leaves both key and list entry in place.
  t->AppName.text = "alpha";
  box.answers = {false};
  t->DeleteClick();
  ASSERT_EQ(box.asked.size(), 1u);
  EXPECT_EQ(box.asked[0], "Are you sure you want to delete configuration for this application?");
  EXPECT_EQ(box.captions.back(), "KUV Config Utility");
  EXPECT_TRUE(has("Alpha", "Configurable"));
  EXPECT_EQ(t->AppList.items.size(), 1u);
}

}  // namespace
