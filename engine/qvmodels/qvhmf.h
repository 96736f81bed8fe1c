// Object trees: scripts of components (meshes or level-of-detail models) and objects placed under
// their parents, each object with its own frame; a file is read once and later loads get copies
// with frames of their own that share the models.
#pragma once
#include <cstdint>

struct CRD;
struct SHDW;
struct DMF;

struct HMFOBJECT {
  char name[33];            // lower-cased, at most 32 characters
  CRD* crd;                 // null when the set was loaded without a parent frame
  SHDW* shadow;             // attached by the set's user; null from the loader
  HMFOBJECT** master;       // for a copy, the array first read; null in that array itself
  HMFOBJECT* next;          // next sibling
  HMFOBJECT* parent;
  HMFOBJECT* child;         // first child
  DMF* dmf;
  float translation[3];     // from the parent
  float pose[3];
  uint32_t pose_w;
  float box_min[4], box_max[4];  // of the object and its subtree, in its own space
  float centre[4];
  float radius;
};

// A null-terminated array of the file's objects in file order (element 0 is the drawn root), or
// null when the file cannot be opened. A second load of a name is a copy, which needs a parent
// frame. Script errors are fatal with the line.
HMFOBJECT** hmfLoad(CRD* parent, const char* name);
// A copy of a master array with frames of its own under parent.
HMFOBJECT** hmfClone(CRD* parent, HMFOBJECT** master);
// Frees a set: its frames and shadow; the models when the last set of the file goes.
void hmfDestroy(HMFOBJECT** set);
// The bounds of the object and its subtree in its own space (the objects need frames).
void hmfCalcBounds(HMFOBJECT* object);
// Closes the script a fatal report left open, with the model script of a component being read,
// and frees what was read (fuzzing and death-free tests only: the program ends on a fatal report).
void hmfAbandonLoadForRecovery();
// Files read and not yet destroyed (tests).
int hmfLoadedCount();
