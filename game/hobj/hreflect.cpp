// The reflector calls of the reflector attribute, kept apart from the attribute reader, which
// passes materials as untyped handles.
#include "engine/qvgrph/qvenv.h"

void* hobjCreateReflector(void* material, uint32_t parameter, uint32_t colour0, uint32_t colour1,
                          const VEC3* corners, SCENE* scene) {
  return qvenvCreateReflector(static_cast<MATREC*>(material), parameter, colour0, colour1, corners, scene);
}

int hobjReflectorHasViewport(const void* reflector) {
  return qvenvGetReflectorViewport(static_cast<const REFLECTOR*>(reflector)) != nullptr;
}
