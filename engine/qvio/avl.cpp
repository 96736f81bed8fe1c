// The intrusive AVL tree: insert with three modes, delete by node, find and in-order walks.
// Sides and balances share their codes (0 left, 1 parent or even, 2 right), so every rotation is
// written once for a side s and its opposite 2 - s.
#include "engine/qvio/avl.h"

namespace {

inline uint32_t opposite(uint32_t side) { return 2u - side; }

// Hangs child (may be null) below parent on side, or makes it the root when parent is null.
void attach(avlTree* tree, avlNode* parent, uint32_t side, avlNode* child) {
  if (parent) {
    parent->link[side] = child;
  } else {
    tree->root = child;
  }
  if (child) {
    child->link[AVL_PARENT] = parent;
    child->side = parent ? side : static_cast<uint32_t>(AVL_PARENT);
  }
}

// Rotates the subtree of a, which leans two levels to side s, and returns its new top node.
// *shrunk tells whether the subtree lost a level (always after an insert's rotation).
avlNode* rotate(avlTree* tree, avlNode* a, uint32_t s, bool* shrunk) {
  uint32_t o = opposite(s);
  avlNode* parent = a->link[AVL_PARENT];
  uint32_t aSide = a->side;
  avlNode* b = a->link[s];
  if (b->balance != o) {
    // Single rotation: b rises, a takes b's inner subtree.
    attach(tree, a, s, b->link[o]);
    attach(tree, parent, aSide, b);
    attach(tree, b, o, a);
    if (b->balance == s) {
      a->balance = AVL_EVEN;
      b->balance = AVL_EVEN;
      *shrunk = true;
    } else {
      // b was even (only after a delete): the height stays.
      a->balance = s;
      b->balance = o;
      *shrunk = false;
    }
    return b;
  }
  // Double rotation: b's inner child c rises above both.
  avlNode* c = b->link[o];
  attach(tree, b, o, c->link[s]);
  attach(tree, a, s, c->link[o]);
  attach(tree, parent, aSide, c);
  attach(tree, c, s, b);
  attach(tree, c, o, a);
  if (c->balance == s) {
    a->balance = o;
    b->balance = AVL_EVEN;
  } else if (c->balance == o) {
    a->balance = AVL_EVEN;
    b->balance = s;
  } else {
    a->balance = AVL_EVEN;
    b->balance = AVL_EVEN;
  }
  c->balance = AVL_EVEN;
  *shrunk = true;
  return c;
}

// Walks up from node's parent after node's subtree grew by a level.
void rebalanceAfterInsert(avlTree* tree, avlNode* node) {
  while (avlNode* p = node->link[AVL_PARENT]) {
    uint32_t s = node->side;
    if (p->balance == AVL_EVEN) {
      p->balance = s;
      node = p;
      continue;
    }
    if (p->balance == opposite(s)) {
      p->balance = AVL_EVEN;
      return;
    }
    bool shrunk;
    rotate(tree, p, s, &shrunk);
    return;
  }
}

// Walks up from p after its subtree on side s lost a level.
void rebalanceAfterDelete(avlTree* tree, avlNode* p, uint32_t s) {
  while (p) {
    uint32_t o = opposite(s);
    avlNode* top = p;
    if (p->balance == AVL_EVEN) {
      p->balance = o;
      return;
    }
    if (p->balance == s) {
      p->balance = AVL_EVEN;
    } else {
      bool shrunk;
      top = rotate(tree, p, o, &shrunk);
      if (!shrunk) return;
    }
    s = top->side;
    p = top->link[AVL_PARENT];
  }
}

// Exchanges the places of node and pred (its in-order predecessor, the rightmost node of its left
// subtree), so that records never move.
void swapWithPredecessor(avlTree* tree, avlNode* node, avlNode* pred) {
  avlNode* np = node->link[AVL_PARENT];
  uint32_t ns = node->side;
  avlNode* nl = node->link[AVL_LEFT];
  avlNode* nr = node->link[AVL_RIGHT];
  uint32_t nb = node->balance;
  avlNode* pp = pred->link[AVL_PARENT];
  uint32_t ps = pred->side;
  avlNode* pl = pred->link[AVL_LEFT];
  uint32_t pb = pred->balance;

  attach(tree, np, ns, pred);
  pred->balance = nb;
  attach(tree, pred, AVL_RIGHT, nr);
  if (pred == nl) {
    attach(tree, pred, AVL_LEFT, node);
  } else {
    attach(tree, pred, AVL_LEFT, nl);
    attach(tree, pp, ps, node);
  }
  node->balance = pb;
  attach(tree, node, AVL_LEFT, pl);
  node->link[AVL_RIGHT] = nullptr;
}

}  // namespace

