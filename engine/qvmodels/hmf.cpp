// Object-tree scripts: components, objects linked under their parents, copies with own frames.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/modelkey.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvscene/qvscene.h"

namespace {

enum { kMaxComponents = 32 };

struct Component {
  std::string name;
  DMF* dmf;
};

// A file as first read: its array, the models of its component lines (each released once) and
// the sets alive that use them.
struct Master {
  HMFOBJECT** set;
  std::vector<Component> components;
  int refs;
};
std::unordered_map<std::string, Master>& masters() {
  static std::unordered_map<std::string, Master> map;
  return map;
}
// The master array of each copy alive: a copy of a file without objects has no element to carry it.
std::unordered_map<HMFOBJECT**, HMFOBJECT**>& copies() {
  static std::unordered_map<HMFOBJECT**, HMFOBJECT**> map;
  return map;
}
std::string keyOf(const char* name) { return qvModelFileKey(name); }
void lower(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

struct Loader {
  CRD* parentCrd;
  std::vector<Component> components;
  HMFOBJECT** set;
  int capacity;  // objects the array has room for
  int lines;
  int made;
  HMFOBJECT* open;
  char shape[33];
  char parent[33];
  bool haveShape, haveParent;
  PARSER* parser;
  FSHANDLE file;
};
// Never destroyed: a fatal script error ends the process with the models still reachable from here.
Loader& g_load = *new Loader{};

int lineOf(PARSER* p) { return static_cast<int>(p->lineNumber); }

void onComponent(PARSER* p) {
  if (++g_load.lines > kMaxComponents) QV_FATAL("xHmfComponent(): Too many components!");
  parNextToken(p);
  char name[33];
  snprintf(name, sizeof name, "%s", p->token);
  parNextToken(p);
  char file[PMAX_TOKEN_LENGTH];
  snprintf(file, sizeof file, "%s", p->token);
  lower(file);
  DMF* dmf = nullptr;
  if (strstr(file, ".bmf")) {
    const std::string path = std::string("bmf\\") + file;
    BMF* mesh = LoadBmf(path.c_str());
    if (!mesh) QV_FATAL("hmfLoad(): Failed to load %s component!", path.c_str());
    dmf = dmfCreate();
    // Drawn at every depth.
    dmfAddALod(dmf, mesh, -1000.0f);
  } else if (strstr(file, ".dmf")) {
    const std::string path = std::string("dmf\\") + file;
    dmf = LoadDmf(path.c_str());
    // The bounds and the tree's drawing start from the first level's mesh.
    if (!dmf || dmf->lod_count == 0 || !dmf->lod_bmf[0])
      QV_FATAL("xHmfComponent(): %s has no mesh at its first level at line %d", path.c_str(), lineOf(p));
  } else {
    QV_FATAL("xHmfComponent(): Cannot load component shape %s!", file);
  }
  for (const Component& c : g_load.components) {
    if (strcasecmp(c.name.c_str(), name) == 0 && c.dmf) {
      dmfDestroy(dmf);
      QV_FATAL("xHmfComponent(): Duplicate component in %s!", name);
    }
  }
  g_load.components.push_back({name, dmf});
}

void onEndComponents(PARSER* p) {
  // A later components block makes room for its lines too, keeping the objects made so far.
  auto** set = new HMFOBJECT*[static_cast<size_t>(g_load.lines) + 1]();
  for (int i = 0; i < g_load.made; ++i) set[i] = g_load.set[i];
  delete[] g_load.set;
  g_load.set = set;
  g_load.capacity = g_load.lines;
  parPopCom(p);
}

extern const COMTABLE kComponents[];
extern const COMTABLE kObject[];

void onBeginComponents(PARSER* p) { parPushCom(p, kComponents); }

void onBeginObject(PARSER* p) {
  if (!g_load.set) QV_FATAL("xHmfBeginObject(): no [EndComponents] before the object at line %d", lineOf(p));
  if (g_load.made >= g_load.capacity) QV_FATAL("xHmfBeginObject(): Too many components!");
  auto* o = QV_ALLOC_EXPR(new HMFOBJECT{}, "xHmfBeginObject(): GetMem() failure!");
  o->box_min[3] = o->box_max[3] = o->centre[3] = 1;
  g_load.set[g_load.made] = o;
  g_load.open = o;
  g_load.haveShape = g_load.haveParent = false;
  parPushCom(p, kObject);
}

void onIdentifier(PARSER* p) {
  parNextToken(p);
  snprintf(g_load.open->name, sizeof g_load.open->name, "%.32s", p->token);
  lower(g_load.open->name);
}

void onObjectShape(PARSER* p) {
  parNextToken(p);
  snprintf(g_load.shape, sizeof g_load.shape, "%.32s", p->token);
  lower(g_load.shape);
  g_load.haveShape = true;
}

void onParent(PARSER* p) {
  parNextToken(p);
  snprintf(g_load.parent, sizeof g_load.parent, "%.32s", p->token);
  g_load.haveParent = true;
}

void onTranslation(PARSER* p) {
  for (float& f : g_load.open->translation) f = parReadFloat(p);
}

void onEndObject(PARSER* p) {
  HMFOBJECT* o = g_load.open;
  if (!g_load.haveShape || !g_load.haveParent)
    QV_FATAL("xHmfEndObject(): object %s lacks its ComponentShape or Parent at line %d", o->name, lineOf(p));
  if (strcasecmp(g_load.parent, "none") != 0) {
    HMFOBJECT* parent = nullptr;
    for (int i = 0; i < g_load.made && !parent; ++i)
      if (strcasecmp(g_load.set[i]->name, g_load.parent) == 0) parent = g_load.set[i];
    if (!parent) QV_FATAL("xHmfEndObject(): Unknown parent %s at line %d", g_load.parent, lineOf(p));
    o->parent = parent;
    o->next = parent->child;
    parent->child = o;
    o->crd = g_load.parentCrd && parent->crd ? crdCreate(parent->crd) : nullptr;
  } else {
    o->crd = g_load.parentCrd ? crdCreate(g_load.parentCrd) : nullptr;
  }
  for (const Component& c : g_load.components) {
    if (strcasecmp(c.name.c_str(), g_load.shape) == 0) {
      o->dmf = c.dmf;
      break;
    }
  }
  if (!o->dmf) QV_FATAL("xHmfEndObject(): Can't locate %s DMF", g_load.shape);
  if (o->crd) qvcrdTranslate(o->crd, o->translation[0], o->translation[1], o->translation[2]);
  o->pose[0] = o->pose[1] = o->pose[2] = 0;
  o->pose_w = 1;
  ++g_load.made;
  g_load.open = nullptr;
  parPopCom(p);
}

const COMTABLE kBase[] = {{"[BeginComponents]", onBeginComponents}, {"[BeginObject]", onBeginObject}, {nullptr, nullptr}};
const COMTABLE kComponents[] = {{"ComponentShape", onComponent}, {"[EndComponents]", onEndComponents}, {nullptr, nullptr}};
const COMTABLE kObject[] = {{"Identifier", onIdentifier}, {"ComponentShape", onObjectShape}, {"Parent", onParent},
                            {"Translation", onTranslation}, {"[EndObject]", onEndObject}, {nullptr, nullptr}};

size_t setSize(HMFOBJECT** set) {
  size_t n = 0;
  while (set[n]) ++n;
  return n;
}

void makeFrames(HMFOBJECT* first, CRD* parent) {
  for (HMFOBJECT* o = first; o; o = o->next) {
    o->crd = crdCreate(parent);
    qvcrdTranslate(o->crd, o->translation[0], o->translation[1], o->translation[2]);
    makeFrames(o->child, o->crd);
  }
}

void widen(HMFOBJECT* o, const VEC3& p) {
  const float v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    if (v[k] < o->box_min[k]) o->box_min[k] = v[k];
    if (v[k] > o->box_max[k]) o->box_max[k] = v[k];
  }
}

}  // namespace

