// Test support of the car physics tests: the sample physics models read from the data sources
// (TORVANE_SAMPLE_DATA), the car system emptied before each test with the physics on its own flat
// ground, and the cars' physics models destroyed after it.
#pragma once

#include <cstdlib>

#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/car/carparts.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace carphys {

inline void openModels() {
  setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
  qvfsShutdown();
  gsInitModels();
}

// No ground, struts or bumps of the world's, the surface friction from the query given (null for
// none), the world's scale a hundred times the physics', and no cars, moving parts or extensions.
inline void resetCars(GSFRICTIONQUERY friction) {
  gsSetGroundQuery(nullptr);
  gsSetStrutCallbacks(nullptr, nullptr);
  gsSetSurfaceFrictionQuery(friction);
  gsSetSurfaceBumpQuery(nullptr);
  gsSetWorldScale(0.01f);
  SetCarSystem(nullptr);
  InitCARs();
  InitMovParts();
  InitExts();
}

// Every car's physics model destroyed, and the cars' input reader taken away.
inline void destroyModels() {
  for (CAR* c = NextCAR(nullptr); c; c = c->next)
    if (c->model) gsDestroyModel(c->model);
  SetCarInputReader(nullptr);
}

}  // namespace carphys