void avlInit(avlTree* tree, AVLCOMPARE compare, uint32_t mode) {
  tree->root = nullptr;
  tree->compare = compare;
  tree->count = 0;
  tree->mode = (mode & 2u) ? static_cast<uint32_t>(AVL_DUPLICATES) : mode;
}

int avlInsert(avlTree* tree, avlNode* node, const void* key, avlNode** outExisting) {
  if (outExisting) *outExisting = nullptr;
  node->link[AVL_LEFT] = node->link[AVL_PARENT] = node->link[AVL_RIGHT] = nullptr;
  node->side = AVL_PARENT;
  node->balance = AVL_EVEN;

  avlNode* parent = nullptr;
  uint32_t side = AVL_PARENT;
  avlNode* cur = tree->root;
  while (cur) {
    int c = tree->compare(key, cur);
    if (c == 0) break;
    parent = cur;
    side = c < 0 ? AVL_LEFT : AVL_RIGHT;
    cur = cur->link[side];
  }

  if (cur) {
    if (tree->mode == AVL_DUPLICATES) {
      // Equal keys go after the existing ones: right of the equal node, right again on equals.
      parent = cur;
      side = AVL_RIGHT;
      cur = cur->link[AVL_RIGHT];
      while (cur) {
        parent = cur;
        side = tree->compare(key, cur) < 0 ? AVL_LEFT : AVL_RIGHT;
        cur = cur->link[side];
      }
    } else {
      if (outExisting) *outExisting = cur;
      if (tree->mode != AVL_REPLACE) return 0;
      // The new node takes the old one's place; shape and count stay.
      attach(tree, cur->link[AVL_PARENT], cur->side, node);
      node->balance = cur->balance;
      attach(tree, node, AVL_LEFT, cur->link[AVL_LEFT]);
      attach(tree, node, AVL_RIGHT, cur->link[AVL_RIGHT]);
      cur->link[AVL_LEFT] = cur->link[AVL_PARENT] = cur->link[AVL_RIGHT] = nullptr;
      return 1;
    }
  }

  attach(tree, parent, side, node);
  tree->count++;
  rebalanceAfterInsert(tree, node);
  return 1;
}

avlNode* avlDelete(avlTree* tree, avlNode* node) {
  if (node->link[AVL_LEFT] && node->link[AVL_RIGHT]) {
    avlNode* pred = node->link[AVL_LEFT];
    while (pred->link[AVL_RIGHT]) pred = pred->link[AVL_RIGHT];
    swapWithPredecessor(tree, node, pred);
  }
  avlNode* child = node->link[AVL_LEFT] ? node->link[AVL_LEFT] : node->link[AVL_RIGHT];
  avlNode* parent = node->link[AVL_PARENT];
  uint32_t side = node->side;
  attach(tree, parent, side, child);
  if (tree->count) tree->count--;
  node->link[AVL_LEFT] = node->link[AVL_PARENT] = node->link[AVL_RIGHT] = nullptr;
  node->side = AVL_PARENT;
  node->balance = AVL_EVEN;
  if (parent) rebalanceAfterDelete(tree, parent, side);
  return node;
}

avlNode* avlFind(const avlTree* tree, const void* key) {
  avlNode* cur = tree->root;
  while (cur) {
    int c = tree->compare(key, cur);
    if (c == 0) return cur;
    cur = cur->link[c < 0 ? AVL_LEFT : AVL_RIGHT];
  }
  return nullptr;
}

avlNode* avlFirst(avlNode* node) {
  if (!node) return nullptr;
  while (node->link[AVL_LEFT]) node = node->link[AVL_LEFT];
  return node;
}

avlNode* avlNext(avlNode* node) {
  if (!node) return nullptr;
  if (node->link[AVL_RIGHT]) return avlFirst(node->link[AVL_RIGHT]);
  while (node->link[AVL_PARENT] && node->side == AVL_RIGHT) node = node->link[AVL_PARENT];
  return node->link[AVL_PARENT];
}
