// The world and its terrain: world files and environment layers, dynamic objects, the terrain
// type database, tiles, ground height, atmospheres and the spatial grids.
#pragma once

#include <cstdint>

struct CRD;
struct HOBJ;
struct PARTDEF;
struct MATREC;

// One object of an environment layer, drawn from the world's object pool.
struct ENVOBJ {
  uint32_t cleared;
  HOBJ* templ;     // hierarchy template; null for a particle object
  HOBJ* instance;  // placed hierarchy, null while not made
  float position[3];
  uint32_t word;
  int32_t angles[3];  // ANGLE16 values in the low bits
  float scale;
  char* label;  // null when the label is "NONE"
  int32_t layer;
  uint32_t savedWord;
  int32_t particle;
  PARTDEF* particleDef;
  int32_t serial;
  float radius;
  int32_t lit;
  ENVOBJ* next;  // layer list (the pool's free list uses it too)
  ENVOBJ* prev;
  ENVOBJ* madeNext;  // list of made near-view objects
  ENVOBJ* madePrev;
  ENVOBJ* cellNext;  // static grid cell list
  ENVOBJ* cellPrev;
  ENVOBJ** cellHead;
};

// World files and environment layers.
void LoadWorld(const char* trackPath);
void InitEnvLayers();
void LoadEnvs();
void FreeEnvLayers();
void UpdateOnDemandEnvObjects();
void AddStaticLayerToGrid();
void AddOnDemandLayerToGrid();
// The world's lights path ("" when the world names none) and wind (four floats).
const char* GetWorldLightsPath();
const float* GetWorldWind();
// Dynamic environment objects.
void InitDynamicEnv();
void UpdateDynamicEnv();
void FreeDynamicEnv();
// Terrain type database: 100 {material, sub-id} pairs filled from 0 without gaps; an entry's
// index is the terrain kind.
enum { TERRAINDB_SIZE = 100 };
void ClearTerraindb();
// The index of the pair, entered at the first empty entry when absent; a 101st pair is fatal.
int UpdateTerraindb(MATREC* material, int32_t subId);
// The index of the pair among the used entries, or -1.
int FindTerraindb(MATREC* material, int32_t subId);
// Releases every entry's material and empties the database.
void FreeTerraindb();
// Terrain tiles.
void InitWorldTerrain(CRD* root);
void DrawWorldTerrain();
void FreeWorldTerrain();
// Ground height below a point (x, y, z).
float GetGroundHeight(const float* position);
// Atmospheres.
void LoadAtmospheres();
// Spatial grids: 50 x 50 cells of 8192 units covering -204800 <= x, z < 204800. The static
// grid threads environment objects, the two dynamic ones hierarchies (HOBJ grid links).
enum { GRID_CELLS = 50, GRID_SHIFT = 13 };
void InitSpatialGrids();
void SwapSpatialGrids();
// The cell of a world coordinate (0..49), or -1 outside the grid.
int GridCellOf(int32_t coordinate);
// Push at the head of its cell's list; the cell's list head, or null when it has no cell.
ENVOBJ** GridAddStatic(ENVOBJ* object);
HOBJ** GridAddDynamic(HOBJ* object);
// The address of a cell's list head (of the current dynamic grid), null outside 0..49.
ENVOBJ** GetStaticGridCell(int column, int row);
HOBJ** GetDynamicGridCell(int column, int row);
// Used by the track effects: the plane (a, b, c, d) of the last ground query (1 when there was
// ground), whether the terrain cuts the segment from one point to another (x, y, z each), and the
// world file's sun script path without its ".sun" ("" when the world names none).
int trnGetGroundPlane(float* plane);
int trnLineBlocked(const float* from, const float* to);
const char* GetWorldSunPath();
