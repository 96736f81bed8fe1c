// The balanced tree against std::multimap in its three modes, with its shape checked throughout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/qvio/avl.h"

namespace {

// Drives the intrusive tree and a std::multimap through the same random inserts and deletes, then
// compares their order, size and lookups, while checkShape recomputes heights from the links. Two
// fixed cases cover ascending inserts and equal keys. The tree links nodes that live inside Rec,
// so a record must stay at its address while linked; node has to remain the first member because
// the casts between Rec and avlNode rely on it.
struct Rec {
  avlNode node;
  int key;
  int id;
  bool inTree;
};

// Returns the sign of the searched key minus the node's key, without a subtraction that could
// overflow.
int compareRec(const void* key, const avlNode* node) {
  int k = *static_cast<const int*>(key);
  int n = reinterpret_cast<const Rec*>(node)->key;
  return (k > n) - (k < n);
}

// Checks links, sides and balances below node; returns the subtree height.
int checkShape(const avlNode* node, const avlNode* parent, uint32_t side) {
  if (!node) return 0;
  EXPECT_EQ(node->link[AVL_PARENT], parent);
  EXPECT_EQ(node->side, side);
  int l = checkShape(node->link[AVL_LEFT], node, AVL_LEFT);
  int r = checkShape(node->link[AVL_RIGHT], node, AVL_RIGHT);
  EXPECT_LE(std::abs(l - r), 1);
  // Balance is stored with an offset of one: 0 is left-heavy, 1 even, 2 right-heavy. Heights 2 and
  // 3 give 1 + (3 - 2) = 2.
  EXPECT_EQ(node->balance, static_cast<uint32_t>(1 + (r - l)));
  return 1 + std::max(l, r);
}

std::vector<std::pair<int, int>> walk(const avlTree& t) {
  std::vector<std::pair<int, int>> out;
  for (avlNode* n = avlFirst(t.root); n; n = avlNext(n)) {
    const Rec* r = reinterpret_cast<const Rec*>(n);
    out.emplace_back(r->key, r->id);
  }
  return out;
}

void runAgainstModel(uint32_t mode, unsigned seed) {
  std::mt19937 rng(seed);
  // One record per step, sized up front: no record is inserted twice, and the vector never moves
  // linked nodes.
  std::vector<Rec> recs(4000);
  avlTree tree;
  avlInit(&tree, compareRec, mode);
  std::multimap<int, int> model;  // key -> record index
  std::vector<int> live;
  for (int step = 0; step < 4000; ++step) {
    // About two steps in three insert, so the tree grows; an empty tree forces an insert, which
    // also keeps the modulo by live.size() from dividing by zero.
    bool insert = live.empty() || rng() % 3 != 0;
    if (insert) {
      Rec& r = recs[static_cast<size_t>(step)];
      r.key = static_cast<int>(rng() % 300);
      r.id = step;
      avlNode* existing = reinterpret_cast<avlNode*>(&r);  // must be overwritten
      int ok = avlInsert(&tree, &r.node, &r.key, &existing);
      auto found = model.find(r.key);
      if (mode == AVL_DUPLICATES || found == model.end()) {
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(existing, nullptr);
        model.insert({r.key, step});
        r.inTree = true;
        live.push_back(step);
      } else {
        Rec& old = recs[static_cast<size_t>(found->second)];
        EXPECT_EQ(existing, &old.node);
        if (mode == AVL_REPLACE) {
          EXPECT_EQ(ok, 1);
          old.inTree = false;
          std::erase(live, old.id);
          // The multimap keeps its entry and only points it at the new record, as the new node
          // takes the old one's place in the order.
          found->second = step;
          r.inTree = true;
          live.push_back(step);
          EXPECT_EQ(avlFind(&tree, &r.key), &r.node);
        } else {
          EXPECT_EQ(ok, 0);
        }
      }
    } else {
      size_t pick = rng() % live.size();
      Rec& r = recs[static_cast<size_t>(live[pick])];
      EXPECT_EQ(avlDelete(&tree, &r.node), &r.node);
      r.inTree = false;
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
      // Equal keys may belong to several records, so the model entry is picked by id as well.
      auto range = model.equal_range(r.key);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second == r.id) {
          model.erase(it);
          break;
        }
      }
    }
    // 3999 is no multiple of 97, so the final state is asked for explicitly.
    if (step % 97 == 0 || step == 3999) {
      ASSERT_EQ(tree.count, model.size());
      std::vector<std::pair<int, int>> want;
      for (auto& [k, idx] : model) want.emplace_back(k, idx);
      // Multimap places an equal key after the existing ones, so this also checks insertion order
      // among duplicates.
      ASSERT_EQ(walk(tree), want) << "mode " << mode << " step " << step;
      int h = checkShape(tree.root, nullptr, AVL_PARENT);
      EXPECT_LE(h, 1.45 * std::log2(static_cast<double>(tree.count) + 2));
      int probe = static_cast<int>(rng() % 300);
      avlNode* f = avlFind(&tree, &probe);
      EXPECT_EQ(f != nullptr, model.count(probe) > 0);
      if (f) {
        EXPECT_EQ(reinterpret_cast<Rec*>(f)->key, probe);
      }
    }
  }
}