void hmfCalcBounds(HMFOBJECT* o) {
  if (o->dmf && o->dmf->lod_count > 0 && o->dmf->lod_bmf[0]) {
    bmfGetBox(o->dmf->lod_bmf[0], o->box_min, o->box_max);
  } else {
    for (int k = 0; k < 3; ++k) o->box_min[k] = o->box_max[k] = 0;
  }
  o->box_min[3] = o->box_max[3] = 1;
  for (HMFOBJECT* c = o->child; c; c = c->next) {
    hmfCalcBounds(c);
    if (!c->crd || !o->crd) continue;
    const VEC3 lo{c->box_min[0], c->box_min[1], c->box_min[2]}, hi{c->box_max[0], c->box_max[1], c->box_max[2]};
    VEC3 a, b;
    qvcrdTransformPoint(c->crd, &lo, o->crd, &a);
    qvcrdTransformPoint(c->crd, &hi, o->crd, &b);
    widen(o, a);
    widen(o, b);
  }
  float d2 = 0;
  for (int k = 0; k < 3; ++k) {
    o->centre[k] = (o->box_min[k] + o->box_max[k]) / 2;
    const float d = o->box_max[k] - o->centre[k];
    d2 += d * d;
  }
  o->centre[3] = 1;
  o->radius = std::sqrt(d2);
}

