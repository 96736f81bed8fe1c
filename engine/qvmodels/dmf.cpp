// Level-of-detail model scripts.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/modelkey.h"
#include "engine/qvmodels/qvdmf.h"

namespace {

// Loads scripts of models with several levels of detail, chains the models of one file and shares
// the chain by name under a reference count. LoadDmf sets up g_load, and the parser then calls the
// handlers in kDmfCom, which fill the record that is open between [BEGINDMF] and [ENDDMF]. That
// state is global, so only one file can be read at a time. dmfDestroy gives a reference back and
// frees the chain with the last one, while dmfChooseLod picks the level to draw for a depth.
struct Shared {
  DMF* first;
  int refs;
};
std::unordered_map<std::string, Shared>& files() {
  // Built on first use, so it is ready even for a call made during static initialisation.
  static std::unordered_map<std::string, Shared> map;
  return map;
}
std::string keyOf(const char* name) { return qvModelFileKey(name); }

DMFUSERDATAHOOK g_userHook = nullptr;
DMFDESTROYHOOK g_destroyHook = nullptr;
float g_lodScale = 1.0f;

// The loader state of the file being read.
struct Loader {
  DMF* open;
  DMF* first;
  DMF* lastClosed;
  int lodsAllowed;
  const char* fileName;
  PARSER* parser;
  FSHANDLE file;
} g_load;

void initRecord(DMF* d) {
  // The record is raw memory that no constructor runs on, so DMF has to stay plain data.
  memset(d, 0, sizeof *d);
  for (float& f : d->lod_distance) f = 200000.0f;
}

void freeChain(DMF* first) {
  for (DMF* d = first; d;) {
    // The link is read before FreeMem takes the record away.
    DMF* next = d->next;
    for (uint32_t i = 0; i < d->lod_count; ++i) bmfDestroy(d->lod_bmf[i]);
    if (d->col_boxes) FreeMem(d->col_boxes);
    FreeMem(d);
    d = next;
  }
}

void onBegin(PARSER* p) {
  if (g_load.open) QV_FATAL("Unexpected [BEGINDMF] at line %d", static_cast<int>(p->lineNumber));
  auto* d = static_cast<DMF*>(QV_GETMEM(sizeof(DMF), "LoadDmf - Unable to allocate dmf"));
  initRecord(d);
  g_load.open = d;
  if (!g_load.first) g_load.first = d;
  // Models are linked when opened, not when closed, so dmfAbandonLoadForRecovery also reaches one
  // whose [ENDDMF] never came.
  if (g_load.lastClosed) {
    g_load.lastClosed->next = d;
    d->prev = g_load.lastClosed;
  }
  // The allowance starts at 0 for each model, so a LOD line is refused until NUMLODS has been
  // read.
  g_load.lodsAllowed = 0;
}

void onEnd(PARSER* p) {
  if (!g_load.open) QV_FATAL("Unexpected [ENDDMF] at line %d", static_cast<int>(p->lineNumber));
  g_load.lastClosed = g_load.open;
  g_load.open = nullptr;
}

void onName(PARSER* p) {
  if (!g_load.open) QV_FATAL("Name without [BEGINDMF] at line %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  snprintf(g_load.open->name, sizeof g_load.open->name, "%s", p->token);
}

void onNumLods(PARSER* p) { g_load.lodsAllowed = parReadInt(p); }

void onLod(PARSER* p) {
  if (!g_load.open) QV_FATAL("LOD without [BEGINDMF] at line %d", static_cast<int>(p->lineNumber));
  if (g_load.lodsAllowed <= 0) QV_FATAL("LoadDmf - too many LODS at line %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  BMF* mesh = nullptr;
  // "none" makes a level without a mesh: it still takes a slot and a distance.
  if (strcasecmp(p->token, "none") != 0) {
    const std::string path = std::string("bmf\\") + p->token;
    mesh = LoadBmf(path.c_str());
    if (!mesh) {
      QV_FATAL("Unknown BMF %s specified at line %hd in dmf file %s", p->token, static_cast<short>(p->lineNumber),
               g_load.fileName);
    }
  }
  const float distance = parReadFloat(p);
  const int level = dmfAddALod(g_load.open, mesh, distance);
  // The word after the distance is optional in effect: anything but these three leaves the plain
  // kind set by dmfAddALod.
  parNextToken(p);
  if (strcmp(p->token, "BILLBOARD") == 0) {
    g_load.open->lod_kind[level] = DMF_KIND_BILLBOARD;
  } else if (strcmp(p->token, "CROWD") == 0) {
    g_load.open->lod_kind[level] = DMF_KIND_CROWD;
  } else if (strcmp(p->token, "LIGHTSRC") == 0) {
    g_load.open->lod_kind[level] = DMF_KIND_LIGHTSRC;
    // The scale belongs to the model, not the level, so a second LIGHTSRC level overwrites it.
    g_load.open->lightsrc_scale = parReadFloat(p);
  }
  --g_load.lodsAllowed;
}

void onColBox(PARSER* p) {
  if (!g_load.open) QV_FATAL("ColBox without [BEGINDMF] at line %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  // A repeated COLBOX replaces the earlier boxes, which are freed first.
  if (g_load.open->col_boxes) FreeMem(g_load.open->col_boxes);
  g_load.open->col_boxes = nullptr;
  if (strcasecmp(p->token, "none") != 0) {
    const std::string path = std::string("box\\") + p->token;
    g_load.open->col_boxes = LoadCollisionBoxes(path.c_str());
  }
}

void onUserData(PARSER* p) {
  // The hook is given the file's first model, which is the one opened first.
  if (g_userHook && g_load.first) g_userHook(p, g_load.first);
}

const COMTABLE kDmfCom[] = {{"[BEGINDMF]", onBegin}, {"[ENDDMF]", onEnd}, {"NAME", onName},
                            {"NUMLODS", onNumLods},   {"LOD", onLod},        {"COLBOX", onColBox},
                            {"[USERDATA]", onUserData}, {nullptr, nullptr}};

}  // namespace

DMF* dmfCreate() {
  auto* d = static_cast<DMF*>(GetMem(sizeof(DMF)));
  initRecord(d);
  return d;
}

void dmfShareAs(const char* name, DMF* model) {
  if (!name || !model) return;
  // emplace leaves an existing entry alone, so a name that is already shared keeps its first
  // model.
  files().emplace(keyOf(name), Shared{model, 1});
}

int dmfAddALod(DMF* dmf, BMF* bmf, float distance) {
  if (dmf->lod_count >= DMF_MAX_LODS) QV_FATAL("dmfAddALod: No more room in dmf struct");
  const uint32_t i = dmf->lod_count++;
  dmf->lod_bmf[i] = bmf;
  dmf->lod_distance[i] = distance;
  dmf->lod_kind[i] = DMF_KIND_PLAIN;
  return static_cast<int>(i);
}

DMF* LoadDmf(const char* name) {
  const std::string key = keyOf(name);
  auto found = files().find(key);
  if (found != files().end()) {
    // Each load of the same name returns the same chain and needs its own dmfDestroy.
    ++found->second.refs;
    return found->second.first;
  }
  FSHANDLE f = qvfsOpen(name, 1);
  if (!f) QV_FATAL("LoadDmf - unable to read file %s", name);
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadDmf - unable to open parser library");
  g_load = Loader{nullptr, nullptr, nullptr, 0, name, p, f};
  parPushCom(p, kDmfCom);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  parClose(p);
  qvfsClose(f);
  g_load.parser = nullptr;
  g_load.file = 0;
  DMF* first = g_load.first;
  // The chain now belongs to the caller. With the state emptied, a later dmfAbandonLoadForRecovery
  // finds nothing to free.
  g_load = Loader{};
  // A file without a model still hands back a record, so that every caller has one to destroy.
  if (!first) first = dmfCreate();
  // The whole chain shares the first model's user data, which is why the destroy hook runs once,
  // for the first model only.
  for (DMF* d = first->next; d; d = d->next) d->user_data = first->user_data;
  files()[key] = Shared{first, 1};
  return first;
}

// Cleans up after a load that was broken off: closes parser and file, then frees the models opened
// so far. Without a load in progress it does nothing.
void dmfAbandonLoadForRecovery() {
  if (g_load.parser) parClose(g_load.parser);
  if (g_load.file) qvfsClose(g_load.file);
  // Every model opened so far is on the chain from the first.
  if (g_load.first && g_load.first->user_data && g_destroyHook) g_destroyHook(g_load.first);
  freeChain(g_load.first);
  g_load = Loader{};
}

void dmfDestroy(DMF* first) {
  if (!first) return;
  // The record doesn't hold its key, so the entry is searched by pointer. A model that was never
  // shared isn't found and is freed at once.
  for (auto it = files().begin(); it != files().end(); ++it) {
    if (it->second.first != first) continue;
    if (--it->second.refs > 0) return;
    files().erase(it);
    break;
  }
  // The hook needs the record intact, so it runs before the chain is freed.
  if (first->user_data && g_destroyHook) g_destroyHook(first);
  freeChain(first);
}

// Returns the previous hook so that the caller can put it back.
DMFUSERDATAHOOK dmfSetUserDataHook(DMFUSERDATAHOOK fn) {
  DMFUSERDATAHOOK old = g_userHook;
  g_userHook = fn;
  return old;
}

DMFDESTROYHOOK dmfSetDestroyHook(DMFDESTROYHOOK fn) {
  DMFDESTROYHOOK old = g_destroyHook;
  g_destroyHook = fn;
  return old;
}

void dmfSetLodScale(float factor) { g_lodScale = factor; }

int dmfChooseLod(const DMF* dmf, float depth) {
  // A model without levels would read the slot before the first: it draws nothing.
  if (!dmf || dmf->lod_count == 0) return -1;
  // Searches from the last level back to the first whose scaled distance isn't beyond the depth,
  // with level 0 as the fallback, so distances should rise with the level. With distances 0, 50
  // and 200, depth 120 gives level 1; at scale 3 the 50 becomes 150 and level 0 is chosen.
  int i = static_cast<int>(dmf->lod_count) - 1;
  while (i > 0 && g_lodScale * dmf->lod_distance[i] > depth) --i;
  return i;
}
