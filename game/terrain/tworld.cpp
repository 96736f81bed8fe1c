// The world file, the environment layers and their object pool, and the near-view objects.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmath/qvmath.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gscam/cam.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// The position of a name is its layer kind: xEnvLayer uses it to index W.desc.layers, and LoadEnvs
// switches on the same number against the ENV_ constants. The order here must therefore match
// theirs.
const char* const kKindNames[] = {"COLLISION", "STATIC", "DYNAMIC", "CAMERA", "ALLOCONDEMAND", "EFFECT"};
constexpr int kKnownKinds = 6;
constexpr int kMaxTiles = 65536;  // tile lists hold 16-bit indices

// The world without the rooms above it: no camera, viewport, boxes, effects, sounds or cars, high
// detail and a step of 1/60 s. The game fills every entry as it starts, so each built-in one notes
// that it was reached.
constexpr char kTable[] = "WORLDHOOKS";
constexpr WORLDHOOKS kNoRooms = {
    .currentCamera = []() -> CAMERA* { qvHookNotFilled(kTable, "currentCamera"); return nullptr; },
    .viewport3d = []() -> VIEWPORT* { qvHookNotFilled(kTable, "viewport3d"); return nullptr; },
    .loadEnvColBox = [](PARSER*) { qvHookNotFilled(kTable, "loadEnvColBox"); return 0; },
    .resetEnvColBoxes = [] { qvHookNotFilled(kTable, "resetEnvColBoxes"); },
    .freeEnvColBoxes = [] { qvHookNotFilled(kTable, "freeEnvColBoxes"); },
    .fixedCamLoad = [](const char*) { qvHookNotFilled(kTable, "fixedCamLoad"); },
    .setHorizon = [](const char*, const char*, int) { qvHookNotFilled(kTable, "setHorizon"); },
    .startLayerEffects = [](int, ENVOBJ*) { qvHookNotFilled(kTable, "startLayerEffects"); },
    .carsSegmentHit = [](const VEC3*, const VEC3*, VEC3*, VEC3*, VEC3*,
                         float*) { qvHookNotFilled(kTable, "carsSegmentHit"); return 0; },
    .carContact = [] { qvHookNotFilled(kTable, "carContact"); return 1; },
    .findSound = [](const char*) { qvHookNotFilled(kTable, "findSound"); return uint32_t{0}; },
    .highDetail = [] { qvHookNotFilled(kTable, "highDetail"); return 1; },
    .frameStep = [] { qvHookNotFilled(kTable, "frameStep"); return 1.0f / 60.0f; },
    .wheelSurfaceOf = [](GSSTRUT*, WHEELSURFACE*) { qvHookNotFilled(kTable, "wheelSurfaceOf"); return 0; },
};

// Keyword handlers receive nothing but the parser, so whatever else they need travels through this
// record. LoadEnv sets the cur fields, onDemand and lit before a layer file is run, and the
// handlers read them for each object.
struct WorldState {
  WORLDDESC desc;
  WORLDHOOKS hooks = kNoRooms;
  // Borrowed from the caller's path buffer, so it is cleared once the script has been read.
  const char* readingFile;  // for messages
  // Object pool.
  ENVOBJ* pool;
  int capacity;
  // Doubles as the serial number of the next object.
  int used;
  // Unused pool entries, chained through the same next field that later links an object into its
  // layer.
  ENVOBJ* freeHead;
  // Indexed by a layer's sequence number, not by its kind.
  ENVOBJ** lists;  // ENVLAYER_LISTS heads
  int layerCount;
  // Objects given an instance by UpdateOnDemandEnvObjects, newest first, linked both ways so that
  // one can be dropped from the middle.
  ENVOBJ* made;
  int lit;
  int curSequence;
  float curRadius;
  int onDemand;
  // Stands in for the camera position when no camera is available.
  float view[3];
  // Open read, for recovery after a fatal report.
  FSHANDLE file;
  PARSER* parser;
};
WorldState W;