TEST(AvlTree, RandomAgainstMultimapInAllModes) {
  for (uint32_t mode : {AVL_UNIQUE, AVL_REPLACE, AVL_DUPLICATES}) {
    for (unsigned seed : {1u, 2u, 3u}) runAgainstModel(mode, seed);
  }
}

TEST(AvlTree, InOrderInsertsStayShallowAndDeletesKeepOrder) {
  std::vector<Rec> recs(1000);
  avlTree tree;
  avlInit(&tree, compareRec, AVL_UNIQUE);
  for (int i = 0; i < 1000; ++i) {
    recs[static_cast<size_t>(i)].key = i + 1;
    ASSERT_EQ(avlInsert(&tree, &recs[static_cast<size_t>(i)].node, &recs[static_cast<size_t>(i)].key, nullptr), 1);
  }
  int h = checkShape(tree.root, nullptr, AVL_PARENT);
  // Allows a height of at most 14 (1.44 * 9.97 = 14.35), where ascending keys without rebalancing
  // would form a chain of 1000.
  EXPECT_LE(h, 1.44 * std::log2(1000.0));
  // The root has two children: deleting it swaps it with its predecessor first.
  Rec* root = reinterpret_cast<Rec*>(tree.root);
  ASSERT_TRUE(tree.root->link[AVL_LEFT] && tree.root->link[AVL_RIGHT]);
  avlDelete(&tree, tree.root);
  checkShape(tree.root, nullptr, AVL_PARENT);
  int expect = 1;
  for (avlNode* n = avlFirst(tree.root); n; n = avlNext(n), ++expect) {
    // Steps over the deleted key: were it 512, the node after 511 must hold 513.
    if (expect == root->key) ++expect;
    ASSERT_EQ(reinterpret_cast<Rec*>(n)->key, expect);
  }
  EXPECT_EQ(tree.count, 999u);
  EXPECT_EQ(avlFirst(nullptr), nullptr);
}

TEST(AvlTree, ModeBitsAndEqualKeysInInsertOrder) {
  avlTree tree;
  avlInit(&tree, compareRec, 3);
  EXPECT_EQ(tree.mode, static_cast<uint32_t>(AVL_DUPLICATES));
  Rec recs[5] = {};
  int keys[5] = {5, 5, 1, 5, 9};
  for (int i = 0; i < 5; ++i) {
    recs[i].key = keys[i];
    recs[i].id = i;
    avlInsert(&tree, &recs[i].node, &recs[i].key, nullptr);
  }
  std::vector<std::pair<int, int>> want = {{1, 2}, {5, 0}, {5, 1}, {5, 3}, {9, 4}};
  EXPECT_EQ(walk(tree), want);
}

}  // namespace
