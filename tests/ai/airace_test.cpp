// The race rules over scripted driver records: the start sequence, laps and splits, the position
// list, the finish and its board, the time trial, and the network start on a scripted fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/replay.h"
#include "game/hud/hud.h"
#include "game/multplay/net.h"
#include "tests/ai/ai_fixture.h"
#include "tests/qvfonts/fake_font.h"

namespace {

// One sound request, with the countdown and the start lights as they stood at the moment of the
// call. Sampling them inside the hook lets a test check that both were already up to date when the
// sound was asked for.
struct Played {
  std::string name;
  float countdown;
  int lights;
};
// The hooks below capture nothing, so what they record is kept in globals; SetUp empties them
// before each test.
std::vector<Played> g_sounds;

// The scripted network: what it answers and what the race asked of it.
struct FakeNet {
  // The defaults describe an active session on a machine that is not the host, with the race not
  // yet started.
  int activated = 1, hostState = 0, started = 0, host = 0, allReady = 0;
  // A localState of -1 and a negative localTime mean that the race has reported nothing.
  int sentStart = 0, localState = -1;
  float localTime = -1.0f;
  std::vector<std::pair<AIDPID, float>> finishSent;
} g_net;

AIRACEHOOKS fakeHooks() {
  AIRACEHOOKS h{};
  h.netIsActivated = [] { return g_net.activated; };
  h.netGetHostState = [] { return g_net.hostState; };
  // Answers for NETSTATE_READY alone: a race that waited on some other state would be told no and
  // would never start.
  h.netAllPlayersInState = [](int state) { return state == NETSTATE_READY ? g_net.allReady : 0; };
  h.netIsHost = [] { return g_net.host; };
  h.netSendRaceStart = [] { ++g_net.sentStart; };
  // Feeds back into netIsRaceStarted, so a race that marks itself started sees that answer from
  // its next query on.
  h.netSetRaceStarted = [] { g_net.started = 1; };
  h.netIsRaceStarted = [] { return g_net.started; };
  h.netSetLocalPlayerState = [](int s) { g_net.localState = s; };
  h.netSetLocalPlayerTime = [](float t) { g_net.localTime = t; };
  h.netSendFinishTime = [](AIDPID p, float t) { g_net.finishSent.emplace_back(p, t); };
  h.netGetActivePlayerIds = [](AIDPID*) { return 0; };
  h.netGetPlayerState = [](AIDPID) { return 0; };
  h.netGetPlayerTime = [](AIDPID) { return 0.0f; };
  h.netGetPlayerName = [](AIDPID, char*, int) { return 0; };
  // Runs in the middle of aiUpdateRace, so the two getters return the state of that very step and
  // not the state after it.
  h.play2DSound = [](const char* name, float) {
    g_sounds.push_back({name, aiGetStartCountdown(), hudGetStartLightsState()});
  };
  return h;
}

// The texts of the buffer with the pen position each is printed at.
struct Placed {
  int x, y;
  std::string text;
};
// Walks the text buffer as a stream of command words, each followed by its own arguments. The pen
// position is carried from one command to the next, so a text without a new position is listed at
// the last one set.
std::vector<Placed> placedTexts() {
  int n = 0;
  const uint32_t* w = qvfontBufferWords(&n);
  std::vector<Placed> out;
  int x = 0, y = 0;
  // There is no increment here: every case must step over exactly its own arguments, or the next
  // argument would be read as a command.
  for (int i = 0; i < n;) {
    switch (w[i++]) {
      case 1: case 2: i += 1; break;
      case 3:
        // The words are unsigned but positions are signed, so the cast keeps a pen left of or
        // above the origin negative.
        x = static_cast<int32_t>(w[i]);
        y = static_cast<int32_t>(w[i + 1]);
        i += 2;
        break;
      case 4: {
        // This count includes its own word, so adding it to i lands on the next command. The
        // characters start one word later and are read up to their terminating zero.
        const uint32_t count = w[i];
        out.push_back({x, y, reinterpret_cast<const char*>(&w[i + 1])});
        i += static_cast<int>(count);
        break;
      }
      case 0: i += 4; break;
      // Here the count leaves out its own word, hence the extra 1, unlike the text command above.
      case 7: i += 1 + static_cast<int>(w[i]); break;
      default: i += 1; break;
    }
  }
  return out;
}

// Keeps the order of drawing, which the tests rely on when they pick texts by index.
std::vector<std::string> printedTexts() {
  std::vector<std::string> out;
  for (const Placed& p : placedTexts()) out.push_back(p.text);
  return out;
}

// Builds a small race without a track: SetUp prepares the game state, makeCars adds the cars,
// runStart plays the countdown, and lap and step then move the race on. Tests set distance and lap
// by hand where the order of the cars matters.
class Race : public aitest::DataTest {
 protected:
  // Passed by address to aiAllocVehicle, so they are members that last as long as the test. The
  // arrays limit makeCars to four cars.
  VEC3 pos_[4]{}, local_[4]{}, vel_[4]{}, spin_[4]{};
  AIVEHICLE* v_[4]{};
  CAR* car_[4]{};
  FakeFont font_;
  GAMEFONTS fonts_{};

