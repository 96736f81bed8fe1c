// Level-of-detail models: up to 16 meshes chosen by distance, with collision boxes and user data,
// read from keyword scripts that may chain several models; shared by file name.
#pragma once
#include <cstdint>

#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvcolbox.h"

struct PARSER;

enum { DMF_MAX_LODS = 16 };
enum { DMF_KIND_PLAIN = 0, DMF_KIND_BILLBOARD = 1, DMF_KIND_CROWD = 2, DMF_KIND_LIGHTSRC = 4 };

struct DMF {
  uint32_t lod_count;
  BMF* lod_bmf[DMF_MAX_LODS];  // null: nothing is drawn at that level
  float lod_distance[DMF_MAX_LODS];
  uint32_t lod_kind[DMF_MAX_LODS];
  float lightsrc_scale;
  char name[64];
  DMF* prev;
  DMF* next;
  void* user_data;
  COLLISIONBOX* col_boxes;
};

// The first model of the file (shared by name). Script errors are fatal with the line.
DMF* LoadDmf(const char* name);
// Closes the script a fatal report left open and frees the models read from it (fuzzing and
// death-free tests only: the program ends on a fatal report).
void dmfAbandonLoadForRecovery();
// Drops one reference of a file; the last frees every model of its chain and their meshes.
void dmfDestroy(DMF* first);
// An empty model made without a file (freed by dmfDestroy).
DMF* dmfCreate();
// Shares a model made without a file under a file's name, as if read from it, with one reference:
// a later LoadDmf of that name hands out this model and adds one. Nothing when the name is taken.
void dmfShareAs(const char* name, DMF* model);
// Appends a plain level; returns its index. A 17th level is fatal.
int dmfAddALod(DMF* dmf, BMF* bmf, float distance);
using DMFUSERDATAHOOK = void (*)(PARSER* parser, DMF* first);
using DMFDESTROYHOOK = void (*)(DMF* first);
DMFUSERDATAHOOK dmfSetUserDataHook(DMFUSERDATAHOOK fn);
DMFDESTROYHOOK dmfSetDestroyHook(DMFDESTROYHOOK fn);
void dmfSetLodScale(float factor);
// The level drawn at a view-space depth: the highest whose scaled switch distance is not beyond
// the depth, else 0; -1 for a model without levels (nothing to draw).
int dmfChooseLod(const DMF* dmf, float depth);
