// Releasing a car frees the emitters the car made for itself, its "WAKE" perturbation emitter and
// its "CAR" wind emitter, once each, and leaves those of its body's attribute to the attribute's
// pool. The perturbation module is off in the game, so this program links a recording one in its
// place (every function of the module is defined here, so the silent one is never linked).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/qvaudio/rec/aerec.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/car/carparts.h"
#include "game/general/apiinit.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gseffects/fxparts.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/car/car_sample_set.h"
#include "tests/qvmodels/model_fixture.h"

// ---- The recording perturbation module. ----
namespace {
struct PertRec {
  int next = 1;
  std::map<int, std::string> live;  // id -> definition name
  std::vector<std::string> errors;  // destroys of ids that are not live
  int destroyed = 0;
};
PertRec g_pert;
int answerNo() { return 0; }
PERTCALLBACK g_pertCallback = answerNo;
}  // namespace

int CreatePertEmitter(const char* name) {
  const int id = g_pert.next++;
  g_pert.live[id] = name ? name : "";
  return id;
}
void DestroyPertEmitter(int id) {
  if (g_pert.live.erase(id) == 0) g_pert.errors.push_back("destroy of " + std::to_string(id));
  else ++g_pert.destroyed;
}
int AttachPertEmitter(int id, CRD*) { return g_pert.live.count(id) ? 1 : 0; }
void pertSetCallback(PERTCALLBACK fn) { g_pertCallback = fn; }
PERTCALLBACK pertGetCallback() { return g_pertCallback; }
void pertSetBit(int) {}
int pertGetBit(int) { return 0; }
void pertUpdateSurface(float) {}
void pertUpdateJoin(float) {}

namespace {

std::string g_set;

int livePert(const char* name) {
  int n = 0;
  for (const auto& [id, def] : g_pert.live) n += def == name;
  return n;
}

class CarRelease : public modeltest::ModelTest {
 protected:
  SCENE* scene = nullptr;
  static void SetUpTestSuite() {
    g_set = MakeCarSampleSet("carrelease");
    ASSERT_FALSE(g_set.empty());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(CarSampleFolder("carrelease")); }
  void SetUp() override {
    ModelTest::SetUp();
    g_pert = PertRec{};
    scene = qvscnCreate();
    setenv("QENAPPDATA", g_set.c_str(), 1);
    qvfsShutdown();
    // The first grid place's body model description gains an attribute with emitters of its own,
    // in the per-user overlay, which the file system searches before the archive.
    const std::string body = qvfsOverlayFilePath("dmf\\pubody1.dmf");
    std::filesystem::create_directories(std::filesystem::path(body).parent_path());
    std::ofstream(body) << "[BEGINDMF]\nNAME pubody1\nNUMLODS 1\nLOD pubody1.bmf 0\n[USERDATA]\nPERTURB YES\n"
                           "PERTEMITTER WAKE\nWINDEMITTER CAR\n[ENDUSERDATA]\n[ENDDMF]\n";
    qvfsInit("Torvane.xfs");
    aerecReset();
    Game = GAMESTATE{};
    Game.scene = scene;
    Options.flags = 0;
    InitSound();
    SetCurrentQuendaDirectory("fxdata\\");
    windInit("winddef.txt");
    ResetCurrentQuendaDirectory();
    ASSERT_EQ(windEmitterCount(), 0);
    ASSERT_NE(FindWindDef("CAR"), nullptr);
    gsInitModels();
    SetCarDescSoundFinder(Find3DSample);
    LoadVehicleDesc("vehicles");
    PrepareCarDrawing();
  }
  void TearDown() override {
    ShutdownSound();
    SetCarDescSoundFinder(nullptr);
    SetCarSystem(nullptr);
    aerecReset();
    Game = GAMESTATE{};
    qvscnDestroy(scene);
    ModelTest::TearDown();
  }
  // The object pools of one race, as the race loader makes them.
  void startRace() {
    SetHOBJRootFrame(qvscnGetRootCrd(scene));
    SetRotationOrder(2);
    InitShapes();
    InitObjAttrs(300);
    InitHOBJs(20, 28, 60, static_cast<int>(sizeof(HOBJECTUD)), 60);
    SetHOBJECTReleaseHook(&FreeObjAttr);
    InitCarSystem();
  }
  static void endRace() {
    FreeHOBJTemplates();
    FreeHOBJs();
    FreeObjAttrs();
    FreeShapes();
    SetHOBJRootFrame(nullptr);
  }
};

// Two races of two cars each: while the cars live, each has its own wake and wind beside the
// one pair its body's attribute made; releasing them frees exactly their own; the attribute's go
// with the attribute pool. Nothing is destroyed twice or left over.
TEST_F(CarRelease, ACarDestroysItsOwnWakeAndWindOnceAndNothingOfItsBody) {
  for (int race = 0; race < 2; ++race) {
    SCOPED_TRACE(race);
    startRace();
    CAR* a = MakeCAR("CAR1");
    CAR* b = MakeCAR("CAR1");  // the same model as a's: one attribute for both
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->wakeEmitter, 0);
    ASSERT_NE(a->windEmitter, 0);
    EXPECT_NE(a->wakeEmitter, b->wakeEmitter);
    const OBJATTR* attr = static_cast<const OBJATTR*>(a->bodyNode->user);
    ASSERT_NE(attr, nullptr);
    EXPECT_NE(attr->pertEmitter, a->wakeEmitter);
    // The attribute's pair (the model is read once for both cars) and each car's own.
    EXPECT_EQ(livePert("WAKE"), 3);
    EXPECT_EQ(windEmitterCount(), 3);

    ReleaseCAR(a);
    EXPECT_EQ(a->wakeEmitter, 0);
    EXPECT_EQ(a->windEmitter, 0);
    EXPECT_EQ(livePert("WAKE"), 2);
    EXPECT_EQ(windEmitterCount(), 2);
    FreeAllCARs();
    EXPECT_EQ(livePert("WAKE"), 1);
    EXPECT_EQ(windEmitterCount(), 1);

    endRace();
    EXPECT_TRUE(g_pert.live.empty());
    EXPECT_EQ(windEmitterCount(), 0);
    EXPECT_TRUE(g_pert.errors.empty()) << g_pert.errors.front();
  }
  EXPECT_EQ(g_pert.destroyed, 6);
}

}  // namespace
