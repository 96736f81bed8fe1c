// Racing-line scripts and DXF conversion: factors, lengths, splits, per-line counts, the
// converted script in the overlay, and every fatal file.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>

#include "game/ai/ai.h"
#include "tests/ai/ai_fixture.h"

namespace {
namespace fs = std::filesystem;
using aitest::readFile;

// Ground at 3 + x / 100, answered only when asked from the top of the world.
float fakeGround(const float* p) { return p[1] == FLT_MAX ? 3.0f + p[0] / 100.0f : -999.0f; }

// A square lap of 20 points, 100 apart, as a script line.
std::string squareLine() {
  // The points run along x, then z, then back along each, for example (0, 0) at i = 0, (500, 0) at
  // 5, (500, 500) at 10 and (0, 100) at 19. All segments, with the closing one, are 100 long.
  std::string s = "RACELINE 0\n";
  for (int i = 0; i < 20; ++i) {
    int side = i / 5, k = i % 5;
    int x = side == 0 ? k * 100 : side == 1 ? 500 : side == 2 ? 500 - k * 100 : 0;
    int z = side == 0 ? 0 : side == 1 ? k * 100 : side == 2 ? 500 : 500 - k * 100;
    // The written number is 7 more than the place in the line, so a loader that kept the number
    // from the file would fail the index check.
    s += "POINT " + std::to_string(i + 7) + " " + std::to_string(x) + " 2 " + std::to_string(z) + " SPEED 1.5\n";
  }
  return s + "ENDRACELINE\n";
}

// Loads a track called t1 from a data folder made for the test. Each test writes a script or a DXF
// with put and then reads the shared racing-line data that load returns.
class RaceLines : public aitest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    fs::create_directories(data + "/tracks/t1/env");
    // Replaces the ground of a real track with a slope that can be worked out by hand; the DXF
    // tests take their heights from it.
    aiSetGroundHeightFunc(&fakeGround);
  }
  void TearDown() override {
    aiSetGroundHeightFunc(nullptr);
    DataTest::TearDown();
  }
  void put(const std::string& name, const std::string& text) { putData("tracks/t1/env/" + name, text); }
  RACELINEDATA* load() {
    // The four numbers matter to a DXF, whose drawing is moved by half the grid's size: 4 x 1000 /
    // 2 in x and 2 x 500 / 2 in z. Script points are taken as written.
    LoadRacingLine("tracks\\t1\\", "t1", 4, 2, 1000.0f, 500.0f);
    return aiGetRaceLines();
  }
};

// Leaves every factor out of the script, so the values compared below must come from the loader
// itself.
TEST_F(RaceLines, ScriptWithoutFactorsKeepsDefaultsAndGivesLengthsAndSplits) {
  put("t1.spl", squareLine());
  RACELINEDATA* d = load();
  EXPECT_EQ(d->lineCount, 1);
  EXPECT_EQ(d->pointCount[0], 20);
  EXPECT_EQ(d->pitPoints[0], 0);
  EXPECT_EQ(d->pitPoints[1], 0);
  const float defaults[] = {250000.0f, 1100.0f, 55000.0f, 100.0f, 4000.0f, 1.0f, 1.0f, 500.0f, 0.5f, 3000.0f};
  const float got[] = {d->steerSpeedFactor, d->maxRacelineOffset, d->maxRacelineOffsetDt, d->velocityFactor,
                       d->overtakeDist,     d->overtakeWidth,     d->vehicleWidth,        d->vehicleLength,
                       d->lookAheadTime,    d->pwrSkidFactor};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(got[i], defaults[i]) << "factor " << i;
  // Twenty segments of 100: the one from the last point back to the first counts towards the lap.
  EXPECT_FLOAT_EQ(aiGetLineLength(), 2000.0f);
  EXPECT_FLOAT_EQ(aiGetStartHeight(), 2.0f);
  // Splits fall on the first point whose running length passes each fifth of the lap.
  const int splits[AI_NUM_SPLITS] = {0, 4, 8, 12, 16};
  for (int i = 0; i < AI_NUM_SPLITS; ++i) EXPECT_EQ(d->splits[i], splits[i]) << "split " << i;
  // Indices are places in the line; the closing segment runs from the last point to point 0.
  const RLPOINT& last = d->points[19][0];
  EXPECT_EQ(last.index, 19);
  EXPECT_FLOAT_EQ(last.length, 100.0f);
  EXPECT_FLOAT_EQ(last.direction[2], -1.0f);
  EXPECT_FLOAT_EQ(last.distance, 1900.0f);
  // Point 5 is the corner at (500, 0), and its direction is that of the segment leaving it, along
  // positive z.
  EXPECT_FLOAT_EQ(d->points[5][0].direction[2], 1.0f);
  EXPECT_FLOAT_EQ(d->points[5][0].distance, 500.0f);
  EXPECT_FLOAT_EQ(d->points[5][0].speed, 1.5f);
}

