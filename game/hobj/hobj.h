// Object hierarchies: the shape table, the hierarchy pools, movement and boxes, templates and
// cloning, object attributes, hierarchy files, animations and their sound lists.
#pragma once
#include <cstdint>
#include <string>

#include "engine/qvmath/qvmath.h"

struct CRD;
struct DMF;
struct BMF;
struct PARSER;
struct EFFECT;
struct FXMEDIUM;
struct XPLODEDEF;
struct HOBJ;
struct HOBJECT;
struct HCAM;

// ---- Shapes: every model of a race under a small index. ----

enum { SHAPE_COUNT = 500 };
enum { SHAPE_KIND_BMF = 1, SHAPE_KIND_DMF = 2 };

struct SHAPE {
  std::string name;  // whole, so that names alike in their first characters stay apart
  uint8_t kind;
  DMF* model;
  int32_t index;
  SHAPE* next;
  SHAPE* prev;
};

// Empties the table: all 500 records free in array order.
void InitShapes();
// The index of the used shape of that name (any case), or -1.
int FindShape(const char* name);
// The shape of "bmf\<name>.bmf" wrapped in a one-level model; -1 when the mesh is missing.
int LoadShape(const char* name);
// The shape of a model description ("dmf\<name>.dmf" with the flag, else the name as it stands);
// a mesh-made shape of that name is upgraded in place.
int LoadDmfShape(const char* name, int addPathAndExtension);
// Frees every used shape with its model.
void FreeShapes();
// The record of a shape index, null outside 0..499.
SHAPE* GetShape(int index);
// The model of a shape index, null when none.
DMF* GetShapeModel(int index);

// ---- Boxes. ----

struct HOBJBOX {
  float bounds[6];  // x min, x max, y min, y max, z min, z max
  float radius2;
  float hradius2;
  float radius;
  float hradius;
  float corner[3];
  float unused;
  float sizes[3];  // x, z, y
};

// ---- Attributes: the game's block of a model description, copied onto its nodes. ----

enum {
  OA_CLIMB = 0x1,
  OA_PUSH = 0x2,
  OA_DAMAGE = 0x4,
  OA_DESTROY = 0x8,
  OA_OBSTRUCT = 0x10,
  OA_PERTURB = 0x20,
  OA_NOTREALLY = 0x40,
  OA_CLOTH = 0x80,
  OA_REFLECT = 0x100,
  OA_WATER = 0x200,
  OA_ENVOBJECT = 0x400,
  OA_NOREFLECT = 0x1000,
  OA_SHATTER = 0x2000,
};

struct OBJATTR {
  uint32_t word0;
  EFFECT* effect;
  uint32_t word2;
  FXMEDIUM* cloth;
  XPLODEDEF* xplode;
  int32_t pertEmitter;
  int32_t windEmitter;
  uint32_t flags;
  uint32_t words8[2];
  uint32_t onDemand;
  uint32_t words11[3];
  uint32_t word14;
  uint32_t words15[5];
  // Set on a node's copy whose medium CopyObjAttr cloned for it alone: only such a medium is the
  // node's to free. The pool record owns its own medium and emitters.
  int32_t ownsMedium;
};
using HOBJECTUD = OBJATTR;

// Makes the pool of count records and installs the model reader's user-data hooks.
void InitObjAttrs(int count);
// The model reader's hook: reads one block into the next record and attaches it to the model.
void ReadObjAttr(PARSER* parser, DMF* model);
// The next record, zero-filled, or null when all are taken.
OBJATTR* AllocObjAttr();
// Frees the media and emitters the records own, then the pool, and clears the hooks.
void FreeObjAttrs();
// Copies a record; a medium in it is cloned for the copy, which then owns that clone.
void CopyObjAttr(OBJATTR* dst, const OBJATTR* src);
// The node release hook: frees the medium the node's copy owns (emitters stay with the pool).
void FreeObjAttr(HOBJECT* node);
// The records taken so far (tests).
int GetObjAttrCount();

// ---- Pools. ----

enum { HOBJ_NAME_SIZE = 24 };
enum { HOBJECT_HASPARENT = 0x1, HOBJECT_FROMFILE = 0x2 };

