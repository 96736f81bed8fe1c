// The tiled ground: tile models, the quadtree caches beside the track's layers, the tile lists
// and the drawing of the visible tiles.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gscam/cam.h"

namespace {

// Loads the ground as a grid of tiles, tells which tile lies under a point, and draws the tiles
// around the camera. InitWorldTerrain loads the models, then the quadtree caches, which need the
// models' triangle offsets, and last the tile lists. A cache that fails to parse is rebuilt from
// the models and read back from disk. All of this shares the state T, whose tables are indexed by
// tile number, counted along x first and then z. FreeWorldTerrain has to run before another load,
// because loading overwrites the model pointers without destroying them.
struct Tile {
  BMF* col;
  DMF* draw;
  // Byte position of the first group header in the collision file, the base for the triangle
  // offsets that the caches store.
  uint32_t groupsOffset;
};

struct TerrainState {
  std::vector<Tile> tiles;
  // Per tile, the file offset of each triangle in ascending order. The position in the list is the
  // triangle's number.
  std::vector<std::vector<uint32_t>> offsets;
  // One tree holds the nodes of all tiles, and roots gives each tile's top node in it, or -1
  // before a cache is parsed.
  QTREE tree;
  std::vector<int32_t> roots;
  // For each tile the camera may stand in, the further tiles to draw.
  std::vector<std::vector<uint16_t>> lists;
  bool hasLists = false;
  int listLines = 0;
  CRD* frame = nullptr;
  int current = 0;
  int drawn = 0;
};
// Never destroyed: a fatal report's exit must not free the table while the models it holds stay.
TerrainState& T = *new TerrainState;

// Switches the file system's current folder and back.
struct FolderScope {
  // Copies, so that the restore does not depend on the file system's own buffers staying
  // unchanged.
  std::string root, sub;
  explicit FolderScope(const char* folder) {
    const char *r = nullptr, *s = nullptr;
    qvfsGetDataDir(&r, &s);
    root = r ? r : "";
    sub = s ? s : "";
    qvfsSetDataDir(root.c_str(), folder);
  }
  ~FolderScope() { qvfsSetDataDir(root.c_str(), sub.c_str()); }
};

uint32_t readGroupsOffset(const char* name) {
  FSHANDLE f = qvfsOpen(name, QVFS_READ);
  uint8_t head[BMF_HEADER_SIZE] = {};
  int got = f ? qvfsRead(f, head, sizeof head) : 0;
  if (f) qvfsClose(f);
  // A missing or short file gives 0 instead of a value made from a partly read header.
  if (got != BMF_HEADER_SIZE) return 0;
  return static_cast<uint32_t>(head[76]) | (static_cast<uint32_t>(head[77]) << 8) |
         (static_cast<uint32_t>(head[78]) << 16) | (static_cast<uint32_t>(head[79]) << 24);
}

int floorDiv(int64_t a, int64_t b) {
  // The usual case in 32 bits, whose division is the cheaper (every ground probe takes two).
  if (a >= INT32_MIN && a <= INT32_MAX && b > 0 && b <= INT32_MAX) {
    const int32_t a32 = static_cast<int32_t>(a), b32 = static_cast<int32_t>(b);
    const int32_t q32 = a32 / b32;
    // C++ division truncates towards zero: -7 / 4 gives -1 with remainder -3, so one is taken off
    // to reach the floor, -2.
    return a32 % b32 != 0 && a32 < 0 ? q32 - 1 : q32;
  }
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  if (q < INT32_MIN) q = INT32_MIN;
  if (q > INT32_MAX) q = INT32_MAX;
  return static_cast<int>(q);
}

int64_t roundCoord(float v) {
  // The limit of 2^50 leaves room for tileOf to add the origin and half a tile in 64 bits. NaN
  // takes the negative end.
  if (!(v > -1.0e15f && v < 1.0e15f)) return v > 0 ? INT64_C(1) << 50 : -(INT64_C(1) << 50);
  // Halves away from zero as llround does, without its library call (the ground probes round
  // every point): a float below 1e15 plus a half is exact in a double, so the truncation is too.
  const double d = static_cast<double>(v);
  return static_cast<int64_t>(d < 0.0 ? d - 0.5 : d + 0.5);
}

// Column and row of a world point; floor division so that points west or south of the grid stay
// off it instead of landing on tile 0.
void tileOf(float x, float z, int* tx, int* tz) {
  // The origin is the centre of tile 0, hence the added half tile. With origin 0 and a width of
  // 1000, x = -500 gives column 0 and x = -501 gives column -1.
  const WORLDDESC* d = GetWorldDesc();
  *tx = floorDiv(roundCoord(x) - d->originX + d->tileW / 2, d->tileW);
  *tz = floorDiv(roundCoord(z) - d->originZ + d->tileD / 2, d->tileD);
}

bool loadFile(const char* name, std::vector<uint8_t>* out) {
  const int size = qvfsFileSize(name);
  if (size < 0) return false;
  FSHANDLE f = qvfsOpen(name, QVFS_READ);
  if (!f) return false;
  out->assign(static_cast<size_t>(size), 0);
  // An empty file is not read and counts as loaded, so it is left to the parser to judge its size.
  const int got = size > 0 ? qvfsRead(f, out->data(), size) : 0;
  qvfsClose(f);
  return got == size;
}

void writeFile(const char* name, const std::vector<uint8_t>& bytes) {
  FSHANDLE f = qvfsOpen(name, QVFS_WRITE);
  if (!f) {
    QV_TRACE(1, "unable to write %s", name);
    return;
  }
  if (!bytes.empty()) qvfsWrite(f, bytes.data(), static_cast<int>(bytes.size()));
  // A cache that could not be put in place is built again on the next run; say why it is missing.
  if (!qvfsClose(f)) QV_TRACE(1, "unable to write %s", name);
}

void drawTile(int index) {
  const WORLDDESC* d = GetWorldDesc();
  // Undoes tz * tilesX + tx: with 10 tiles along x, index 23 is row 2, column 3.
  const int tz = index / d->tilesX, tx = index - tz * d->tilesX;
  const VEC3 centre{static_cast<float>(d->originX + tx * d->tileW), 0.0f, static_cast<float>(d->originZ + tz * d->tileD)};
  if (T.frame) {
    qvcrdSetPosition(T.frame, nullptr, &centre);
    rndrSetModelCrd(T.frame);
  }
  if (T.tiles[static_cast<size_t>(index)].draw) dmfRender(T.tiles[static_cast<size_t>(index)].draw);
  // Counts tiles visited, including those that have no draw model.
  ++T.drawn;
}

void xTile(PARSER* p) {
  const int n = static_cast<int>(T.lists.size());
  // Stops a surplus line before it indexes past the table. Too few lines are caught by
  // ReadTerrainTileList once reading ends.
  if (T.listLines >= n) QV_FATAL("LoadWorldTileList - tile list file contains wrong number of lists");
  parReadInt(p);  // the line's own number is not used
  const int32_t count = parReadInt(p);
  if (count < 0 || count > n) QV_FATAL("LoadWorldTileList - tile list %d names %d tiles of %d", T.listLines, count, n);
  std::vector<uint16_t>& list = T.lists[static_cast<size_t>(T.listLines)];
  for (int i = 0; i < count; ++i) {
    const int32_t t = parReadInt(p);
    // Checked here because DrawWorldTerrain passes the stored numbers to drawTile, which indexes
    // the tile table without a test.
    if (t < 0 || t >= n) QV_FATAL("LoadWorldTileList - tile list %d names tile %d outside 0..%d", T.listLines, t, n - 1);
    for (uint16_t e : list)
      if (e == t) QV_FATAL("Tile list contains a repitition for tile %d", T.listLines);
    list.push_back(static_cast<uint16_t>(t));
  }
  ++T.listLines;
}

const COMTABLE kTileTable[] = {{"tile", xTile}, {nullptr, nullptr}};

}  // namespace