TEST_F(RaceLines, FactorsAndPitPointsAreReadWithoutRegardToCase) {
  put("t1.spl",
      "steer_speed_factor 1\nMAX_RACELINE_OFFSET 2\nMax_Raceline_Offset_Dt 3\nVELOCITY_FACTOR 4\nOVERTAKE_DIST 5\n"
      "OVERTAKE_WIDTH 6\nVEHICLE_WIDTH 7\nVEHICLE_LENGTH 8\nLOOK_AHEAD_TIME 9\nPWR_SKID_FACTOR 10\nPITPOINTS 3 9\n"
      "UNKNOWN_WORD 4\n" +
          squareLine());
  RACELINEDATA* d = load();
  const float got[] = {d->steerSpeedFactor, d->maxRacelineOffset, d->maxRacelineOffsetDt, d->velocityFactor,
                       d->overtakeDist,     d->overtakeWidth,     d->vehicleWidth,        d->vehicleLength,
                       d->lookAheadTime,    d->pwrSkidFactor};
  // Every factor has a value of its own, i + 1, so two factors read into each other's fields would
  // be noticed. The unknown word and its number must change nothing.
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(got[i], static_cast<float>(i + 1)) << "factor " << i;
  EXPECT_EQ(d->pitPoints[0], 3);
  EXPECT_EQ(d->pitPoints[1], 9);
}

TEST_F(RaceLines, EachLineKeepsItsOwnCountAndRepeatedPointsHaveNoDirection) {
  // Line 0 has four points, one of them repeated; line 1 a single point; a later load of a
  // shorter script shows nothing of the earlier one.
  put("t1.spl",
      "RACELINE 0\nPOINT 0 0 0 0 SPEED 1\nPOINT 1 300 0 0 SPEED 1\nPOINT 2 300 0 0 SPEED 1\nPOINT 3 300 0 400 SPEED 1\n"
      "ENDRACELINE\nRACELINE 1\nPOINT 0 50 1 50 SPEED 2\nENDRACELINE\n");
  RACELINEDATA* d = load();
  ASSERT_EQ(d->lineCount, 2);
  EXPECT_EQ(d->pointCount[0], 4);
  EXPECT_EQ(d->pointCount[1], 1);
  // The closing segment from (300, 400) back to the start is the 500 at the end.
  EXPECT_FLOAT_EQ(aiGetLineLength(), 300.0f + 0.0f + 400.0f + 500.0f);
  const RLPOINT& repeated = d->points[1][0];
  EXPECT_FLOAT_EQ(repeated.length, 0.0f);
  // Two points in the same place give a segment of length 0; dividing by it would leave a
  // direction that is not a number, so zero is required.
  EXPECT_EQ(repeated.direction[0], 0.0f);
  EXPECT_EQ(repeated.direction[2], 0.0f);
  const RLPOINT& lone = d->points[0][1];
  EXPECT_FLOAT_EQ(lone.length, 0.0f);
  // A single point closes onto itself, which is again a segment of length 0.
  EXPECT_FALSE(std::isnan(lone.direction[0]) || std::isnan(lone.direction[2]));
  EXPECT_FLOAT_EQ(lone.distance, 0.0f);

  put("t1.spl", "RACELINE 0\nPOINT 0 0 0 0 SPEED 1\nPOINT 1 10 0 0 SPEED 1\nENDRACELINE\n");
  d = load();
  EXPECT_EQ(d->lineCount, 1);
  EXPECT_EQ(d->pointCount[0], 2);
  EXPECT_EQ(d->pointCount[1], 0);
  // Ten units out and ten back.
  EXPECT_FLOAT_EQ(aiGetLineLength(), 20.0f);
}

// A polyline of three vertices in the modelling tool's x/y plane (its "30" heights ignored).
const char* kDxf =
    "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n"
    "0\nVERTEX\n8\n0\n10\n2000.0\n20\n500.0\n30\n77.0\n"
    "0\nVERTEX\n8\n0\n10\n2500.0\n20\n500.0\n30\n77.0\n"
    "0\nVERTEX\n8\n0\n10\n2500.0\n20\n1500.0\n30\n77.0\n"
    "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";

