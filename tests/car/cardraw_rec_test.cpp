// The car drawing on the recording device: the light shapes a car draws by day and by night, and
// network players' name tags only for cars the camera can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "tests/qvmodels/model_fixture.h"

namespace {

int draws() {
  int n = 0;
  for (int i = 0; i < plgfxRecCount(); ++i)
    if (std::string(plgfxRecLine(i)).rfind("DrawIndexedPrimitiveVB", 0) == 0) ++n;
  return n;
}

class CarDrawRec : public modeltest::ModelTest {
 protected:
  MATERIAL mat = nullptr;
  DMF* lamp = nullptr;
  LIGHTSOURCE* sun = nullptr;
  CAR* car = nullptr;

  void SetUp() override {
    ModelTest::SetUp();
    mat = plainMaterial("lamp");
    BMF src = modeltest::cube("lamp");
    putFile("bmf/cube.bmf", bmfWrite(&src));
    Game = GAMESTATE{};
    Options.flags = 0;
    Game.scene = qvscnCreate();
    const QVRECT r{0, 0, 640, 480};
    Game.viewport3d = qvvpCreate(QVVP_3D, &r, Game.scene);
    sun = qvlightCreateDir(crdCreate(qvscnGetRootCrd(Game.scene)), 255.0f, 255.0f, 255.0f, 1);
    PrepareCarDrawing();
    SetCarSystem(nullptr);
    lamp = dmfCreate();
    dmfAddALod(lamp, LoadBmf("bmf\\cube.bmf"), 0);
    car = AllocCAR(nullptr);
    car->frame = crdCreate(qvscnGetRootCrd(Game.scene));
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(Game.viewport3d), 1);
  }
  void TearDown() override {
    qvvpEnd();
    qvvpEndScene();
    InitCARs();
    dmfDestroy(lamp);
    qvvpDestroy(Game.viewport3d);
    qvscnDestroy(Game.scene);
    Game = GAMESTATE{};
    qvmatRelease(mat);
    ModelTest::TearDown();
  }
  void place(float x, float y, float z) {
    const VEC3 p{x, y, z};
    qvcrdSetPosition(car->frame, nullptr, &p);
    car->position = p;
  }
};

TEST_F(CarDrawRec, ABlackSunDrawsTheHeadlights) {
  place(0.0f, 0.0f, 50.0f);
  car->display[0] = 1;
  car->headLight = lamp;
  struct Case {
    float sun;
    int reverse, draws;
  } cases[] = {{255.0f, 0, 0}, {0.0f, 0, 1}, {0.0f, 1, 2}, {255.0f, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sun " << c.sun << " reverse " << c.reverse);
    qvlightSetColour(sun, c.sun, c.sun, c.sun);
    InitCarLighting();
    EXPECT_EQ(IsNightRace(), c.sun == 0.0f);
    car->reverse = c.reverse;
    car->reverseLight = c.reverse ? lamp : nullptr;
    plgfxRecClear();
    DrawCar(car);
    EXPECT_EQ(draws(), c.draws);
  }
  // Seen from inside, the body's lamps are not drawn at all.
  car->display[0] = 0;
  car->display[1] = 1;
  plgfxRecClear();
  DrawCar(car);
  EXPECT_EQ(draws(), 0);
}

// A rival's body that the camera's near plane would cut is not drawn (it would be seen from
// inside); the watched car's own body is left to the views. The camera stands at the origin,
// looking along z at the car's tail.
TEST_F(CarDrawRec, ABodyTheNearPlaneCutsIsNotDrawn) {
  HOBJ body{};
  const float box[6] = {-90, 90, 0, 150, -220, 220};
  for (int i = 0; i < 6; ++i) body.box.bounds[i] = box[i];
  CAR* rival = AllocCAR(nullptr);
  rival->frame = crdCreate(qvscnGetRootCrd(Game.scene));
  Game.playerCar = car->poolIndex;
  for (CAR* c : {car, rival}) {
    c->body = &body;
    c->display[0] = 1;
    c->reverse = 1;
    c->reverseLight = lamp;
  }
  struct Case {
    CAR* who;
    float x, y, z;
    int draws;
  } cases[] = {{rival, 0, 0, 300, 1}, {rival, 0, 0, 245, 1}, {rival, 0, 0, 230, 0},
               {rival, 60, -20, 230, 0}, {rival, 0, 0, 100, 0}, {car, 0, 0, 230, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.who == car ? "watched" : "rival") << " at " << c.x << " " << c.y << " " << c.z);
    const VEC3 p{c.x, c.y, c.z};
    qvcrdSetPosition(c.who->frame, nullptr, &p);
    c.who->position = p;
    plgfxRecClear();
    DrawCar(c.who);
    EXPECT_EQ(draws(), c.draws);
  }
  car->body = rival->body = nullptr;
  Game.playerCar = -1;
}