void ReadTerrainTileList(PARSER* parser, int n) {
  FreeWorldTileList();
  T.lists.assign(static_cast<size_t>(n > 0 ? n : 0), {});
  T.listLines = 0;
  parSetLowerCase(parser);
  parSetCom(parser, kTileTable);
  // Reading stops at the first empty line, so a blank line in the middle ends the lists there and
  // the count check below fails.
  for (parReadLine(parser); parser->line[0]; parReadLine(parser)) parNextCom(parser);
  if (T.listLines != n) QV_FATAL("LoadWorldTileList - tile list file contains wrong number of lists");
  T.hasLists = true;
}

void InitWorldTerrain(CRD* root) {
  WORLDDESC* d = GetWorldDesc();
  // A world without a landscape name or grid loads nothing. The tile table stays as it was, and
  // drawing returns early when that is empty.
  if (!d->landscape[0] || d->tilesX < 1 || d->tilesZ < 1) return;
  const int n = d->tilesX * d->tilesZ;
  LoadWorldTiles(d->landscape, d->trackFolder, n, 0);
  LoadWorldTileList(d->landscape, d->trackFolder, n);
  if (root) T.frame = crdCreate(root);
}

void LoadWorldTiles(const char* name, const char* folder, int n, int rebuild) {
  T.tiles.assign(static_cast<size_t>(n), Tile{});
  T.offsets.assign(static_cast<size_t>(n), {});
  char sub[QVFS_MAXNAME];
  snprintf(sub, sizeof sub, "%s\\", folder);
  {
    // Names inside this block resolve under the track folder. The block ends before the caches
    // load, because their base path already contains that folder.
    FolderScope scope(sub);
    qvmatSetPriorityOverride(0);
    char file[QVFS_MAXNAME];
    for (int i = 0; i < n; ++i) {
      snprintf(file, sizeof file, "dmf\\%s%04d.dmf", name, i);
      // The draw model is optional and its pointer stays null without a file, while a missing
      // collision model below is fatal.
      if (qvfsFileSize(file) >= 0) T.tiles[static_cast<size_t>(i)].draw = GetShapeModel(LoadDmfShape(file, 0));
    }
    qvmatClearPriorityOverride();
    for (int i = 0; i < n; ++i) {
      // The two file families number differently: tile 7 of a landscape called "land" uses
      // land0007.dmf and landc007.bmf.
      snprintf(file, sizeof file, "bmf\\%sc%03d.bmf", name, i);
      Tile& t = T.tiles[static_cast<size_t>(i)];
      t.col = LoadBmf(file);
      if (!t.col) QV_FATAL("Unable to load Collision Terrain %s", file);
      t.groupsOffset = readGroupsOffset(file);
      // Must be filled before the caches load, since both writing and parsing them translate
      // between triangle numbers and these offsets.
      TerrainTriOffsets(t.col, t.groupsOffset, &T.offsets[static_cast<size_t>(i)]);
    }
  }
  QV_ALLOC_EXPR(T.roots.assign(static_cast<size_t>(n), -1), "unable to alloc Level QuadTree base array");
  char base[QVFS_MAXNAME];
  snprintf(base, sizeof base, "%s\\env\\%s", folder, name);
  LoadTerrainQuadTrees(base, rebuild);
}

