// The physics data file and the tyre table: what the readers keep, their edge cases and the data
// they refuse.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/qvcore/qvmem.h"
#include "tests/gsfmodel/gsfixture.h"
#include "tests/support/text_match.h"

namespace {
const GSSTRUTDEF* strutAt(const GSMODELDEF* m, int i) {
  const GSSTRUTDEF* s = m->phys.struts;
  while (s && i--) s = s->next;
  return s;
}

// A model text with one engine block and a one-wheel model around it.
std::string engineText(const std::string& engineBody, const char* maxEngines = "MAX_ENGINES 2\n") {
  return std::string(maxEngines) + "ENGINE E1\n" + engineBody + "ENDENGINE\nMODEL M\n MASS 10\n INERTIA 1 1 1\n ENGINE_TYPE E1\n" +
         gsTestStrut("0 0 0", "W", 1, 1, 0, 0) + "ENDMODEL\n";
}
}  // namespace

TEST(GsLoader, SampleDataReads) {
  gsLoadSampleData();
  for (const char* name : {"KESTREL", "BRUTE", "CRATE"}) EXPECT_NE(gsFindModelDef(name), nullptr) << name;
  EXPECT_EQ(gsFindModelDef("kestrel"), nullptr);  // model names are exact
  const GSENGINEDEF* e = gsFindEngine("hawk16v");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->curvePoints, 10);
  EXPECT_EQ(e->gearCount, 6);
  EXPECT_FLOAT_EQ(e->curveScale, 9.0f / (7500 - 900));
  const GSMODELDEF* k = gsFindModelDef("KESTREL");
  EXPECT_EQ(k->phys.labelCount, 4);
  const GSSTRUTDEF* s = strutAt(k, 0);
  ASSERT_NE(s->wheel, nullptr);
  EXPECT_STREQ(s->wheel->label, "FRONTLEFT");
  EXPECT_EQ(s->direction.x, 0.0f);
  EXPECT_EQ(s->direction.y, -1.0f);
  EXPECT_EQ(s->direction.z, 0.0f);
  EXPECT_EQ(strutAt(k, 4)->wheel, nullptr);
  EXPECT_EQ(gsGetNumEngines(), 2);
}

TEST(GsLoader, MissingFileIsNoError) {
  gsWriteDataDir({});
  EXPECT_EQ(LoadModelData("scripts\\model.txt"), 0);
}

TEST(GsLoader, EngineBlocksWithoutTableAreIgnored) {
  gsLoadTestData(engineText(" MAX_TORQUE 5\n TORQUE_CURVE 2 1 1\n", ""));
  EXPECT_EQ(gsFindEngine("E1"), nullptr);
  GSMODEL* m = gsCreateModel("M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->engines, nullptr);
  EXPECT_EQ(gsGetGear(m), 0);
  gsDestroyModel(m);
}

namespace {
// Refuses the engine allocator's blocks of one size, or every block (0).
uint32_t g_refusedBytes = 0;
int refuseBlocks(size_t size, int kind) { return kind == QVALLOC_FATAL && (g_refusedBytes == 0 || size == g_refusedBytes); }
}  // namespace

// A block the heap refuses ends in the fatal report with the text of the step that asked for it.
TEST(GsLoaderDeathTest, ARefusedBlockIsFatalWithTheStepsOwnText) {
  gsLoadTestData(engineText(" MAX_TORQUE 5\n TORQUE_CURVE 2 1 1\n"));
  EXPECT_EXIT({
    g_refusedBytes = 0;
    qvSetAllocFailForTest(&refuseBlocks);
    gsCreateModel("M");
  }, testing::ExitedWithCode(255), "model.cpp\\([0-9]+\\) : Fatal Error : gsCreateModel\\(\\) : Out of Memory\n");
  gsWriteDataDir({{"scripts/model.txt", "MAX_ENGINES 3\n"}, {"scripts/tyrdat.dat", gsTyreText()}});
  EXPECT_EXIT({
    g_refusedBytes = 3 * sizeof(GSENGINEDEF);
    qvSetAllocFailForTest(&refuseBlocks);
    gsInitModels();
  }, testing::ExitedWithCode(255), "modeldata.cpp\\([0-9]+\\) : Fatal Error : xMaxEngines - GetMemFailed\n");
}

TEST(GsLoader, SameEngineNameTwiceFindsTheFirst) {
  gsLoadTestData("MAX_ENGINES 3\nENGINE Twin\n MAX_TORQUE 1\n TORQUE_CURVE 2 1 1\nENDENGINE\n"
                 "ENGINE twin\n MAX_TORQUE 2\n TORQUE_CURVE 2 1 1\nENDENGINE\nMODEL M\n MASS 1\n INERTIA 1 1 1\n");
  const GSENGINEDEF* e = gsFindEngine("TWIN");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->maxTorque, 1);
}

