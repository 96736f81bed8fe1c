// The game played as a player meets it, offscreen on the sample set, by scripted mouse moves,
// clicks, held keys and typed text: the main menu's tracks, cars and name field, the credits, a
// time trial with its pre-race and pause menus and each of their items, every options page,
// DRIVE bound to two keys and the defaults loaded again, the car editor with a value typed and
// saved, a race watched in its replay with each panel button pressed, the race left unfinished and
// its results, the demonstration and Escape on the main menu. Every text the game draws lies
// inside the area it is drawn into; the screens show their texts; the files the game saved hold
// only what was chosen. One entry per language walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_run.h"
#include "tests/support/text_match.h"
#include "tests/support/unfilled_hooks.h"

namespace {

// What each language's walk expects to see, by the frames around which it is seen.
struct Sight {
  int from, to;      // presented frames
  std::string text;  // a text drawn whole in one of them
};
struct Walk {
  const char* name;
  std::vector<std::string> args;
  std::string locale;  // LC_ALL of the run
  std::vector<Sight> sights;
};

// The English originals of texts every walk meets: none of them may be drawn in a language that
// translates them.
const char* const kEnglishTexts[] = {"Race",    "Trial",       "Quit",         "Back",     "Continue",     "Results",
                                     "Records", "Forest",      "Effects",      "Music",    "Shadows",      "Textures",
                                     "Drive",   "Defaults",    "PRESS A KEY",  "PAUSED",   "RACE OPTIONS", "YES",
                                     "NO",      "ABORT DEMO",  "ARE YOU SURE ?", "START TIMETRIAL", "OPTIONS"};
// A walk is named by its language in test names and messages.
void PrintTo(const Walk& walk, std::ostream* out) { *out << walk.name; }

// The screen points of the 640 by 480 display (the 800 by 600 layout scaled by 0.8). The script
// and the frames it acts at, in presented frames (the loading screens' included).
const char kScript[] =
    // The main menu: the four tracks hovered (each hover picks it), the cars pressed, the name
    // field clicked, two letters typed and taken back; the credits and back.
    "12:move295x100,16:move378x100,20:move461x100,24:move544x100,28:move378x100,32:click336x340,38:click504x340,"
    "44:click128x357,50:typeab,56:key14,60:key14,70:click128x234,100:click320x403,"
    // The time trial: started from its pre-race menu, the throttle held, paused; OPTIONS, each page,
    // DRIVE's first slot clicked and bound to W and S, the defaults loaded, Done.
    "120:click128x138,260:key28,265:hold328x300,600:key1,610:key336,615:key28,640:click112x102,660:click112x142,"
    "680:click362x60,700:key17,710:key31,720:click252x420,735:click112x414,"
    // The car editor (F9): MAX_TORQUE clicked, 40 typed, Save clicked without Return.
    "760:key67,780:click154x286,786:type40,795:click176x462,"
    // The pause menu's items by the mouse and the keys: RESTART, then START; RESUME; ABORT, NO,
    // ABORT, YES (Down and Return); the trial's results and Continue. The clicks in the race are
    // quick ones, pressed and let go between two frames.
    "820:tap320x259,850:key28,860:key1,868:tap320x215,878:key1,888:tap320x282,898:tap320x215,"
    "908:tap320x282,918:key336,923:key28,1000:click320x403,"
    // A race on the picked track: started, the throttle held; its replay is watched (the harness)
    // and each panel button clicked: pause, play, slow, camera, fast forward, rewind, exit; YES.
    "1020:click128x90,1170:key28,1175:hold328x600,1950:tap320x452,1965:tap240x452,1980:tap280x452,"
    "1995:tap400x452,2010:tap440x452,2025:tap200x452,2040:tap360x452,2055:tap320x237,"
    // The unfinished race's results and Continue; the demonstration paused and abandoned; Escape.
    "2140:click320x403,2160:click128x186,2370:key1,2385:tap320x259,2400:tap320x237,2470:key1";

struct TextDraw {
  int frame, l, t, r, b, cl, ct, cr, cb;
  std::string text;
};

std::vector<TextDraw> readTexts(const std::string& path) {
  std::vector<TextDraw> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    TextDraw d{};
    int used = 0;
    if (sscanf(line.c_str(), "text %d %d %d %d %d clip %d %d %d %d |%n", &d.frame, &d.l, &d.t, &d.r, &d.b, &d.cl, &d.ct,
               &d.cr, &d.cb, &used) != 9 || used == 0 || line.back() != '|')
      continue;
    d.text = line.substr(static_cast<size_t>(used), line.size() - static_cast<size_t>(used) - 1);
    out.push_back(d);
  }
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The replay panel's trace: button, frame before and after, state, slow motion, view.
struct PanelPress {
  int button, from, to, state, slow, view;
};

class Walkthrough : public testing::TestWithParam<Walk> {};

TEST_P(Walkthrough, EveryScreenReadsAndEveryChoiceIsKeptAsMade) {
  const Walk& walk = GetParam();
  const std::string home = gamerun::freshHome((std::string("walk-") + walk.name).c_str());
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const std::string textLog = home + "/text.log";
  const gamerun::Result r = gamerun::run(home, walk.args,
                                         {"QENAPPDATA=" + data, "LC_ALL=" + walk.locale, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_TRACE=1", "TORVANE_REPLAY_AT=900", "TORVANE_TEXT_LOG=" + textLog,
                                          "TORVANE_INPUT=" + std::string(kScript), "TORVANE_QUIT_AFTER=2700",
                                          // the replay standing paused, twice
                                          "TORVANE_GRAB=1956,1963"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << gamerun::tail(r.log);
  // Escape on the main menu ended the game, long before the harness would have.
  EXPECT_EQ(r.log.find("TORVANE_INPUT"), std::string::npos) << "the script was refused";
  // Every hook the walk reached was filled.
  for (const std::string& entry : unfilledhooks::unexpected(r.log)) ADD_FAILURE() << "hook not filled: " << entry;

  const std::vector<TextDraw> texts = readTexts(textLog);
  ASSERT_GT(texts.size(), 1000u);
  int lastFrame = 0;
  for (const TextDraw& d : texts) {
    lastFrame = std::max(lastFrame, d.frame);
    if (std::all_of(d.text.begin(), d.text.end(), [](unsigned char c) { return c <= ' '; })) continue;
    // A pixel is allowed for rounding; a text cut by its gadget's edge is not.
    EXPECT_TRUE(d.l >= d.cl - 1 && d.r <= d.cr + 1 && d.t >= d.ct - 1 && d.b <= d.cb + 1)
        << "frame " << d.frame << ": '" << d.text << "' at " << d.l << "," << d.t << "-" << d.r << "," << d.b
        << " outside " << d.cl << "," << d.ct << "-" << d.cr << "," << d.cb;
  }
  EXPECT_LT(lastFrame, 2690) << "Escape on the main menu did not end the game";
  for (const Sight& s : walk.sights) {
    const bool seen = std::any_of(texts.begin(), texts.end(), [&](const TextDraw& d) {
      return d.frame >= s.from && d.frame <= s.to && d.text == s.text;
    });
    EXPECT_TRUE(seen) << "'" << s.text << "' not drawn in frames " << s.from << " to " << s.to;
  }
  for (const char* english : kEnglishTexts) {
    const auto drawn = std::find_if(texts.begin(), texts.end(), [&](const TextDraw& d) { return d.text == english; });
    EXPECT_TRUE(drawn == texts.end()) << "'" << english << "' drawn untranslated in frame " << drawn->frame;
  }
  // The results of the race nobody finished: no time and no place, no placeholder lap.
  int dashes = 0;
  for (const TextDraw& d : texts) {
    if (d.frame < 2100 || d.frame > 2135) continue;
    EXPECT_FALSE(textmatch::search(d.text, "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]")) << "frame " << d.frame << ": " << d.text;
    dashes += d.text == "-";
  }
  EXPECT_GE(dashes, 12) << "the four rows' place, time and lap";

  // Each replay panel button did what it shows: pause stood, play went on, slow slowed, the
  // camera changed the view, fast forward and rewind moved the frame, the exit asked (view 9).
  std::vector<PanelPress> presses;
  std::istringstream lines(r.log);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("replay panel button ");
    PanelPress p{};
    if (at != std::string::npos && sscanf(line.c_str() + at, "replay panel button %d frame %d to %d state %d slow %d view %d",
                                          &p.button, &p.from, &p.to, &p.state, &p.slow, &p.view) == 6)
      presses.push_back(p);
  }
  std::map<int, PanelPress> first;
  for (const PanelPress& p : presses) first.emplace(p.button, p);
  ASSERT_EQ(first.size(), 7u) << gamerun::tail(r.log);
  EXPECT_EQ(first[3].state, 2) << "pause";
  EXPECT_EQ(first[1].state, 4) << "play";
  EXPECT_EQ(first[2].slow, 1) << "slow";
  EXPECT_NE(first[5].view, first[2].view) << "camera";
  EXPECT_GT(first[6].to, first[6].from) << "fast forward";
  EXPECT_LT(first[0].to, first[0].from) << "rewind";
  EXPECT_EQ(first[4].view, 9) << "exit";
  // Paused, the replay's picture stands still: between the bands, where the race is seen, the two
  // grabs of the paused replay are alike pixel for pixel (no trail drifts, no cloth steps).
  const gamerun::Picture still0 = gamerun::readGrab(home + "/state/torvane/grab000.bmp"),
                         still1 = gamerun::readGrab(home + "/state/torvane/grab001.bmp");
  ASSERT_EQ(still0.width, 640);
  ASSERT_EQ(still1.width, 640);
  int changed = 0;
  for (int y = 90; y < 400; ++y)
    for (int x = 0; x < 640; ++x) changed += still0.at(x, y) != still1.at(x, y);
  EXPECT_EQ(changed, 0) << "pixels of the paused replay moved";

  // What the game saved: the name as the player left it, the bindings back at their defaults, the
  // editor's value.
  const std::string options = fileText(home + "/share/torvane/torvane.cfg");
  std::istringstream words(options);
  std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
  // The twelve fields, then the track last raced, which the next run's menu takes.
  ASSERT_EQ(fields.size(), 13u) << options;
  EXPECT_EQ(fields[12], "trk5") << options;
  const std::string& name = fields[8];
  EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) << name;
  EXPECT_NE(name.back(), '_') << "Escape typed into the name: " << name;
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const TextDraw& d) { return d.frame < 44 && d.text == name; }))
      << name << " is not the name the field showed";
  auto lines_of = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      if (!l.empty()) out.push_back(l);
    }
    return out;
  };
  EXPECT_EQ(lines_of(fileText(home + "/share/torvane/control.txt")),
            lines_of(fileText(TORVANE_SOURCE_DIR "/data/scripts/control.txt")));
  const std::string model = fileText(home + "/share/torvane/scripts/model.txt");
  EXPECT_NE(model.find("MAX_TORQUE 40\n"), std::string::npos) << model;
  std::filesystem::remove_all(home);
}

