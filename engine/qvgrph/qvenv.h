// Environment-map reflectors (switched off: none is ever made) and the environment texture transform.
#pragma once

#include "engine/qvgrph/qvvp.h"

struct MATREC;  // a material handle (MATERIAL) points at one
struct REFLECTOR;

// A reflector for the quadrilateral; always null, since reflectors are switched off.
REFLECTOR* qvenvCreateReflector(MATREC* material, uint32_t parameter, uint32_t colour0, uint32_t colour1,
                                const VEC3* corners, SCENE* scene);
// The reflector's viewport; null for a null reflector.
VIEWPORT* qvenvGetReflectorViewport(const REFLECTOR* reflector);
// Stores the first three entries of the matrix's first two rows as the texture transform.
void qvenvSetTextureTransform(const MAT34* m);
// The stored texture transform (six floats).
const float* qvenvGetTextureTransform();
