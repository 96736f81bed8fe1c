// Fonts and text.
#pragma once

// Builds the shared index list for drawing text quads.
void qvfontInitQuadIndices();