// Copies at most maxChars characters, cuts to what fits and always terminates. The source may lack
// a terminator within maxChars, but size must be at least 1.
void copyCut(char* dst, size_t size, const char* src, size_t maxChars) {
  size_t n = strnlen(src, maxChars);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// The message must take the path as its one %s. File and parser are stored in W as soon as each is
// opened, so that AbandonWorldReadForRecovery can close them if the read is broken off.
void openScript(const char* path, const char* cannotRead) {
  W.file = qvfsOpen(path, QVFS_READ);
  if (!W.file) QV_FATAL(cannotRead, path);
  W.parser = parOpen(W.file);
  if (!W.parser) QV_FATAL("LoadEnv - unable to open parser library");
  W.readingFile = path;
}

// Stops at the first line that parReadLine leaves empty, then closes parser and file through the
// same routine that recovery uses.
void runScript(const COMTABLE* table) {
  PARSER* p = W.parser;
  parSetCom(p, table);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  AbandonWorldReadForRecovery();
}

// An integer of a world or layer line that must be positive; the file and line name a bad one.
int32_t readPositive(PARSER* p, const char* what, int32_t maxValue) {
  int32_t v = parReadInt(p);
  if (v < 1 || v > maxValue)
    QV_FATAL("%s: %s %d outside 1..%d at line %u", W.readingFile ? W.readingFile : "", what, v, maxValue,
             p->lineNumber);
  return v;
}

// ---- World keywords. ----

void xLandscape(PARSER* p) {
  WORLDDESC& d = W.desc;
  parNextToken(p);  // not used: the track folder is the world's folder
  parNextToken(p);
  copyCut(d.landscape, sizeof d.landscape, p->token, 19);
  d.tilesX = readPositive(p, "tiles x", kMaxTiles);
  d.tilesZ = readPositive(p, "tiles z", kMaxTiles);
  d.tileW = readPositive(p, "tile size x", 1 << 20);
  d.tileD = readPositive(p, "tile size z", 1 << 20);
  // Each count may be as high as 65536 by itself, and 65536 x 65536 does not fit in 32 bits, hence
  // the 64-bit product.
  if (static_cast<int64_t>(d.tilesX) * d.tilesZ > kMaxTiles)
    QV_FATAL("%s: %d x %d tiles are more than %d at line %u", W.readingFile, d.tilesX, d.tilesZ, kMaxTiles,
             p->lineNumber);
}

void xRange(PARSER* p) { W.desc.range = parReadInt(p); }

// Joins the track folder and the next token, cut to 19 characters. The destination must hold
// WORLD_TEXT bytes.
void folderPath(char* dst, PARSER* p) {
  parNextToken(p);
  char name[20];
  copyCut(name, sizeof name, p->token, 19);
  char folder[WORLD_TEXT];
  memcpy(folder, W.desc.trackFolder, sizeof folder);  // the destination lies in the same record
  snprintf(dst, WORLD_TEXT, "%s\\%s", folder, name);
}

void xLights(PARSER* p) { folderPath(W.desc.lights, p); }
void xAtmos(PARSER* p) { folderPath(W.desc.atmosphere, p); }
void xSun(PARSER* p) { folderPath(W.desc.sun, p); }

void xHorizon(PARSER* p) {
  parNextToken(p);
  copyCut(W.desc.horizon, sizeof W.desc.horizon, p->token, 19);
  parNextToken(p);
  copyCut(W.desc.horizon2, sizeof W.desc.horizon2, p->token, 19);
  int number = parReadInt(p);
  if (W.hooks.setHorizon) W.hooks.setHorizon(W.desc.horizon, W.desc.horizon2, number);
}

void xWind(PARSER* p) {
  for (int i = 0; i < 3; ++i) W.desc.wind[i] = parReadFloat(p);
  W.desc.wind[3] = 0.0f;
}

void xEnvLayer(PARSER* p) {
  parNextToken(p);
  int kind = -1;
  for (int k = 0; k < kKnownKinds; ++k)
    if (strcasecmp(p->token, kKindNames[k]) == 0) kind = k;
  if (kind < 0) QV_FATAL("xEnvLayer() - Envlayer %s not known", p->token);
  ENVLAYERKIND& table = W.desc.layers[kind];
  if (table.count >= ENVLAYER_PER_KIND) QV_FATAL("xEnvLayer() - Too many envs for this type");
  if (W.layerCount >= ENVLAYER_LISTS) QV_FATAL("xEnvLayer() - Too many env layers");
  ENVLAYERDESC& e = table.entries[table.count++];
  parNextToken(p);
  char name[20];
  copyCut(name, sizeof name, p->token, 19);
  char folder[WORLD_TEXT];
  memcpy(folder, W.desc.trackFolder, sizeof folder);
  snprintf(e.file, sizeof e.file, "%s\\env\\%s", folder, name);
  // Numbers layers in the order of their lines, across kinds: the third ENVLAYER line gets 2
  // whatever its kind. This number picks the list in W.lists, which is why the total is checked
  // against ENVLAYER_LISTS above.
  e.sequence = W.layerCount++;
  e.radius = parReadFloat(p);
}

const COMTABLE kWorldTable[] = {
    {"LANDSCAPE", xLandscape}, {"RANGE", xRange}, {"LIGHTS", xLights},     {"ATMOS", xAtmos},
    {"HORIZON", xHorizon},     {"SUN", xSun},     {"WIND", xWind},         {"ENVLAYER", xEnvLayer},
    {nullptr, nullptr},
};

// ---- Layer files. ----

void xMaxObj(PARSER* p) {
  int32_t n = parReadInt(p);
  // One pool serves all layers of a race, so the first MAXOBJ read sets the size and later ones
  // change nothing. It has to cover the objects of the other layers too.
  if (W.pool) return;
  if (n < 0 || n > 1000000) QV_FATAL("%s: MAXOBJ %d is not a usable count at line %u", W.readingFile, n, p->lineNumber);
  // A count of 0 still allocates one entry, which keeps the pool pointer non-null for a valid
  // request; capacity stays 0, so no object can be taken.
  W.pool = static_cast<ENVOBJ*>(calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(ENVOBJ)));
  if (!W.pool) QV_FATAL("Unable to allocate %d ENVHOBJS list at line %u", n, p->lineNumber);
  W.capacity = n;
  W.used = 0;
  W.freeHead = nullptr;
  // Built from the back so that entries are handed out in rising order, pool[0] first.
  for (int i = n - 1; i >= 0; --i) {
    W.pool[i].next = W.freeHead;
    W.freeHead = &W.pool[i];
  }
}

