// Stand-in for the world and its terrain until they are built: flat ground at height 0, no
// world lights, no wind; everything else does nothing.
#include "game/terrain/terrain.h"

void LoadWorld(const char*) {}
void InitEnvLayers() {}
void LoadEnvs() {}
void FreeEnvLayers() {}
void UpdateOnDemandEnvObjects() {}
void AddStaticLayerToGrid() {}
void AddOnDemandLayerToGrid() {}
const char* GetWorldLightsPath() { return ""; }
const float* GetWorldWind() {
  static const float kCalm[4] = {0, 0, 0, 0};
  return kCalm;
}
void InitDynamicEnv() {}
void UpdateDynamicEnv() {}
void FreeDynamicEnv() {}
void InitWorldTerrain(CRD*) {}
void DrawWorldTerrain() {}
void FreeWorldTerrain() {}
float GetGroundHeight(const float*) { return 0.0f; }
void LoadAtmospheres() {}
int trnGetGroundPlane(float* plane) {
  plane[0] = 0.0f;
  plane[1] = 1.0f;
  plane[2] = 0.0f;
  plane[3] = 0.0f;
  return 1;
}
int trnLineBlocked(const float*, const float*) { return 0; }
const char* GetWorldSunPath() { return ""; }