TEST_F(CarDrawRec, NoNameTagBehindTheCamera) {
  snprintf(car->driverName, sizeof car->driverName, "RIVAL");
  IFont* font = qvfontCreate(nullptr);
  ASSERT_NE(font, nullptr);
  SetNameTagFont(font);
  struct Case {
    float z;
    int controller;
    bool tagged;
  } cases[] = {{500.0f, 2, true}, {-500.0f, 2, false}, {500.0f, 1, false}, {-5.0f, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z << " controller " << c.controller);
    place(0.0f, 0.0f, c.z);
    car->controller = c.controller;
    qvfontMoveTo(-999, -999);
    DrawNameTags();
    int32_t x = 0, y = 0;
    qvfontGetPos(&x, &y);
    EXPECT_EQ(x != -999 || y != -999, c.tagged);
    if (c.tagged) {
      EXPECT_LT(y, 240);  // above the car's middle on the screen
    }
  }
  SetNameTagFont(nullptr);
  qvfontRelease(font);
  qvfontResetForTest();
}

std::vector<std::string> g_drawn;

// Cars in line straight ahead would print their tags one over the other: the nearest car's is
// drawn; a car beside them, whose tag covers neither, keeps its own.
TEST_F(CarDrawRec, ATagCoveredByANearerCarsTagIsNotDrawn) {
  LOGFONT face{};
  face.height = 16;
  snprintf(face.faceName, sizeof face.faceName, "%s", "Arial");
  IFont* font = qvfontCreate(&face);
  ASSERT_NE(font, nullptr);
  SetNameTagFont(font);
  snprintf(car->driverName, sizeof car->driverName, "FAR");
  car->controller = 2;
  place(0.0f, 0.0f, 1600.0f);
  CAR* near = AllocCAR(nullptr);
  near->frame = crdCreate(qvscnGetRootCrd(Game.scene));
  snprintf(near->driverName, sizeof near->driverName, "NEAR");
  near->controller = 2;
  CAR* side = AllocCAR(nullptr);
  side->frame = crdCreate(qvscnGetRootCrd(Game.scene));
  snprintf(side->driverName, sizeof side->driverName, "SIDE");
  side->controller = 2;
  struct Where {
    CAR* c;
    float x, z;
  } where[] = {{near, 0.0f, 800.0f}, {side, 300.0f, 900.0f}};
  for (const Where& w : where) {
    const VEC3 p{w.x, 0.0f, w.z};
    qvcrdSetPosition(w.c->frame, nullptr, &p);
    w.c->position = p;
  }
  g_drawn.clear();
  qvfontSetDrawHook([](const QVFONTDRAW* d) { g_drawn.push_back(d->text); });
  DrawNameTags();
  qvfontFlushText();
  qvfontSetDrawHook(nullptr);
  std::sort(g_drawn.begin(), g_drawn.end());
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"NEAR", "SIDE"}));
  SetNameTagFont(nullptr);
  qvfontRelease(font);
  qvfontResetForTest();
}

}  // namespace
