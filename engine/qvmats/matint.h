// Inside the material system: the material record, the device material manager that owns the
// records, and the device layer below it (state words, the state cache, fog).
#pragma once
#include <cstdint>

#include "engine/qvio/avl.h"
#include "engine/qvmats/qvmat.h"

struct TexSource;
struct TexCache;
struct PLGFXMATERIAL;

constexpr int MAT_MAX_STAGES = 5;
// Blocks a creator can lay out in a record's block area.
constexpr uint32_t MAT_MAX_BLOCKS = 8;

// Device words of a material, computed when it is classified.
struct D3DMATBLOCK {
  uint32_t fogAllowed, specular, zWriteAllowed, alphaTest, blended, multiplying;
  uint32_t singleAlphaOp, alphaRefBlended, alphaRefOther, srcBlend, destBlend, fvf;
};
// Device words of one stage.
struct D3DSTAGEBLOCK {
  uint32_t address, minFilter, magFilter, mipFilter, colourOp, alphaOp, colourArg1, colourArg2, alphaArg1,
      alphaArg2, maxAnisotropy;
};

// One stage's animation and transform (the stage-info block).
struct MATSTAGEINFO {
  MATSTAGEINFO *next, *prev;  // the animated-stage list
  MATREC* owner;
  uint32_t flags;             // engine stage flags
  float transform[4];         // u offset, v offset, u scale, v scale
  uint32_t animFlags;
  float uPeriod, vPeriod, uRate, vRate, frameRate;
  uint32_t frameCount, columns, rows;
  float timeU, timeV, curU, curV;
};

// One stage slot.
struct MATSTAGE {
  uint32_t factorAlpha;  // 0..255
  uint32_t devFlags;     // device stage flags
  TexSource* texture;    // one reference held
  uint32_t alphaKind;    // 0 none, 1 blended, 2 alpha test, 3 as none
  int hasSetup;
  D3DSTAGEBLOCK setup;
};

// The type block.
struct MATTYPEINFO {
  uint32_t type;
  uint32_t firstVersion;
  MATVERTEXINFO vertex;
  uint32_t boundMask;
};

struct MATREC {
  avlNode node;  // the name tree; first, so that a node is its record
  char name[QVMAT_NAMELEN];
  uint32_t stageMask, group, cls, devType, priority, handle, stageCount, refs;
  MATREC* nextActive;
  uint32_t setupValid;
  int hasDevBlock;
  D3DMATBLOCK dev;
  float d3dMaterial[17];  // diffuse, ambient, specular, emissive RGBA and the power
  MATINFO info;
  MATTYPEINFO type;
  MATSTAGE stages[MAT_MAX_STAGES];
  MATSTAGEINFO stageInfo[MAT_MAX_STAGES];
  // The block area the creator asked for (zero-filled, owned by the record) and the addresses of
  // its blocks inside it.
  uint8_t* blockArea;
  uint32_t blockBytes, blockCount;
  uint8_t* blocks[MAT_MAX_BLOCKS];
  int orphan;  // outlived the manager's tables
};

// --- Device material manager -------------------------------------------------------------------

struct MATDESC {
  const char* name;
  uint32_t devType, group, priority, stageMask;
  uint32_t blockCount, blockBytes;  // blocks the creator lays out, and the bytes they share
};

using MATAPPLYFN = void (*)(MATREC*);
struct MATMGRHOOKS {
  void (*classify)(MATREC*);
  void (*deviceCreated)();
  int (*createCheck)(const MATDESC*);
  void (*fvf)(MATREC*, uint32_t*);
  // A stage is about to give up its texture: the device layer forgets it as bound, since a
  // texture made later may lie where this one lay and must still be bound.
  void (*textureReleased)(TexSource*);
};
// The seven device fog slots, in slot order.
struct MATFOGSLOTS {
  void (*enable)(int on);
  void (*colour)(uint32_t argb);
  void (*start)(float value);
  void (*end)(float value);
  void (*density)(float value);
  void (*vertexMode)(uint32_t mode);
  void (*typeFlags)(uint32_t flags);
};