  void SetUp() override {
    DataTest::SetUp();
    InitGameTexts("");
    aiLoadTrackStats("t");
    Game.gameMode = GM_RACE;
    Game.network = 0;
    Game.trackPreview = 0;
    Game.paused = 0;
    Game.pendingSteps = 0;
    // Twenty steps make one second, which is how the step counts in the tests turn into times.
    Game.dt = 0.05f;
    g_sounds.clear();
    g_net = FakeNet{};
    const AIRACEHOOKS h = fakeHooks();
    aiSetRaceHooks(&h);
    // A two-point line, enough for the driver pool; the race rules read only its length.
    RACELINEDATA* lines = aiGetRaceLines();
    // Clears the total length along with everything else, so the length is set after this, once
    // the vehicle system is up. At 1000 units a lap, progress is easy to work out by hand.
    std::memset(lines, 0, sizeof *lines);
    lines->lineCount = 1;
    lines->pointCount[0] = 2;
    aiInitVehicleSystem();
    aiGetRaceLines()->totalLength = 1000.0f;
    aiSetNumLaps(2);
    InitCARs();
    hudClearMessage();
    hudOpenMenu(0);
    qvfontResetForTest();
    fonts_ = {&font_, &font_, &font_};
    SetGameFonts(&fonts_);
  }
  void TearDown() override {
    hudOpenMenu(0);
    // The fonts are members of this fixture, so the game must let go of them before the fixture is
    // destroyed.
    SetGameFonts(nullptr);
    qvfontResetForTest();
    aiFreePositions();
    ReleaseAllCARs();
    aiSetRaceHooks(nullptr);
    SetReplayState(REPLAY_OFF);
    Game.gameMode = GM_RACE;
    Game.network = 0;
    DataTest::TearDown();
  }
  // n race cars, each with its driver record; the first is the player's.
  void makeCars(int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t id = aiAllocVehicle(nullptr, &pos_[i], &local_[i], &vel_[i], &spin_[i], 0);
      v_[i] = aiGetVehicle(id);
      car_[i] = AllocCAR(nullptr);
      // Ties the car to its driver record; the start, the names and the finish reports all need to
      // get from one to the other.
      car_[i]->aiId = id;
      // Lower case on purpose: the race shows the name in capitals, so "drivera" is expected back
      // as "DRIVERA".
      snprintf(car_[i]->driverName, sizeof car_[i]->driverName, "driver%c", 'a' + i);
    }
    aiSetPlayerVehicle(v_[0]->id);
    SetPlayerCAR(car_[0]);
    // Comes after all the cars and the player are set. The network test calls it again to begin
    // each case from a fresh start.
    aiInitPositions();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) aiUpdateRace();
  }
  void runStart() {
    // The countdown reads 0 before the sequence has begun as well as after it has ended, so
    // without this first step the loop would stop at once with no start played.
    step();
    while (aiGetStartCountdown() > 0.0f) step();
  }
  // Three cars past the start, at[r] the car in place r + 1.
  void startThree(AIVEHICLE* at[3]) {
    makeCars(3);
    runStart();
    // Reads the places back from the list, so the tests need not assume in which order cars with
    // equal progress are lined up.
    for (int r = 0; r < 3; ++r) at[r] = aiGetPositionEntry(r + 1)->vehicle;
  }
  // A lap as the drivers' progress step reports it: every split, then the start line.
  void lap(AIVEHICLE* v, float seconds) {
    // The same time is used for every split and for the lap, so all split times of a first lap
    // come out equal to it.
    v->lapTime = seconds;
    for (int s = 1; s < AI_NUM_SPLITS; ++s) {
      v->split = static_cast<int8_t>(s);
      aiSplitCrossed(v);
      // Moves on to the next split expected. After the last one the remainder gives 0, the value
      // with which aiLapCrossed accepts the lap as complete.
      v->split = static_cast<int8_t>((s + 1) % AI_NUM_SPLITS);
    }
    aiLapCrossed(v);
  }
};

