// Hierarchy files ("hmf\<name>.hmf"): components, nodes and camera points read into a template,
// and placed instances made from templates.
#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvdmf.h"
#include "game/hobj/hobjint.h"

namespace {
enum { MAX_COMPONENTS = 50, COMPONENT_NAME_CHARS = 19, NODE_NAME_CHARS = 22 };
enum Mode { NONE, OBJECT, CAMERA };

struct Component {
  char name[COMPONENT_NAME_CHARS + 1];
  int32_t shape;
  std::string file;  // the model file the declaration named, for the report when it gave no shape
};

struct Reader {
  HOBJ* h = nullptr;
  Component components[MAX_COMPONENTS];
  int componentCount = 0;
  HOBJECT* node = nullptr;
  HCAM* cam = nullptr;
  bool inObject = false, inCamera = false;
  Mode mode = NONE;
  std::string file;
};
Reader g_r;

// A script error: the message, then the line (whole, never cut to 16 bits) and the file.
[[noreturn]] void scriptFatal(PARSER* p, const char* format, ...) __attribute__((format(printf, 2, 3)));
void scriptFatal(PARSER* p, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  QV_FATAL("%s at line %u in %s", text, static_cast<unsigned>(p->lineNumber), g_r.file.c_str());
}

// A component's key: lower case, cut before the first "_shape", then to 19 characters; the
// declaration and the lookup both go through here, so a long name finds itself.
void componentKey(const char* in, char* out) {
  std::string s(in);
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const size_t cut = s.find("_shape");
  if (cut != std::string::npos) s.resize(cut);
  hobjCopyName(out, COMPONENT_NAME_CHARS + 1, s.c_str());
}

const Component* findDeclared(const char* name) {
  char key[COMPONENT_NAME_CHARS + 1];
  componentKey(name, key);
  // The last declaration of a name wins.
  for (int i = g_r.componentCount - 1; i >= 0; --i)
    if (strcasecmp(g_r.components[i].name, key) == 0) return &g_r.components[i];
  return nullptr;
}

int findComponent(const char* name) {
  const Component* c = findDeclared(name);
  return c ? c->shape : -1;
}

// A node of this file by name. An object's own block leaves that object out (it cannot be its
// own parent); a camera inside an object's block may hang from the object it sits in.
HOBJECT* findDefined(const char* token) {
  char name[NODE_NAME_CHARS + 1];
  hobjCopyName(name, sizeof name, token);
  const HOBJECT* self = g_r.mode == OBJECT ? g_r.node : nullptr;
  for (HOBJECT* n = g_r.h->nodes; n; n = n->nextSibling)
    if (n != self && strcasecmp(n->name, name) == 0) return n;
  return nullptr;
}

void readInts3(PARSER* p, int32_t* out) {
  for (int i = 0; i < 3; ++i) out[i] = parReadInt(p);
}

void onComponentShape(PARSER* p) {
  parNextToken(p);
  if (g_r.inObject) {
    const Component* declared = findDeclared(p->token);
    const int shape = declared ? declared->shape : -1;
    // A declared component whose model could not be read: the report names that file, since a
    // model read whole after it has taken back the loader's own note of it.
    if (shape < 0 && declared && !declared->file.empty())
      scriptFatal(p, "ComponentShape - unable to find specified shape %s (its model %s could not be read)", p->token,
                  declared->file.c_str());
    if (shape < 0) scriptFatal(p, "ComponentShape - unable to find specified shape %s", p->token);
    DMF* model = GetShapeModel(shape);
    BMF* mesh = model && model->lod_count > 0 ? model->lod_bmf[0] : nullptr;
    if (!mesh)
      scriptFatal(p, "ComponentShape - shape %s has no mesh at its first level (its model %s)", p->token,
                  declared->file.c_str());
    g_r.node->shape = shape;
    SetupHOBJECTBox(&g_r.node->box, mesh);
    return;
  }
  if (g_r.componentCount >= MAX_COMPONENTS) scriptFatal(p, "ComponentShape - too many components");
  Component& c = g_r.components[g_r.componentCount];
  componentKey(p->token, c.name);
  parNextToken(p);
  std::string file(p->token);
  const size_t dot = file.find('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  if (dot != std::string::npos) file.resize(dot);
  // Any other extension gives no shape, so that binding the component is the script error.
  c.shape = -1;
  c.file.clear();
  if (strcasecmp(ext.c_str(), "bmf") == 0) {
    c.shape = LoadShape(file.c_str());
    c.file = "bmf\\" + file + ".bmf";
  } else if (strcasecmp(ext.c_str(), "dmf") == 0) {
    c.shape = LoadDmfShape(file.c_str(), 1);
    c.file = "dmf\\" + file + ".dmf";
  }
  ++g_r.componentCount;
}

void onBeginObject(PARSER* p) {
  if (g_r.inObject) scriptFatal(p, "[BEGIN OBJECT] inside object");
  HOBJECT* n = AllocHOBJECT();
  if (!n) scriptFatal(p, "Too many hobjects");
  MakeTemplateHOBJECT(n);
  n->prevSibling = nullptr;
  n->nextSibling = g_r.h->nodes;
  if (g_r.h->nodes) g_r.h->nodes->prevSibling = n;
  g_r.h->nodes = n;
  n->owner = g_r.h;
  n->parent = nullptr;
  n->flags = HOBJECT_FROMFILE;
  for (int i = 0; i < 6; ++i) n->run.w[i] = 0;
  g_r.node = n;
  g_r.inObject = true;
  g_r.mode = OBJECT;
}

void onEndObject(PARSER* p) {
  if (!g_r.inObject) scriptFatal(p, "ENDOBJECT] without [BEGINOBJECT]");
  HOBJECT* n = g_r.node;
  const int userSize = hobjNodeUserSize();
  if (n->user) {
    memset(n->user, 0, static_cast<size_t>(userSize));
    DMF* model = GetShapeModel(n->shape);
    if (model && model->user_data && userSize >= static_cast<int>(sizeof(OBJATTR))) {
      // The template's copy points at the model's medium without owning it.
      auto* a = static_cast<OBJATTR*>(n->user);
      *a = *static_cast<const OBJATTR*>(model->user_data);
      a->ownsMedium = 0;
    }
  }
  g_r.inObject = false;
  g_r.node = nullptr;
  g_r.mode = NONE;
}

void onBeginCamera(PARSER* p) {
  if (g_r.inCamera) scriptFatal(p, "kxpobj - Recursive camera definition");
  HCAM* c = AllocHCAM();
  if (!c) scriptFatal(p, "kxpobj - Too many cameras");
  c->prev = nullptr;
  c->next = g_r.h->cameras;
  if (g_r.h->cameras) g_r.h->cameras->prev = c;
  g_r.h->cameras = c;
  c->frame = nullptr;
  hobjCopyName(c->name, HOBJ_NAME_SIZE, "CAMERA");
  g_r.cam = c;
  g_r.inCamera = true;
  g_r.mode = CAMERA;
}

void onEndCamera(PARSER* p) {
  if (!g_r.inCamera) scriptFatal(p, "kxpobj - Missing BEGINCAMERA");
  g_r.inCamera = false;
  g_r.cam = nullptr;
  g_r.mode = NONE;
}

void onIdentifier(PARSER* p) {
  if (g_r.mode == NONE) scriptFatal(p, "Identifier statement outside definition");
  parNextToken(p);
  char* dst = g_r.mode == OBJECT ? g_r.node->name : g_r.cam->name;
  hobjCopyName(dst, NODE_NAME_CHARS + 1, p->token);
}

void onParent(PARSER* p) {
  if (g_r.mode == NONE) scriptFatal(p, "kxpobj - PARENT outside definition statement");
  parNextToken(p);
  HOBJECT* parent = findDefined(p->token);
  if (g_r.mode == OBJECT) {
    g_r.node->parent = parent;
    if (parent) g_r.node->flags |= HOBJECT_HASPARENT;
    else g_r.node->flags &= ~static_cast<uint32_t>(HOBJECT_HASPARENT);
    return;
  }
  if (!parent) scriptFatal(p, "kxpobj - Unknown parent %s in camera definition", p->token);
  g_r.cam->parent = parent;
}

void onAngles(PARSER* p) {
  if (g_r.mode == NONE) scriptFatal(p, "kxpobj - InitialAnglePos outside definition statement");
  int32_t a[3];
  readInts3(p, a);
  uint16_t* dst = g_r.mode == OBJECT ? g_r.node->angles : g_r.cam->angles;
  for (int i = 0; i < 3; ++i) dst[i] = static_cast<uint16_t>(a[i]);
}

void onTranslation(PARSER* p) {
  if (g_r.mode == NONE) scriptFatal(p, "kxpobj - Translation outside definition statement");
  readInts3(p, g_r.mode == OBJECT ? g_r.node->translation : g_r.cam->translation);
}

const COMTABLE kHmfCom[] = {{"ComponentShape", onComponentShape}, {"[BeginObject]", onBeginObject},
                            {"Identifier", onIdentifier},         {"Parent", onParent},
                            {"InitialAngPos", onAngles},          {"Translation", onTranslation},
                            {"[EndObject]", onEndObject},         {"[BeginCamera]", onBeginCamera},
                            {"[EndCamera]", onEndCamera},         {nullptr, nullptr}};

PARSER* g_open = nullptr;
FSHANDLE g_openFile = 0;
}  // namespace

HOBJ* LoadHObj(const char* name) {
  g_r = Reader{};
  HOBJ* h = AllocHOBJ();
  if (!h) QV_FATAL("Unable to allocate space for HOBJ");
  MakeTemplateHOBJ(h);
  h->nodes = nullptr;
  h->cameras = nullptr;
  for (int i = 0; i < 3; ++i) {
    h->position[i] = 0;
    h->angles[i] = 0;
  }
  g_r.h = h;
  g_r.file = std::string("hmf\\") + name + ".hmf";
  FSHANDLE f = qvfsOpen(g_r.file.c_str(), QVFS_READ);
  if (!f) QV_FATAL("LoadHObj - unable to read file %s", g_r.file.c_str());
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadHObj - unable to open parser library");
  g_open = p;
  g_openFile = f;
  parSetCom(p, kHmfCom);
  parSetExactKeywords(p, 1);
  // Blank lines are skipped by the parser, so the script runs to the end of the file.
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
  parClose(p);
  qvfsClose(f);
  g_open = nullptr;
  g_openFile = 0;
  // A script that made no root node (an empty file, say) still gives a template; only placing it
  // is fatal (CloneHOBJ names the file).
  h->animStop = 0;
  AddHOBJTemplate(name, h);
  g_r.h = nullptr;
  return h;
}

// Closes the script a fatal report left open (fuzzing and death-free tests only).
void hobjAbandonLoadForRecovery() {
  if (g_open) parClose(g_open);
  if (g_openFile) qvfsClose(g_openFile);
  g_open = nullptr;
  g_openFile = 0;
  g_r = Reader{};
}

HOBJ* CreateHOBJ(const char* name, int x, int y, int z, int lit) {
  HOBJ* t = FindHOBJTemplate(name);
  if (!t) t = LoadHObj(name);
  HOBJ* c = CloneHOBJ(t);
  if (!c) QV_FATAL("Too many hobjs");
  MoveHOBJTo(c, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  c->root = FindRootHOBJECT(c);
  for (HOBJECT* n = c->nodes; n; n = n->nextSibling) n->lit = lit;
  return c;
}

HOBJECT* FindRootHOBJECT(HOBJ* h) {
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling)
    if (!n->parent) return n;
  QV_FATAL("Root HOBJECT not found in HOBJ");
}

int FindComponentShape(const char* name) { return findComponent(name); }