TEST(GsLoader, ListCountsAreClamped) {
  std::string curve = " TORQUE_CURVE 25";
  for (int i = 1; i <= 25; ++i) curve += " " + std::to_string(i);
  gsLoadTestData(engineText(curve + "\n GEAR_RATIOS -1 2 3\n IDLE_REVS 3000\n MAX_REVS 3000\n"));
  const GSENGINEDEF* e = gsFindEngine("E1");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->curvePoints, 20);
  EXPECT_EQ(e->torqueCurve[19], 20.0f);
  EXPECT_EQ(e->gearCount, 0);
  EXPECT_EQ(e->curveScale, 0.0f);  // idle equals max
  GSMODEL* m = gsCreateModel("M");
  for (int gear : {0, 1, -1}) {
    gsSetGear(m, gear);
    EXPECT_EQ(gsGetGear(m), 0);
  }
  gsDestroyModel(m);
}

TEST(GsLoader, KeywordsAfterTheirBlock) {
  gsLoadTestData(
      "MODEL M\n MASS 10\n INERTIA 1 1 1\nSTRUT 0 0 0\n ORIENTATION 90 90\n LENGTH 1\n WHEEL\n RADIUS 0.5\nENDSTRUT\n"
      " ORIENTATION 30 40\n RADIUS 0.7\n LENGTH 9\nENDMODEL\n MASS 99\n");
  const GSMODELDEF* m = gsFindModelDef("M");
  const GSSTRUTDEF* s = m->phys.struts;
  // After ENDSTRUT the angles are stored, but the direction stays; a wheel keyword still applies.
  EXPECT_EQ(s->angles[0], 30.0f);
  EXPECT_EQ(s->angles[1], 40.0f);
  EXPECT_NEAR(s->direction.x, 1.0f, 1e-6);
  EXPECT_NEAR(s->direction.y, 0.0f, 1e-6);
  EXPECT_EQ(s->wheel->radius, 0.7f);
  EXPECT_EQ(s->length, 1.0f);
  EXPECT_EQ(m->phys.mass, 10.0f);
}

TEST(GsLoader, EndModelClosesAnEngine) {
  // ENDMODEL leaves the engine block as ENDENGINE does, computing the curve scale; the next ENGINE
  // then opens a block of its own.
  gsLoadTestData("MAX_ENGINES 2\nMODEL M\n MASS 10\n INERTIA 1 1 1\n ENGINE_TYPE E\nENGINE E\n TORQUE_CURVE 3 1 2 1\n"
                 " IDLE_REVS 1000\n MAX_REVS 3000\nENDMODEL\nENGINE F\n TORQUE_CURVE 2 1 1\nENDENGINE\n");
  const GSENGINEDEF* e = gsFindEngine("E");
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->curveScale, 2.0f / 2000.0f);
  EXPECT_NE(gsFindEngine("F"), nullptr);
  EXPECT_EQ(gsFindModelDef("M")->phys.mass, 10.0f);
  GSMODEL* m = gsCreateModel("M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->engines->def, e);
  gsDestroyModel(m);
}

