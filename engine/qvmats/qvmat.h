// The material system's interface: materials found by name or made from a description, their
// colours, type and stage flags, textures, groups, animation and selection for drawing.
#pragma once
#include <cstddef>
#include <cstdint>

struct MATREC;
struct TexSource;
struct TexCache;
// A material: a counted reference to its record, null for none.
using MATERIAL = MATREC*;

// The longest material name the record holds is 31 characters.
constexpr int QVMAT_NAMELEN = 32;

// Engine type flags.
enum : uint32_t {
  QVMAT_TYPE_BUILTIN = 0x1, QVMAT_TYPE_NOLIGHT = 0x4, QVMAT_TYPE_NOFOG = 0x10, QVMAT_TYPE_ADDITIVE = 0x20,
  QVMAT_TYPE_TEXALPHA = 0x40, QVMAT_TYPE_PASS80 = 0x80, QVMAT_TYPE_SPECULAR = 0x100, QVMAT_TYPE_NOZWRITE = 0x200,
  QVMAT_TYPE_SEMITRANS = 0x400, QVMAT_TYPE_EMISSIVE3 = 0x800, QVMAT_TYPE_MULTIPLY = 0x1000,
};
// Engine stage flags.
enum : uint32_t {
  QVMAT_STAGE_FIRSTMASK = 0x1, QVMAT_STAGE_ENVMAP = 0x2, QVMAT_STAGE_PASS4 = 0x4, QVMAT_STAGE_WRAP = 0x8,
  QVMAT_STAGE_POINT = 0x10, QVMAT_STAGE_BILINEAR = 0x20, QVMAT_STAGE_MIPLINEAR = 0x40, QVMAT_STAGE_MIPMAP = 0x80,
  QVMAT_STAGE_ADD = 0x100, QVMAT_STAGE_ADDSIGNED = 0x200, QVMAT_STAGE_MODULATE = 0x400,
  QVMAT_STAGE_BLENDFACTOR = 0x800, QVMAT_STAGE_MODULATE2X = 0x1000, QVMAT_STAGE_PASS2000 = 0x2000,
  QVMAT_STAGE_KEEPBLEND = 0x4000, QVMAT_STAGE_MODALPHA_ADDCOLOUR = 0x8000, QVMAT_STAGE_BLENDFACTOR3 = 0x10000,
};
// Animation flags of a stage: the kind in bits 0-1, then the variant.
enum : uint32_t { QVMAT_ANIM_SCROLL = 1, QVMAT_ANIM_FRAMES = 2, QVMAT_ANIM_KINDMASK = 3, QVMAT_ANIM_LINEAR = 0x4,
                  QVMAT_ANIM_LOOP = 0x4, QVMAT_ANIM_SINE = 0x8, QVMAT_ANIM_PINGPONG = 0x8 };

// The info block: colours (r, g, b, a), power, opacity, blend factor 0..255 (76 bytes in files).
struct MATINFO {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power, opacity;
  uint32_t blendFactor;
};
static_assert(sizeof(MATINFO) == 76);

// What drawing needs to know of a material, recomputed when its type, stages or textures change.
struct MATVERTEXINFO {
  uint32_t hasStages, semiTransparent, blendFactorStage;
  float blendFraction;
  uint32_t firstMask, envMask, animating;
  uint32_t fvf;  // the texture-coordinate count in bits 8..11
};

// A description for qvmatCreate.
struct MATDESCRIPTION {
  const char* name;
  uint32_t type, stageMask, userBytes;
};

// Scroll parameters: offsets (or turns) per second and the periods after which the clocks wrap.
struct MATSCROLL {
  float uRate, vRate, uPeriod, vPeriod;
};
// Frame-sheet parameters.
struct MATFRAMEANIM {
  float rate;
  uint32_t count, columns, rows;
};

// --- Start and error state ---------------------------------------------------------------------

// Starts the material system for the given number of materials; 1 on success.
int qvmatInit(int maxMaterials);
// Releases every material once and ends the system; nothing when it is not started.
void qvmatShutdown();
// The text of the last material error ("" when the last call succeeded).
const char* qvmatInterpretErrorCode();
// The last error code (0 none).
int qvmatGetLastError();

// --- Materials ---------------------------------------------------------------------------------

