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