// Forms the reader takes as they stand, read as the game's start reads them: engines with a
// curve of one point or none, an ENGINE line in an engine block still open, a file of engines only
// or of nothing, a strut without ORIENTATION. Each model built from them steps without NaN.
TEST(GsLoader, FormsReadAsTheyStand) {
  const struct Case {
    const char* what;
    std::string text;
    int points;        // E1's curve points (-1: no E1)
    float scale;       // E1's curve scale
    bool model;        // a model M is there
    float directionY;  // M's first strut's direction, y
  } cases[] = {
      {"one torque point", engineText(" TORQUE_CURVE 1 0.7\n MAX_TORQUE 10\n IDLE_REVS 1000\n MAX_REVS 6000\n"), 1, 0.0f,
       true, -1.0f},
      {"no torque curve", engineText(" MAX_TORQUE 10\n IDLE_REVS 1000\n MAX_REVS 2000\n"), 0, -1.0f / 1000.0f, true, -1.0f},
      {"an ENGINE inside an open engine block",
       "MAX_ENGINES 2\nENGINE E1\n TORQUE_CURVE 2 1 1\n IDLE_REVS 1000\n MAX_REVS 3000\nENGINE E2\n TORQUE_CURVE 2 1 1\n"
       "ENDENGINE\nMODEL M\n MASS 10\n INERTIA 1 1 1\n ENGINE_TYPE E1\n" + gsTestStrut("0 0 0", "W", 1, 1, 0, 0) + "ENDMODEL\n",
       2, 1.0f / 2000.0f, true, -1.0f},
      {"an engine block open at the end", "MAX_ENGINES 1\nENGINE E1\n TORQUE_CURVE 3 1 1 1\n IDLE_REVS 0\n MAX_REVS 100\n",
       3, 2.0f / 100.0f, false, 0.0f},
      {"engines but no model", "MAX_ENGINES 1\nENGINE E1\n TORQUE_CURVE 2 1 1\nENDENGINE\n", 2, 0.0f, false, 0.0f},
      {"nothing", "; nothing\n", -1, 0.0f, false, 0.0f},
      {"a strut without ORIENTATION", "MODEL M\n MASS 10\n INERTIA 1 1 1\nSTRUT 0 0 0\n LENGTH 1\nENDSTRUT\nENDMODEL\n", -1,
       0.0f, true, 0.0f},
      {"a strut without ORIENTATION closed by ENDMODEL", "MODEL M\n MASS 10\n INERTIA 1 1 1\nSTRUT 0 0 0\n LENGTH 1\nENDMODEL\n",
       -1, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gsLoadTestData(c.text);
    const GSENGINEDEF* e = gsFindEngine("E1");
    if (c.points < 0) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->curvePoints, c.points);
      EXPECT_FLOAT_EQ(e->curveScale, c.scale);
    }
    if (c.text.find("ENGINE E2") != std::string::npos) {
      EXPECT_NE(gsFindEngine("E2"), nullptr);
      EXPECT_NE(gsFindEngine("E2"), e);
    }
    const GSMODELDEF* def = gsFindModelDef("M");
    EXPECT_EQ(def != nullptr, c.model);
    if (!def) {
      EXPECT_EQ(gsCreateModel("M"), nullptr);
      continue;
    }
    EXPECT_EQ(def->phys.struts->direction.y, c.directionY);
    gsResetSetUp();
    GSMODEL* m = gsPlace("M", 0, 100, 0);
    ASSERT_NE(m, nullptr);
    gsSetGear(m, 1);
    gsSetClutch(m, 1.0f);
    gsSetThrottle(m, 1.0f, 0);
    gsRun(m, 120);
    EXPECT_TRUE(gsStateFinite(m));
    gsDestroyModel(m);
  }
}

TEST(GsLoader, TyreLookUp) {
  gsLoadTestData();
  const GSTYRETABLE& t = g_gsTyres;
  EXPECT_EQ(t.load[0], 0.0f);
  EXPECT_FLOAT_EQ(t.angle[16], 90 * 0.017453292f);
  // A grid point gives its value exactly; beyond the axes the edge values.
  EXPECT_EQ(gsTyreLookup(t.load[3], t.angle[5], t.third[2]), t.value[2][5][3]);
  EXPECT_EQ(gsTyreLookup(1e9f, 10.0f, 99.0f), t.value[4][16][6]);
  EXPECT_EQ(gsTyreLookup(-5.0f, -1.0f, -1.0f), t.value[0][0][0]);
  float mid = gsTyreLookup(0.5f * (t.load[1] + t.load[2]), t.angle[4], 0.0f);
  EXPECT_FLOAT_EQ(mid, 0.5f * (t.value[0][4][1] + t.value[0][4][2]));
}

// Data the readers refuse, each with its message.
struct BadData {
  const char* what;
  std::string model;
  std::string tyres;
  const char* message;
};

// Cases print by name, so a test's name stays the same from run to run.
void PrintTo(const BadData& c, std::ostream* os) { *os << c.what; }

// Writes a data folder of the two files (an empty tyre text leaves the table out). The folder is
// made here, in the test's own process, which removes it; the reading runs in the death test.
void writeFiles(const std::string& model, const std::string& tyres) {
  std::map<std::string, std::string> files{{"scripts/model.txt", model}};
  if (!tyres.empty()) files["scripts/tyrdat.dat"] = tyres;
  gsWriteDataDir(files);
}

class GsLoaderDeathTest : public testing::TestWithParam<BadData> {};

