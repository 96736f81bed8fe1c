// The material file: an extensible file of six tables (version, type, colours, stages, priority,
// info), little-endian, in any order. One layout shared by the reader and the writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/qvmats/qvmat.h"

enum : uint32_t {
  MATFILE_VERSION = 1, MATFILE_TYPE = 2, MATFILE_COLOURS = 3, MATFILE_STAGES = 4, MATFILE_PRIORITY = 5,
  MATFILE_INFO = 6,
};
// Table sizes in bytes (the stage table per stage).
constexpr int32_t MATFILE_VERSION_SIZE = 4, MATFILE_TYPE_SIZE = 8, MATFILE_COLOURS_SIZE = 48,
                  MATFILE_STAGE_SIZE = 72, MATFILE_PRIORITY_SIZE = 20, MATFILE_INFO_SIZE = 76;
constexpr uint32_t MATFILE_CURRENT_VERSION = 1;
constexpr int MATFILE_MAX_STAGES = 5;
// Stage masks use the five stage bits only.
constexpr uint32_t MATFILE_STAGE_BITS = 0x1F;

struct MATFILESTAGE {
  uint32_t flags, animFlags;
  float transform[4];
  uint32_t params[4];  // frames: columns, rows, rate (f32 bits), count; scroll: four f32 bits
  char texName[32];
};

// A material file's contents in native form.
struct MATFILEDATA {
  uint32_t version;
  uint32_t type, stageMask, stageCount;
  MATINFO info;
  uint32_t priority;
  MATFILESTAGE stages[MATFILE_MAX_STAGES];
};

// Where each table of a file lies, as the record walk finds them.
struct MATFILETABLES {
  const uint8_t* at[7];
  int32_t size[7];
  int seen[7];
};

// Why a file was refused.
enum {
  MATFILE_OK = 0, MATFILE_ERR_OUTOFDATE, MATFILE_ERR_NEWER, MATFILE_ERR_MISSING, MATFILE_ERR_SIZE,
  MATFILE_ERR_MASK,
};

// Notes one record of the walk (codes above 6 and the closing record are passed over).
void matfileNoteTable(MATFILETABLES* tables, uint32_t code, const uint8_t* at, int32_t size);
// Decodes the noted tables; MATFILE_OK, or the reason with *badTable set to the table at fault.
int matfileDecode(const MATFILETABLES* tables, MATFILEDATA* out, uint32_t* badTable);
// The whole check of a file's bytes: the record table, then the material tables.
int matfileParse(const uint8_t* data, size_t size, MATFILEDATA* out);

// The size of a table as written (0 for codes it does not write).
int32_t matfileTableSize(const MATFILEDATA* data, uint32_t code);
// Writes one table into out (at least matfileTableSize bytes); returns its size.
int32_t matfileEncodeTable(const MATFILEDATA* data, uint32_t code, uint8_t* out);
// A whole file: the record table (tables 1 to 6, then the closing record), then the tables.
std::vector<uint8_t> matfileWrite(const MATFILEDATA* data);
