// The world and its terrain: world files and environment layers, dynamic objects, the terrain
// type database, tiles, ground height, atmospheres and the spatial grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/qvmath/qvmath.h"
#include "engine/qvmodels/bmffile.h"

struct CRD;
struct DMF;
struct PARSER;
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
enum { ENVLAYER_KINDS = 10, ENVLAYER_PER_KIND = 10, ENVLAYER_LISTS = 100, WORLD_TEXT = 256 };
enum { ENV_COLLISION = 0, ENV_STATIC = 1, ENV_DYNAMIC = 2, ENV_CAMERA = 3, ENV_ONDEMAND = 4, ENV_EFFECT = 5 };

struct ENVLAYERDESC {
  char file[WORLD_TEXT];  // track folder + "\env\" + name; the layer is this plus ".env"
  int32_t sequence;       // selects the layer's object list
  ENVOBJ* effectStart;    // EFFECT layers: the layer's first object read (the pool's free-list head before it)
  float radius;
};

struct ENVLAYERKIND {
  ENVLAYERDESC entries[ENVLAYER_PER_KIND];
  int32_t count;
  int32_t kind;
};

struct WORLDDESC {
  char trackFolder[WORLD_TEXT];
  char landscape[WORLD_TEXT];
  char lights[WORLD_TEXT];
  char atmosphere[WORLD_TEXT];
  char horizon[WORLD_TEXT];
  char horizon2[WORLD_TEXT];
  char sun[WORLD_TEXT];
  ENVLAYERKIND layers[ENVLAYER_KINDS];
  int32_t tilesX, tilesZ, tileW, tileD;
  int32_t originZ, originX;  // centre of tile (0, 0)
  int32_t range;             // multiplier, 3 unless the file gives RANGE
  float wind[4];             // x, y, z, 0
  uint32_t unused[3];
};

// What the world needs from modules built above it (cameras, collision boxes, cars, sky, track
// effects, sounds); the game installs them before loading a race. Null members do nothing.
struct PARSER;
struct CAMERA;
struct VIEWPORT;
struct GSSTRUT;
struct WHEELSURFACE;
struct WORLDHOOKS {
  CAMERA* (*currentCamera)();
  VIEWPORT* (*viewport3d)();
  int (*loadEnvColBox)(PARSER* parser);
  // The zone boxes' table emptied before a race's layers are read, and freed with the layers.
  void (*resetEnvColBoxes)();
  void (*freeEnvColBoxes)();
  void (*fixedCamLoad)(const char* layerFile);
  void (*setHorizon)(const char* name, const char* second, int number);
  // Starts the effects of a layer's objects from its first object read on, in the order read.
  void (*startLayerEffects)(int layerType, ENVOBJ* first);
  int (*carsSegmentHit)(const VEC3* start, const VEC3* end, VEC3* hit, VEC3* normal, VEC3* velocity, float* distance);
  int (*carContact)();  // the car update's contact flag (1 outside the car update)
  uint32_t (*findSound)(const char* name);
  int (*highDetail)();  // near-view objects are made only while this answers non-zero
  float (*frameStep)();  // seconds the dynamic objects advance each step
  // The wheel-effect entry of the car being updated for a strut's wheel: 1 and its terrain
  // definitions, or 0 when there is none.
  int (*wheelSurfaceOf)(GSSTRUT* strut, WHEELSURFACE* out);
};
// Installs the game's hooks; a null entry, or a null table, keeps the built-in one, which does
// nothing (high detail, a step of 1/60 s).
void SetWorldHooks(const WORLDHOOKS* hooks);
const WORLDHOOKS* GetWorldHooks();

// Reads "<folder>\<name>.wld"; the argument is "<folder>\<name>" (the track path), or a bare
// folder whose last component is the name.
void LoadWorld(const char* trackPath);
WORLDDESC* GetWorldDesc();
void InitEnvLayers();
void LoadEnvs();
void LoadEnv(ENVLAYERKIND* kind, int entry, int onDemand);
// Makes the object's instance from its template when it has none; the instance or null.
HOBJ* MakeEnvObjInstance(ENVOBJ* object);
void FreeEnvLayers();
void UpdateOnDemandEnvObjects();
// Every STATIC layer's made instances into the dynamic grid, every ALLOCONDEMAND layer's
// objects into the static grid.
void AddStaticLayerToGrid();
void AddOnDemandLayerToGrid();
// The first object of a layer's list (newest first), or null.
ENVOBJ* GetEnvLayerObjects(int sequence);
int GetEnvObjectCount();
// The made near-view objects (newest first).
ENVOBJ* GetMadeEnvObjects();
// The view position the near-view pass uses when no camera hook answers (tests, tools).
void SetEnvViewPosition(const float* position);
// Abandons a read a fatal report interrupted (fuzz harnesses whose fatal hook throws).
void AbandonWorldReadForRecovery();
// The world's lights path ("" when the world names none) and wind (four floats).
const char* GetWorldLightsPath();
const float* GetWorldWind();
// Dynamic environment objects.
void InitDynamicEnv();
void LoadDynamicEnv(const char* layerFile);
void UpdateDynamicEnv();
void FreeDynamicEnv();
void AbandonDynamicEnvReadForRecovery();
int ProbeDynamicEnvObjects(const VEC3* start, const VEC3* end, VEC3* point, VEC3* normal, VEC3* velocity,
                           float* distance);