// Converts the drawing once, writes it out as a script and loads again to see that the script is
// used. The drawing's y becomes z, and the heights are asked from the ground.
TEST_F(RaceLines, DxfIsConvertedOnceIntoTheOverlayAndReadBack) {
  put("t1.dxf", kDxf);
  RACELINEDATA* d = load();
  ASSERT_EQ(d->lineCount, 1);
  // The POLYLINE entity has a 10 and 20 pair of its own; taking it as a vertex would give a fourth
  // point.
  ASSERT_EQ(d->pointCount[0], 3);
  // Centre offsets 4 x 1000 / 2 and 2 x 500 / 2; heights from the ground below.
  const float expect[3][3] = {{0, 3, 0}, {500, 8, 0}, {500, 8, 1000}};
  // The last vertex, for example: x is 2500 - 2000 = 500, z is 1500 - 500 = 1000 and the height is
  // 3 + 500 / 100 = 8.
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(d->points[i][0].position[k], expect[i][k]) << i << "," << k;
    EXPECT_FLOAT_EQ(d->points[i][0].speed, 1.0f);
    EXPECT_EQ(d->points[i][0].index, i);
  }
  EXPECT_FLOAT_EQ(d->points[0][0].direction[0], 1.0f);
  EXPECT_FLOAT_EQ(aiGetLineLength(), 500.0f + 1000.0f + std::sqrt(500.0f * 500.0f + 1000.0f * 1000.0f));
  const std::string written = readFile(overlay + "/tracks/t1/env/t1.spl");
  // Compared as whole text, so the order of the factors, the number of decimals and the space
  // before each line end are all fixed by this test.
  EXPECT_EQ(written,
            "STEER_SPEED_FACTOR 250000.000000 \nMAX_RACELINE_OFFSET 1100.000000 \nMAX_RACELINE_OFFSET_DT 55000.000000 \n"
            "VELOCITY_FACTOR 100.000000 \nOVERTAKE_DIST 4000.000000 \nOVERTAKE_WIDTH 1.000000 \nVEHICLE_WIDTH 1.000000 \n"
            "VEHICLE_LENGTH 500.000000 \nLOOK_AHEAD_TIME 0.500000 \nPWR_SKID_FACTOR 3000.000000 \nPITPOINTS 0 0 \n"
            "RACELINE 0 \nPOINT 0 0.000000 3.000000 0.000000 SPEED 1.0 \nPOINT 1 500.000000 8.000000 0.000000 SPEED 1.0 \n"
            "POINT 2 500.000000 8.000000 1000.000000 SPEED 1.0 \nENDRACELINE \n");
  EXPECT_FALSE(fs::exists(data + "/tracks/t1/env/t1.spl")) << "the data folder stays untouched";
  // The next load reads the script, not the DXF: a changed DXF makes no difference.
  put("t1.dxf", "0\nVERTEX\n10\n1.0\n20\n1.0\n");
  d = load();
  // The new DXF has a single vertex, so three points can have come from nowhere but the script.
  EXPECT_EQ(d->pointCount[0], 3);
  EXPECT_FLOAT_EQ(d->points[2][0].position[2], 1000.0f);
}

