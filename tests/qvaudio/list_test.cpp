// The element pool: taking, moving between lists, growth with owners and channels, freeing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aelist.h"
#include "engine/qvcore/qvmem.h"

namespace {
// The ids along a list from head to tail, checking the back links on the way.
std::vector<int> idsOn(const aeEmitterLists& pool, int list) {
  // The walk follows only the next pointers and compares the back links as it goes, so a list
  // joined correctly in one direction alone still fails.
  std::vector<int> ids;
  const emitter* prev = nullptr;
  for (const emitter* e = pool.lists[list].head; e; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    EXPECT_EQ(e->list, list);
    ids.push_back(e->id);
    prev = e;
  }
  // prev is now the last element, or null when the list is empty, so this covers both cases.
  EXPECT_EQ(pool.lists[list].tail, prev);
  return ids;
}

// Calls that growth makes to report a channel's new owner; the vector's address also serves as the
// player pointer.
std::vector<std::pair<uint16_t, emitter*>> g_owners;
void recordOwner(void* player, uint16_t channel, emitter* owner) {
  EXPECT_EQ(player, &g_owners);
  g_owners.emplace_back(channel, owner);
}

// The pool starts zeroed for each test. The sort nodes are freed apart from the list and only when
// set, since just the growth test allocates them.
struct PoolTest : testing::Test {
  aeEmitterLists pool{};
  void TearDown() override {
    aeListFree(&pool);
    if (pool.sortNodes) FreeMem(pool.sortNodes);
  }
};
}  // namespace

TEST_F(PoolTest, InitChainsEveryRecordOnFreeAndTakeMovesTheHeadToActive) {
  aeListInit(&pool, 4);
  EXPECT_EQ(pool.capacity, 4);
  EXPECT_EQ(idsOn(pool, aeFREE), (std::vector<int>{0, 1, 2, 3}));
  for (int l = aeACTIVE; l < aeLIST_COUNT; ++l) EXPECT_TRUE(idsOn(pool, l).empty());
  // Records leave the head of aeFREE and enter the head of aeACTIVE, so taking 0 and then 1 leaves
  // aeACTIVE as 1, 0.
  emitter* a = aeListTake(&pool);
  emitter* b = aeListTake(&pool);
  EXPECT_EQ(a->id, 0);
  EXPECT_EQ(b->id, 1);
  EXPECT_EQ(idsOn(pool, aeACTIVE), (std::vector<int>{1, 0}));
  EXPECT_EQ(idsOn(pool, aeFREE), (std::vector<int>{2, 3}));
}