struct DYNAMENVOBJ;
// The used objects, newest first (tests).
DYNAMENVOBJ* FirstDynamicEnvObject();
DYNAMENVOBJ* NextDynamicEnvObject(DYNAMENVOBJ* o);
HOBJ* GetDynamicEnvHOBJ(DYNAMENVOBJ* o);
void GetDynamicEnvState(DYNAMENVOBJ* o, float position[3], float radians[3], int32_t angles[3]);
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
// The surface values of a wheel's terrain definitions: A, B, C, D, blend length E, blend factor F.
struct TERRAINSURFACE {
  float a, b, c, d, blendLength, blendFactor;
};
// A wheel-effect entry as the surface callbacks read it: current and previous definitions (null
// when none) and the blend time counting down after a change of terrain.
struct WHEELSURFACE {
  const TERRAINSURFACE* current;
  const TERRAINSURFACE* previous;
  float blendTime;
};
// First and second outputs: B and A of the current definition, blended from the previous one
// while the blend time runs; 1 and 0 without a current definition.
void GetWheelSurfaceBlend(const WHEELSURFACE* wheel, float* first, float* second);
// C and D of the current definition; 0 and 0 without one.
void GetWheelSurfacePair(const WHEELSURFACE* wheel, float* first, float* second);
// Terrain tiles and their quadtrees. A tree is a native node array: children and triangles are
// indices (triangles index the tile model's triangle table), never pointers.
enum { QT_LEAF_MAX = 16, QT_MAX_DEPTH = 48 };
struct QTNODE {
  int32_t child[4];  // low x low z, high x low z, low x high z, high x high z; -1 when absent
  uint32_t count;    // triangles listed (0 in an inner node)
  uint32_t first;    // into QTREE::tris
};
struct QTREE {
  std::vector<QTNODE> nodes;
  std::vector<uint32_t> tris;
};
struct QTCELL {
  int32_t x0, z0, x1, z1;
};
// Builds a model's tree into the tree; returns its root node.
int32_t qtBuildTree(QTREE* tree, const BMF* model);
// The leaf holding the whole-number point (x, z) relative to the tile's centre, or -1; the cell's
// rectangle becomes the last cell.
int32_t qtFindCell(const QTREE* tree, int32_t root, const BMF* model, int x, int z);
const QTCELL* qtGetLastCell();
// The file offsets of a model's triangles, given its group table's offset in the model file.
void TerrainTriOffsets(const BMF* model, uint32_t groupsOffset, std::vector<uint32_t>* out);
// Appends a tree's records (children first) to the cache bytes; the root record's offset.
uint32_t qtWriteTree(std::vector<uint8_t>* qtd, const QTREE* tree, int32_t root, const std::vector<uint32_t>& offsets);
// Parses and checks both cache files of n tiles against their models; 1 and the trees and roots
// when every record is sound, else 0 with the reason in error.
int qtParseCaches(const uint8_t* qtd, size_t qtdSize, const uint8_t* qti, size_t qtiSize, int n,
                  const BMF* const* models, const std::vector<uint32_t>* offsets, QTREE* tree, int32_t* roots,
                  char* error, size_t errorSize);

void InitWorldTerrain(CRD* root);
void LoadWorldTiles(const char* name, const char* folder, int n, int rebuild);
void LoadTerrainQuadTrees(const char* basePath, int rebuild);
void BuildTerrainQuadTrees(const char* basePath);
void LoadWorldTileList(const char* name, const char* folder, int n);
void FreeWorldTileList();
void DrawWorldTerrain();
void FreeWorldTerrain();
// Tile under a world point: the collision model, the point relative to the tile's centre (x and
// z whole) and the index; null outside the grid (the outputs untouched). local may be null.
BMF* GetTerrainTileAt(const VEC3* point, VEC3* local, int* index);
BMF* GetTileCollisionModel(int index);
BMF* GetTileDrawMesh(int index);
int32_t GetTileQuadTree(int index);
const QTREE* GetTerrainTree();
int GetCurrentTerrainTile();
int GetTerrainTileCount();
// The tiles drawn last frame (tests) and whether a tile list is loaded.
int GetDrawnTileCount();
int HasTerrainTileList();
// The tile list of a tile (count through n), null without lists.
const uint16_t* GetTerrainTileList(int tile, int* n);
// Reads a ".fls" script already open on a parser for n tiles (fuzz, tests).
void ReadTerrainTileList(PARSER* parser, int n);