// Checks the sequence step by step: the menu and countdown after the first step, the car held
// until zero, then the clock and the places running.
TEST_F(Race, StartSequenceOpensTheMenuCountsDownWithLightsAndSoundsThenReleases) {
  makeCars(1);
  step();
  EXPECT_EQ(GetOpenMenu(), MENU_PRERACE_RACE);
  EXPECT_EQ(Game.paused, 0);
  EXPECT_EQ(Game.pendingSteps, 2);
  // The first step takes 0.01 off the seven seconds and not the 0.05 of Game.dt.
  EXPECT_FLOAT_EQ(aiGetStartCountdown(), 7.0f - 0.01f);
  EXPECT_EQ(v_[0]->racePosition, -1);  // the player's engine is not started yet
  while (aiGetStartCountdown() > 0.0f) {
    EXPECT_EQ(car_[0]->started, 0);
    step();
  }
  EXPECT_EQ(car_[0]->started, 1);
  // The step that releases the car does not count as race time; the two steps further down give
  // the first 0.1 s.
  EXPECT_FLOAT_EQ(aiGetRaceClock(), 0.0f);
  ASSERT_EQ(g_sounds.size(), 4u);
  const char* names[] = {"START1", "START1", "START1", "START2"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_sounds[i].name, names[i]);
    // The lights must already show the new number when the sound plays: 3, 2 and 1 with START1,
    // then 0 with START2.
    EXPECT_EQ(g_sounds[i].lights, 3 - i);
    EXPECT_LT(g_sounds[i].countdown, static_cast<float>(3 - i));
    // A sound belongs to the first step below its whole second, so it can be late by one step of
    // 0.05 plus a rounding margin. For i = 1 the countdown must lie between 1.94 and 2.
    EXPECT_GT(g_sounds[i].countdown, static_cast<float>(3 - i) - 0.06f);
  }
  step(2);
  EXPECT_NEAR(aiGetRaceClock(), 0.1f, 1e-5f);
  EXPECT_EQ(v_[0]->racePosition, 1);
  EXPECT_EQ(aiGetNumRacers(), 1);
  EXPECT_STREQ(aiGetDriverName(v_[0]->id), "DRIVERA");
}

TEST_F(Race, TrackPreviewHoldsTheStart) {
  makeCars(1);
  Game.trackPreview = 1;
  step(10);
  // With the preview on, ten steps neither open the pre-race menu nor begin the countdown.
  EXPECT_EQ(GetOpenMenu(), -1);
  EXPECT_FLOAT_EQ(aiGetStartCountdown(), 0.0f);
}