// Without a switch, a locale that names none of the game's languages gives the default language,
// Russian; "-german" gives German over a locale that names another.
const Walk kDefaultWalk{"default",
                        {},
                        "C",
                        {{20, 40, "\xCB\xE5\xF1"},
                         {80, 100, "\xD1\xEF\xE0\xF1\xE8\xE1\xEE"},
                         {245, 262, "\xCF\xC0\xD0\xC0\xCC\xC5\xD2\xD0\xDB \xC3\xCE\xCD\xCA\xC8"},
                         {245, 262, "\xCD\xC0\xD7\xC0\xD2\xDC \xC7\xC0\xC5\xC7\xC4"},
                         {600, 615, "\xCF\xC0\xD3\xC7\xC0"},
                         {625, 640, "\xDD\xF4\xF4\xE5\xEA\xF2\xFB"},
                         {625, 640, "\xCC\xF3\xE7\xFB\xEA\xE0"},
                         {645, 660, "\xD2\xE5\xED\xE8"},
                         {645, 660, "\xD2\xE5\xEA\xF1\xF2\xF3\xF0\xFB"},
                         {665, 680, "\xD5\xEE\xE4"},
                         {665, 680, "\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE5"},
                         {685, 700, "\xCD\xC0\xC6\xCC\xC8\xD2\xC5 \xCA\xCB\xC0\xC2\xC8\xD8\xD3"},
                         {800, 815, "\xCC\xCE\xC4\xC5\xCB\xDC \xD1\xCE\xD5\xD0\xC0\xCD\xC5\xCD\xC0 scripts\\model.txt"},
                         {888, 898, "\xC2\xDB \xD3\xC2\xC5\xD0\xC5\xCD\xDB?"},
                         {2040, 2055, "\xC2\xDB \xD3\xC2\xC5\xD0\xC5\xCD\xDB?"},
                         {2380, 2400, "\xCF\xD0\xC5\xD0\xC2\xC0\xD2\xDC \xC4\xC5\xCC\xCE"}}};
