// Bounding spheres: centre x, y, z and the squared radius in the fourth slot, everywhere.
#pragma once
#include <cstddef>

#include "engine/qvmath/qvmath.h"
// SPHERE and qvSphereGap live with the scene, which the lights share with the models.
#include "engine/qvscene/qvscene.h"

// A two-pass approximation of the sphere around count points lying stride bytes apart (each point
// is the first three floats at its place). No points: centre 0 and squared radius 1e16.
void qvSphereFromPoints(const void* points, size_t count, size_t stride, SPHERE* out);
// The sphere carried through m: the centre as a point, the squared radius scaled by the squared
// length of m's X axis.
void qvSphereTransform(SPHERE* out, const SPHERE* sphere, const MAT34* m);
