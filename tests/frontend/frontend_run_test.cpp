// The real program on the sample set, offscreen, driven only by scripted clicks and keys: from the
// main menu into a time trial on trk5, the race started, paused, the car editor opened and left,
// the trial abandoned, its results, and back to the main menu; the grabs show each screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

struct Colour {
  int r, g, b;
};
Colour colourAt(const gamerun::Picture& p, int x, int y) {
  const uint32_t c = p.at(x, y);
  return {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
}

// The mean colour of the rows [y0, y1).
Colour meanOfRows(const gamerun::Picture& p, int y0, int y1) {
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x, ++n) {
      const Colour c = colourAt(p, x, y);
      r += c.r;
      g += c.g;
      b += c.b;
    }
  return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// Screen points of the 640x480 display (the menus' 800x600 layout scaled by 0.8).
constexpr int kRaceButton[2] = {60, 80}, kCar1Box[2] = {336, 340}, kCar2Box[2] = {504, 340};
constexpr int kContinue[2] = {250, 390}, kEditorQuit[2] = {22, 461};

// Pixels near white in a rectangle of the screen: how much text it holds.
int brightPixels(const gamerun::Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Colour c = colourAt(p, x, y);
      n += c.r > 180 && c.g > 180 && c.b > 180;
    }
  return n;
}

bool orange(Colour c) { return c.r > 100 && c.r > c.g + 40 && c.g > c.b; }
bool dark(Colour c) { return c.r + c.g + c.b < 150; }

// Pixels of a rectangle of the screen that pass a test.
template <class Test>
int countPixels(const gamerun::Picture& p, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(colourAt(p, x, y));
  return n;
}

bool gold(Colour c) { return c.r > 200 && c.g > 140 && c.b < 90; }

// Paints told apart by hue, however lit: the saloon's red, the pick-up's orange.
bool redPaint(Colour c) { return c.r > 100 && c.g * 4 < c.r && c.b * 4 < c.r; }
bool orangePaint(Colour c) { return c.r > 100 && c.g * 10 > c.r * 3 && c.g * 10 < c.r * 7 && c.b * 4 < c.r; }

// The main menu: its orange buttons and the two car boxes, each turning its own car, the orange
// pick-up and the red saloon, inside its button's frame; the second car's (the car a race takes
// when none was picked, and the one picked here) is gold, the other's not.
void expectMainMenu(const gamerun::Picture& p) {
  EXPECT_TRUE(orange(colourAt(p, kRaceButton[0], kRaceButton[1])));
  // However the cars stand as they turn, each shows a good number of its paint's pixels, over the
  // box's own dark ground, and none of the other's.
  EXPECT_GT(countPixels(p, 261, 301, 411, 379, orangePaint), 30) << "the first car's model";
  EXPECT_GT(countPixels(p, 429, 301, 579, 379, redPaint), 30) << "the second car's model";
  EXPECT_GT(countPixels(p, 261, 301, 411, 379, dark), 5000) << "the first box's ground round its car";
  EXPECT_LT(countPixels(p, 261, 301, 411, 379, redPaint), 20);
  EXPECT_LT(countPixels(p, 429, 301, 579, 379, orangePaint), 20);
  // The frames: the buttons' edges round the boxes.
  EXPECT_TRUE(gold(colourAt(p, 426, 340))) << "the chosen car's frame";
  EXPECT_FALSE(gold(colourAt(p, 258, 340))) << "the other car's frame";
}

TEST(FrontEndRun, MainMenuToTimeTrialAndBack) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/frontend-run-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  // Frames counted in presented frames, the loading screen's included. After frame 20 the
  // pointer picks "Forest" (trk5), then the second car, then "Trial"; the pre-race menu's first
  // item starts the trial; Escape pauses it and F9 opens the car editor, whose Escape (Quit)
  // resumes the race; Escape pauses it again, Up wraps to the last item (abort), Return asks,
  // Down picks yes, Return leaves; the trial's results take Return (Continue) to the main menu.
  const std::string input =
      "20:click378x100,30:click504x340,40:click128x138,"
      "200:key28,260:key1,270:key67,300:key1,"
      "320:key1,330:key328,340:key28,350:key336,360:key28,"
      "430:key28";
  const gamerun::Result r = gamerun::run(home, {},
                                         {"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_INPUT=" + input, "TORVANE_GRAB=10,250,285,400,480",
                                          "TORVANE_QUIT_AFTER=490"});
  ASSERT_EQ(r.status, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
  gamerun::Picture grab[5];
  for (int i = 0; i < 5; ++i) {
    grab[i] = gamerun::readGrab(home + "/state/torvane/grab00" + std::to_string(i) + ".bmp");
    ASSERT_EQ(grab[i].width, 640) << "grab " << i;
  }
  {
    SCOPED_TRACE("the main menu at the start");
    expectMainMenu(grab[0]);
  }
  {
    SCOPED_TRACE("the trial under way");
    const gamerun::Picture& p = grab[1];
    std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_GE(colours.size(), 256u) << "a lit, textured scene has many colours";
    const Colour ground = meanOfRows(p, p.height * 6 / 10, p.height);
    // The road the grid stands on, with its verges: grey, not the menus' dark blue.
    EXPECT_LT(ground.b, ground.r + 30) << "the road, not the menus' dark blue";
    EXPECT_FALSE(dark(ground));
  }
  {
    SCOPED_TRACE("the car editor over the paused trial");
    const gamerun::Picture& p = grab[2];
    const Colour quit = colourAt(p, kEditorQuit[0], kEditorQuit[1]);
    EXPECT_TRUE(quit.b > 150 && quit.r < 100) << "the blue Quit button";
    const Colour top = meanOfRows(p, 0, 4);
    EXPECT_GT(top.b, top.r) << "its dark blue panel covers the race";
  }
  {
    SCOPED_TRACE("the trial's results");
    const gamerun::Picture& p = grab[3];
    EXPECT_TRUE(orange(colourAt(p, kContinue[0], kContinue[1])));
    EXPECT_TRUE(dark(colourAt(p, kCar1Box[0], kCar1Box[1]))) << "no car boxes on the results";
    EXPECT_TRUE(dark(colourAt(p, kCar2Box[0], kCar2Box[1])));
    // The first row holds the player's name from the trial's positions; the second keeps "-".
    const int first = brightPixels(p, 96, 155, 272, 184), second = brightPixels(p, 96, 190, 272, 219);
    EXPECT_GT(first, 3 * second + 50) << first << " against " << second;
  }
  {
    SCOPED_TRACE("the main menu again");
    expectMainMenu(grab[4]);
  }
  std::filesystem::remove_all(home);
}