struct HOBJ {
  int32_t position[3];
  uint16_t angles[3];
  HOBJECT* nodes;
  HOBJECT* root;
  HCAM* cameras;
  HOBJBOX box;
  int32_t animStop;
  int32_t poolIndex;
  int32_t identifier;
  int32_t discardable;
  void* grid[6];  // cell head, next and previous of the two dynamic grids
  void* user;
  HOBJ* next;
  HOBJ* prev;
  float scale;
  int32_t inTemplates;
};

// The working state of a node that cloning copies whole.
struct HOBJECTRUN {
  uint32_t w[36];
};

struct HOBJECT {
  CRD* frame;
  int32_t translation[3];
  uint16_t angles[3];
  char name[HOBJ_NAME_SIZE];
  int32_t shape;
  uint32_t copied;
  uint32_t cleared;
  uint32_t flags;
  HOBJECTRUN run;
  HOBJ* owner;
  HOBJECT* parent;
  HOBJBOX box;
  int32_t poolIndex;
  uint32_t serial;
  void* user;
  float relPos[4];
  float worldPos[4];
  uint32_t cleared6[6];
  HOBJECT* nextSibling;
  HOBJECT* prevSibling;
  HOBJECT* next;
  HOBJECT* prev;
  DMF* model;
  void (*render)(HOBJECT* node);
  void (*update)(HOBJECT* node);
  uint32_t cleared1;
  int32_t lit;
  // The root's offset from its hierarchy before any turn, so that turning again does not turn
  // the offset twice.
  float baseOffset[3];
  int32_t hasBaseOffset;
  int32_t inTemplates;
};

struct HCAM {
  CRD* frame;
  HCAM* next;
  HCAM* prev;
  int32_t translation[3];
  uint16_t angles[3];
  HOBJECT* parent;
  char name[HOBJ_NAME_SIZE];
  int32_t inUse;
};

using HOBJECTHOOK = void (*)(HOBJECT* node);

// Makes the three pools and the user blocks (a block only for a non-zero size).
void InitHOBJs(int hierarchies, int hierarchyUserSize, int nodes, int nodeUserSize, int cameras);
// Frees every used hierarchy, the pools and every animation.
void FreeHOBJs();
// The frame new nodes are made under (the race's root frame).
void SetHOBJRootFrame(CRD* root);
CRD* GetHOBJRootFrame();
// The hook called for each node as it is released; returns the previous one.
HOBJECTHOOK SetHOBJECTReleaseHook(HOBJECTHOOK hook);
HOBJ* AllocHOBJ();
void FreeHOBJ(HOBJ* h);
HOBJECT* AllocHOBJECT();
void FreeHOBJECT(HOBJECT* node);
HCAM* AllocHCAM();
void FreeHCAM(HCAM* cam);
// The next used node (null: the first).
HOBJECT* NextHOBJECT(HOBJECT* node);
// The number of nodes in use.
int GetHOBJECTCount();
HCAM* FindHCAM(HOBJ* h, const char* name);
// The node whose name equals name ignoring case, or null.
HOBJECT* FindHOBJECT(HOBJ* h, const char* name);
HOBJECT* FindHOBJECTByNamePart(HOBJ* h, const char* text);
void HideHOBJ(HOBJ* h);
void UpdateHOBJECTs();
// Draws the nodes within the render range of the view position (x, y, z).
void RenderHOBJECTs(const float* view, int fullDetail = 1);
void SetHOBJRenderRange(float range);
void RenderHOBJECTModel(HOBJECT* node);
void RenderHOBJECTScaled(HOBJECT* node);

// ---- The segment clipper. ----

// Clips the segment from..to against the box (x min, x max, y min, y max, z min, z max) about
// origin; the squared distance of the entry point from the start, rounded (0: no hit).
int ClipSegmentToBox(const float* box, const VEC3* origin, const VEC3* from, const VEC3* to);
// As ClipSegmentToBox in the frame's space, with the entry and exit points given back in world space.
int HitTestFrameBox(CRD* frame, const float* box, const VEC3* from, const VEC3* to);
// The outward normal of the face the last clipped segment entered by; 0 when it entered by none.
int GetBoxHitNormal(VEC3* out);
// The entry point of the last clipped segment (out may be null); its squared distance, rounded.
int GetBoxHitPoint(VEC3* out);
// The exit point of the last clipped segment.
void GetBoxExitPoint(VEC3* out);

