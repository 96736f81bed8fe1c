// Hierarchy templates: a registry of 100 names, the template lists that keep templates off the
// update and drawing passes, cloning into placed hierarchies, and their release at race end.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"

namespace {
// Ties a name to a template. The entry only points at the hierarchy; the record itself belongs to
// the pools.
struct Entry {
  std::string name;  // whole, so that long names alike in their first characters stay apart
  HOBJ* h;
};
std::vector<Entry> g_registry;
HOBJ* g_templates = nullptr;
HOBJECT* g_templateNodes = nullptr;

// Used with nodeAt to carry a link from a template to its clone by position: a parent that is
// third in the template's list, index 2, maps to the clone's third node.
int indexInList(HOBJ* h, const HOBJECT* node) {
  int i = 0;
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling, ++i)
    if (n == node) return i;
  return -1;
}

HOBJECT* nodeAt(HOBJ* h, int index) {
  HOBJECT* n = h->nodes;
  for (int i = 0; n && i < index; ++i) n = n->nextSibling;
  return n;
}
}  // namespace

// Only forgets the registry and the list heads; it frees no record or frame. The pools call it
// when the arrays behind the templates are dropped or made anew.
void ClearHOBJTemplates() {
  g_registry.clear();
  g_templates = nullptr;
  g_templateNodes = nullptr;
}

HOBJ* FindHOBJTemplate(const char* name) {
  for (const Entry& e : g_registry)
    if (strcasecmp(e.name.c_str(), name) == 0) return e.h;
  return nullptr;
}

// Registers the name only; MakeTemplateHOBJ is what takes the hierarchy off the used list.
// Duplicates are not refused, and FindHOBJTemplate returns the first one added.
void AddHOBJTemplate(const char* name, HOBJ* h) {
  if (g_registry.size() >= HOBJ_TEMPLATE_COUNT) QV_FATAL("Too many unique HOBJ's");
  g_registry.push_back({name, h});
}

void MakeTemplateHOBJ(HOBJ* h) {
  // A second call would otherwise unlink from the used list a record that is not in it.
  if (h->inTemplates) return;
  hobjUnlink(hobjUsedList(), h);
  hobjPushHead(&g_templates, h);
  h->inTemplates = 1;
}

void ReleaseTemplateHOBJ(HOBJ* h) {
  if (!h->inTemplates) return;
  hobjUnlink(&g_templates, h);
  hobjPushHead(hobjUsedList(), h);
  h->inTemplates = 0;
}

// A template node holds no frame, as CloneHOBJ gives each copy its own. After
// ReleaseTemplateHOBJECT it is still without one, so RenderHOBJECTs passes over it.
void MakeTemplateHOBJECT(HOBJECT* n) {
  if (n->inTemplates) return;
  if (n->frame) qvcrdDestroy(n->frame);
  n->frame = nullptr;
  hobjUnlink(hobjectUsedList(), n);
  hobjPushHead(&g_templateNodes, n);
  n->inTemplates = 1;
}

void ReleaseTemplateHOBJECT(HOBJECT* n) {
  if (!n->inTemplates) return;
  n->frame = nullptr;
  hobjUnlink(&g_templateNodes, n);
  hobjPushHead(hobjectUsedList(), n);
  n->inTemplates = 0;
}