// Affects the objects added after this line, until LoadEnv clears it for the next layer file.
void xLightLayer(PARSER*) { W.lit = 1; }

// Takes an entry from the free list and puts it at the head of the current layer's list, so that
// list runs newest first. A layer file without an earlier MAXOBJ fails the capacity check at once,
// with 0 >= 0.
ENVOBJ* allocEnvObj() {
  if (W.used >= W.capacity || !W.freeHead) QV_FATAL("LoadEnv() - %d >= %d too many objects", W.used, W.capacity);
  ENVOBJ* o = W.freeHead;
  // Must be read before the entry is reset, since the reset wipes the link to the next free one.
  W.freeHead = o->next;
  *o = ENVOBJ{};
  o->scale = 1.0f;  // a line without "scale" must not leave a zero scale (nothing drawable)
  o->layer = W.curSequence;
  o->serial = W.used++;
  ENVOBJ*& head = W.lists[W.curSequence];
  o->next = head;
  if (head) head->prev = o;
  head = o;
  return o;
}

// Follows the sibling chain from the first node and skips nodes without attributes. The onDemand
// mark is only ever set here, so passing 0 does not clear it.
void setNodeFlag(HOBJ* h, uint32_t bit, int onDemand) {
  for (HOBJECT* n = h ? h->nodes : nullptr; n; n = n->nextSibling) {
    if (auto* a = static_cast<OBJATTR*>(n->user)) {
      a->flags |= bit;
      if (onDemand) a->onDemand = 1;
    }
  }
}