TEST_P(GsLoaderDeathTest, Refused) {
  const BadData& b = GetParam();
  writeFiles(b.model, b.tyres);
  EXPECT_EXIT(gsInitModels(), testing::ExitedWithCode(255), b.message);
}

// The same data through the entry point that returns the refusal instead of ending the process.
TEST_P(GsLoaderDeathTest, ReportedWithoutEnding) {
  const BadData& b = GetParam();
  writeFiles(b.model, b.tyres);
  gsFreeDefinitions();
  char error[256];
  int model = gsReadModelData("scripts\\model.txt", error, sizeof error);
  if (model == GS_READ_OK) {
    int tyres = gsReadTyreData("scripts\\tyrdat.dat", error, sizeof error);
    if (tyres == GS_READ_MISSING) {
      snprintf(error, sizeof error, "Failed to open tyre data file");  // the loader's report of it
    } else {
      EXPECT_EQ(tyres, GS_READ_REFUSED);
    }
  } else {
    EXPECT_EQ(model, GS_READ_REFUSED);
  }
  EXPECT_TRUE(textmatch::search(error, b.message)) << error;
  gsFreeDefinitions();
}

// The test tyres with the first value of one line (from 1) replaced.
std::string tyresWithValue(int line, const char* value) {
  std::string t = gsTyreText();
  size_t at = 0;
  for (int i = 1; i < line; ++i) at = t.find('\n', at) + 1;
  return t.substr(0, at) + value + t.substr(t.find(' ', at));
}

// A one-model text: the given lines after its MODEL line, then sound values for the rest.
std::string modelWith(const std::string& lines) {
  return "MODEL M\n" + lines + " MASS 10\n INERTIA 1 1 1\nENDMODEL\n";
}

