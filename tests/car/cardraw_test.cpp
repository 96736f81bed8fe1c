// The car drawing without a device: the light fade, the car whose zones are looked up in turn,
// night from a black sun, name tags and the choice of the player's car.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"

namespace {

std::vector<float> g_asked;  // the x of every car whose zones were looked up
void recordZones(const VEC3* at, CARZONES*) { g_asked.push_back(at->x); }

class CarDraw : public testing::Test {
 protected:
  void SetUp() override {
    Game = GAMESTATE{};
    Options.flags = 0;
    PrepareCarDrawing();
    SetCarSystem(nullptr);  // bare records: no hierarchies or physics
    g_asked.clear();
    SetCarZoneQuery(recordZones);
  }
  void TearDown() override {
    SetCarZoneQuery(nullptr);
    InitCARs();
    if (Game.scene) qvscnDestroy(Game.scene);
    Game.scene = nullptr;
  }
};

TEST_F(CarDraw, LightFadesAt1000UnitsASecond) {
  CAR* car = AllocCAR(nullptr);
  for (float& c : car->colour) c = 255.0f;
  for (float& t : car->targetColour) t = 0.0f;
  float seconds = 0.0f;
  while (car->colour[0] > 0.0f && seconds < 1.0f) {
    FadeCarLight(car, 0.01f);
    seconds += 0.01f;
  }
  EXPECT_NEAR(seconds, 0.26f, 0.006f);
  EXPECT_EQ(car->colour[2], 0.0f);
  // Targets outside 0..255 are reached only up to the bounds.
  car->targetColour[1] = 400.0f;
  FadeCarLight(car, 1.0f);
  EXPECT_EQ(car->colour[1], 255.0f);
}

TEST_F(CarDraw, FourCarsEachLookUpTheirZonesEveryFourthFrame) {
  Options.flags = OPT_HIDETAIL;
  for (int i = 0; i < 4; ++i) AllocCAR(nullptr)->position.x = static_cast<float>(i);
  for (int frame = 0; frame < 8; ++frame) DrawCars();
  ASSERT_EQ(g_asked.size(), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_asked[i], g_asked[i + 4]) << i;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(g_asked[a], g_asked[b]);
  // Without the high-detail flag nothing is asked; without cars the pass does nothing.
  Options.flags = 0;
  DrawCars();
  EXPECT_EQ(g_asked.size(), 8u);
  InitCARs();
  DrawCars();
}

TEST_F(CarDraw, ABlackSunMakesANightRace) {
  Game.scene = qvscnCreate();
  CRD* crd = crdCreate(qvscnGetRootCrd(Game.scene));
  LIGHTSOURCE* sun = qvlightCreateDir(crd, 0.0f, 0.0f, 0.0f, 1);
  InitCarLighting();
  EXPECT_EQ(IsNightRace(), 1);
  CAR* car = AllocCAR(nullptr);
  GetSunLightColour(car);
  EXPECT_EQ(car->colour[0], 0.0f);
  qvlightSetColour(sun, 0.0f, 0.0f, 1.0f);
  InitCarLighting();
  EXPECT_EQ(IsNightRace(), 0);
}

TEST_F(CarDraw, NameTagsFitTheirBuffer) {
  CAR* car = AllocCAR(nullptr);
  snprintf(car->driverName, sizeof car->driverName, "HERO");
  char tag[64];
  NameTagText(car, tag, sizeof tag);
  EXPECT_STREQ(tag, "HERO");
  car->paused = 1;
  NameTagText(car, tag, sizeof tag);
  EXPECT_STREQ(tag, "HERO (PAUSED)");
}

TEST_F(CarDraw, PlayerCarWithoutACarGivesTheOldOneToTheComputer) {
  CAR* first = AllocCAR(nullptr);  // pool index 0
  CAR* second = AllocCAR(nullptr);
  SetPlayerCar(second->poolIndex, 1);
  EXPECT_EQ(GetPlayerCAR(), second);
  EXPECT_EQ(second->controller, 0);
  EXPECT_EQ(second->stepper, 2);
  EXPECT_EQ(GetFocusCAR(), second);
  SetPlayerCar(7, 1);
  EXPECT_EQ(second->controller, 1);
  EXPECT_EQ(first->controller, 1);
  EXPECT_EQ(GetPlayerCAR(), nullptr);
  EXPECT_EQ(GetFocusCAR(), first);
}

}  // namespace