TEST_F(Race, LapsCountOnlyAfterEverySplitAndTheFirstCrossingTimesNothing) {
  makeCars(1);
  runStart();
  AIVEHICLE* v = v_[0];
  aiLapCrossed(v);  // the first crossing after the release
  EXPECT_EQ(v->lap, 0);
  // The crossing takes the car into lap 0 and asks for split 1 next, which is why the second
  // crossing below is refused.
  EXPECT_EQ(v->split, 1);
  EXPECT_STREQ(hudGetMessage(), "");
  step(4);
  // The lap time starts from the first crossing: four steps of 0.05.
  EXPECT_NEAR(v->lapTime, 0.2f, 1e-5f);
  aiLapCrossed(v);  // back over the line without the splits
  EXPECT_EQ(v->lap, 0);
  lap(v, 60.0f);
  EXPECT_EQ(v->lap, 1);
  EXPECT_FLOAT_EQ(v->lastLapTime, 60.0f);
  EXPECT_FLOAT_EQ(v->bestLapTime, 60.0f);
  EXPECT_FLOAT_EQ(v->lapTime, 0.0f);
  for (int s = 1; s < AI_NUM_SPLITS; ++s) EXPECT_FLOAT_EQ(v->splitTimes[s], 60.0f);
  EXPECT_STREQ(hudGetMessage(), GetGameText(GT_LAP_RECORD));
  EXPECT_FLOAT_EQ(aiGetTrackStatTime(0), 60.0f);
  EXPECT_STREQ(aiGetTrackStatName(0), "DRIVERA");
  // A slower split keeps the best one.
  v->lapTime = 70.0f;
  // Offers 70 s at a split that already holds 60 s; the smaller time has to stay.
  v->split = 2;
  aiSplitCrossed(v);
  EXPECT_FLOAT_EQ(v->splitTimes[2], 60.0f);
}

// The message and the table are decided separately. A time below the table's best is a lap record,
// one below the car's own best is its fastest lap, and any other is a plain completed lap. With
// 4.5 against a table of 1 to 5 and a car's best of 4, the lap enters the table at index 4 and yet
// is reported as a plain lap.
TEST_F(Race, LapMessagesAndTheBestTimeTable) {
  struct Case {
    const char* what;
    float table[5];
    float carBest, lapTime;
    int message;
    int enteredAt;  // -1 none
  };
  // Stands for "no time yet", both for an empty place in the table and for a car without a best
  // lap.
  const float E = FLT_MAX;
  const Case cases[] = {
      {"empty table", {E, E, E, E, E}, E, 50.0f, GT_LAP_RECORD, 0},
      {"slower than the fifth, first lap", {1, 2, 3, 4, 5}, E, 6.0f, GT_FASTEST_LAP, -1},
      {"slower than the fifth and the car's best", {1, 2, 3, 4, 5}, 5.5f, 6.0f, GT_LAP_COMPLETE, -1},
      {"below the fifth", {1, 2, 3, 4, 5}, E, 4.5f, GT_FASTEST_LAP, 4},
      {"below the fifth, not the car's best", {1, 2, 3, 4, 5}, 4.0f, 4.5f, GT_LAP_COMPLETE, 4},
      {"below the table's best", {1, 2, 3, 4, 5}, E, 0.5f, GT_LAP_RECORD, 0},
      {"equal to five equal times", {3, 3, 3, 3, 3}, E, 3.0f, GT_FASTEST_LAP, -1},
  };
  makeCars(1);
  runStart();
  AIVEHICLE* v = v_[0];
  // Each case ends lap one of nine, so the message for a completed race cannot take the place of
  // the one under test.
  aiSetNumLaps(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the table, so an entry made by the case before is not found in this one.
    aiLoadTrackStats("t");
    for (float t : c.table)
      if (t != E) aiInsertTrackStat(t, "X");
    hudClearMessage();
    v->lap = 0;
    v->split = 0;
    v->bestLapTime = c.carBest;
    lap(v, c.lapTime);
    EXPECT_STREQ(hudGetMessage(), GetGameText(c.message));
    for (int i = 0; i < 5; ++i) {
      const bool entered = i == c.enteredAt;
      // Looks at all five places, so an entry in the wrong place or a second copy fails too. Equal
      // times do not enter: 3.0 against five times of 3.0 leaves the table as it was.
      EXPECT_EQ(strcmp(aiGetTrackStatName(i), "DRIVERA") == 0, entered) << i;
      if (entered) {
        EXPECT_FLOAT_EQ(aiGetTrackStatTime(i), c.lapTime);
      }
    }
  }
}