void matmgrReset();
int matmgrInit(uint32_t n);
int matmgrGrow(uint32_t n);
uint32_t matmgrGetCapacity();
int matmgrIsInitialised();
int matmgrCreate(const MATDESC* desc, MATREC** out);
int matmgrFind(const char* name, MATREC** out);
int matmgrAddRef(MATREC* m);
int matmgrRelease(MATREC* m, int* freed);
void matmgrDeleteAll();
int matmgrGetName(const MATREC* m, const char** out);
int matmgrGetStageCount(const MATREC* m, uint32_t* out);
int matmgrGetStageTypes(const MATREC* m, uint32_t* out);
int matmgrGetGroup(const MATREC* m, uint32_t* out);
int matmgrGetPriority(const MATREC* m, uint32_t* out);
// Block `index` starts `offset` bytes into the record's block area; a block outside the area the
// creator asked for is fatal.
int matmgrSetBlock(MATREC* m, uint32_t index, uint32_t offset);
int matmgrGetBlock(const MATREC* m, uint32_t index, void** out);
int matmgrSetFlags(MATREC* m, uint32_t devType);
int matmgrSetStageFlags(MATREC* m, uint32_t stage, uint32_t devFlags);
int matmgrSetStageFactor(MATREC* m, uint32_t stage, uint32_t factor);
int matmgrSetStageTexture(MATREC* m, uint32_t stage, TexSource* tex, uint32_t alphaKind);
int matmgrGetStageTexture(MATREC* m, uint32_t stage, TexSource** tex, uint32_t* alphaKind);
int matmgrStageHasBinder(MATREC* m, uint32_t stage, uint32_t* out);
int matmgrSetGroup(MATREC* m, uint32_t mask);
int matmgrSetDefaultGroup(uint32_t mask);
uint32_t matmgrGetDefaultGroup();
int matmgrSetActiveGroup(uint32_t mask);
uint32_t matmgrGetActiveGroup();
int matmgrNextInGroup(MATREC** inOut);
void matmgrSetPriorityOverride(uint32_t value);
void matmgrClearPriorityOverride();
void matmgrSetStageDetail(uint32_t level);
uint32_t matmgrGetStageDetail();
int matmgrPreLoad(MATREC* m);
int matmgrSelect(MATREC* m);
int matmgrGetFVF(MATREC* m, uint32_t* out);
void matmgrSetD3DMaterial(MATREC* m, const float* values17);
int matmgrCanBlendInvSrcColour(int* out);
// Pending group changes pushed at the start of a frame; 1 on success.
int matmgrBeginFrame();
uint32_t matmgrChangedGroups();
// The stage slot of a stage type (fatal for a type the mask cannot hold).
int matmgrStagePosition(const MATREC* m, uint32_t stage);
MATMGRHOOKS* matmgrHooks();
MATAPPLYFN (*matmgrApplyTable())[3];
MATFOGSLOTS* matmgrFogSlots();
void matmgrSetFogEnable(int on);
void matmgrSetFogColour(uint32_t argb);
void matmgrSetFogStart(float v);
void matmgrSetFogEnd(float v);
void matmgrSetFogDensity(float v);
void matmgrSetFogVertexMode(uint32_t mode);
void matmgrResetFogHooks();
int matmgrGetFogRequest();
uint32_t matmgrGetFogMode();
// The texture cache the manager and the library use (null before qvmatInit).
TexCache* matmgrTexCache();
void matmgrSetTexCache(TexCache* cache);

// --- Device layer ------------------------------------------------------------------------------

// Puts the device layer's entries into the device manager's hooks (the start-up does this once;
// tests after each reset of the device manager).
void qvmatInstallDeviceHooks();
void d3dmatInit();
void d3dmatResetStates();
void d3dmatSetupMaterial(MATREC* m);
void d3dmatForgetTexture(TexSource* texture);
void d3dmatApplyUntextured(MATREC* m);
void d3dmatApplyOneStage(MATREC* m);
void d3dmatApplyTwoStages(MATREC* m);
void d3dmatApplyThreeStages(MATREC* m);
void d3dmatSetZCompare(int on);
void d3dmatAllowZWrite(int flag);
void d3dmatSetFogEnable(int on);
void d3dmatSetWireframe(int on);
void d3dmatGetFVF(MATREC* m, uint32_t* out);
void d3dmatSetNormalize(int flag);
void d3dmatSetLightingAllowed(int flag);
// Sets a render state for a writer outside the material layer. The states the layer caches go
// through its cache, so that the next selection sees what the device really holds; others are
// sent as they are. Returns the device's result.
int d3dmatSetRenderState(uint32_t state, uint32_t value);
// Sets the device material for a writer outside the material layer, through the layer's cache in
// the same way. Returns the device's result.
int d3dmatSetDeviceMaterial(const PLGFXMATERIAL* material);
void d3dmatTexCoordPlain(uint32_t stage, uint32_t index);
void d3dmatTexTransform(uint32_t stage, uint32_t index, float uOffset, float vOffset, float uScale, float vScale);
void d3dmatTexGenSphere(uint32_t stage, uint32_t index);
void d3dmatTexGenReflection(uint32_t stage, uint32_t index);
// The texture-coordinate set-up that a selection sends after the apply function.
void d3dmatSetupTexCoords(MATREC* m);

void d3dFogInstall();
void d3dFogSetColour(uint32_t argb);
void d3dFogSetStart(float v);
void d3dFogSetEnd(float v);
void d3dFogSetDensity(float v);
void d3dFogSetVertexMode(uint32_t mode);
void d3dFogSetTypeFlags(uint32_t flags);
void d3dFogRestore();
// Records a fog state that another writer sent, so that the fog entries compare with it.
void d3dFogNoteSent(uint32_t state, uint32_t value);

// --- Library internals -------------------------------------------------------------------------

// Translates engine type or stage flags into device bits.
uint32_t qvmatTranslateType(uint32_t type);
uint32_t qvmatTranslateStage(uint32_t flags);
void qvmatUpdateVertexInfo(MATREC* m);
// Forgets a freed material wherever the library keeps it (current, animation list).
void qvmatForget(MATREC* m);
// Whether the material library is started.
int qvmatIsStarted();
void d3dFogResetForTest();
