// The fixed-function state key and the GLSL generator: a draw's device state reduced to a packed
// key, and the key turned into vertex and fragment shader text by pure functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/plgfx_backend.h"

// One texture stage as a program sees it. Stages after the first disabled one are all zero.
struct PlgfxStageKey {
  uint8_t colourOp, colourArg[3];  // PLGFX_TOP_*; arguments 1, 2 and 0 (PLGFX_TA_* with modifiers)
  uint8_t alphaOp, alphaArg[3];
  uint8_t coordIndex;              // coordinate set 0..7
  uint8_t texgen;                  // PLGFX_TCI_* >> 16
  uint8_t transform;               // coordinate count 0..4, bit 3 projected
  uint8_t bound;                   // a texture is set on the stage
};

// The whole key: bytes only, so that it has no padding and compares and hashes as memory.
struct PlgfxFfKey {
  PlgfxStageKey stage[PLGFX_MAX_STAGES];
  // Vertex layout.
  uint8_t rhw, normal, diffuse, specular, texCount, texSize[8];
  // Lighting (zero when off or for pre-transformed vertices).
  uint8_t lighting, lightCount, lightKind[PLGFX_MAX_LIGHTS];
  uint8_t materialSource[4];  // diffuse, ambient, specular, emissive: PLGFX_MCS_*
  uint8_t colourVertex, normalizeNormals, localViewer, specularEnable;
  // Fog (zero when off).
  uint8_t fog, fogTable, fogVertex, rangeFog;
  uint8_t alphaFunc;  // PLGFX_CMP_*, 0 when every pixel passes
  uint8_t flat, clip;
};
static_assert(sizeof(PlgfxFfKey) == PLGFX_MAX_STAGES * sizeof(PlgfxStageKey) + 38, "the key must have no padding");

// The key of a draw of the format, from the device state; bit i of boundMask says stage i has a texture.
PlgfxFfKey plgfxFfKeyFromState(const PlgfxState& state, uint32_t fvf, uint32_t boundMask, int clipOn);
// Equality and a hash of the key's bytes.
bool plgfxFfKeyEqual(const PlgfxFfKey& a, const PlgfxFfKey& b);
uint64_t plgfxFfKeyHash(const PlgfxFfKey& key);
struct PlgfxFfKeyHasher {
  size_t operator()(const PlgfxFfKey& k) const { return static_cast<size_t>(plgfxFfKeyHash(k)); }
};
struct PlgfxFfKeyEq {
  bool operator()(const PlgfxFfKey& a, const PlgfxFfKey& b) const { return plgfxFfKeyEqual(a, b); }
};

// Shader text of a key. Attributes: 0 position, 1 diffuse, 2 specular, 3 normal, 4 + i coordinate set i.
// Uniforms: uTarget, uHalfPixel, uWVP, uWV, uWorld, uClip[6], uTexMatrix[8], uTex0..7, uTFactor,
// uBumpMat[8] (00, 01, 10, 11), uBumpLum[8] (scale, offset), uAlphaRef. Uniform blocks (std140):
// PlgfxLights (the key's lights in order, camera space, and the global ambient), PlgfxMaterial and
// PlgfxFog (colour; start, end, density, 1 when table fog reads eye depth).
std::string plgfxGlslVertex(const PlgfxFfKey& key);
std::string plgfxGlslFragment(const PlgfxFfKey& key);

// Compiles and links the programs of a key in the open OpenGL device; 0 on success, else the
// driver's log in *log (tests). PLGFX_ERR_NOTCREATED without an OpenGL device.
int32_t plgfxGlCompileKey(const PlgfxFfKey& key, std::string* log);
// Programs the OpenGL device has built since it opened (tests and figures).
uint64_t plgfxGlProgramsBuilt();
// Key look-ups that found their program already built, since the process started (figures).
uint64_t plgfxGlProgramCacheHits();
// Light, material and fog block rewrites of the open OpenGL device (tests and figures).
uint64_t plgfxGlBlockWrites();
