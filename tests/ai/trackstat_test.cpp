// The best-time table: defaults, insertion order, the ".sta" bytes and their round trip with
// names holding blanks or nothing, short and odd files read as the script parser reads them,
// refused track names and the minute split.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvio/xlt.h"
#include "game/ai/ai.h"
#include "tests/ai/ai_fixture.h"

namespace {
namespace fs = std::filesystem;
using aitest::readFile;

const char kUnknown[] = "\xCD\xC5\xC8\xC7\xC2\xC5\xD1\xD2\xCD\xCE";
const char kEmptyEntry[] = "340282346638528859811704183484516925440.000000\n";

using TrackStats = aitest::DataTest;

TEST_F(TrackStats, MissingFileGivesEmptyEntriesAndOutOfRangeIsSafe) {
  aiLoadTrackStats("trk9");
  for (int i = 0; i < AI_NUM_TRACKSTATS; ++i) {
    EXPECT_EQ(aiGetTrackStatTime(i), FLT_MAX);
    EXPECT_STREQ(aiGetTrackStatName(i), kUnknown);
  }
  EXPECT_EQ(aiGetTrackStatTime(-1), 0.0f);
  EXPECT_EQ(aiGetTrackStatTime(5), 0.0f);
  EXPECT_EQ(aiGetTrackStatName(5), nullptr);
  EXPECT_EQ(aiGetTrackStatName(-1), nullptr);
}

TEST_F(TrackStats, InsertKeepsOrderDropsTheFifthAndSkipsEqualTimes) {
  aiLoadTrackStats("trk9");
  const struct {
    float time;
    const char* name;
  } inserts[] = {{50, "E"}, {30, "C"}, {10, "A"}, {40, "D"}, {20, "B"}, {60, "LOST"}, {25, "ABCDEFGHIJKLMNOPQ"}};
  for (const auto& in : inserts) aiInsertTrackStat(in.time, in.name);
  const float times[] = {10, 20, 25, 30, 40};
  const char* names[] = {"A", "B", "ABCDEFGHIJKLMNO", "C", "D"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(aiGetTrackStatTime(i), times[i]) << i;
    EXPECT_STREQ(aiGetTrackStatName(i), names[i]) << i;
  }
  // Five equal times: an equal new time finds no place.
  aiLoadTrackStats("trk8");
  for (int i = 0; i < 5; ++i) aiInsertTrackStat(7.0f, "SAME");
  aiInsertTrackStat(7.0f, "NEW");
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(aiGetTrackStatName(i), "SAME") << i;
}

// An empty name is written in quotes, so the entries after it stay in their lines; read back it
// is no name, and the entry takes the unknown driver's.
TEST_F(TrackStats, RoundTripKeepsBlanksAndEmptyNamesInTheOverlay) {
  putData("trk2.sta", "OLD\n1.0\n");
  aiLoadTrackStats("trk2");
  EXPECT_STREQ(aiGetTrackStatName(0), "OLD");
  aiInsertTrackStat(0.5f, "JO ANN");
  aiInsertTrackStat(2.25f, "");
  aiSaveTrackStats();
  // Names the parser would split or skip are written in quotes.
  const std::string expected = std::string("\"JO ANN\"\n0.500000\nOLD\n1.000000\n\"\"\n2.250000\n") + kUnknown +
                               "\n" + kEmptyEntry + kUnknown + "\n" + kEmptyEntry;
  EXPECT_EQ(readFile(overlay + "/trk2.sta"), expected);
  EXPECT_EQ(readFile(data + "/trk2.sta"), "OLD\n1.0\n") << "the data folder stays untouched";
  aiInsertTrackStat(0.1f, "GONE");  // not saved
  aiLoadTrackStats("trk2");
  const char* names[] = {"JO ANN", "OLD", kUnknown, kUnknown, kUnknown};
  const float times[] = {0.5f, 1.0f, 2.25f, FLT_MAX, FLT_MAX};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(aiGetTrackStatName(i), names[i]) << i;
    EXPECT_EQ(aiGetTrackStatTime(i), times[i]) << i;
  }
}

// A save that an earlier process was killed in the middle of left its temporary file beside the
// best times: the next save removes it, and keeps a running writer's.
TEST_F(TrackStats, ASaveRemovesTheTemporaryFilesOfKilledWriters) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  fs::create_directories(overlay);
  const std::string stale = overlay + "/trk2.sta.tmp" + std::to_string(dead) + ".3";
  const std::string running = overlay + "/trk2.sta.tmp" + std::to_string(getppid()) + ".0";
  for (const std::string& f : {stale, running}) std::ofstream(f) << "half";
  aiLoadTrackStats("trk2");
  aiInsertTrackStat(1.5f, "NEW");
  aiSaveTrackStats();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_NE(readFile(overlay + "/trk2.sta").find("NEW"), std::string::npos);
  fs::remove(running);
}