void BuildTerrainQuadTrees(const char* basePath) {
  const size_t n = T.tiles.size();
  std::vector<uint8_t> qtd, qti;
  QV_ALLOC_EXPR(qti.reserve(4 * n), "unable to alloc root table");
  for (size_t i = 0; i < n; ++i) {
    const BMF* m = T.tiles[i].col;
    const long w = std::lround(m->boxMax[0] - m->boxMin[0]), dz = std::lround(m->boxMax[2] - m->boxMin[2]);
    // Only reported: the cells are halved in x and z separately, so a tile that is not square
    // still gets a tree.
    if (w != dz)
      QV_TRACE(1, "Warning: bmf tile %zu is not regular (minx: %ld minz: %ld maxx: %ld maxz: %ld)", i,
               std::lround(m->boxMin[0]), std::lround(m->boxMin[2]), std::lround(m->boxMax[0]), std::lround(m->boxMax[2]));
    QTREE tree;
    const int32_t root = qtBuildTree(&tree, m);
    // Each tile has its own temporary tree, but all append to one buffer, so the returned offset
    // counts from the start of the data file and can go straight into the index.
    const uint32_t at = qtWriteTree(&qtd, &tree, root, T.offsets[i]);
    for (int k = 0; k < 4; ++k) qti.push_back(static_cast<uint8_t>(at >> (8 * k)));
  }
  char name[QVFS_MAXNAME];
  snprintf(name, sizeof name, "%s.qtd", basePath);
  writeFile(name, qtd);
  snprintf(name, sizeof name, "%s.qti", basePath);
  writeFile(name, qti);
}

