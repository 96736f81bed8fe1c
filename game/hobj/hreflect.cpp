// The reflector calls of the reflector attribute, apart because the reflector header declares a
// material type of its own that the material header's handle would clash with.
#include "engine/qvgrph/qvenv.h"

void* hobjCreateReflector(void* material, uint32_t parameter, uint32_t colour0, uint32_t colour1,
                          const VEC3* corners, SCENE* scene) {
  return qvenvCreateReflector(static_cast<MATERIAL*>(material), parameter, colour0, colour1, corners, scene);
}

int hobjReflectorHasViewport(const void* reflector) {
  return qvenvGetReflectorViewport(static_cast<const REFLECTOR*>(reflector)) != nullptr;
}