// Progress is laps times the line length plus the distance on the line. The test covers ties that
// stay put, a car that moves into a tie, and a lead of one lap.
TEST_F(Race, EqualProgressKeepsOrderAndAMovedCarGoesBeforeItsEquals) {
  AIVEHICLE* at[3];
  startThree(at);
  for (AIVEHICLE* v : at) v->lap = 0;
  at[0]->distance = 100.0f;
  at[1]->distance = 100.0f;
  at[2]->distance = 50.0f;
  step();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(aiGetPositionEntry(r + 1)->vehicle, at[r]) << r;
  // The leader drops to the third car's progress: it moves, and lands before that car.
  at[0]->distance = 50.0f;
  step();
  EXPECT_EQ(aiGetPositionEntry(1)->vehicle, at[1]);
  EXPECT_EQ(aiGetPositionEntry(2)->vehicle, at[0]);
  EXPECT_EQ(aiGetPositionEntry(3)->vehicle, at[2]);
  EXPECT_EQ(at[0]->racePosition, 2);
  // A lap ahead counts the whole line.
  at[2]->lap = 1;
  at[2]->distance = 0.0f;
  // The progress is now 1000 for this car against 100 for the leader, so a distance of 0 still
  // puts it first.
  step();
  EXPECT_EQ(aiGetPosition(at[2]), 1);
}

// A car that falls back in a step (driving backwards, reset behind its place) moves behind the
// cars after it in the list, and still counts that step's lap time once, as every other car does.
TEST_F(Race, ACarFallingBackCountsOneStepOfLapTime) {
  AIVEHICLE* at[3];
  startThree(at);
  for (AIVEHICLE* v : at) v->lap = 0;
  // All three are apart, so the first step leaves the order alone and each drop below moves one
  // car.
  const float behindNext[3] = {300.0f, 200.0f, 100.0f};
  for (int k = 0; k < 3; ++k) at[k]->distance = behindNext[k];
  step();
  // The leader drops behind the second car, then behind both; the second behind the last.
  const struct {
    int car;
    float distance;
  } drops[] = {{0, 150.0f}, {1, 50.0f}, {2, 10.0f}};
  // The order goes from 0, 1, 2 to 1, 0, 2, then 0, 2, 1, and then back to 0, 1, 2, as the
  // distances become 150, 50 and 10.
  for (const auto& d : drops) {
    at[d.car]->distance = d.distance;
    float before[3];
    for (int k = 0; k < 3; ++k) before[k] = at[k]->lapTime;
    step();
    // A car moved down the list during the walk could be met a second time and gain 0.1 s, and a
    // car that slid up could be passed over and gain nothing.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(at[k]->lapTime - before[k], Game.dt) << "car " << k << " after car " << d.car << " fell back";
  }
  EXPECT_EQ(aiGetPositionEntry(3)->vehicle, at[2]);
}