void LoadTerrainQuadTrees(const char* basePath, int rebuild) {
  const int n = static_cast<int>(T.tiles.size());
  char qtdName[QVFS_MAXNAME], qtiName[QVFS_MAXNAME];
  snprintf(qtdName, sizeof qtdName, "%s.qtd", basePath);
  snprintf(qtiName, sizeof qtiName, "%s.qti", basePath);
  std::vector<const BMF*> models(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) models[static_cast<size_t>(i)] = T.tiles[static_cast<size_t>(i)].col;
  char error[160] = "";
  bool indexBad = false;  // the index file failed last, not the data file
  // A cache that is missing, short, stale or damaged in either file is rebuilt, both files at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Without a forced rebuild the first pass only reads, and the second builds and reads again.
    // With one, both passes build. The trace shows the error left by the pass before.
    if (rebuild || attempt > 0) {
      QV_TRACE(1, "attempting to create quadtree file (%s)", error[0] ? error : "rebuild asked");
      BuildTerrainQuadTrees(basePath);
    }
    std::vector<uint8_t> qtd, qti;
    indexBad = false;
    if (!loadFile(qtdName, &qtd)) {
      snprintf(error, sizeof error, "%s missing", qtdName);
      continue;
    }
    indexBad = true;
    if (!loadFile(qtiName, &qti)) {
      snprintf(error, sizeof error, "%s missing", qtiName);
      continue;
    }
    // An index of the wrong size belongs to another landscape; the rest is the data's fault.
    indexBad = qti.size() != 4 * static_cast<size_t>(n);
    // The tree in memory comes from this parse alone, also just after a build, so freshly written
    // files go through the same checks as old ones.
    if (qtParseCaches(qtd.data(), qtd.size(), qti.data(), qti.size(), n, models.data(), T.offsets.data(), &T.tree,
                      T.roots.data(), error, sizeof error))
      return;
  }
  // Reached only when both passes failed. The flag from the last pass decides which file is named.
  if (indexBad) QV_FATAL("unable to create quadtree index file %s (%s)", qtiName, error);
  QV_FATAL("unable to create quadtree data file %s (%s)", qtdName, error);
}

void LoadWorldTileList(const char* name, const char* folder, int n) {
  FreeWorldTileList();
  WORLDDESC* d = GetWorldDesc();
  // The loaders of racing lines and terrain effects build "<folder>env\..." from this.
  const size_t len = strlen(d->trackFolder);
  // The test compares pointers, so the world description changes only when the caller passed its
  // own buffer. A path that already ends in a separator is left alone, and there must be room for
  // the separator and the closing zero.
  if (folder == d->trackFolder && (len == 0 || d->trackFolder[len - 1] != '\\') && len + 1 < sizeof d->trackFolder) {
    d->trackFolder[len] = '\\';
    d->trackFolder[len + 1] = 0;
  }
  char path[QVFS_MAXNAME];
  snprintf(path, sizeof path, "%s\\%s.fls", folder, name);
  FSHANDLE f = qvfsOpen(path, QVFS_READ);
  // A missing list is no error: hasLists stays false and DrawWorldTerrain falls back to the range
  // around the camera.
  if (!f) {
    QV_TRACE(1, "No Terrain File list found so using Range Search Method");
    return;
  }
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadWorldTileList - unable to open parser library");
  ReadTerrainTileList(p, n);
  parClose(p);
  qvfsClose(f);
}

void FreeWorldTileList() {
  T.lists.clear();
  T.hasLists = false;
  T.listLines = 0;
}

void DrawWorldTerrain() {
  T.drawn = 0;
  const WORLDDESC* d = GetWorldDesc();
  if (T.tiles.empty() || d->tilesX < 1 || d->tilesZ < 1) return;
  float view[3] = {0, 0, 0};
  const WORLDHOOKS* hooks = GetWorldHooks();
  if (hooks->currentCamera) {
    if (CAMERA* cam = hooks->currentCamera()) {
      view[0] = static_cast<float>(cam->position.x);
      view[2] = static_cast<float>(cam->position.z);
    }
  }
  int ctx, ctz;
  tileOf(view[0], view[2], &ctx, &ctz);
  // A camera outside the grid is moved to the nearest edge tile, which keeps ground in view and
  // the index into the lists valid.
  ctx = ctx < 0 ? 0 : (ctx >= d->tilesX ? d->tilesX - 1 : ctx);
  ctz = ctz < 0 ? 0 : (ctz >= d->tilesZ ? d->tilesZ - 1 : ctz);
  T.current = ctz * d->tilesX + ctx;
  if (T.hasLists) {
    rndrSetShadowReceiver(1);
    // The camera's tile is drawn before its list, so the list should leave it out; naming it would
    // draw it twice.
    drawTile(T.current);
    for (uint16_t t : T.lists[static_cast<size_t>(T.current)]) drawTile(t);
  } else {
    // A range of 2 covers up to 5 by 5 tiles, fewer at the grid's edge, where the loops skip what
    // lies outside.
    const int r = d->range;
    for (int tz = ctz - r; tz <= ctz + r; ++tz) {
      if (tz < 0 || tz >= d->tilesZ) continue;
      for (int tx = ctx - r; tx <= ctx + r; ++tx) {
        if (tx < 0 || tx >= d->tilesX) continue;
        // Only tiles at most two columns and two rows from the camera's tile receive shadows here,
        // whereas the listed tiles above all do.
        rndrSetShadowReceiver(ctz - 3 < tz && tz < ctz + 3 && ctx - 3 < tx && tx < ctx + 3 ? 1 : 0);
        drawTile(tz * d->tilesX + tx);
      }
    }
  }
  // Switched off again so that the setting does not carry over to what is drawn after the terrain.
  rndrSetShadowReceiver(0);
}

