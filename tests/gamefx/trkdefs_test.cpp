// Terrain effect definitions: keywords and timings, the (material, skid) pairs in the terrain
// database, debris blocks and their speed limits, and every fatal message with its line.
#include <cfloat>
#include <string>

#include "game/terrain/terrain.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;
using fxtest::FatalError;

namespace {

// Effects and materials are made before any script is read, since PARTICLE, TERRAIN and TRACK
// lines look them up by name while reading. The terrain database is cleared as well, so that ids
// from an earlier test cannot be found.
class TrkDefsTest : public GameFxTest {
 protected:
  MATERIAL grass = nullptr, mud = nullptr, mark = nullptr;
  void SetUp() override {
    GameFxTest::SetUp();
    init("EFFECT DUST\n AT 9 SOUND HUM\nENDEFFECT\nEFFECT CHIPS\n AT 9 SOUND HUM\nENDEFFECT\n");
    grass = makeMaterial("grass");
    mud = makeMaterial("mud");
    mark = makeMaterial("tyremark");
    ClearTerraindb();
    InitTerrainDefs();
  }
  void TearDown() override {
    // The definitions point at the materials, so they are freed while those still exist.
    FreeTerrainDefs();
    for (MATERIAL m : {grass, mud, mark}) qvmatRelease(m);
    GameFxTest::TearDown();
  }
  void read(const std::string& text) {
    put("test.trk", text);
    ReadTerrainDefsFile("test.trk");
  }
  // Reads a script and returns its fatal message, or an empty string when it reads without one.
  // Both recovery calls are made before returning, so that the next script can be read in the same
  // process.
  std::string fatalOf(const std::string& text) {
    try {
      read(text);
    } catch (const FatalError& e) {
      AbandonTerrainDefsForRecovery();
      qvFatalRecover();
      return e.what();
    }
    return "";
  }
};

}  // namespace

TEST_F(TrkDefsTest, ReadsDefinitionsTimingsAndRollingAndSkidPairs) {
  // Keywords and the words LEFT and skid are written in mixed case here and in the other tests,
  // and both forms must be accepted.
  read("TRACK_LENGTH 40\nTRACK_RENDERDISTANCE 100\nskidtrack_time 9\n"
       "BEGINEFFECT GRASSROLL\n TERRAIN grass mud\n TRACK tyremark\n STATICFRICTION 0.9\n PERSIST 2\n"
       " BEGINDEBRIS LEFT\n  PARTICLE DUST 36\n  PARTICLE CHIPS 0\n ENDDEBRIS\nENDEFFECT\n"
       "BEGINEFFECT GRASSSKID\n SPECIALCASE Skid\n TERRAIN grass\n TRACK none\n PARTICLE NONE 10\nENDEFFECT\n"
       "BEGINEFFECT ROADSKID\n TERRAIN mud\n SPECIALCASE skid\nENDEFFECT\n");
  const TRACKTIMINGS* t = GetTrackTimings();
  EXPECT_EQ(t->length, 40.0f);
  // The distance is kept squared, 100 * 100, so it can be compared with a squared length without a
  // root.
  EXPECT_EQ(t->renderDistance2, 10000.0f);
  EXPECT_EQ(t->time, 4.0f) << "default kept";
  EXPECT_EQ(t->skidTime, 9.0f);
  ASSERT_EQ(GetTerrainDefCount(), 3);
  TERRAINDEF* roll = GetTerrainDef(0);
  TERRAINDEF* skid = GetTerrainDef(1);
  EXPECT_EQ(roll->idCount, 2);
  EXPECT_EQ(roll->trackMaterial, mark);
  EXPECT_EQ(roll->track, 1);
  EXPECT_EQ(roll->staticFriction, 0.9f);
  EXPECT_EQ(roll->persistFactor, 0.25f);
  // TRACK none is a valid line that turns tracks off; it is not looked up as a material.
  EXPECT_EQ(skid->track, 0);
  EXPECT_EQ(skid->skid, 1);
  // The same material rolling and skidding gives two ids; TERRAIN before SPECIALCASE is rolling.
  EXPECT_EQ(FindTerraindb(grass, 0), roll->ids[0]);
  EXPECT_EQ(FindTerraindb(grass, 1), skid->ids[0]);
  EXPECT_NE(roll->ids[0], skid->ids[0]);
  EXPECT_EQ(GetTerrainDef(2)->ids[0], roll->ids[1]) << "mud was registered rolling before SPECIALCASE";
  EXPECT_EQ(FindTerrainDef(roll->ids[0]), roll);
  EXPECT_EQ(FindTerrainDef(skid->ids[0]), skid);
  // ROADSKID lists this id too, as the line above shows, so the order of definitions in the script
  // decides which one a surface gets.
  EXPECT_EQ(FindTerrainDef(roll->ids[1]), roll) << "the first definition listing the id";
  EXPECT_EQ(FindTerrainDef(-1), nullptr);
  // The block selected last takes PARTICLE lines of a later definition too.
  const TERRAINDEBRIS& left = roll->debris[DEBRIS_LEFT];
  // DUST and CHIPS come from the block itself. The third entry is the NONE line of GRASSSKID,
  // which opens no block of its own: ENDDEBRIS does not deselect the block.
  ASSERT_EQ(left.count, 3);
  // Limits are written in km/h and kept in m/s: 36 / 3.6 = 10.
  EXPECT_FLOAT_EQ(left.speedLimit[0], 10.0f);
  // A limit of 0 in the script means no upper limit.
  EXPECT_EQ(left.speedLimit[1], FLT_MAX);
  // NONE still takes up an entry, with no effect in it.
  EXPECT_EQ(left.effect[2], nullptr);
  EFFECT* dust = fxFindEffectDef("DUST");
  EFFECT* chips = fxFindEffectDef("CHIPS");
  struct Case {
    float speed;
    EFFECT* want;
  } cases[] = {{0.0f, dust}, {9.99f, dust}, {10.0f, chips}, {1e30f, chips}};
  // The first entry in script order whose limit is above the speed wins. A speed of exactly 10 is
  // no longer below the DUST limit and falls to CHIPS. The NONE entry has the lowest limit, about
  // 2.8, yet is not picked at speed 0 because it stands last.
  for (const Case& c : cases) EXPECT_EQ(FindDebrisEffect(roll, DEBRIS_LEFT, c.speed), c.want) << c.speed;
  EXPECT_EQ(FindDebrisEffect(roll, DEBRIS_RIGHT, 0.0f), nullptr);
}