TEST_F(Race, FinishFreezesTimesCompletesTheRaceAndTheBoardListsTheFinishedAfterTwoSeconds) {
  makeCars(2);
  // Set before the start so that the test can see when recording ends: not with the player's
  // finish, but with that of the last car.
  SetReplayState(REPLAY_RECORDING);
  runStart();
  AIVEHICLE* player = v_[0];
  AIVEHICLE* other = v_[1];
  // Puts both cars past their first crossing, so the next lap() counts as a full lap.
  for (AIVEHICLE* v : {player, other}) v->lap = 0;
  aiSetNumLaps(1);
  player->distance = 10.0f;
  step(20);  // 1 s
  lap(player, 61.5f);
  EXPECT_TRUE(aiHasFinished(player));
  EXPECT_TRUE(aiIsRaceComplete());
  EXPECT_STREQ(hudGetMessage(), GetGameText(GT_RACE_COMPLETE));
  EXPECT_EQ(GetOpenMenu(), MENU_FINISH);
  EXPECT_TRUE(aiIsResultsBoardArmed());
  EXPECT_EQ(GetReplayState(), REPLAY_RECORDING);  // the other car still runs
  const float frozen = aiGetRaceTime(player->id);
  step(20);
  EXPECT_FLOAT_EQ(aiGetRaceTime(player->id), frozen);
  EXPECT_GT(aiGetRaceTime(other->id), frozen);
  EXPECT_EQ(aiGetPosition(player), 1);

  // The board: nothing for 2 s, then the header and the finished car only.
  Game.dt = 0.25f;
  // Each draw adds Game.dt to the board's wait. Seven draws make 1.75 s and print nothing; the
  // eighth reaches 2 s.
  for (int i = 0; i < 7; ++i) {
    qvfontDiscardText();
    aiDrawResults();
    ASSERT_TRUE(printedTexts().empty()) << i;
  }
  qvfontDiscardText();
  aiDrawResults();
  aiDrawResults();
  std::vector<std::string> t = printedTexts();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[1], GetGameText(GT_POS2));
  EXPECT_EQ(t[3], GetGameText(GT_DRIVER));
  EXPECT_EQ(t.size(), 2u * 2u * (4u + 4u));  // two frames of header and one row, each twice
  // Each text takes two entries and a row has four columns, so the header fills 0 to 7 and the
  // first car 8 to 15: place, driver, time, best lap.
  EXPECT_EQ(t[8], "1");
  EXPECT_EQ(t[10], "DRIVERA");
  EXPECT_EQ(t[14], "1\xEC 1.500\xF1");  // best lap

  // The last car finishes: recording stops and the board gains a row behind the winner.
  lap(other, 59.0f);
  EXPECT_EQ(GetReplayState(), REPLAY_OFF);
  qvfontDiscardText();
  aiDrawResults();
  t = printedTexts();
  ASSERT_EQ(t.size(), 2u * 12u);
  EXPECT_EQ(t[16], "2");
  EXPECT_EQ(t[18], "DRIVERB");
  char behind[32];
  // Cars behind the winner show the gap to the winner's time. The fixed 0 for the minutes holds
  // because the gap here is under a minute.
  snprintf(behind, sizeof behind, "+0\xEC %.3f\xF1", static_cast<double>(aiGetRaceTime(other->id) - frozen));
  EXPECT_EQ(t[20], behind);
  EXPECT_EQ(t[22], "0\xEC 59.000\xF1");

  aiCloseResults();
  EXPECT_FALSE(aiIsResultsBoardArmed());
  EXPECT_EQ(GetOpenMenu(), MENU_RACE_COMPLETE);
  qvfontDiscardText();
  aiDrawResults();
  EXPECT_TRUE(printedTexts().empty());
}

// The board on the 640 by 480 display in a language whose texts are long: every column's text
// ends before the next column, the last before the window's edge, and the times carry the
// language's units.
TEST_F(Race, TheBoardFitsTheWindowAndWritesTheLanguagesUnits) {
  // Has to be written before the language is loaded. The two single-byte strings are the unit
  // marks inside the printed times, here translated to "m" and "s".
  putData("foreign/german.xlt", "eng \"BEST LAP\" german \"BESTE RUNDE\"\neng \"\xEC\" german \"m\"\n"
                                "eng \"\xF1\" german \"s\"\n");
  InitGameTexts("german");
  // The right-hand limit checked below is this width, so the test stops if the display is not the
  // one meant.
  ASSERT_EQ(qvScreenWidth, 640);
  makeCars(2);
  runStart();
  for (AIVEHICLE* v : {v_[0], v_[1]}) v->lap = 0;
  aiSetNumLaps(1);
  step(20);
  lap(v_[0], 61.5f);
  lap(v_[1], 59.0f);
  // Longer than the board's wait of 2 s, so a single draw already prints it.
  Game.dt = 2.5f;
  qvfontDiscardText();
  aiDrawResults();
  const std::vector<Placed> t = placedTexts();
  ASSERT_EQ(t.size(), 2u * 12u);
  // Each text is drawn twice, its shadow first: the second of each pair, by row of four.
  std::vector<int> columns;
  // Entries 1, 3, 5 and 7 are the header's upper copies; their x positions are the starts of the
  // four columns.
  for (size_t i = 1; i < 8; i += 2) columns.push_back(t[i].x);
  EXPECT_EQ(t[7].text, "BESTE RUNDE");
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const Placed& p) { return p.text == "1m 1.500s"; }));
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const Placed& p) { return p.text == "0m 59.000s"; }));
  for (size_t i = 1; i < t.size(); i += 2) {
    // Entry 9 gives 4 % 4 = 0, the first column of the first car, and entry 15 gives 3, the last
    // one, which is measured against the screen edge.
    const size_t column = (i / 2) % 4;
    const int right = t[i].x + font_.glyphWidth * static_cast<int>(t[i].text.size());
    EXPECT_LE(right, column < 3 ? columns[column + 1] : qvScreenWidth) << t[i].text;
  }
  // The texts are shared by the whole program, so German must not remain for tests that do not
  // load their own.
  InitGameTexts("");
}

