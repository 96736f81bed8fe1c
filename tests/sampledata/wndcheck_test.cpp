// The builder refuses a window script whose text gadget names no font: such a gadget draws no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/command_output.h"

namespace fs = std::filesystem;

namespace {

TEST(SampleWindowScripts, ATextGadgetWithoutAFontStopsTheBuilder) {
  const fs::path home = fs::path(TORVANE_TEST_HOME) / "sample-wndcheck-test";
  fs::remove_all(home);
  fs::create_directories(home);
  fs::copy(TORVANE_DATA_SOURCE, home / "src", fs::copy_options::recursive);
  // The sound page's label without its font, one line of a script that the set ships.
  const fs::path page = home / "src/gui/audioop.wnd";
  std::ifstream in(page, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const size_t label = text.find("TEXT SFX_TEXT");
  ASSERT_NE(label, std::string::npos);
  const size_t font = text.find(" FONT ", label);
  ASSERT_NE(font, std::string::npos);
  text.erase(font, text.find('\n', font) + 1 - font);
  std::ofstream(page, std::ios::binary | std::ios::trunc) << text;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(label), '\n'));

  const std::string out = commandOutput("TORVANE_SAMPLE_CACHE= '" TORVANE_SAMPLEDATA_TOOL "' '" + (home / "src").string() +
                                        "' '" + (home / "out").string() + "' 2>&1");
  EXPECT_NE(out.find("(exit"), std::string::npos) << out;
  EXPECT_NE(out.find("audioop.wnd: line " + std::to_string(line) + ": TEXT SFX_TEXT shows a text but names no FONT"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(home / "out/torvane.xfs"));
  fs::remove_all(home);
}

// A caption in words that is no "$$$$" key would stay English in every language, and a key that
// a table lacks would too in that language: either stops the builder.
TEST(SampleWindowScripts, ACaptionNoTableTranslatesStopsTheBuilder) {
  const fs::path home = fs::path(TORVANE_TEST_HOME) / "sample-wndcheck-xlt-test";
  fs::remove_all(home);
  fs::create_directories(home);
  fs::copy(TORVANE_DATA_SOURCE, home / "src", fs::copy_options::recursive);
  const fs::path menu = home / "src/gui/ng_main.wnd";
  std::ifstream in(menu, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const size_t quit = text.find("CAPTION $$$$Quit");
  const size_t demo = text.find("CAPTION $$$$Demo");
  ASSERT_NE(quit, std::string::npos);
  ASSERT_NE(demo, std::string::npos);
  const int quitLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(quit), '\n'));
  const int demoLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(demo), '\n'));
  text.replace(quit, 16, "CAPTION Quit");
  text.replace(demo, 16, "CAPTION $$$$Demonstration");
  std::ofstream(menu, std::ios::binary | std::ios::trunc) << text;
  ASSERT_LT(demoLine, quitLine);

  std::string out = commandOutput("TORVANE_SAMPLE_CACHE= '" TORVANE_SAMPLEDATA_TOOL "' '" + (home / "src").string() + "' '" +
                                  (home / "out").string() + "' 2>&1");
  EXPECT_NE(out.find("(exit"), std::string::npos) << out;
  EXPECT_NE(out.find("ng_main.wnd: line " + std::to_string(demoLine) + ": caption \"Demonstration\" has no russian translation"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(home / "out/torvane.xfs"));

  // With the key put back, the plain English caption is the breach.
  text.replace(text.find("CAPTION $$$$Demonstration"), 25, "CAPTION $$$$Demo");
  std::ofstream(menu, std::ios::binary | std::ios::trunc) << text;
  out = commandOutput("TORVANE_SAMPLE_CACHE= '" TORVANE_SAMPLEDATA_TOOL "' '" + (home / "src").string() + "' '" +
                      (home / "out").string() + "' 2>&1");
  EXPECT_NE(out.find("ng_main.wnd: line " + std::to_string(quitLine) + ": caption \"Quit\" is not a translated text"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(home / "out/torvane.xfs"));
  fs::remove_all(home);
}

}  // namespace