TEST_F(TrkDefsTest, NamesAreCutAndTwentyMaterialsFit) {
  std::string text = "BEGINEFFECT " + std::string(40, 'N') + "\n";
  // Four lines of five names make 20 ids. Repeated materials are not merged, so each mention uses
  // up a place.
  for (int i = 0; i < 4; ++i) text += " TERRAIN grass grass mud mud mud\n";
  read(text + "ENDEFFECT\n");
  EXPECT_EQ(std::string(GetTerrainDef(0)->name), std::string(31, 'N'));
  EXPECT_EQ(GetTerrainDef(0)->idCount, 20);
}

TEST_F(TrkDefsTest, FatalMessages) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "BEGINEFFECT D\nENDEFFECT\n";
  std::string twentyOne = "BEGINEFFECT D\n";
  // One more than the 20 that the test above shows to fit.
  for (int i = 0; i < 21; ++i) twentyOne += "TERRAIN grass\n";
  std::string thirteen = "BEGINEFFECT D\nBEGINDEBRIS right\n";
  for (int i = 0; i < 13; ++i) thirteen += "PARTICLE DUST 5\n";
  // Two cases mark fine limits. TRACK NONE fails where the lower-case none is accepted, so that
  // word's case matters. PARTICLE after ENDEFFECT fails even though a block was selected, since it
  // needs an open definition too.
  const struct {
    std::string text, fatal;
  } cases[] = {
      {thirty + "BEGINEFFECT E\n", "xBeginEffect() - Too many terrain definitions at line 61"},
      {twentyOne, "xTerrain() - number of terrain types exceeds maximum"},
      {"BEGINEFFECT D\nTERRAIN grass nosuch\n", "xTerrain() - Unknown shape 'nosuch' at line 2"},
      {"BEGINEFFECT D\nTRACK NONE\n", "xShapeLife() - Unknown shape 'NONE' at line 2"},
      {"BEGINEFFECT D\nSPECIALCASE wet\n", "xSpecialCase() - Special case type not known at line 2"},
      {"BEGINEFFECT D\nPARTICLE DUST 5\n", "xParticle() - PARTICLE outside BEGINDEBRIS at line 2"},
      {"BEGINEFFECT D\nBEGINDEBRIS left\nENDEFFECT\nPARTICLE DUST 5\n",
       "xParticle() - PARTICLE outside BEGINDEBRIS at line 4"},
      {thirteen, "xParticle() - Maximum number of particles exceeded at line 15"},
      {"ENDDEBRIS\n", "xEndDebris() - ENDDEBRIS without BEGINDEBRIS at line 1"},
      {"\nTERRAIN grass\n", "xTerrain() - TERRAIN without BEGINEFFECT at line 2"},
      {"SPECIALCASE skid\n", "xSpecialCase() - SPECIALCASE without BEGINEFFECT at line 1"},
      {"TRACK none\n", "xTrack() - TRACK without BEGINEFFECT at line 1"},
      {"SOUNDSAMPLE s\n", "xSoundSample() - SOUND SAMPLE without BEGINEFFECT at line 1"},
      {"STATICFRICTION 1\n", "xStaticFriction() - STATICFRICTION without BEGINEFFECT at line 1"},
      {"ROLLINGFRICTION 1\n", "xRollingFriction() - ROLLINGFRICTION without BEGINEFFECT at line 1"},
      {"BUMPFREQUENCY 1\n", "xBumpFrequency() - BUMPFREQUENCY without BEGINEFFECT at line 1"},
      {"BUMPAMPLITUDE 1\n", "xBumpAmplitude() - BUMPAMPLITUDE without BEGINEFFECT at line 1"},
      {"PERSIST 1\n", "xPersist() - PERSIST without BEGINEFFECT at line 1"},
      {"REAR_WHEEL_FRICTION_FACTOR 1\n",
       "xRearWheelFrictionFactor() - REAR_WHEEL_FRICTION_FACTOR without BEGINEFFECT at line 1"},
      {"BEGINDEBRIS left\n", "xBeginDebris() - BEGINDEBRIS without BEGINEFFECT at line 1"},
      {"CAMERAWATER\n", "xCameraWater() - CAMERAWATER without BEGINEFFECT at line 1"},
      {"ENDEFFECT\n", "xEndTrack() - ENDTRACK without BEGINEFFECT at line 1"},
  };
  for (const auto& c : cases) {
    InitTerrainDefs();  // frees the last case's table with its database references
    std::string got = fatalOf(c.text);
    // Only part of the message is compared, so text around it does not matter.
    EXPECT_NE(got.find(c.fatal), std::string::npos) << c.text << "\n got: " << got;
  }
  EXPECT_EQ(fatalOf(""), "") << "an empty script reads";
}