// Copies the nodes, then links parents, places the frames and copies the cameras, because each
// step needs the complete result of the one before. Returns null when no hierarchy can be had, but
// running out of nodes or cameras is fatal.
HOBJ* CloneHOBJ(HOBJ* t) {
  // A template without a root node (its file made none) cannot be placed: say which file.
  bool rooted = false;
  for (const HOBJECT* n = t->nodes; n && !rooted; n = n->nextSibling) rooted = !n->parent;
  if (!rooted) {
    for (const Entry& e : g_registry)
      if (e.h == t) QV_FATAL("Root HOBJECT not found in HOBJ (hmf\\%s.hmf)", e.name.c_str());
    QV_FATAL("Root HOBJECT not found in HOBJ");
  }
  HOBJ* h = AllocHOBJ();
  if (!h) return nullptr;
  h->box = t->box;
  h->animStop = t->animStop;
  h->discardable = t->discardable;
  const int userSize = hobjNodeUserSize();
  HOBJECT* last = nullptr;
  for (HOBJECT* s = t->nodes; s; s = s->nextSibling) {
    HOBJECT* n = AllocHOBJECT();
    if (!n) QV_FATAL("Unable to Clone HOBJECT - too many HOBJECTS");
    n->prevSibling = last;
    if (last) last->nextSibling = n;
    else h->nodes = n;
    last = n;
    memcpy(n->translation, s->translation, sizeof n->translation);
    memcpy(n->angles, s->angles, sizeof n->angles);
    memcpy(n->name, s->name, sizeof n->name);
    n->shape = s->shape;
    n->copied = s->copied;
    n->flags = s->flags;
    n->run = s->run;
    n->box = s->box;
    memcpy(n->relPos, s->relPos, sizeof n->relPos);
    memcpy(n->worldPos, s->worldPos, sizeof n->worldPos);
    n->owner = h;
    n->model = GetShapeModel(s->shape);
    n->lit = 1;
    if (n->user && s->user) {
      if (userSize >= static_cast<int>(sizeof(OBJATTR)))
        CopyObjAttr(static_cast<OBJATTR*>(n->user), static_cast<const OBJATTR*>(s->user));
      else
        memcpy(n->user, s->user, static_cast<size_t>(userSize));
    }
  }
  HOBJECT* n = h->nodes;
  for (HOBJECT* s = t->nodes; s; s = s->nextSibling, n = n->nextSibling) {
    if (s->parent) {
      HOBJECT* p = nodeAt(h, indexInList(t, s->parent));
      // nodeAt gives the first node for -1, so the index is tested as well as the pointer.
      if (indexInList(t, s->parent) < 0 || !p) QV_FATAL("HPARENT search failed - Nightmare!");
      n->parent = p;
      qvcrdSetParent(n->frame, p->frame);
    }
  }
  // Parents first in the frame tree, so each node is placed in its parent's axes (order 2).
  for (n = h->nodes; n; n = n->nextSibling) hobjPlaceFrame(n->frame, n->translation, n->angles, 2);
  // A pass of its own: a node may precede its parent in the list, and its world position is final
  // only when the parent is placed.
  for (n = h->nodes; n; n = n->nextSibling) RecordHOBJECTPositions(n);
  HCAM* lastCam = nullptr;
  for (HCAM* s = t->cameras; s; s = s->next) {
    HCAM* c = AllocHCAM();
    if (!c) QV_FATAL("Unable to Clone HCAM - too many HCAMS");
    c->prev = lastCam;
    c->next = nullptr;
    if (lastCam) lastCam->next = c;
    else h->cameras = c;
    lastCam = c;
    memcpy(c->translation, s->translation, sizeof c->translation);
    memcpy(c->angles, s->angles, sizeof c->angles);
    memcpy(c->name, s->name, sizeof c->name);
    const int at = s->parent ? indexInList(t, s->parent) : -1;
    HOBJECT* p = at >= 0 ? nodeAt(h, at) : nullptr;
    if (!p) QV_FATAL("unable to find HCAM parents' equivalent hobject");
    // The camera borrows its parent node's frame. FreeHCAM does not destroy it, and it is valid
    // only while that node keeps it.
    c->frame = p->frame;
  }
  SetupHOBJBox(&h->box, h);
  h->root = FindRootHOBJECT(h);
  return h;
}

void FreeHOBJTemplates() {
  while (g_templates) {
    HOBJ* h = g_templates;
    // Moved back to the used lists first, because FreeHOBJ and FreeHOBJECT unlink from there.
    ReleaseTemplateHOBJ(h);
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling) ReleaseTemplateHOBJECT(n);
    FreeHOBJ(h);
  }
  if (g_templateNodes) QV_FATAL("Not all template hobjects were released");
}