const Walk kGermanWalk{"german",
                       {"-german"},
                       "fr_FR.UTF-8",
                       {{20, 40, "Wald"},
                        {80, 100, "Danke"},
                        {245, 262, "RENNOPTIONEN"},
                        {245, 262, "ZEITFAHRT STARTEN"},
                        {600, 615, "PAUSE"},
                        {625, 640, "Effekte"},
                        {625, 640, "Musik"},
                        {645, 660, "Schatten"},
                        {645, 660, "Texturen"},
                        {665, 680, "Fahrt"},
                        {665, 680, "Standard"},
                        {685, 700, "TASTE DRUECKEN"},
                        {800, 815, "MODELL GESPEICHERT scripts\\model.txt"},
                        {888, 898, "SIND SIE SICHER?"},
                        {2040, 2055, "SIND SIE SICHER?"},
                        {2380, 2400, "DEMO ABBRECHEN"}}};

// A run without faults at the game's own trace level says nothing: no trace of a setting not yet
// stored, a list file the data set does not have, or a display without gamma control; and the
// game has put itself on the settings tool's list.
TEST(QuietRun, AFreshRunPrintsNothingAndListsTheGameForTheSettingsTool) {
  const std::string home = gamerun::freshHome("walk-quiet");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(home, {}, {"QENAPPDATA=" + data, "LC_ALL=C", "TORVANE_TRACE=", "TORVANE_QUIT_AFTER=40",
                                          // the sanitizer's own summary is no output of the game's
                                          "LSAN_OPTIONS=print_suppressions=0:suppressions=" TORVANE_SOURCE_DIR
                                          "/tests/lsan-game.supp"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  // The archive's level-0 trace of each stream it opens is all there is, one whole line each.
  std::istringstream lines(r.log);
  // A hook entry reached unfilled would be reported here too, and is a fault like any other line.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(textmatch::search(line, "xfsStreamOpen : [0-9]+$")) << "'" << line << "' in\n" << r.log;
  }
  EXPECT_TRUE(r.log.empty() || r.log.back() == '\n') << r.log;
  EXPECT_NE(fileText(home + "/config/pelmora/settings.reg").find("\"Configurable\"=dword:00000001"), std::string::npos);
  std::filesystem::remove_all(home);
}

// The other languages on the main menu: a switch, or the locale alone (Swedish), gives the
// language's own words for the buttons and the hovered track, never the English ones.
struct MenuLanguage {
  const char* name;
  std::vector<std::string> args;
  std::string locale;
  std::vector<std::string> words;  // Trial, Quit, Forest
};
void PrintTo(const MenuLanguage& l, std::ostream* out) { *out << l.name; }
class MainMenu : public testing::TestWithParam<MenuLanguage> {};

TEST_P(MainMenu, SpeaksTheLanguage) {
  const MenuLanguage& lang = GetParam();
  const std::string home = gamerun::freshHome((std::string("menu-") + lang.name).c_str());
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const std::string textLog = home + "/text.log";
  const gamerun::Result r = gamerun::run(home, lang.args,
                                         {"QENAPPDATA=" + data, "LC_ALL=" + lang.locale, "TORVANE_SEED=7",
                                          "TORVANE_FIXED_STEP=0.02", "TORVANE_TEXT_LOG=" + textLog,
                                          "TORVANE_INPUT=12:move308x90,16:move420x90", "TORVANE_QUIT_AFTER=40"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  const std::vector<TextDraw> texts = readTexts(textLog);
  auto drawn = [&](const std::string& t) {
    return std::any_of(texts.begin(), texts.end(), [&](const TextDraw& d) { return d.text == t; });
  };
  for (const std::string& w : lang.words) EXPECT_TRUE(drawn(w)) << w;
  for (const char* english : {"Trial", "Quit", "Forest"}) EXPECT_FALSE(drawn(english)) << english;
  std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MainMenu,
    testing::Values(MenuLanguage{"french", {"-french"}, "C", {"Chrono", "Quitter", "Bois"}},
                    MenuLanguage{"spanish", {"-spanish"}, "de_DE.UTF-8", {"Crono", "Salir", "Bosque"}},
                    MenuLanguage{"italian", {"-italian"}, "C", {"A tempo", "Esci", "Foresta"}},
                    MenuLanguage{"dutch", {"-dutch"}, "C", {"Tijdrit", "Stoppen", "Bos"}},
                    MenuLanguage{"swedish", {}, "sv_SE.UTF-8", {"Tidslopp", "Avsluta", "Skog"}},
                    MenuLanguage{"portuguese", {"-portuguese"}, "C", {"Tempo", "Sair", "Floresta"}}),
    [](const testing::TestParamInfo<MenuLanguage>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Walks, Walkthrough, testing::Values(kDefaultWalk, kGermanWalk),
                         [](const testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

}  // namespace