void FreeWorldTerrain() {
  if (T.frame) qvcrdDestroy(T.frame);
  T.frame = nullptr;
  for (Tile& t : T.tiles)
    if (t.col) bmfDestroy(t.col);
  T.tiles.clear();
  T.offsets.clear();
  T.tree = QTREE{};
  T.roots.clear();
  FreeWorldTileList();
  // The materials the contacts named belong to this race's models; the next race's table starts
  // empty instead of growing, and no word of this race names a material of the next.
  ForgetTerrainMaterials();
  T.current = 0;
}

BMF* GetTerrainTileAt(const VEC3* point, VEC3* local, int* index) {
  const WORLDDESC* d = GetWorldDesc();
  // The tile sizes are tested before tileOf, which divides by them.
  if (T.tiles.empty() || d->tileW < 1 || d->tileD < 1) return nullptr;
  int tx, tz;
  tileOf(point->x, point->z, &tx, &tz);
  if (tx < 0 || tx >= d->tilesX || tz < 0 || tz >= d->tilesZ) return nullptr;
  const int i = tz * d->tilesX + tx;
  if (static_cast<size_t>(i) >= T.tiles.size()) return nullptr;
  *index = i;
  if (!local) return T.tiles[static_cast<size_t>(i)].col;
  // Local coordinates run from the tile's centre and use the same rounding as tileOf. With origin
  // 0 and width 1000, x = 1499.6 rounds to 1500, falls in column 2 and becomes -500, the tile's
  // edge; unrounded it would be -500.4, outside it.
  local->x = static_cast<float>(roundCoord(point->x) - d->originX - static_cast<int64_t>(tx) * d->tileW);
  local->y = point->y;
  local->z = static_cast<float>(roundCoord(point->z) - d->originZ - static_cast<int64_t>(tz) * d->tileD);
  return T.tiles[static_cast<size_t>(i)].col;
}

BMF* GetTileCollisionModel(int index) {
  return index >= 0 && static_cast<size_t>(index) < T.tiles.size() ? T.tiles[static_cast<size_t>(index)].col : nullptr;
}
BMF* GetTileDrawMesh(int index) {
  if (index < 0 || static_cast<size_t>(index) >= T.tiles.size()) return nullptr;
  const DMF* m = T.tiles[static_cast<size_t>(index)].draw;
  // Gives the first entry of the model's detail levels, or null when the tile has no draw model or
  // the model has no levels.
  return m && m->lod_count > 0 ? m->lod_bmf[0] : nullptr;
}
int32_t GetTileQuadTree(int index) {
  // The result is a node index in the tree that GetTerrainTree returns, to be passed to qtFindCell
  // as its root; -1 makes that search find nothing.
  return index >= 0 && static_cast<size_t>(index) < T.roots.size() ? T.roots[static_cast<size_t>(index)] : -1;
}
const QTREE* GetTerrainTree() { return &T.tree; }
int GetCurrentTerrainTile() { return T.current; }
int GetTerrainTileCount() { return static_cast<int>(T.tiles.size()); }
int GetDrawnTileCount() { return T.drawn; }
int HasTerrainTileList() { return T.hasLists ? 1 : 0; }
const uint16_t* GetTerrainTileList(int tile, int* n) {
  // On this path n is left untouched, so callers must test the pointer before they read it. A
  // returned pointer holds only until the lists are freed or read again.
  if (!T.hasLists || tile < 0 || static_cast<size_t>(tile) >= T.lists.size()) return nullptr;
  *n = static_cast<int>(T.lists[static_cast<size_t>(tile)].size());
  return T.lists[static_cast<size_t>(tile)].data();
}