// Reads a 16-bit angle word; values are kept in the low 16 bits.
int32_t readAngle(const char* word) { return static_cast<int32_t>(static_cast<uint32_t>(strtol(word, nullptr, 10)) & 0xFFFF); }

void readEnvObject(PARSER* p, ENVOBJ* o, const char* name) {
  o->lit = W.lit;
  if (!o->particle) {
    // Looks for a template already loaded before reading the model, so repeated objects share one.
    // Particle objects have neither template nor instance.
    o->templ = FindHOBJTemplate(name);
    if (!o->templ) o->templ = LoadHObj(name);
    if (!o->templ) QV_FATAL("LoadEnv() - Unable to load object template");
    o->instance = nullptr;
  }
  // This token is consumed whether or not it is the word scale; a number is read after it only if
  // it is.
  parNextToken(p);
  if (strcasecmp(p->token, "scale") == 0) {
    float s = parReadFloat(p);
    // Written as a negated test so that a NaN is refused along with zero and negative values.
    if (!(s > 0.0f) || !std::isfinite(s)) {
      QV_TRACE(1, "%s: object %s scale %g at line %u taken as 1.0", W.readingFile, name, static_cast<double>(s),
               p->lineNumber);
      s = 1.0f;
    }
    o->scale = s;
  }
  parNextToken(p);
  if (strcasecmp(p->token, "at") == 0) parNextToken(p);
  // The first coordinate is already the current token, with or without the word "at" before it, so
  // it is converted directly instead of being read from the line.
  o->position[0] = strtof(p->token, nullptr);
  o->position[1] = parReadFloat(p);
  o->position[2] = parReadFloat(p);
  parNextToken(p);
  if (strcasecmp(p->token, "rot") == 0) parNextToken(p);
  o->angles[0] = readAngle(p->token);
  parNextToken(p);
  o->angles[1] = readAngle(p->token);
  parNextToken(p);
  o->angles[2] = readAngle(p->token);
  parNextToken(p);
  parNextToken(p);
  char label[17];
  copyCut(label, sizeof label, p->token, 16);
  o->radius = W.curRadius;
  // On-demand objects end here with their placement recorded. Their instance is made later, by
  // UpdateOnDemandEnvObjects, and the label and effect words are not taken from the line.
  if (W.onDemand) return;
  if (!o->particle) {
    // Cloning uses the position, angles and scale, so it has to follow the parsing of all three.
    if (!MakeEnvObjInstance(o)) QV_FATAL("LoadEnv() - Too many objects at line %u", p->lineNumber);
  }
  if (strcmp(label, "NONE") != 0) {
    // The copy belongs to the object until FreeEnvLayers frees it. The word NONE means no label.
    o->label = strdup(label);
    if (o->instance && o->instance->user) copyCut(static_cast<char*>(o->instance->user), 17, label, 16);
  }
  if (o->instance) setNodeFlag(o->instance, OA_ENVOBJECT, 0);
  parNextToken(p);
  parNextToken(p);
  // A particle object names the particle it starts; an unknown name starts nothing.
  if (p->token[0] && o->particle) o->particleDef = reinterpret_cast<PARTDEF*>(FindParticleDef(p->token));
  if (p->token[0] && !o->particle && o->instance) {
    HOBJECT* root = FindRootHOBJECT(o->instance);
    if (root && root->user) static_cast<OBJATTR*>(root->user)->effect = fxFindEffectDef(p->token);
  }
}

