// The physics data file and the tyre table: what the readers keep, their edge cases and the data
// they refuse.
#include <gtest/gtest.h>

#include "tests/gsfmodel/gsfixture.h"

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
  EXPECT_EQ(e->curvePoints, 8);
  EXPECT_EQ(e->gearCount, 6);
  EXPECT_FLOAT_EQ(e->curveScale, 7.0f / (7200 - 900));
  const GSMODELDEF* k = gsFindModelDef("KESTREL");
  EXPECT_EQ(k->phys.labelCount, 4);
  const GSSTRUTDEF* s = strutAt(k, 0);
  ASSERT_NE(s->wheel, nullptr);
  EXPECT_STREQ(s->wheel->label, "WHEEL_FL");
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

TEST(GsLoader, SameEngineNameTwiceFindsTheFirst) {
  gsLoadTestData("MAX_ENGINES 3\nENGINE Twin\n MAX_TORQUE 1\n TORQUE_CURVE 2 1 1\nENDENGINE\n"
                 "ENGINE twin\n MAX_TORQUE 2\n TORQUE_CURVE 2 1 1\nENDENGINE\n");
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

// Reads a data folder of the two files (an empty tyre text leaves the table out).
void loadFiles(const std::string& model, const std::string& tyres) {
  std::map<std::string, std::string> files{{"scripts/model.txt", model}};
  if (!tyres.empty()) files["scripts/tyrdat.dat"] = tyres;
  gsWriteDataDir(files);
  gsInitModels();
}

class GsLoaderDeathTest : public testing::TestWithParam<BadData> {};

TEST_P(GsLoaderDeathTest, Refused) {
  const BadData& b = GetParam();
  EXPECT_EXIT(loadFiles(b.model, b.tyres), testing::ExitedWithCode(255), b.message);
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
        BadData{"ShortCurve", engineText(" TORQUE_CURVE 1 1.0\n"), gsTyreText(),
                "ENGINE E1 needs a TORQUE_CURVE of at least 2 points at line 4"},
        BadData{"NoCurve", engineText(" MAX_TORQUE 1\n"), gsTyreText(), "ENGINE E1 needs a TORQUE_CURVE"},
        BadData{"EngineClosedByEndModel", "MAX_ENGINES 1\nMODEL M\nENGINE E\n TORQUE_CURVE 2 1 1\nENDMODEL\n",
                gsTyreText(), "ENGINE E not closed by ENDENGINE at line 5"},
        BadData{"EngineOpenAtEnd", "MAX_ENGINES 1\nENGINE E\n TORQUE_CURVE 2 1 1\n", gsTyreText(),
                "ENGINE E not closed by ENDENGINE"},
        BadData{"StrutWithoutOrientation", "MODEL M\nSTRUT 0 0 0\n LENGTH 1\nENDSTRUT\n", gsTyreText(),
                "STRUT without ORIENTATION at line 4"},
        BadData{"StrutClosedByEndModel", "MODEL M\nSTRUT 0 0 0\n LENGTH 1\nENDMODEL\n", gsTyreText(),
                "STRUT without ORIENTATION at line 4"},
        BadData{"SteerFactorZero",
                "MODEL M\nSTRUT 0 0 0\n ORIENTATION 0 0\n WHEEL\n STEERING_INDEX 1\nENDSTRUT\nENDMODEL\n",
                gsTyreText(), "Model M steers a wheel with STEER_FACTOR 0 at line 7"},
        BadData{"SteeringWithoutFirstWheel",
                "MODEL M\nSTRUT 0 0 0\n ORIENTATION 0 0\nENDSTRUT\nSTRUT 0 0 1\n ORIENTATION 0 0\n WHEEL\n"
                " STEERING_INDEX 1\n STEER_FACTOR 8\nENDSTRUT\nENDMODEL\n",
                gsTyreText(), "Model M steers a wheel but its first strut has no wheel at line 11"},
        BadData{"TyreFileMissing", "", "", "Failed to open tyre data file"},
        BadData{"TyreLoadsNotIncreasing", "", "1 2 3 3 4 5\n" + gsTyreText().substr(gsTyreText().find('\n', 15) + 1),
                "Load axis values do not increase strictly at line 1"},
        BadData{"TyreAnglesNotIncreasing", "", gsTyreText(-0.8f, "0 1 2 3 4 6 8\n10 12 15 20 25 30 40\n50 90 70\n"),
                "Slip angle axis values do not increase strictly at line 5"},
        BadData{"TyreTableShort", "", tyresWithoutLastLine(), "tyre table ends early"}),
    [](const testing::TestParamInfo<BadData>& i) { return std::string(i.param.what); });