HMFOBJECT** hmfClone(CRD* parent, HMFOBJECT** master) {
  const size_t n = setSize(master);
  auto** copy = new HMFOBJECT*[n + 1]();
  for (size_t i = 0; i < n; ++i) {
    copy[i] = new HMFOBJECT(*master[i]);
    copy[i]->crd = nullptr;
    copy[i]->shadow = nullptr;
    copy[i]->pose[0] = 0;
    copy[i]->master = master;
  }
  // Links go to the copies of the master's targets. Where names are unique that is the copy
  // carrying the target's name; a file may repeat a name, and linking by name would then loop a
  // child back to an ancestor, so the copy is found by its place in the array.
  auto copyOf = [&](const HMFOBJECT* target) -> HMFOBJECT* {
    if (!target) return nullptr;
    for (size_t i = 0; i < n; ++i)
      if (master[i] == target) return copy[i];
    return nullptr;
  };
  for (size_t i = 0; i < n; ++i) {
    copy[i]->next = copyOf(master[i]->next);
    copy[i]->parent = copyOf(master[i]->parent);
    copy[i]->child = copyOf(master[i]->child);
  }
  if (n > 0) makeFrames(copy[0], parent);
  copies()[copy] = master;
  return copy;
}

HMFOBJECT** hmfLoad(CRD* parent, const char* name) {
  if (!name) return nullptr;
  const std::string key = keyOf(name);
  auto found = masters().find(key);
  if (found != masters().end()) {
    if (!parent) QV_FATAL("hmfLoad(): a copy of %s needs a parent frame", name);
    ++found->second.refs;
    return hmfClone(parent, found->second.set);
  }
  FSHANDLE f = qvfsOpen(name, 1);
  if (!f) return nullptr;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("hmfLoad(): Cannot open parser library for %s!", name);
  g_load = Loader{};
  g_load.parentCrd = parent;
  g_load.parser = p;
  g_load.file = f;
  parPushCom(p, kBase);
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  parClose(p);
  qvfsClose(f);
  g_load.parser = nullptr;
  g_load.file = 0;
  HMFOBJECT** set = g_load.set ? g_load.set : new HMFOBJECT*[1]();
  if (g_load.open) QV_FATAL("hmfLoad(): %s ends inside an object", name);
  if (set[0] && set[0]->crd) hmfCalcBounds(set[0]);
  masters()[key] = Master{set, std::move(g_load.components), 1};
  g_load = Loader{};
  return set;
}

void hmfAbandonLoadForRecovery() {
  // A component's model script may still be open inside this one: parsers close innermost first.
  dmfAbandonLoadForRecovery();
  if (g_load.parser) parClose(g_load.parser);
  if (g_load.file) qvfsClose(g_load.file);
  if (g_load.set) {
    // The open object sits past the finished ones; objects with a parent have their frames under it.
    const int n = g_load.made + (g_load.open ? 1 : 0);
    for (int i = 0; i < n; ++i)
      if (!g_load.set[i]->parent && g_load.set[i]->crd) qvcrdDestroy(g_load.set[i]->crd);
    for (int i = 0; i < n; ++i) delete g_load.set[i];
    delete[] g_load.set;
  } else {
    delete g_load.open;
  }
  for (Component& c : g_load.components) dmfDestroy(c.dmf);
  g_load = Loader{};
}

void hmfDestroy(HMFOBJECT** set) {
  if (!set) return;
  const size_t n = setSize(set);
  if (n > 0 && set[0]->shadow) qvshdwDestroy(set[0]->shadow);
  // Every object without a parent has a frame under the caller's; the others go with them.
  for (size_t i = 0; i < n; ++i)
    if (!set[i]->parent && set[i]->crd) qvcrdDestroy(set[i]->crd);
  for (size_t i = 0; i < n; ++i) set[i]->crd = nullptr;
  HMFOBJECT** master = set;
  if (auto copy = copies().find(set); copy != copies().end()) {
    master = copy->second;
    copies().erase(copy);
  }
  for (auto it = masters().begin(); it != masters().end(); ++it) {
    if (it->second.set != master) continue;
    if (--it->second.refs == 0) {
      for (Component& c : it->second.components) dmfDestroy(c.dmf);
      HMFOBJECT** mset = it->second.set;
      masters().erase(it);
      // The master array outlives its own destroy while copies use it.
      if (mset != set) {
        for (size_t i = 0; mset[i]; ++i) delete mset[i];
        delete[] mset;
      }
    }
    break;
  }
  bool stillMaster = false;
  for (auto& kv : masters()) stillMaster = stillMaster || kv.second.set == set;
  if (stillMaster) return;
  for (size_t i = 0; i < n; ++i) delete set[i];
  delete[] set;
}

int hmfLoadedCount() { return static_cast<int>(masters().size()); }