void xAddObj(PARSER* p) {
  parNextToken(p);
  char file[PMAX_TOKEN_LENGTH];
  copyCut(file, sizeof file, p->token, sizeof file - 1);
  char* dot = strchr(file, '.');
  if (!dot) QV_FATAL("Env object %s with no extension", file);
  // Compared while the extension is still attached, because the name is cut at its first dot just
  // below.
  const bool particle = strcasecmp(file, "STATIC_PARTICLE.hmf") == 0;
  const char ext = dot[1];
  *dot = 0;
  if (particle) {
    ENVOBJ* o = allocEnvObj();
    // Set after allocEnvObj, which resets the entry, and before readEnvObject, which would
    // otherwise look for a model template.
    o->particle = 1;
    readEnvObject(p, o, file);
  } else if (ext == 'h' || ext == 'H') {
    readEnvObject(p, allocEnvObj(), file);
  } else if (ext == 'b' || ext == 'B') {
    // The hook gets only the parser, so the name without its extension is put back as the current
    // token. Boxes take no pool entry.
    copyCut(p->token, sizeof p->token, file, sizeof p->token - 1);
    if (W.hooks.loadEnvColBox) W.hooks.loadEnvColBox(p);
  }
}

const COMTABLE kLayerTable[] = {
    {"MAXOBJ", xMaxObj}, {"LIGHTLAYER", xLightLayer}, {"ADDOBJ", xAddObj}, {nullptr, nullptr}};

// Drops the clone but keeps the object and its template, so MakeEnvObjInstance can build it again.
// The first node's word is saved beforehand because it goes with the clone.
void freeInstance(ENVOBJ* o) {
  if (!o->instance) return;
  if (o->instance->nodes) o->savedWord = o->instance->nodes->copied;
  FreeHOBJ(o->instance);
  o->instance = nullptr;
}

// An object without a predecessor is removed only if it is the head, so calling this for one that
// is not on the list changes nothing.
void unlinkMade(ENVOBJ* o) {
  if (o->madePrev) o->madePrev->madeNext = o->madeNext;
  else if (W.made == o) W.made = o->madeNext;
  if (o->madeNext) o->madeNext->madePrev = o->madePrev;
  o->madeNext = o->madePrev = nullptr;
}

// The largest of the three axis differences, so a radius describes a cube and not a sphere:
// differences of 3, 7 and 2 give 7.
float axisDistance(const ENVOBJ* o, const float* v) {
  float d = std::fabs(v[0] - o->position[0]);
  d = std::fmax(d, std::fabs(v[1] - o->position[1]));
  return std::fmax(d, std::fabs(v[2] - o->position[2]));
}

int gridShift(float v) {
  // Coordinates far outside the grid only need to land outside it.
  if (!(v > -1e9f && v < 1e9f)) return v > 0 ? 1000 : -1000;
  // Rounding down before the shift keeps negative coordinates in their own cells: -0.5 becomes -1
  // and shifts to -1, where plain truncation would put it in cell 0.
  return static_cast<int>(std::floor(v)) >> GRID_SHIFT;
}

}  // namespace

// Makes the clone once and returns the existing one on later calls. The result is null when the
// object has no template or the clone fails, and callers must check for that.
HOBJ* MakeEnvObjInstance(ENVOBJ* o) {
  if (!o->instance && o->templ) {
    HOBJ* h = CloneHOBJ(o->templ);
    if (!h) return nullptr;
    // The clone stands at whole units, while the object's own position keeps its fraction for
    // distance tests.
    MoveHOBJTo(h, static_cast<float>(hobjRoundSat(o->position[0])), static_cast<float>(hobjRoundSat(o->position[1])),
               static_cast<float>(hobjRoundSat(o->position[2])));
    SetHOBJAngles(h, o->angles);
    h->scale = o->scale;
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
      // Unscaled nodes keep the render routine they were cloned with.
      if (o->scale != 1.0f) n->render = &RenderHOBJECTScaled;
      n->lit = o->lit;
    }
    o->instance = h;
  }
  return o->instance;
}

