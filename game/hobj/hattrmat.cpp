// The material loads of the reflector attribute, apart because the reflector header declares its
// own material type.
#include "engine/qvmats/qvmat.h"

void* hobjLoadMaterial(const char* name) {
  MATERIAL m = nullptr;
  return qvmatLoad(name, 0, &m) == 1 ? m : nullptr;
}

void hobjReleaseMaterial(void* material) {
  if (material) qvmatRelease(static_cast<MATERIAL>(material));
}
