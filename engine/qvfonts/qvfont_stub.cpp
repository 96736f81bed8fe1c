// Placeholder font layer: nothing to draw yet.
#include "engine/qvfonts/qvfont.h"

void qvfontInitQuadIndices() {}