// Starts from the defaults each time, so nothing from an earlier table survives and null restores
// them all.
void SetWorldHooks(const WORLDHOOKS* hooks) {
  W.hooks = kNoRooms;
  if (!hooks) return;
  // Each entry given replaces its default; an entry left null keeps the default's report.
  const auto take = [hooks](auto... entries) {
    ((hooks->*entries ? void(W.hooks.*entries = hooks->*entries) : void()), ...);
  };
  // A member of WORLDHOOKS is taken over only if it is listed here. Since null entries are
  // skipped, LoadEnvs and FreeEnvLayers can call the box hooks without a check.
  take(&WORLDHOOKS::currentCamera, &WORLDHOOKS::viewport3d, &WORLDHOOKS::loadEnvColBox,
       &WORLDHOOKS::resetEnvColBoxes, &WORLDHOOKS::freeEnvColBoxes, &WORLDHOOKS::fixedCamLoad, &WORLDHOOKS::setHorizon, &WORLDHOOKS::startLayerEffects, &WORLDHOOKS::carsSegmentHit, &WORLDHOOKS::carContact,
       &WORLDHOOKS::findSound, &WORLDHOOKS::highDetail, &WORLDHOOKS::frameStep, &WORLDHOOKS::wheelSurfaceOf);
}
const WORLDHOOKS* GetWorldHooks() { return &W.hooks; }
WORLDDESC* GetWorldDesc() { return &W.desc; }

// Serves the normal end of a read as well as recovery. The parser was opened on the file, so it is
// closed first, and clearing both handles lets this be called again without closing them twice.
void AbandonWorldReadForRecovery() {
  AbandonDynamicEnvReadForRecovery();
  if (W.parser) parClose(W.parser);
  if (W.file) qvfsClose(W.file);
  W.parser = nullptr;
  W.file = 0;
}

// Splits the path at its last backslash: "tracks\oval" gives folder "tracks" and reads
// "tracks\oval.wld". Without a backslash, the whole text serves as both folder and name, so "oval"
// reads "oval\oval.wld".
void LoadWorld(const char* trackPath) {
  char folder[WORLD_TEXT];
  copyCut(folder, sizeof folder, trackPath ? trackPath : "", sizeof folder - 1);
  const char* name = folder;
  if (char* slash = strrchr(folder, '\\')) {
    *slash = 0;
    name = slash + 1;
  }
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%s\\%s.wld", folder, name);
  W.desc = WORLDDESC{};
  copyCut(W.desc.trackFolder, sizeof W.desc.trackFolder, folder, sizeof folder - 1);
  for (int k = 0; k < ENVLAYER_KINDS; ++k) W.desc.layers[k].kind = k;
  // Counted in tiles, and set before the script runs so that a RANGE line can replace it.
  W.desc.range = 3;
  W.layerCount = 0;
  openScript(path, "LoadEnv - unable to read file %s");
  runScript(kWorldTable);
  W.readingFile = nullptr;
  WORLDDESC& d = W.desc;
  // Places the first tile so that the tile positions lie evenly around 0. Five tiles of 100 start
  // at -200 and end at 200; four start at -2 * 100 + 50 = -150 and end at 150.
  d.originX = -(d.tilesX / 2) * d.tileW + (d.tilesX % 2 == 0 ? d.tileW / 2 : 0);
  d.originZ = -(d.tilesZ / 2) * d.tileD + (d.tilesZ % 2 == 0 ? d.tileD / 2 : 0);
  // The longer tile side sets the distance: tiles of 100 by 200 with a range of 3 give 600.
  const float range = static_cast<float>(d.tileW > d.tileD ? d.tileW : d.tileD) * static_cast<float>(d.range);
  SetHOBJRenderRange(range);
  fxSetViewRange(range);
}

const char* GetWorldLightsPath() { return W.desc.lights; }
const float* GetWorldWind() { return W.desc.wind; }

