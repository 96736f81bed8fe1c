// The intrusive balanced (AVL) search tree: nodes live at the start of the caller's records.
#pragma once
#include <cstdint>

// Sides of a node and the index of its links: left child, parent, right child.
enum { AVL_LEFT = 0, AVL_PARENT = 1, AVL_RIGHT = 2 };
// Balance of a node: the left subtree one level higher, both equal, the right one higher.
enum { AVL_LEANS_LEFT = 0, AVL_EVEN = 1, AVL_LEANS_RIGHT = 2 };
// Insert modes: refuse equal keys, replace the node with the equal key, keep equal keys after.
enum { AVL_UNIQUE = 0, AVL_REPLACE = 1, AVL_DUPLICATES = 2 };

struct avlNode {
  avlNode* link[3];  // AVL_LEFT, AVL_PARENT, AVL_RIGHT
  uint32_t side;     // which child of its parent: AVL_LEFT, AVL_RIGHT, or AVL_PARENT for the root
  uint32_t balance;  // AVL_LEANS_LEFT, AVL_EVEN or AVL_LEANS_RIGHT
};

// Compares a key with a node's record: negative when the key sorts before it, 0 equal, positive after.
using AVLCOMPARE = int (*)(const void* key, const avlNode* node);

struct avlTree {
  avlNode* root;
  AVLCOMPARE compare;
  uint32_t count;
  uint32_t mode;
};

// Empties a tree; a mode with the duplicates bit (2) set is taken as AVL_DUPLICATES.
void avlInit(avlTree* tree, AVLCOMPARE compare, uint32_t mode);
// Inserts a node under key; 1 when inserted (or replacing), 0 when refused. outExisting (optional)
// receives the node that had an equal key (null when none, or in duplicates mode).
int avlInsert(avlTree* tree, avlNode* node, const void* key, avlNode** outExisting);
// Unlinks a node from its tree and returns it.
avlNode* avlDelete(avlTree* tree, avlNode* node);
// The node whose key compares equal, or null (with duplicates, the first met from the root).
avlNode* avlFind(const avlTree* tree, const void* key);
// The leftmost node below and including node; null for null.
avlNode* avlFirst(avlNode* node);
// The in-order successor of node, or null after the last.
avlNode* avlNext(avlNode* node);