TEST_F(Race, TimeTrialNeverFinishesAndLapsKeepCounting) {
  Game.gameMode = GM_TIMETRIAL;
  makeCars(1);
  runStart();
  // The mode replaces the two laps set in SetUp with a number no run here can reach.
  EXPECT_EQ(aiGetNumLaps(), 99999);
  AIVEHICLE* v = v_[0];
  aiLapCrossed(v);
  // The laps run from 70 s down to 59 s, each faster than the last, so the table ends with 59 to
  // 63 and the slower ones pushed out.
  for (int i = 0; i < 12; ++i) lap(v, 70.0f - static_cast<float>(i));
  EXPECT_EQ(v->lap, 12);
  EXPECT_FALSE(aiIsRaceComplete());
  EXPECT_FLOAT_EQ(aiGetTrackStatTime(0), 59.0f);
  EXPECT_FLOAT_EQ(aiGetTrackStatTime(4), 63.0f);
}

TEST_F(Race, DroppingAFreedCarKeepsTheOthersPlacesAndTimes) {
  AIVEHICLE* at[3];
  startThree(at);
  // Gives the cars a time other than zero, so a time lost when the list closes up would show.
  step(4);
  const float t = aiGetRaceTime(at[2]->id);
  aiDropFromPositions(at[1]);
  EXPECT_EQ(aiGetNumRacers(), 2);
  EXPECT_EQ(aiGetPositionEntry(1)->vehicle, at[0]);
  EXPECT_EQ(aiGetPositionEntry(2)->vehicle, at[2]);
  EXPECT_EQ(aiGetPositionEntry(3), nullptr);
  EXPECT_EQ(aiGetPosition(at[1]), -1);
  EXPECT_FLOAT_EQ(aiGetRaceTime(at[2]->id), t);
}

// Each case sets the session, takes one step from a fresh list and looks at what the race did. A
// watcher is released at once if the host is already racing. A host with everyone ready announces
// the start but does not count down in that same step; a player told of the start begins its
// countdown.
TEST_F(Race, NetworkStartOnAScriptedSession) {
  struct Case {
    const char* what;
    int activated, hostState, started, host, allReady;
    // The expected results; a localState of -1 means that no state may be reported.
    int sentStart, nowStarted, localState, released, counting;
  };
  const Case cases[] = {
      {"watcher, host racing", 0, NETSTATE_RACING, 0, 0, 0, 0, 1, -1, 1, 0},
      {"watcher, host not racing yet", 0, NETSTATE_READY, 0, 0, 0, 0, 0, -1, 0, 0},
      {"host, every player ready", 1, NETSTATE_READY, 0, 1, 1, 1, 1, NETSTATE_RACING, 0, 0},
      {"host, a player not ready", 1, NETSTATE_READY, 0, 1, 0, 0, 0, -1, 0, 0},
      {"player, not started", 1, NETSTATE_READY, 0, 0, 1, 0, 0, -1, 0, 0},
      {"player, started", 1, NETSTATE_RACING, 1, 0, 0, 0, 1, -1, 0, 1},
  };
  Game.network = 1;
  makeCars(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    aiInitPositions();
    car_[0]->started = 0;
    g_net = FakeNet{};
    g_net.activated = c.activated;
    g_net.hostState = c.hostState;
    g_net.started = c.started;
    g_net.host = c.host;
    g_net.allReady = c.allReady;
    step();
    EXPECT_EQ(g_net.sentStart, c.sentStart);
    EXPECT_EQ(g_net.started, c.nowStarted);
    EXPECT_EQ(g_net.localState, c.localState);
    EXPECT_EQ(car_[0]->started, c.released);
    EXPECT_EQ(aiGetStartCountdown() > 0.0f, c.counting != 0);
    EXPECT_EQ(GetOpenMenu(), -1);  // no pre-race menu in a network game
  }
}