// Resets the pool pointers without freeing what they point to, so FreeEnvLayers has to run first
// if a race was loaded.
void InitEnvLayers() {
  if (!W.lists) W.lists = static_cast<ENVOBJ**>(calloc(ENVLAYER_LISTS, sizeof(ENVOBJ*)));
  if (!W.lists) QV_FATAL("unable to alloc space for layer table");
  memset(W.lists, 0, ENVLAYER_LISTS * sizeof(ENVOBJ*));
  W.pool = nullptr;
  W.capacity = W.used = 0;
  W.freeHead = nullptr;
  W.made = nullptr;
  InitDynamicEnv();
}

void LoadEnv(ENVLAYERKIND* kind, int entry, int onDemand) {
  const ENVLAYERDESC& e = kind->entries[entry];
  W.curRadius = e.radius;
  W.curSequence = e.sequence;
  W.onDemand = onDemand;
  W.lit = 0;
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%s.env", e.file);
  openScript(path, "LoadEnv - unable to read file %s");
  runScript(kLayerTable);
  W.readingFile = nullptr;
}

void LoadEnvs() {
  if (!W.lists) InitEnvLayers();
  qvmatSetPriorityOverride(0);
  // A track's zones are its own: an earlier race's boxes would answer on it and fill the table.
  W.hooks.resetEnvColBoxes();
  // Layers load grouped by kind, not in the order of the world file; their sequence numbers still
  // follow the file.
  for (int k = 0; k < ENVLAYER_KINDS; ++k) {
    ENVLAYERKIND& t = W.desc.layers[k];
    for (int i = 0; i < t.count; ++i) {
      switch (t.kind) {
        case ENV_COLLISION:
        case ENV_STATIC: LoadEnv(&t, i, 0); break;
        case ENV_DYNAMIC: LoadDynamicEnv(t.entries[i].file); break;
        case ENV_CAMERA:
          if (W.hooks.fixedCamLoad) W.hooks.fixedCamLoad(t.entries[i].file);
          break;
        case ENV_ONDEMAND: LoadEnv(&t, i, 1); break;
        case ENV_EFFECT: {
          LoadEnv(&t, i, 0);
          // The layer's list holds every object of it newest first, so its last object is the
          // first read: the one the pool handed out first. The effects start from there, in the
          // order the objects were added, while the objects carry the layer's sequence number.
          ENVOBJ* first = GetEnvLayerObjects(t.entries[i].sequence);
          while (first && first->next) first = first->next;
          t.entries[i].effectStart = first;
          if (W.hooks.startLayerEffects && t.entries[i].effectStart)
            W.hooks.startLayerEffects(t.entries[i].sequence, t.entries[i].effectStart);
          break;
        }
        default: QV_FATAL("LoadEnvs() - Env layer not known");
      }
    }
  }
  // Cleared, not held at 0: the cars and every later model keep their materials' own priorities.
  qvmatClearPriorityOverride();
}

// The lists are walked first to release each object's instance and label. The objects themselves
// live in the pool, which is freed afterwards as one block.
void FreeEnvLayers() {
  if (W.lists) {
    for (int i = 0; i < ENVLAYER_LISTS; ++i) {
      for (ENVOBJ* o = W.lists[i]; o;) {
        ENVOBJ* next = o->next;
        freeInstance(o);
        free(o->label);
        o->label = nullptr;
        --W.used;
        o = next;
      }
    }
    free(W.lists);
    W.lists = nullptr;
  }
  free(W.pool);
  W.pool = nullptr;
  W.capacity = W.used = 0;
  W.freeHead = nullptr;
  W.made = nullptr;
  FreeDynamicEnv();
  // The boxes' frames and the effects they name go with the race.
  W.hooks.freeEnvColBoxes();
}

ENVOBJ* GetEnvLayerObjects(int sequence) {
  if (!W.lists || sequence < 0 || sequence >= ENVLAYER_LISTS) return nullptr;
  return W.lists[sequence];
}
int GetEnvObjectCount() { return W.used; }
ENVOBJ* GetMadeEnvObjects() { return W.made; }
void SetEnvViewPosition(const float* position) {
  for (int i = 0; i < 3; ++i) W.view[i] = position ? position[i] : 0.0f;
}

