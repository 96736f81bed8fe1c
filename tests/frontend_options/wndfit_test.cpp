// Every window script of the sample set at the two display sizes a player meets, 640 by 480 and
// 800 by 600, drawn with the game's real fonts: each caption is drawn, and each text lies inside
// the gadget that draws it; the gadgets of a window, and the options pages beside the options
// window's own buttons, do not overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvscene/qvscene.h"
#include "tests/qvgui/controls_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<QVFONTDRAW> g_draws;
std::vector<std::string> g_texts;
void collect(const QVFONTDRAW* d) {
  g_draws.push_back(*d);
  g_texts.emplace_back(d->text);
  g_draws.back().text = nullptr;  // the text lives in g_texts
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The names of the materials and cursors the scripts use, for stand-in materials.
std::set<std::string> materialsOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) {
    const std::string ext = f.path().extension().string();
    if (ext != ".wnd" && ext != ".cur") continue;
    std::ifstream in(f.path());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string key, a, b;
      words >> key >> a >> b;
      key = upper(key);
      if (key == "MAT" || key == "HIMAT") names.insert(a);
      if (key == "MAT+ID") names.insert(b);
      if (key == "CURSOR" && ext == ".cur") names.insert(b);
    }
  }
  return names;
}

// The pictures the scripts' BITMAT lines name, for stand-in bitmaps.
std::set<std::string> bitmapsOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) {
    if (f.path().extension() != ".wnd") continue;
    std::ifstream in(f.path());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string key, name;
      words >> key >> name;
      if (upper(key) == "BITMAT") names.insert(name);
    }
  }
  return names;
}

// A 4 x 4 grey 24-bit bitmap file.
std::string standInBitmap() {
  std::string b(54 + 4 * 12, '\x80');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  for (size_t i = 0; i < 54; ++i) b[i] = 0;
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 4);
  put32(22, 4);
  b[26] = 1;
  b[28] = 24;
  return b;
}

struct RECT4 {
  int l, t, r, b;
};
bool overlap(const RECT4& a, const RECT4& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }
RECT4 rectOf(const gadget* g, int ox = 0, int oy = 0) { return {g->x + ox, g->y + oy, g->x + ox + g->width, g->y + oy + g->height}; }

// Gadgets that take a place of their own on the screen: every one but a window, a user box the
// game draws into, a 3-D box (it may sit behind a button as its picture) and a caption-less text
// (a frame or a panel behind others).
bool placed(const gadget* g) {
  if (g->type == GUI_WINDOW || g->type == GUI_USERBOX || g->type == GUI_3DBOX) return false;
  if (g->width <= 1 || g->height <= 1) return false;
  if (g->type == GUI_TEXT && (g->caption.empty() || blank(g->caption))) return false;
  return true;
}

void childrenOf(gadget* g, std::vector<gadget*>* out) {
  for (gadget* c = g->firstChild; c; c = c->next) {
    out->push_back(c);
    // Texts hold gadgets placed in the window's space too.
    if (c->type == GUI_TEXT) childrenOf(c, out);
  }
}

class WindowFit : public guitest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    for (const std::string& m : materialsOf(TORVANE_DATA_SOURCE "/gui")) material(m.c_str(), 0);
    for (std::string b : bitmapsOf(TORVANE_DATA_SOURCE "/gui")) {
      std::replace(b.begin(), b.end(), '\\', '/');
      fs::create_directories(fs::path(data + "/" + b).parent_path());
      std::ofstream(data + "/" + b + ".bmp", std::ios::binary) << standInBitmap();
    }
    for (const auto& f : fs::directory_iterator(TORVANE_DATA_SOURCE "/gui")) {
      const std::string ext = f.path().extension().string();
      if (ext == ".wnd" || ext == ".cur" || ext == ".ini")
        fs::copy_file(f.path(), data + "/gui/" + f.path().filename().string(), fs::copy_options::overwrite_existing);
      if (ext == ".wnd") scripts.push_back(f.path().stem().string());
    }
    std::sort(scripts.begin(), scripts.end());
    qvfontSetDrawHook(&collect);
    scene = qvscnCreate();
    guiSetScene(scene);
  }
  void TearDown() override {
    qvfontSetDrawHook(nullptr);
    ControlTest::TearDown();
    guiSetScene(nullptr);
    qvscnDestroy(scene);
  }
  SCENE* scene = nullptr;
  void screen(int width, int height) {
    // The device's back buffer of that size, as the settings tool's choice would give it.
    VIDMODE* mode = nullptr;
    for (int windowed : {1, 0}) {
      const VIDMODEREQ want{width, height, 32, 0, windowed};
      if (!mode && qvdevFindMode(&want, &mode) != 0) mode = nullptr;
    }
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(qvdevSetMode(mode), 0);
    guiShutdown();
    qvfontResetForTest();
    start(width, height);
    guiInstallControls();
    guiOpenCursors("cursors");
  }
  std::vector<std::string> scripts;
};