TEST_F(Race, NetworkHostReportsFinishTimes) {
  Game.network = 1;
  makeCars(2);
  // Marks the second car as a network player's, so its finish is sent out under id 77 and not as
  // the local player's.
  car_[1]->controller = 2;
  car_[1]->netPlayerId = 77;
  g_net.host = 1;
  // Without this the countdown would wait for the session, and runStart would return after one
  // step with no car released.
  g_net.started = 1;
  runStart();
  aiSetNumLaps(1);
  for (int i = 0; i < 2; ++i) v_[i]->lap = 0;
  step(10);
  lap(v_[1], 30.0f);
  ASSERT_EQ(g_net.finishSent.size(), 1u);
  EXPECT_EQ(g_net.finishSent[0].first, 77u);
  EXPECT_FLOAT_EQ(g_net.finishSent[0].second, aiGetRaceTime(v_[1]->id));
  // The player's own finish goes through the local state and time, while the other car's went out
  // as a message.
  lap(v_[0], 31.0f);
  EXPECT_EQ(g_net.localState, NETSTATE_FINISHED);
  EXPECT_FLOAT_EQ(g_net.localTime, aiGetRaceTime(v_[0]->id));
}

}  // namespace

namespace {
TEST_F(Race, TheRaceDisplayReadsTheCarTheDriverAndTheRace) {
  makeCars(2);
  Game.playerCar = car_[0]->poolIndex;
  runStart();
  car_[0]->revs = 4200;
  car_[0]->localVelocity.z = 12.5f;
  AIVEHICLE* v = v_[0];
  v->lap = 0;
  v_[1]->lap = 0;
  // Puts the other car ahead until the player completes a lap, which makes the player's 1000 units
  // beat its 50.
  v_[1]->distance = 50.0f;
  step(10);
  lap(v, 61.0f);
  step(4);
  HUDRACEINFO info{};
  hudGetGameRaceInfo(&info);
  EXPECT_FLOAT_EQ(info.revs, 4200.0f);
  EXPECT_FLOAT_EQ(info.speed, 12.5f);
  EXPECT_EQ(info.driveEngaged, 1);  // released at the start
  EXPECT_EQ(info.hasDriver, 1);
  EXPECT_EQ(info.lap, 1);
  EXPECT_EQ(info.position, 1);
  EXPECT_EQ(info.racers, 2);
  EXPECT_EQ(info.laps, 2);
  // Counts from the lap just completed: four steps of 0.05.
  EXPECT_NEAR(info.lapTime, 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(info.lastLap, 61.0f);
  EXPECT_FLOAT_EQ(info.bestLap, 61.0f);
  EXPECT_FLOAT_EQ(info.lapRecord, 61.0f);
  EXPECT_EQ(info.raceComplete, 0);
  lap(v, 62.0f);
  hudGetGameRaceInfo(&info);
  EXPECT_EQ(info.raceComplete, 1);
  // TearDown does not reset this, and the index would point at a car that has been released.
  Game.playerCar = -1;
}
}  // namespace