std::string tyresWithoutLastLine() {
  std::string t = gsTyreText();
  t.erase(t.rfind('\n', t.size() - 2) + 1);
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GsLoaderDeathTest,
    testing::Values(
        BadData{"LongModelName", "MODEL ABCDEFGHIJKLMNOPQRST\n", gsTyreText(),
                "Model.txt - Model Name label name too long at line 1"},
        BadData{"LongLabel", "MODEL M\nSTRUT 0 0 0\n ORIENTATION 0 0\n ATT_LABEL ABCDEFGHIJKLMNOPQRST\n", gsTyreText(),
                "Model.txt - Attachment label name too long at line 4"},
        BadData{"WheelSlot", "MODEL M\nSTRUT 0 0 0\nWHEEL\n MODEL_INDEX 4\n", gsTyreText(),
                "XWHEEL - unexpected wheel model index"},
        BadData{"SteerFactorZero",
                "MODEL M\nSTRUT 0 0 0\n ORIENTATION 0 0\n WHEEL\n STEERING_INDEX 1\nENDSTRUT\nENDMODEL\n",
                gsTyreText(), "Model M steers a wheel with STEER_FACTOR 0 at line 7"},
        BadData{"SteeringWithoutFirstWheel",
                "MODEL M\nSTRUT 0 0 0\n ORIENTATION 0 0\nENDSTRUT\nSTRUT 0 0 1\n ORIENTATION 0 0\n WHEEL\n"
                " STEERING_INDEX 1\n STEER_FACTOR 8\nENDSTRUT\nENDMODEL\n",
                gsTyreText(), "Model M steers a wheel but its first strut has no wheel at line 11"},
        BadData{"TyreFileMissing", gsTestModelText(), "", "Failed to open tyre data file"},
        BadData{"TyreLoadsNotIncreasing", gsTestModelText(),
                "1 2 3 3 4 5\n" + gsTyreText().substr(gsTyreText().find('\n', 15) + 1),
                "Load axis values do not increase strictly at line 1"},
        BadData{"TyreAnglesNotIncreasing", gsTestModelText(),
                gsTyreText(-0.8f, "0 1 2 3 4 6 8\n10 12 15 20 25 30 40\n50 90 70\n"),
                "Slip angle axis values do not increase strictly at line 5"},
        BadData{"TyreTableShort", gsTestModelText(), tyresWithoutLastLine(), "tyre table ends early"},
        BadData{"TyreValueOverflows", gsTestModelText(), tyresWithValue(7, "1e39"),
                "Tyrdat.dat - number 1e39 out of range at line 7"},
        BadData{"TyreValueNegativeOverflow", gsTestModelText(), tyresWithValue(90, "-1e39"),
                "Tyrdat.dat - number -1e39 out of range at line 90"},
        BadData{"TyreLoadOverflows", gsTestModelText(), tyresWithValue(2, "1e39"),
                "Tyrdat.dat - number 1e39 out of range at line 2"},
        // Values that would bring NaN or infinity into the state, or nonsense.
        BadData{"MassMissing", "MODEL M\n INERTIA 1 1 1\nENDMODEL\n", gsTyreText(),
                "Model.txt - Model M has no MASS at line 3"},
        BadData{"MassMissingAtEnd", "MODEL M\n INERTIA 1 1 1\n", gsTyreText(), "Model M has no MASS"},
        BadData{"MassZero", modelWith(" MASS 0\n"), gsTyreText(),
                "Model.txt - MASS 0 is not a positive mass at line 2"},
        BadData{"MassNegative", modelWith(" MASS -5\n"), gsTyreText(), "MASS -5 is not a positive mass at line 2"},
        BadData{"MassNaNWord", modelWith(" MASS nan\n"), gsTyreText(), "MASS nan is not a positive mass at line 2"},
        BadData{"MassInfWord", modelWith(" MASS inf\n"), gsTyreText(), "MASS inf is not a positive mass at line 2"},
        BadData{"MassOverflows", modelWith(" MASS 1e39\n"), gsTyreText(), "MASS 1e39 is not a positive mass at line 2"},
        BadData{"InertiaZero", modelWith(" INERTIA 0 0 0\n"), gsTyreText(),
                "Model.txt - INERTIA needs three positive values at line 2"},
        BadData{"InertiaOneNegative", modelWith(" INERTIA 1 -1 1\n"), gsTyreText(), "INERTIA needs three positive"},
        BadData{"InertiaMissing", "MODEL M\n MASS 1\nENDMODEL\n", gsTyreText(), "Model M has no INERTIA at line 3"},
        BadData{"CentreOfGravityFar", modelWith(" C_OF_G 0 1e30 0\n"), gsTyreText(),
                "Model.txt - C_OF_G beyond 10000 at line 2"},
        BadData{"StrutFar", modelWith("STRUT 0 0 -20000\n"), gsTyreText(), "STRUT beyond 10000 at line 2"},
        BadData{"TorqueOverflows", engineText(" TORQUE_CURVE 3 1 1e39 1\n"), gsTyreText(),
                "Model.txt - number 1e39 out of range at line 3"},
        BadData{"GearRatioOverflows", engineText(" TORQUE_CURVE 2 1 1\n GEAR_RATIOS 3 -3 -1e39 2\n"), gsTyreText(),
                "number -1e39 out of range at line 4"},
        // Finite, but a drive with it turns the state to NaN within a frame.
        BadData{"FinalDriveHuge", engineText(" FINAL_DRIVE 1e38\n"), gsTyreText(), "number 1e38 out of range at line 3"},
        BadData{"OrientationOverflows", modelWith("STRUT 0 0 0\n ORIENTATION 1e39 0\n"), gsTyreText(),
                "number 1e39 out of range at line 3"},
        BadData{"MinLenAboveLength", modelWith("STRUT 0 0 0\n ORIENTATION 0 0\n LENGTH 0.2\n MINLEN 0.5\nENDSTRUT\n"),
                gsTyreText(), "STRUT needs 0 <= MINLEN <= LENGTH <= 10000, has MINLEN 0.5 LENGTH 0.2 at line 6"},
        BadData{"MinLenNegative", modelWith("STRUT 0 0 0\n ORIENTATION 0 0\n LENGTH 1\n MINLEN -1\n"), gsTyreText(),
                "STRUT needs 0 <= MINLEN <= LENGTH"},
        BadData{"RadiusZero", modelWith("STRUT 0 0 0\n ORIENTATION 0 0\n LENGTH 1\n WHEEL\n RADIUS 0\nENDSTRUT\n"),
                gsTyreText(), "Model.txt - RADIUS 0 needs 0 < RADIUS <= 10000 at line 6"},
        BadData{"RadiusMissing", modelWith("STRUT 0 0 0\n ORIENTATION 0 0\n LENGTH 1\n WHEEL\nENDSTRUT\n"),
                gsTyreText(), "Model.txt - Model M has a wheel without RADIUS at line 9"},
        // The current wheel outlives its model: a RADIUS in the next model still writes it.
        BadData{"RadiusZeroedInTheNextModel", gsTestModelText() + "MODEL M2\n RADIUS -1\n", gsTyreText(),
                "RADIUS -1 needs 0 < RADIUS"}),
    [](const testing::TestParamInfo<BadData>& i) { return std::string(i.param.what); });