void UpdateOnDemandEnvObjects() {
  // Low detail removes all on-demand instances and makes no new ones.
  if (W.hooks.highDetail && !W.hooks.highDetail()) {
    while (W.made) {
      ENVOBJ* o = W.made;
      freeInstance(o);
      unlinkMade(o);
    }
    return;
  }
  float view[3] = {W.view[0], W.view[1], W.view[2]};
  if (W.hooks.currentCamera) {
    if (CAMERA* cam = W.hooks.currentCamera()) {
      view[0] = static_cast<float>(cam->position.x);
      view[1] = static_cast<float>(cam->position.y);
      view[2] = static_cast<float>(cam->position.z);
    }
  }
  for (ENVOBJ* o = W.made; o;) {
    // Saved first, because unlinkMade clears the object's links.
    ENVOBJ* next = o->madeNext;
    // Instances are made below the radius but freed only 1000 units beyond it. With a radius of
    // 5000, an object made at 4900 stays until the distance reaches 6000, so moving around the
    // limit does not clone and free it repeatedly.
    if (o->templ && o->instance && axisDistance(o, view) >= o->radius + 1000.0f) {
      freeInstance(o);
      unlinkMade(o);
    }
    o = next;
  }
  if (!W.lists) return;
  const ENVLAYERKIND& t = W.desc.layers[ENV_ONDEMAND];
  for (int i = 0; i < t.count; ++i) {
    ENVOBJ* first = GetEnvLayerObjects(t.entries[i].sequence);
    if (!first) continue;  // an empty layer has no radius to search by
    // LoadEnv gives every object of a layer the same radius, so the first one speaks for the whole
    // layer.
    const float r = first->radius;
    // The upper bound is exclusive: shifted values of -2 and 1 search cells 22 to 26. The loops
    // clip this range to the grid.
    const int x0 = gridShift(view[0] - r) + 24, x1 = gridShift(view[0] + r) + 26;
    const int z0 = gridShift(view[2] - r) + 24, z1 = gridShift(view[2] + r) + 26;
    for (int cz = z0 < 0 ? 0 : z0; cz < z1 && cz < GRID_CELLS; ++cz) {
      for (int cx = x0 < 0 ? 0 : x0; cx < x1 && cx < GRID_CELLS; ++cx) {
        ENVOBJ** cell = GetStaticGridCell(cx, cz);
        if (!cell) continue;
        for (ENVOBJ* o = *cell; o; o = o->cellNext) {
          // Skipping objects that already have an instance also keeps each from being linked into
          // the made list twice.
          if (!o->templ || o->instance || axisDistance(o, view) >= r) continue;
          if (!MakeEnvObjInstance(o)) continue;
          setNodeFlag(o->instance, OA_ENVOBJECT, 1);
          o->madePrev = nullptr;
          o->madeNext = W.made;
          if (W.made) W.made->madePrev = o;
          W.made = o;
        }
      }
    }
  }
}

void AddStaticLayerToGrid() {
  const ENVLAYERKIND& t = W.desc.layers[ENV_STATIC];
  for (int i = 0; i < t.count; ++i)
    for (ENVOBJ* o = GetEnvLayerObjects(t.entries[i].sequence); o; o = o->next)
      if (o->instance) GridAddDynamic(o->instance);
}

// Goes by template, not instance, because these objects have no instance after loading.
// UpdateOnDemandEnvObjects finds its candidates only through the grid cells, so this has to run
// before any can appear.
void AddOnDemandLayerToGrid() {
  const ENVLAYERKIND& t = W.desc.layers[ENV_ONDEMAND];
  for (int i = 0; i < t.count; ++i)
    for (ENVOBJ* o = GetEnvLayerObjects(t.entries[i].sequence); o; o = o->next)
      if (o->templ) GridAddStatic(o);
}

const char* GetWorldSunPath() { return W.desc.sun; }