TEST_F(TrackStats, ShortAndOddFilesKeepDefaultsForWhatTheyLack) {
  const struct {
    const char* text;
    const char *name0, *name1;
    float time0, time1;
  } cases[] = {
      // A name without its time is no record: an empty place, shown with the current language's
      // unknown name, as is a place saved empty in another language ("INCONNU", the largest float).
      {"A\n3\nB", "A", kUnknown, 3.0f, FLT_MAX},
      {"A\n3\nINCONNU\n340282346638528859811704183484516925440.000000\n", "A", kUnknown, 3.0f, FLT_MAX},
      // A time that is no number is no record (the parser would read it as 0, beaten by no lap):
      // an empty place on the screen, its name kept in the file (below).
      {"A\nfast\nB\n4\n", kUnknown, "B", FLT_MAX, 4.0f},
      {"A\ninf\nB\nnan\n", kUnknown, kUnknown, FLT_MAX, FLT_MAX},
      {"A\n-inf\nB\n1e39\n", kUnknown, kUnknown, FLT_MAX, FLT_MAX},  // the last rounds past the largest float
      {"A VERY_LONG_NAME_INDEED\n1\nB\n2\n", "A", "B", 1.0f, 2.0f},  // a name is one token
      {"\"A VERY LONG NAME INDEED\"\n1\nB\n2\n", "A VERY LONG NAM", "B", 1.0f, 2.0f},  // quoted: one token, cut
      // Comment and blank lines are skipped, CR LF ends a line, numbers as the parser reads them;
      // an empty quoted name is no name.
      {"; best laps\r\n\r\nA\r\n  1.5e1 ; a lap\r\n\r\n\"\"\r\n0x10\r\n", "A", kUnknown, 15.0f, 16.0f},
      {"", kUnknown, kUnknown, FLT_MAX, FLT_MAX},
  };
  for (const auto& c : cases) {
    putData("trk3.sta", c.text);
    qvfsShutdown();
    aiLoadTrackStats("trk3");
    EXPECT_STREQ(aiGetTrackStatName(1), c.name1) << c.text;
    EXPECT_EQ(aiGetTrackStatTime(0), c.time0) << c.text;
    EXPECT_EQ(aiGetTrackStatTime(1), c.time1) << c.text;
    EXPECT_STREQ(aiGetTrackStatName(0), c.name0) << c.text;
  }
  // The name of a place whose time is no number goes back to the file with the place.
  putData("trk3.sta", "A\nfast\nB\n4\n");
  qvfsShutdown();
  aiLoadTrackStats("trk3");
  aiSaveTrackStats();
  EXPECT_EQ(readFile(overlay + "/trk3.sta").rfind("A\n", 0), 0u) << readFile(overlay + "/trk3.sta");
}

// A table saved while French was the language holds its empty places as "INCONNU"; read while
// German is, every empty place shows the German unknown name, and the set lap its driver.
TEST_F(TrackStats, EmptyPlacesShowTheCurrentLanguagesUnknownName) {
  putData("foreign/german.xlt", std::string("eng \"") + kUnknown + "\" german \"UNBEKANNT\"\n");
  putData("trk3.sta", std::string("ANNA\n61.5\nINCONNU\n") + kEmptyEntry + "INCONNU\n" + kEmptyEntry);
  parInitTranslations();
  ASSERT_NE(parLoadTranslations("german", "german"), nullptr);
  ASSERT_NE(parSetLanguage("german"), nullptr);
  aiLoadTrackStats("trk3");
  EXPECT_STREQ(aiGetTrackStatName(0), "ANNA");
  for (int i = 1; i < AI_NUM_TRACKSTATS; ++i) EXPECT_STREQ(aiGetTrackStatName(i), "UNBEKANNT") << i;
  parFreeTranslations();
}

TEST_F(TrackStats, NamesThatAreNotPlainFormNoPath) {
  putData("evil.sta", "X\n1\n");
  for (const char* name : {"../evil", "/tmp/evil", "a b", "", "abcdefghijklmnop"}) {
    aiLoadTrackStats(name);
    EXPECT_EQ(aiGetTrackStatTime(0), FLT_MAX) << name;
    aiInsertTrackStat(1.0f, "X");
    aiSaveTrackStats();
  }
  EXPECT_FALSE(fs::exists(overlay)) << "nothing was written";
}

TEST(SplitMinutes, WholeMinutesAndTheSecondsLeft) {
  const struct {
    float time;
    int minutes;
    float seconds;
  } cases[] = {{0.0f, 0, 0.0f}, {60.0f, 1, 0.0f}, {59.5f, 0, 59.5f}, {125.25f, 2, 5.25f}, {-3.0f, 0, 0.0f}};
  for (const auto& c : cases) {
    int m = -1;
    float s = -1.0f;
    aiSplitMinutes(c.time, &m, &s);
    EXPECT_EQ(m, c.minutes) << c.time;
    EXPECT_FLOAT_EQ(s, c.seconds) << c.time;
  }
  int m = 0;
  float s = 0.0f;
  aiSplitMinutes(FLT_MAX, &m, &s);
  EXPECT_GT(m, 0);
  EXPECT_GE(s, 0.0f);
  EXPECT_LT(s, 60.0f);
}
}  // namespace
