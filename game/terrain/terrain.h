// The world and its terrain: world files and environment layers, dynamic objects, the terrain
// type database, tiles, ground height, atmospheres and the spatial grids.
#pragma once

struct CRD;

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
// Terrain type database.
void ClearTerraindb();
void FreeTerraindb();
// Terrain tiles.
void InitWorldTerrain(CRD* root);
void DrawWorldTerrain();
void FreeWorldTerrain();
// Ground height below a point (x, y, z).
float GetGroundHeight(const float* position);
// Atmospheres.
void LoadAtmospheres();
// Spatial grids.
void InitSpatialGrids();
void SwapSpatialGrids();
