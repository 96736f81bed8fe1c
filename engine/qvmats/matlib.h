// Shared inside the material library: the error recording, stage lookups, the file switches and
// the animated-stage list.
#pragma once
#include <cstdint>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmats/matint.h"

struct EXTENSET;

// Records a code (and, when non-zero, the location of the call); 1 exactly when the code is 0.
int matRecord(int code, const char* location);
#define MATRESULT(code) matRecord((code), QV_LOC)

// The index of a stage type in the material's stage order; 0 or the code 111, 112, 113.
int matStageIndex(const MATREC* m, uint32_t stage, uint32_t* index);
EXTENSET* matExtensionSet();
// The load switch of the material extension set.
void matLoadSwitch(uint32_t code, const uint8_t* table, void* context, int32_t size);
// The save switch: writes the table of that code of the context's material.
void qvmatSaveSwitchFunc(uint32_t code, uint32_t file, void* context, uint32_t* size);
// Context of a save: the material to write.
struct MATSAVECONTEXT {
  MATREC* material;
};
void matSetFullDetail(int on);
// Takes every stage of a material off the animated-stage list.
void matUnlinkStages(MATREC* m);
// The vertex info of the material last selected (null before the first selection).
const MATVERTEXINFO* qvmatCurrentVertexInfo();