TEST_F(PoolTest, MoveLinksAtHeadOrTailAndEmptiesAListOfOne) {
  aeListInit(&pool, 4);
  emitter* e[3];
  for (auto& x : e) x = aeListTake(&pool);
  // The last argument picks the end: 0 links at the head, any of the 1s here at the tail. Record 0
  // goes in, 1 goes behind it and 2 in front, giving 2, 0, 1.
  aeListMove(&pool, aeACTIVE, aePLAY, e[0], 0);
  aeListMove(&pool, aeACTIVE, aePLAY, e[1], 1);
  aeListMove(&pool, aeACTIVE, aePLAY, e[2], 0);
  EXPECT_EQ(idsOn(pool, aePLAY), (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(idsOn(pool, aeACTIVE).empty());
  EXPECT_EQ(pool.lists[aeACTIVE].head, nullptr);
  // Out of the middle, then the only element of a list.
  aeListMove(&pool, aePLAY, aeWAITING, e[0], 0);
  EXPECT_EQ(idsOn(pool, aePLAY), (std::vector<int>{2, 1}));
  EXPECT_EQ(idsOn(pool, aeWAITING), (std::vector<int>{0}));
  // Record 3 was still free, so linking 0 at the tail gives 3, 0.
  aeListMove(&pool, aeWAITING, aeFREE, e[0], 1);
  EXPECT_EQ(pool.lists[aeWAITING].head, nullptr);
  EXPECT_EQ(pool.lists[aeWAITING].tail, nullptr);
  EXPECT_EQ(idsOn(pool, aeFREE), (std::vector<int>{3, 0}));
}

// Growth moves the records to a new block, so pointers into the old one must be rewritten: the
// callers' variables, the channels' owners and the list links.
TEST_F(PoolTest, GrowthDoublesAndRewritesOwnersChannelsAndLinks) {
  aeListInit(&pool, 2);
  pool.setChannelOwner = &recordOwner;
  pool.player = &g_owners;
  pool.sortNodeSize = 40;
  pool.sortNodes = GetMem(2 * 40);
  // The vector is global and may hold calls from an earlier run.
  g_owners.clear();
  emitter* owner0 = nullptr;
  emitter* owner1 = nullptr;
  owner0 = aeListTake(&pool);
  // Without this address, growth could not correct owner0 and it would point into the old block.
  owner0->owner = &owner0;
  owner1 = aeListTake(&pool);
  owner1->owner = &owner1;
  // Only this record has a channel, so just one owner report is expected; owner0 has channel 0 and
  // is skipped even on aePLAYING.
  owner1->channel = 7;
  aeListMove(&pool, aeACTIVE, aePLAYING, owner0, 0);
  // Kept for its address alone; after growth it must not be followed.
  emitter* oldBlock = pool.block;

  emitter* third = aeListTake(&pool);
  EXPECT_EQ(pool.capacity, 4);
  EXPECT_NE(pool.block, oldBlock);
  EXPECT_EQ(third, &pool.block[2]);
  EXPECT_EQ(third->id, 2);
  EXPECT_EQ(third->channel, 0);
  EXPECT_EQ(owner0, &pool.block[0]);
  EXPECT_EQ(owner1, &pool.block[1]);
  EXPECT_EQ(owner0->id, 0);
  EXPECT_EQ(owner1->id, 1);
  EXPECT_EQ(g_owners, (std::vector<std::pair<uint16_t, emitter*>>{{7, &pool.block[1]}}));
  EXPECT_EQ(idsOn(pool, aeACTIVE), (std::vector<int>{2, 1}));
  EXPECT_EQ(idsOn(pool, aePLAYING), (std::vector<int>{0}));
  EXPECT_EQ(idsOn(pool, aeFREE), (std::vector<int>{3}));
  // The sort nodes grow with the pool: 4 nodes of 40 bytes are 160.
  EXPECT_EQ(qvMemSize(pool.sortNodes), 4u * 40u);
  // Moving records still works across the new block.
  aeListMove(&pool, aePLAYING, aeACTIVE, owner0, 1);
  EXPECT_EQ(idsOn(pool, aeACTIVE), (std::vector<int>{2, 1, 0}));
}

TEST_F(PoolTest, TheHundredAndTwentyNinthTakeKeepsEveryEarlierRecord) {
  aeListInit(&pool, 128);
  // The vector has its full size from the start, because resizing it later would move the
  // variables whose addresses the records hold.
  std::vector<emitter*> owners(129, nullptr);
  for (int i = 0; i < 128; ++i) {
    owners[i] = aeListTake(&pool);
    owners[i]->owner = &owners[i];
  }
  owners[128] = aeListTake(&pool);
  EXPECT_EQ(pool.capacity, 256);
  for (int i = 0; i <= 128; ++i) {
    EXPECT_EQ(owners[i], &pool.block[i]);
    EXPECT_EQ(owners[i]->id, i);
  }
  EXPECT_EQ(idsOn(pool, aeACTIVE).size(), 129u);
  // 256 records less the 129 taken leave 127.
  EXPECT_EQ(idsOn(pool, aeFREE).size(), 127u);
}

// The pools are local and are not freed, since each block ends its child process.
TEST(PoolDeathTest, MovingFromTheWrongListIsFatal) {
  EXPECT_EXIT(
      {
        aeEmitterLists pool{};
        aeListInit(&pool, 2);
        emitter* e = aeListTake(&pool);
        aeListMove(&pool, aePLAY, aeACTIVE, e, 0);
      },
      testing::ExitedWithCode(255), "Fatal Error : Not on list");
  // A null element gives the same message as an element on another list.
  EXPECT_EXIT(
      {
        aeEmitterLists pool{};
        aeListInit(&pool, 2);
        aeListMove(&pool, aeFREE, aeACTIVE, nullptr, 0);
      },
      testing::ExitedWithCode(255), "Fatal Error : Not on list");
}

TEST(PoolDeathTest, AnUnusableCapacityIsFatal) {
  EXPECT_EXIT(
      {
        aeEmitterLists pool{};
        aeListInit(&pool, 0);
      },
      testing::ExitedWithCode(255), "Fatal Error : Out of memory");
}
