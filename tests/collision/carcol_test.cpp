// Cars against cars over fake cars: swept-sphere overlaps and the segment test's nearest hit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/qvscene/qvscene.h"
#include "game/collision/collision.h"

namespace {

// Fake cars: the queries only hand CAR pointers to the hooks, which read these.
struct FakeCar {
  CARCOLLISION c;
};
std::vector<FakeCar> g_cars;
int g_updated = -1;

CAR* asCar(size_t i) { return reinterpret_cast<CAR*>(&g_cars[i]); }
FakeCar* fake(CAR* car) { return reinterpret_cast<FakeCar*>(car); }
CAR* nextCar(CAR* car) {
  if (g_cars.empty()) return nullptr;
  if (!car) return asCar(0);
  size_t i = static_cast<size_t>(fake(car) - g_cars.data()) + 1;
  return i < g_cars.size() ? asCar(i) : nullptr;
}
int readCar(CAR* car, CARCOLLISION* out) {
  *out = fake(car)->c;
  return 1;
}
CAR* updatedCar() { return g_updated >= 0 ? asCar(static_cast<size_t>(g_updated)) : nullptr; }

const float kBounds[6] = {-100, 100, -50, 50, -200, 200};

class CarQueries : public testing::Test {
 protected:
  SCENE* scene = nullptr;
  void SetUp() override {
    scene = qvscnCreate();
    g_cars.clear();
    g_updated = -1;
    CARQUERYHOOKS hooks{&nextCar, &readCar, &updatedCar};
    SetCarQueryHooks(&hooks);
  }
  void TearDown() override {
    SetCarQueryHooks(nullptr);
    qvscnDestroy(scene);
  }
  // A car at rest at p with its box, turned by a yaw in 16-bit units.
  void addCar(VEC3 p, float radius, VEC3 velocity = {0, 0, 0}, ANGLE16 yaw = 0) {
    CRD* f = crdCreate(qvscnGetRootCrd(scene));
    qvcrdSetPosition(f, nullptr, &p);
    qvcrdRotate(f, nullptr, yaw, 0, 0);
    g_cars.push_back(FakeCar{CARCOLLISION{f, p, p, velocity, kBounds, radius}});
  }
};

TEST_F(CarQueries, SweptSpheres) {
  struct Case {
    VEC3 prevA, posA;
    float radiusA;
    VEC3 posB;
    float radiusB;
    int overlaps;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 100, {300, 0, 0}, 200, 0},    // touching exactly: no overlap
      {{0, 0, 0}, {0, 0, 0}, 100, {299, 0, 0}, 200, 1},
      {{0, 0, 0}, {0, 0, 0}, 100, {0, 0, 101}, 0, 0},      // unmoved: a sphere of its own radius
      {{0, 0, 0}, {0, 0, 0}, 100, {0, 0, 99}, 0, 1},
      // Moved 400 along x: centre 200, radius (200 + 200) / 2 = 200.
      {{0, 0, 0}, {400, 0, 0}, 100, {200, 0, 399}, 200, 1},
      {{0, 0, 0}, {400, 0, 0}, 100, {200, 0, 400}, 200, 0},
  };
  for (const Case& c : cases) {
    g_cars.clear();
    addCar(c.posA, c.radiusA);
    g_cars[0].c.prevPosition = c.prevA;
    addCar(c.posB, c.radiusB);
    EXPECT_EQ(CarsOverlap(asCar(0), asCar(1)), c.overlaps) << c.posB.x << " " << c.posB.z;
    EXPECT_EQ(CarOverlapsAny(asCar(0)), c.overlaps);
  }
  g_cars.resize(1);
  EXPECT_EQ(CarOverlapsAny(asCar(0)), 0);  // a lone car overlaps nothing, not itself
}

TEST_F(CarQueries, SegmentHitsTheNearestOtherCar) {
  addCar({0, 0, 0}, 200);                                     // the car being updated, on the segment
  addCar({0, 0, 2000}, 200, {1, 2, 3});                       // far
  addCar({0, 0, 1000}, 200, {7, 8, 9}, 16384);                // near, turned a quarter about Y
  g_updated = 0;
  VEC3 a{0, 0, -500}, b{0, 0, 5000}, hit, normal, velocity;
  float result = 0;
  ASSERT_EQ(CarsSegmentHit(&a, &b, &hit, &normal, &velocity, &result), 1);
  // The near car's box is 100 deep along world z after the turn: the segment enters at z 900.
  EXPECT_NEAR(hit.z, 900.0f, 1e-2);
  EXPECT_NEAR(result, 1400.0f * 1400.0f, 1.0f);
  EXPECT_NEAR(normal.z, -1.0f, 1e-4);  // the entered face, in world axes
  EXPECT_EQ(normal.y, 0.0f);
  EXPECT_EQ(velocity.x, 7.0f);
  // Listing order does not matter: the nearest still wins.
  std::swap(g_cars[1], g_cars[2]);
  ASSERT_EQ(CarsSegmentHit(&a, &b, &hit, &normal, &velocity, &result), 1);
  EXPECT_EQ(velocity.x, 7.0f);
}

TEST_F(CarQueries, NoOtherCarNoHit) {
  addCar({0, 0, 0}, 200);
  g_updated = 0;
  VEC3 a{0, 0, -500}, b{0, 0, 500}, hit{}, normal{}, velocity{};
  float result = 0;
  EXPECT_EQ(CarsSegmentHit(&a, &b, &hit, &normal, &velocity, &result), 0);
  EXPECT_EQ(result, FLT_MAX);
  // A segment that passes beside another car misses it too.
  addCar({1000, 0, 0}, 200);
  EXPECT_EQ(CarsSegmentHit(&a, &b, &hit, &normal, &velocity, &result), 0);
  EXPECT_EQ(result, FLT_MAX);
}

}  // namespace