// Finds a material by name or reads "mats\<name>"; 1 with an added reference.
int qvmatLoad(const char* name, uint32_t userBytes, MATERIAL* out);
// Makes a material from a description; a name in use fails with code 73.
int qvmatCreate(const MATDESCRIPTION* description, MATERIAL* out);
// Writes a material as a material file to the named file (through the engine's file system).
int qvmatSave(MATERIAL material, const char* fileName);
int qvmatAddRef(MATERIAL material);
int qvmatRelease(MATERIAL material);
int qvmatGetDefault(MATERIAL* out);
int qvmatGetLineMaterial(MATERIAL* out);
// Copies the name into out (size bytes, cut to fit and always terminated).
int qvmatGetName(MATERIAL material, char* out, size_t size);
int qvmatGetMatInfo(MATERIAL material, MATINFO** out);
int qvmatGetUserData(MATERIAL material, void** out);
int qvmatSetEmissive(MATERIAL material, float r, float g, float b);
int qvmatGetColour(MATERIAL material, float* r, float* g, float* b);
int qvmatSetAlpha(MATERIAL material, float alpha);
int qvmatGetAlpha(MATERIAL material, float* out);
int qvmatSetBlendFactor(MATERIAL material, uint32_t factor);
int qvmatGetBlendFactor(MATERIAL material, uint32_t* out);
int qvmatGetType(MATERIAL material, uint32_t* out);
int qvmatSetType(MATERIAL material, uint32_t type);
int qvmatGetStageTypes(MATERIAL material, uint32_t* out);
int qvmatHasStages(MATERIAL material, uint32_t* out);
int qvmatGetStageCount(MATERIAL material, uint32_t* out);
int qvmatStageIndexFromType(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatStageTypeFromIndex(MATERIAL material, uint32_t index, uint32_t* out);
int qvmatGetStageFlags(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatSetStageFlags(MATERIAL material, uint32_t stage, uint32_t flags);
// Texture transform {u offset, v offset, u scale, v scale}.
int qvmatGetStageTexTransform(MATERIAL material, uint32_t stage, float* out4);
int qvmatSetStageTexTransform(MATERIAL material, uint32_t stage, const float* in4);
// Puts the texture of that name on the stage (a trailing "_AB" or "_AT" is cut off).
int qvmatSetStageTexName(MATERIAL material, uint32_t stage, const char* name);
int qvmatSetStageTexture(MATERIAL material, uint32_t stage, TexSource* texture, uint32_t alphaKind);
// The texture cache the materials' textures live in; null before the device made one. Image
// sources of other modules (glyph pages) are added to it before a stage takes them.
TexCache* qvmatGetTexCache();
// Copies the stage texture's name into out (size bytes); "" when the stage has no texture.
int qvmatGetStageTexName(MATERIAL material, uint32_t stage, char* out, size_t size);
int qvmatGetStageAlphaKind(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatIsSemiTransparent(MATERIAL material, uint32_t* out);
int qvmatGetPriority(MATERIAL material, uint32_t* out);
int qvmatSetPriorityOverride(uint32_t priority);
int qvmatClearPriorityOverride();
int qvmatGetDefaultGroup(uint32_t* out);
int qvmatSetDefaultGroup(int group);
int qvmatGetGroup(MATERIAL material, uint32_t* out);
int qvmatSetGroup(MATERIAL material, uint32_t group);
int qvmatGetActiveGroup(uint32_t* out);
int qvmatSetActiveGroup(int group);
// The next material of the active group; null gives the first, null at the end.
int qvmatGetNextInGroup(MATERIAL material, MATERIAL* out);
int qvmatSetStageDetail(int level);
int qvmatSetTextureDetail(int level);
int qvmatSetTexturesFullDetail(int on);
int qvmatPreLoad(MATERIAL material);
// Makes the material current on the device; *fvf (optional) its vertex format.
int qvmatSelect(MATERIAL material, uint32_t* fvf);
int qvmatGetCurrent(MATERIAL* out);
int qvmatGetVertexInfo(MATERIAL material, MATVERTEXINFO** out);
int qvmatGetFVFFlags(MATERIAL material, uint32_t* out);
// Retired entry points: each ends the program with a fatal report.
int qvmatGetStageSurfaceHandle(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatCreateStageTex(MATERIAL material, uint32_t stage);
int qvmatGetStageTexSize(MATERIAL material, uint32_t stage, uint32_t* w, uint32_t* h);
int qvmatGetStageTexType(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatStageTexTypeSupport(uint32_t type);

// --- Animation ---------------------------------------------------------------------------------

int qvmatSetStageAnim(MATERIAL material, uint32_t stage, uint32_t flags);
int qvmatGetStageAnim(MATERIAL material, uint32_t stage, uint32_t* out);
int qvmatSetStageScroll(MATERIAL material, uint32_t stage, const MATSCROLL* scroll);
int qvmatGetStageScroll(MATERIAL material, uint32_t stage, MATSCROLL* out);
int qvmatSetStageFrameAnim(MATERIAL material, uint32_t stage, const MATFRAMEANIM* frames);
int qvmatGetStageFrameAnim(MATERIAL material, uint32_t stage, MATFRAMEANIM* out);
int qvmatIsStageAnimating(MATERIAL material, uint32_t stage, uint32_t* out);
// The current offsets the animation gives a stage (read by the selection).
int qvmatGetStageAnimOffset(MATERIAL material, uint32_t stage, float* u, float* v);
int qvmatLinkAnims(MATERIAL material);
int qvmatUnlinkAnims(MATERIAL material);
int qvmatRebuildAnimList();
int qvmatClearAnimList();
// Advances every animated stage of the active group by dt seconds.
int qvmatUpdateAnims(float dt);