// ---- Movement. ----

void SetRotationOrder(int order);
int GetRotationOrder();
void MoveHOBJTo(HOBJ* h, float x, float y, float z);
void SetHOBJAngles(HOBJ* h, const int32_t* angles);
void RecordHOBJECTPositions(HOBJECT* node);
void SetupHOBJECTBox(HOBJBOX* box, const BMF* mesh);
void SetupHOBJBox(HOBJBOX* box, HOBJ* h);
// A float to the nearest integer (ties to even), saturated; NaN gives 0.
int32_t hobjRoundSat(float v);

// ---- Templates. ----

enum { HOBJ_TEMPLATE_COUNT = 100 };

void ClearHOBJTemplates();
HOBJ* FindHOBJTemplate(const char* name);
void AddHOBJTemplate(const char* name, HOBJ* h);
void MakeTemplateHOBJ(HOBJ* h);
void ReleaseTemplateHOBJ(HOBJ* h);
void MakeTemplateHOBJECT(HOBJECT* node);
void ReleaseTemplateHOBJECT(HOBJECT* node);
HOBJ* CloneHOBJ(HOBJ* tmpl);
void FreeHOBJTemplates();

// ---- Files. ----

HOBJ* LoadHObj(const char* name);
HOBJ* CreateHOBJ(const char* name, int x, int y, int z, int lit);
HOBJECT* FindRootHOBJECT(HOBJ* h);
int FindComponentShape(const char* name);
// Closes the script a fatal report left open, for harnesses whose fatal hook throws out of it.
void hobjAbandonLoadForRecovery();
void hanimAbandonLoadForRecovery();

// ---- Animations. ----

struct HANIM;
struct FrameLink;
struct FrameList;
using HANIMEND = int (*)(HANIM* anim);

enum { HANIM_RUNNING = 0x1, HANIM_LOOP = 0x2, HANIM_PINGPONG = 0x4 };

struct HANIMSOUND {
  uint32_t sound;
  float distance;
  int32_t volume;
  int32_t extra;
  float frequency;
  uint32_t emitter;
  int32_t frame;
};

struct FrameList {
  uint32_t word;
  int32_t frameCount;
  int32_t soundCount;
  MAT34* frames;
  HANIMSOUND* sounds;
  char* name;
  FrameList* next;
  FrameList* prev;
};

struct FrameLink {
  int32_t n;
  uint32_t word;
  FrameList** lists;
  HOBJECT** nodes;
  int32_t* cursors;
  FrameLink* next;
  FrameLink* prev;
};

struct HANIM {
  uint32_t flags;
  int32_t frame;
  int32_t mode;
  uint32_t word;
  int32_t overshoot;
  FrameLink* link;
  char* name;
  HOBJ* target;
  HANIMEND end;
  uint32_t user[3];
  HANIM* next;
  HANIM* prev;
};

// The sound bank lookups of sound lists: the handle of a sample name (0: none) and its recorded
// frequency. Sound lists are read only while they are set (the audio engine is active).
void SetHAnimSoundBank(uint32_t (*find)(const char* name), uint32_t (*frequency)(uint32_t sound));
HANIM* LoadHAnim(const char* name);
HANIM* StartHAnim(HOBJ* h, const char* name, HANIM* def, int mode, HANIMEND end, uint32_t u0, uint32_t u1,
                  uint32_t u2);
void SetHAnimRunning(HANIM* anim, int flag);
void SetHAnimFrame(HANIM* anim, int frame);
void UpdateHAnims(int ticks);
void FreeHAnim(HANIM* anim);
void FreeHAnims();
int BindHAnim(HOBJ* h, HANIM* anim);
// The first animation of the list (newest), for walking with next.
HANIM* FirstHAnim();