TEST_F(WindowFit, EveryCaptionIsDrawnInsideItsGadgetAtBothSizes) {
  ASSERT_GT(scripts.size(), 10u);
  for (const auto& size : {std::pair{640, 480}, std::pair{800, 600}}) {
    screen(size.first, size.second);
    for (const std::string& name : scripts) {
      SCOPED_TRACE(name + " at " + std::to_string(size.first) + "x" + std::to_string(size.second));
      gadget* w = guiOpenWnd(name.c_str());
      ASSERT_NE(w, nullptr);
      g_draws.clear();
      g_texts.clear();
      frame(w);
      // Each drawn text inside the area it was clipped to: a text cut by its gadget's edge shows
      // only part of itself. A pixel is allowed for rounding.
      for (size_t i = 0; i < g_draws.size(); ++i) {
        const QVFONTDRAW& d = g_draws[i];
        if (blank(g_texts[i])) continue;
        EXPECT_TRUE(d.left >= d.clipLeft - 1 && d.right <= d.clipRight + 1 && d.top >= d.clipTop - 1 &&
                    d.bottom <= d.clipBottom + 1)
            << "'" << g_texts[i] << "' at " << d.left << "," << d.top << "-" << d.right << "," << d.bottom
            << " outside " << d.clipLeft << "," << d.clipTop << "-" << d.clipRight << "," << d.clipBottom;
      }
      // Each caption of a shown gadget was drawn, line by line.
      std::vector<gadget*> all;
      childrenOf(w, &all);
      for (gadget* g : all) {
        if (g->type == GUI_WINDOW || (g->flags & GF_HIDDEN) || g->caption.empty() || blank(g->caption)) continue;
        std::string caption = g->caption;
        std::replace(caption.begin(), caption.end(), '|', '\n');
        std::istringstream lines(caption);
        std::string line;
        while (std::getline(lines, line)) {
          while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
          while (!line.empty() && line.front() == '$') line.erase(0, 1);
          if (blank(line)) continue;
          EXPECT_TRUE(std::find(g_texts.begin(), g_texts.end(), line) != g_texts.end())
              << g->name << ": '" << line << "' was not drawn";
        }
      }
      guiDestroyGadgets(w);
    }
  }
}

TEST_F(WindowFit, GadgetsOfAWindowDoNotOverlap) {
  screen(800, 600);
  for (const std::string& name : scripts) {
    SCOPED_TRACE(name);
    gadget* w = guiOpenWnd(name.c_str());
    ASSERT_NE(w, nullptr);
    std::vector<gadget*> all;
    childrenOf(w, &all);
    for (size_t i = 0; i < all.size(); ++i)
      for (size_t j = i + 1; j < all.size(); ++j) {
        if (!placed(all[i]) || !placed(all[j])) continue;
        EXPECT_FALSE(overlap(rectOf(all[i]), rectOf(all[j]))) << all[i]->name << " and " << all[j]->name;
      }
    guiDestroyGadgets(w);
  }
}

// The options window shows one page at a time beside its page buttons: each page lies inside the
// options panel and clear of its buttons.
TEST_F(WindowFit, OptionPagesLieBesideThePageButtons) {
  screen(800, 600);
  gadget* options = guiOpenWnd("opigbg");
  ASSERT_NE(options, nullptr);
  std::vector<std::string> pages;
  std::istringstream names(options->dataString);
  std::string page;
  while (names >> page) pages.push_back(page);
  ASSERT_EQ(pages.size(), 3u);
  std::vector<gadget*> buttons;
  childrenOf(options, &buttons);
  const RECT4 panel = rectOf(options);
  for (const std::string& p : pages) {
    SCOPED_TRACE(p);
    gadget* w = guiOpenWnd(p.c_str());
    ASSERT_NE(w, nullptr);
    const RECT4 r = rectOf(w);
    EXPECT_TRUE(r.l >= panel.l && r.t >= panel.t && r.r <= panel.r && r.b <= panel.b);
    for (gadget* b : buttons) {
      if (placed(b)) {
        EXPECT_FALSE(overlap(r, rectOf(b, options->x, options->y))) << b->name;
      }
    }
    guiDestroyGadgets(w);
  }
  guiDestroyGadgets(options);
}

}  // namespace