TEST_F(TrkDefsTest, MissingFileAndUnknownEffectAndSoundWithoutAudio) {
  try {
    ReadTerrainDefsFile("nosuch.trk");
    // Reached only when the missing file raised no fatal error.
    ADD_FAILURE();
  } catch (const FatalError& e) {
    qvFatalRecover();
    EXPECT_NE(std::string(e.what()).find("ReadTerrainDefs() - unable to read file nosuch.trk"), std::string::npos);
  }
  read("BEGINEFFECT D\nSOUNDSAMPLE nosuch\nBEGINDEBRIS other\nPARTICLE GHOST 20\nENDEFFECT\n");
  EXPECT_EQ(GetTerrainDef(0)->sound, 0u) << "with no audio engine the line is ignored";
  // An effect name that is not found is no fatal error, unlike an unknown material: the entry is
  // counted and holds null.
  EXPECT_EQ(GetTerrainDef(0)->debris[DEBRIS_OTHER].count, 1);
  EXPECT_EQ(GetTerrainDef(0)->debris[DEBRIS_OTHER].effect[0], nullptr);
}

TEST_F(TrkDefsTest, TrackPathNamesTheEnvFileOfTheTrack) {
  std::filesystem::create_directories(data + "/tracks/t9/env");
  put("tracks/t9/env/t9.trk", "BEGINEFFECT ONE\nENDEFFECT\n");
  // The path is given without extension and with backslashes. The reader puts the env folder
  // before the last name and adds .trk, giving tracks/t9/env/t9.trk.
  ReadTerrainDefs("tracks\\t9\\t9");
  EXPECT_EQ(GetTerrainDefCount(), 1);
}
