// The list manager: allocation to exhaustion, index access, re-sorting after a key change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/qvcore/qvmem.h"
#include "gamelibs/applib/lmlist.h"

namespace {
// An element shaped like a car's race record: the float key is word 2.
struct Car {
  int32_t id;
  int16_t lap;
  int8_t pad;
  int8_t grid;
  float distance;
};

std::vector<int> order(LMLIST* list) {
  std::vector<int> ids;
  for (void* e = lmNext(list, nullptr); e; e = lmNext(list, e)) ids.push_back(static_cast<Car*>(e)->id);
  return ids;
}

LMLIST* makeCars(int n) {
  LMLIST* list = lmCreate(sizeof(Car), n);
  for (int i = 0; i < n; ++i) {
    Car* c = static_cast<Car*>(lmAlloc(list));
    c->id = i;
  }
  return list;
}

TEST(LmList, AllocatesInIndexOrderToTheHeadAndByIndex) {
  LMLIST* list = lmCreate(sizeof(Car), 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(lmGetByIndex(list, 0), nullptr);  // free
  Car* a = static_cast<Car*>(lmAlloc(list));
  Car* b = static_cast<Car*>(lmAlloc(list));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(a->id, 0);  // the pool starts cleared
  a->id = 10;
  b->id = 11;
  EXPECT_EQ(order(list), (std::vector<int>{11, 10}));
  EXPECT_EQ(lmGetByIndex(list, 0), a);
  EXPECT_EQ(lmGetByIndex(list, 1), b);
  EXPECT_EQ(lmGetByIndex(list, 2), nullptr);
  EXPECT_EQ(lmGetByIndex(list, 3), nullptr);
  EXPECT_EQ(lmGetByIndex(list, -1), nullptr);
  // Writing a whole element never reaches its neighbour.
  memset(a, 0x5A, sizeof(Car));
  EXPECT_EQ(b->id, 11);
  EXPECT_EQ(list->free_count, 1);
  FreeMem(list);
}

TEST(LmList, SizesThatCannotBeMadeGiveNull) {
  EXPECT_EQ(lmCreate(0, 4), nullptr);
  EXPECT_EQ(lmCreate(16, -1), nullptr);
  EXPECT_EQ(lmCreate(0x40000000, 16), nullptr);  // more than a block can hold
  LMLIST* empty = lmCreate(8, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(lmNext(empty, nullptr), nullptr);
  FreeMem(empty);
}

TEST(LmList, ReSortingOneElement) {
  LMLIST* list = makeCars(4);  // used order 3 2 1 0
  lmSetSortCriteria(list, 2, LM_KEY_FLOAT, 0);
  const float distance[4] = {40, 30, 20, 10};  // ascending along the list
  for (int i = 0; i < 4; ++i) static_cast<Car*>(lmGetByIndex(list, i))->distance = distance[i];
  Car* last = static_cast<Car*>(lmGetByIndex(list, 0));
  EXPECT_EQ(lmSortElement(last), LM_IN_ORDER);

  // The last element lowered below all others moves to the head: answer null.
  last->distance = 5;
  EXPECT_EQ(lmSortElement(last), nullptr);
  EXPECT_EQ(order(list), (std::vector<int>{0, 3, 2, 1}));
  EXPECT_EQ(list->used_tail->index, 1);
  EXPECT_EQ(list->used_head->index, 0);

  // Raised into the middle: the answer is the element it now follows.
  last->distance = 25;
  EXPECT_EQ(lmSortElement(last), lmGetByIndex(list, 2));
  EXPECT_EQ(order(list), (std::vector<int>{3, 2, 0, 1}));
  // Raised above all: to the tail.
  last->distance = 99;
  EXPECT_EQ(lmSortElement(last), lmGetByIndex(list, 1));
  EXPECT_EQ(order(list), (std::vector<int>{3, 2, 1, 0}));

  // Equal to its neighbours: in order, nothing moves.
  Car* two = static_cast<Car*>(lmGetByIndex(list, 2));
  two->distance = 10;
  EXPECT_EQ(lmSortElement(two), LM_IN_ORDER);
  static_cast<Car*>(lmGetByIndex(list, 1))->distance = 10;
  EXPECT_EQ(lmSortElement(two), LM_IN_ORDER);
  // Out of order, an ascending element goes before the first equal key.
  Car* three = static_cast<Car*>(lmGetByIndex(list, 3));
  three->distance = 10;
  static_cast<Car*>(lmGetByIndex(list, 1))->distance = 15;
  Car* zero = static_cast<Car*>(lmGetByIndex(list, 0));
  zero->distance = 10;
  EXPECT_EQ(lmSortElement(zero), nullptr);
  EXPECT_EQ(order(list), (std::vector<int>{0, 3, 2, 1}));
  FreeMem(list);
}

TEST(LmList, KeyTypesAndDescendingOrder) {
  struct Case {
    int key, type;
    void (*set)(Car*, int);
  } cases[] = {
      {7, LM_KEY_BYTE, [](Car* c, int v) { c->grid = static_cast<int8_t>(v); }},
      {2, LM_KEY_SHORT, [](Car* c, int v) { c->lap = static_cast<int16_t>(v); }},
      {0, LM_KEY_LONG, [](Car* c, int v) { c->id = v; }},
      {2, LM_KEY_FLOAT, [](Car* c, int v) { c->distance = static_cast<float>(v) / 4; }},
  };
  for (const Case& k : cases) {
    LMLIST* list = lmCreate(sizeof(Car), 3);
    Car* cars[3];
    for (Car*& c : cars) c = static_cast<Car*>(lmAlloc(list));  // used order 2 1 0
    lmSetSortCriteria(list, k.key, k.type, 1);
    k.set(cars[2], 9);
    k.set(cars[1], 5);
    k.set(cars[0], -3);  // negative keys compare as signed
    EXPECT_EQ(lmSortElement(cars[0]), LM_IN_ORDER) << k.type;
    k.set(cars[0], 7);  // descending: goes before the first key not greater than its own
    EXPECT_EQ(lmSortElement(cars[0]), cars[2]) << k.type;
    EXPECT_EQ(lmNext(list, cars[2]), cars[0]);
    EXPECT_EQ(lmNext(list, cars[0]), cars[1]);
    EXPECT_EQ(lmNext(list, cars[1]), nullptr);
    FreeMem(list);
  }
}

// A race's pass over its list, as the positions are kept: every element re-sorted once, the next
// one taken before sorting. With NaN keys it must end, and leave them all after the numbers.
TEST(LmList, NaNKeysSettleAfterTheNumbersInEitherOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int descending = 0; descending < 2; ++descending) {
    SCOPED_TRACE(descending);
    LMLIST* list = makeCars(4);  // used order 3 2 1 0
    lmSetSortCriteria(list, 2, LM_KEY_FLOAT, descending);
    const float keys[4] = {nan, 7, nan, 3};
    for (int i = 0; i < 4; ++i) static_cast<Car*>(lmGetByIndex(list, i))->distance = keys[i];
    for (int pass = 0; pass < 3; ++pass) {
      int steps = 0;
      for (void* e = lmNext(list, nullptr); e && steps < 100; ++steps) {
        void* following = lmNext(list, e);
        lmSortElement(e);
        e = following;
      }
      ASSERT_LT(steps, 100) << "the pass never ended";
    }
    for (void* e = lmNext(list, nullptr); e; e = lmNext(list, e)) EXPECT_EQ(lmSortElement(e), LM_IN_ORDER);
    const std::vector<int> got = order(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], descending ? 1 : 3);
    EXPECT_EQ(got[1], descending ? 3 : 1);
    for (int k = 2; k < 4; ++k) EXPECT_TRUE(got[k] == 0 || got[k] == 2);
    FreeMem(list);
  }
}

TEST(LmListDeathTest, FatalCases) {
  LMLIST* list = makeCars(3);
  EXPECT_EXIT(lmAlloc(list), testing::ExitedWithCode(255), "out of elements");
  EXPECT_EXIT(lmSetSortCriteria(list, 0, 4, 0), testing::ExitedWithCode(255), "Unknown sort criteria!");
  EXPECT_EXIT(lmSortElement(nullptr), testing::ExitedWithCode(255), "Sort what\\?");
  EXPECT_EXIT(lmSetSortCriteria(list, 3, LM_KEY_FLOAT, 0), testing::ExitedWithCode(255), "sort key outside the element");
  EXPECT_EXIT(lmSetSortCriteria(list, 12, LM_KEY_BYTE, 0), testing::ExitedWithCode(255), "sort key outside the element");
  EXPECT_EXIT(lmSortElement(lmGetByIndex(list, 0)), testing::ExitedWithCode(255), "no sort criteria");
  LMLIST* one = lmCreate(sizeof(Car), 2);
  lmAlloc(one);
  lmSetSortCriteria(one, 0, LM_KEY_LONG, 0);
  void* freeElement = static_cast<char*>(lmGetByIndex(one, 0)) + one->stride;  // slot 1, never taken
  EXPECT_EXIT(lmSortElement(freeElement), testing::ExitedWithCode(255), "Sort what\\?");
  FreeMem(one);
  FreeMem(list);
}
}  // namespace