// Triangle and segment tests over a tile model's triangles.
int PointInTriangleXY(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangleYX(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangleXZ(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangleZX(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangleYZ(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangleZY(const VEC3* p, const float* a, const float* b, const float* c);
int PointInTriangle(const VEC3* p, const BMFTRI* tri, const BMF* model);
int SegmentCrossesTrianglePlane(const VEC3* start, const VEC3* end, const BMFTRI* tri, const BMF* model, VEC3* crossing);
float VecDistanceSquared(const VEC3* a, const VEC3* b);
int GetLastHitNormal(float out[4]);
int SegmentHitsModel(const BMF* model, const VEC3* start, const VEC3* end, VEC3* crossing);
int GetCellExitSide(const VEC3* start, const VEC3* end, VEC3* clipped, float x0, float z0, float x1, float z1);
void StepAcrossCellEdge(VEC3* point, const VEC3* start, const VEC3* end, int side);
// A stable id of the material of the group holding the triangle (0 when none), and back.
uint32_t GetTriangleMaterial(const BMF* model, const BMFTRI* tri);
MATERIAL TerrainMaterialFromId(uint32_t id);
// Empties the table behind the material words (the terrain's release): each race starts its own.
void ForgetTerrainMaterials();
int SegmentHitsQuadTree(int tile, VEC3* start, VEC3* end, VEC3* hit, float* distance);
int SegmentHitsQuadTreeHinted(int tile, VEC3* start, VEC3* end, VEC3* hit, float* distance);
// Cells a walk may visit before it gives up (a walk that revisits a cell stops too).
enum { QT_WALK_CAP = 4096 };

// Ground height and line of sight. No ground is 3.4028235e38.
constexpr float TERRAIN_NO_GROUND = 3.4028235e38f;
float GetTrianglePlaneHeight(const VEC3* p, const BMFTRI* tri, const BMF* model);
float GetGroundHeight(const float* position);
float GetGroundHeightV(const VEC3* point);
float GetGroundHeightD(const DVEC3* point);
int GetGroundPlane(float out[4]);
int TerrainSegmentHit(const VEC3* start, const VEC3* end, VEC3* hit);
int TerrainLineBlocked(const VEC3* start, const VEC3* end);
int TerrainSegmentContact(const VEC3* start, const VEC3* end, VEC3* hit, float normal[4], float* distance);
int WorldSegmentProbe(const VEC3* start, const VEC3* end, VEC3* hit, VEC3* normal, VEC3* velocity, float* distance);
// The contact hint: tile + 1, node + 1, triangle + 1 and a material id (0 words: none).
int GetTerrainContactHint(uint32_t out[4]);
int SetTerrainContactHint(const uint32_t words[4]);
int GetTileExitSide(const VEC3* start, const VEC3* end, VEC3* clipped, int cx, int cz);

// Atmospheres: at most 16 per track; -1 = none current.
enum { ATMOS_MAX = 16 };
struct ATMOSPHERE {
  char label[32];
  float fogStart, fogEnd;  // file units (applied x 100)
  int32_t density[2];
  float farClip;  // x 100 of the file's value
  int32_t rain;   // 0..400
  int32_t lightning;
  uint32_t fogColour;   // 0x00RRGGBB
  uint32_t background;  // 0x00RRGGBB
  int32_t sectorRange;
  VEC3 wind;
  float windW;
  int32_t windStrength, windGustiness, windInterval;
  uint32_t windSound;
  void* windEmitter;
};
void LoadAtmospheres();
void ParseAtmosphereFile(const char* path);
void ApplyAtmosphere(int index);
ATMOSPHERE* GetCurrentAtmosphere();
int GetAtmosphereCount();
ATMOSPHERE* GetAtmosphere(int index);
void AbandonAtmosphereReadForRecovery();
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
// The hierarchy after h in its cell of the current dynamic grid, null at the cell's end.
HOBJ* NextInDynamicGridCell(HOBJ* h);
// Scenery that stops cars: the collision boxes of the models of the placed (STATIC layer)
// objects, found through the dynamic grid. A circle of `radius` round `position` (game units),
// spanning `height` upwards from it, is pushed out of every box it overlaps, and the part of
// `velocity` that runs into a box is turned back, `bounce` of it kept. 1 when anything pushed.
int PushOutOfScenery(VEC3* position, VEC3* velocity, float radius, float height, float bounce);
// The same for a physics body as two circles, `along` ahead of and behind its origin on its
// own z axis: the body is moved out and its velocity turned back. 1 when anything pushed.
struct GSMODEL;
int PushModelOutOfScenery(GSMODEL* model, float along, float radius, float height, float bounce);
// Used by the track effects: the plane (a, b, c, d) of the last ground query (1 when there was
// ground), whether the terrain cuts the segment from one point to another (x, y, z each), and the
// world file's sun script path without its ".sun" ("" when the world names none).
int trnGetGroundPlane(float* plane);
int trnLineBlocked(const float* from, const float* to);
const char* GetWorldSunPath();