// A DXF is read as code and value pairs: values that look like codes or keywords shift nothing.
// The polyline lies on a layer named VERTEX, a vertex on a layer named POINT, another has the
// colour 10; codes are right-aligned as drawing programs write them, lines end in CR LF.
TEST_F(RaceLines, DxfValuesAreNeverReadAsCodes) {
  // A search for lines that read 10 or 20 would stumble here: after the colour's value 10 the next
  // line is the code 10, which would be taken for x, and the layer named 20 would pass for a y
  // code.
  std::string dxf =
      "  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n  8\nVERTEX\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
      "  0\nVERTEX\n  8\nPOINT\n 10\n2000.0\n 20\n500.0\n 30\n77.0\n"
      "  0\nVERTEX\n  8\n0\n 62\n10\n 10\n2500.0\n 20\n500.0\n 30\n77.0\n"
      "  0\nVERTEX\n  8\n20\n 10\n2500.0\n 20\n1500.0\n 30\n77.0\n"
      "  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n";
  std::string crlf;
  // Turns each line end into CR LF, so a reader that leaves the CR on a line would not recognise
  // its keywords.
  for (char c : dxf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  put("t1.dxf", crlf);
  RACELINEDATA* d = load();
  ASSERT_EQ(d->lineCount, 1);
  ASSERT_EQ(d->pointCount[0], 3);
  const float expect[3][2] = {{0, 0}, {500, 0}, {500, 1000}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(d->points[i][0].position[0], expect[i][0]) << i;
    EXPECT_FLOAT_EQ(d->points[i][0].position[2], expect[i][1]) << i;
  }
}

TEST_F(RaceLines, UnwritableOverlayUsesTheConvertedLinesWithoutConvertingAgain) {
  fs::create_directories(base + "/share");
  // A plain file at this path keeps the folder from being created, so writing the script fails.
  // The stream is closed at the end of the statement, before the load.
  std::ofstream(overlay) << "a file where the overlay folder should be";
  put("t1.dxf", kDxf);
  RACELINEDATA* d = load();
  ASSERT_EQ(d->lineCount, 1);
  ASSERT_EQ(d->pointCount[0], 3);
  EXPECT_FLOAT_EQ(d->points[1][0].position[1], 8.0f);
  // With no script to read back, the directions and lengths have to be worked out from the
  // converted points in memory.
  EXPECT_FLOAT_EQ(d->points[1][0].direction[2], 1.0f);
  EXPECT_FLOAT_EQ(d->points[2][0].length, std::sqrt(500.0f * 500.0f + 1000.0f * 1000.0f));
}

// Names of up to 15 letters, digits, underscores and hyphens pass. One of 16, an empty one, a null
// pointer, and names with a separator, dot, space or colon do not.
TEST_F(RaceLines, PlainTrackNames) {
  const struct {
    const char* name;
    int plain;
  } cases[] = {{"trk2", 1},       {"Trk_2-b", 1},  {"abcdefghijklmno", 1}, {"abcdefghijklmnop", 0}, {"", 0},
               {"../etc", 0},     {"a\\b", 0},     {"a b", 0},             {"c:x", 0},              {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(aiIsPlainTrackName(c.name), c.plain) << (c.name ? c.name : "(null)");
}

using RaceLinesDeath = RaceLines;

TEST_F(RaceLinesDeath, BadFilesAreFatal) {
  std::string many = "RACELINE\n";
  // One point more than the 500 a line can hold. The line is never closed, because loading must
  // stop at the extra point.
  for (int i = 0; i < 501; ++i) many += "POINT 0 " + std::to_string(i) + " 0 0 SPEED 1\n";
  std::string manyDxf;
  for (int i = 0; i < 501; ++i) manyDxf += "0\nVERTEX\n10\n" + std::to_string(i) + "\n20\n0\n";
  std::string max = "RACELINE\n";
  // Exactly 500 points, which must still load: the case that uses this text is expected to fail on
  // the empty line after it.
  for (int i = 0; i < 500; ++i) max += "POINT 0 " + std::to_string(i) + " 0 0 SPEED 1\n";
  const struct {
    const char* file;
    std::string text;
    // Matched as a regular expression, so a plain dot stands for the path separator and the
    // escaped one for the dot before the extension.
    const char* message;
  } cases[] = {
      {"t1.spl", "RACELINE\nRACELINE\n", "RACELINE defined within RACELINE"},
      {"t1.spl", "RACELINE\nENDRACELINE\nRACELINE\nENDRACELINE\nRACELINE\nENDRACELINE\nRACELINE\n", "Too Many racing lines"},
      {"t1.spl", "POINT 0 1 2 3 SPEED 1\n", "POINT outside of RACLINE def"},
      {"t1.spl", "RACELINE\nENDRACELINE\nRACELINE\nENDRACELINE\nRACELINE\nENDRACELINE\nVERTEX\n10\n1\n20\n2\n",
       "Too Many racing lines"},
      {"t1.spl", "ENDRACELINE\n", "ENDRACELINE outside of RACELINE def"},
      {"t1.spl", max + "ENDRACELINE\nRACELINE\nENDRACELINE\n", "racing line 1 of tracks.t1.env.t1\\.spl has no points"},
      {"t1.spl", many, "Too many point on racing line - increase AI_MAX_RLPOINTS"},
      {"t1.dxf", manyDxf, "Too many point on racing line - increase AI_MAX_RLPOINTS"},
      {"t1.dxf", "0\nSECTION\n", "racing line 0 of tracks.t1.env.t1\\.dxf has no points"},
      {"none", "", "LoadRacingLine - unable to read file tracks.t1.env.t1\\.dxf"},
  };
  for (const auto& c : cases) {
    // Removes the file of the case before; a script left there would be read in place of the DXF
    // being tested.
    fs::remove_all(data + "/tracks/t1/env");
    fs::create_directories(data + "/tracks/t1/env");
    // For the file called none this leaves neither a script nor a DXF, which leads to the error
    // about the unreadable file.
    put(c.file, c.text);
    // The load runs in a child process, so its fatal exit ends that process and the loop goes on
    // to the next case.
    EXPECT_DEATH(load(), c.message) << c.message;
  }
  EXPECT_DEATH(LoadRacingLine("tracks\\", "../t1", 0, 0, 0.0f, 0.0f), "is not a track name");
}
}  // namespace