// The GUI as the game's start-up sets it: the pointer resting on the Race button shows its hover
// help in the default font beside the pointer once the delay has passed, green on its black box,
// and the credits' picture backdrop covers the whole screen.
TEST(FrontEndRun, HoverHelpBesideTheRestingPointerAndThePictureBackdrop) {
  const std::string home = gamerun::freshHome("frontend-run-hover");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const std::string textLog = home + "/text.log";
  // Frame 20: the pointer onto the Race button (160 x 112 of the 800 x 600 layout), where it
  // rests; frame 60: the credits.
  // In German, so that the help shows it is looked up in the language's table like every text.
  const gamerun::Result r = gamerun::run(home, {"-german"},
                                         {"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_INPUT=20:move128x90,60:click128x234", "TORVANE_TEXT_LOG=" + textLog,
                                          "TORVANE_GRAB=55,80", "TORVANE_QUIT_AFTER=85"});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  int firstShown = 0, left = 0, top = 0, right = 0, bottom = 0;
  std::ifstream in(textLog, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    int frame = 0, l = 0, t = 0, rr = 0, b = 0;
    if (sscanf(line.c_str(), "text %d %d %d %d %d", &frame, &l, &t, &rr, &b) != 5) continue;
    if (line.find("|Gegen die Computerautos fahren|") == std::string::npos) continue;
    if (!firstShown) firstShown = frame, left = l, top = t, right = rr, bottom = b;
  }
  // Only once the pointer has rested (the menus count their ticks by the clock, so not at a
  // frame known beforehand), and well before the click on the credits.
  EXPECT_GT(firstShown, 20) << gamerun::tail(r.log);
  EXPECT_LT(firstShown, 55);
  // 40 units right of the pointer: 128 + 40 x 0.8 screen pixels.
  EXPECT_NEAR(left, 128 + 32, 2);
  const gamerun::Picture menu = gamerun::readGrab(home + "/state/torvane/grab000.bmp");
  const gamerun::Picture credits = gamerun::readGrab(home + "/state/torvane/grab001.bmp");
  ASSERT_EQ(menu.width, 640);
  ASSERT_EQ(credits.width, 640);
  {
    SCOPED_TRACE("the hover help's green letters right of the pointer");
    int green = 0;
    for (int y = 86; y < 108; ++y)
      for (int x = 160; x < 345; ++x) {
        const Colour c = colourAt(menu, x, y);
        green += c.g > 120 && c.r < 80 && c.b < 80;
      }
    EXPECT_GT(green, 100);
  }
  {
    // The box is a fill of the 2-D primitives, which draw with the built-in line material that
    // the start-up gives them, not with whatever material was drawn before them.
    SCOPED_TRACE("the letters on a black box: its border left, right and below the text");
    ASSERT_GT(right, left);
    int black = 0, all = 0;
    auto strip = [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
          const Colour c = colourAt(menu, x, y);
          black += c.r + c.g + c.b < 30;
        }
    };
    strip(left - 5, top, left - 1, bottom);
    strip(right + 1, top, right + 5, bottom);
    strip(left, bottom + 1, right, bottom + 5);
    EXPECT_GT(black, all * 9 / 10) << black << " of " << all;
  }
  {
    SCOPED_TRACE("the pointer over the Race button: an arrow with its tip at the pointer, not a square");
    // The arrow's black rim: nothing else on the orange button is black.
    int rim = 0;
    for (int y = 90; y < 101; ++y)
      for (int x = 128; x < 150; ++x) rim += dark(colourAt(menu, x, y));
    EXPECT_GT(rim, 20);
    EXPECT_TRUE(orange(colourAt(menu, 144, 102))) << "right of the arrow's upright edge, below the caption";
    EXPECT_TRUE(orange(colourAt(menu, 124, 102))) << "left of its tip";
  }
  {
    SCOPED_TRACE("the credits' picture from corner to corner: a purple dusk sky over green hills");
    for (int x : {2, 320, 637}) {
      const Colour sky = colourAt(credits, x, 2), hills = colourAt(credits, x, 477);
      EXPECT_TRUE(sky.b > sky.g + 30 && sky.r > sky.g) << x << ": " << sky.r << "," << sky.g << "," << sky.b;
      EXPECT_TRUE(hills.g > hills.r && hills.g > hills.b) << x << ": " << hills.r << "," << hills.g << "," << hills.b;
    }
  }
  std::filesystem::remove_all(home);
}

}  // namespace
