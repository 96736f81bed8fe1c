// Environment zone boxes: read from the environment layers' object lines, kept in fixed tables,
// asked which of them hold a point.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvcolbox.h"
#include "engine/qvscene/qvscene.h"
#include "game/collision/collision.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gseffects/fx.h"

namespace {
// Reads zone boxes from object lines into fixed tables and reports which of them hold a point.
// Each loaded box takes a slot in the box table and one in its kind's table, and its record
// pointer leads into the latter, so all the counts must be reset together. Each box has a frame
// under the root frame, and a query moves the point into that frame before comparing it with the
// bounds. The box table owns the lists and frames, which FreeEnvColBoxes gives back before it
// resets the counts.
struct Tables {
  ENVCOLBOX boxes[ENVCOL_MAXBOXES];
  ENVSHADOW shadows[ENVCOL_MAXSHADOWS];
  ENVLIGHT lights[ENVCOL_MAXLIGHTS];
  ENVDIRLIGHT dirLights[ENVCOL_MAXDIRLIGHTS];
  ENVEFFECT effects[ENVCOL_MAXEFFECTS];
  int numBoxes, numShadows, numLights, numDirLights, numEffects;
};
Tables g_t;

// Any other word, even an empty one, gives the default, so a misspelt environment still loads.
uint32_t environmentOf(const char* word) {
  if (strcasecmp(word, "EAX_TUNNEL") == 0) return ENVCOL_EAX_TUNNEL;
  if (strcasecmp(word, "EAX_HANGER") == 0) return ENVCOL_EAX_HANGER;
  return ENVCOL_EAX_DEFAULT;
}

// Reads the next token when it is the given word (any case); otherwise leaves it to be read again.
void skipOptionalWord(PARSER* p, const char* word) {
  // Only the position is put back; the parser's token keeps the word that was looked at until the
  // next read.
  int16_t at = p->tokenPos;
  parNextToken(p);
  if (strcasecmp(p->token, word) != 0) p->tokenPos = at;
}

// A box that fails after its file was read gives back what it took, so that the slot taken
// again by the next box leaks nothing.
int fail(COLLISIONBOX* list, CRD* frame) {
  if (frame) qvcrdDestroy(frame);
  if (list) FreeMem(list);
  return 0;
}
}  // namespace

// The line is read strictly in order: name, three fields, position, angles, two fields, kind, then
// the kind's own values. A return before the fields are read leaves the rest of the line unread.
int LoadEnvColBox(PARSER* p) {
  if (g_t.numBoxes >= ENVCOL_MAXBOXES) {
    QV_TRACE(2, "LoadEnvColBox() - Maximum environment collision boxes reached");
    return 0;
  }
  char path[PMAX_TOKEN_LENGTH + 16];
  // The path is built before any further read, because the next token replaces the name. A token
  // "zone1" gives "box\zone1.box".
  snprintf(path, sizeof path, "box\\%s.box", p->token);
  COLLISIONBOX* list = LoadCollisionBoxes(path);
  if (!list) {
    QV_TRACE(2, "LoadEnvColBox() - Failed to load collision box '%s'", path);
    return 0;
  }
  for (int i = 0; i < 3; ++i) parNextToken(p);  // three fields the boxes do not use
  skipOptionalWord(p, "at");
  float pos[3];
  for (float& v : pos) v = parReadFloat(p);
  skipOptionalWord(p, "rot");
  int32_t angles[3];
  for (int32_t& a : angles) a = parReadInt(p);
  parNextToken(p);  // two more fields the boxes do not use
  parNextToken(p);
  parNextToken(p);  // the kind word
  char kind[PMAX_TOKEN_LENGTH];
  snprintf(kind, sizeof kind, "%s", p->token);

  CRD* root = GetHOBJRootFrame();
  // The root frame must exist before the layers are read; without it every box is refused.
  CRD* frame = root ? crdCreate(root) : nullptr;
  if (!frame) {
    QV_TRACE(2, "LoadEnvColBox() - Failed to create CRD");
    return fail(list, nullptr);
  }
  qvcrdTranslate(frame, pos[0], pos[1], pos[2]);
  qvcrdRotate(frame, root, angles[0], angles[1], angles[2]);

  // The slot is filled in place but does not count until numBoxes rises at the end, so a box that
  // fails is simply overwritten by the next one.
  ENVCOLBOX& box = g_t.boxes[g_t.numBoxes];
  if (strcasecmp(kind, "SHADOW") == 0) {
    // A kind's table can fill before the box table does: the 101st shadow is refused even when box
    // slots remain.
    if (g_t.numShadows >= ENVCOL_MAXSHADOWS) {
      QV_TRACE(2, "LoadEnvColBox() - Failed to load collision box '%s'", path);
      return fail(list, frame);
    }
    parNextToken(p);
    // The record slot is taken only after the last check that can fail, which keeps the kind's
    // count in step with the boxes added.
    ENVSHADOW& r = g_t.shadows[g_t.numShadows++];
    r = ENVSHADOW{0, environmentOf(p->token)};
    box.kind = ENVCOL_SHADOW;
    box.record = &r;
  } else if (strcasecmp(kind, "EFFECT") == 0) {
    if (g_t.numEffects >= ENVCOL_MAXEFFECTS) {
      QV_TRACE(2, "LoadEnvColBox() - Failed to load collision box '%s'", path);
      return fail(list, frame);
    }
    parNextToken(p);
    // The effect is found by name at load time, so its definition must be known by then. The
    // record only borrows the pointer, and freeing the boxes leaves the effect alone.
    EFFECT* effect = fxFindEffectDef(p->token);
    if (!effect) {
      QV_TRACE(2, "LoadEnvColBox() - Failed to find effect definition '%s'", p->token);
      return fail(list, frame);
    }
    ENVEFFECT& r = g_t.effects[g_t.numEffects++];
    r.effect = effect;
    for (double& v : r.position) v = parReadFloat(p);
    box.kind = ENVCOL_EFFECT;
    box.record = &r;
  } else if (strcasecmp(kind, "DIRLIGHT") == 0) {
    if (g_t.numDirLights >= ENVCOL_MAXDIRLIGHTS) {
      QV_TRACE(2, "LoadEnvColBox() - Failed to load collision box '%s'", path);
      return fail(list, frame);
    }
    ENVDIRLIGHT& r = g_t.dirLights[g_t.numDirLights++];
    // Six values come before the environment word here, three for a light and none for a shadow.
    for (float& v : r.values) v = parReadFloat(p);
    parNextToken(p);
    r.environment = environmentOf(p->token);
    box.kind = ENVCOL_DIRLIGHT;
    box.record = &r;
  } else if (strcasecmp(kind, "LIGHT") == 0) {
    if (g_t.numLights >= ENVCOL_MAXLIGHTS) {
      QV_TRACE(2, "LoadEnvColBox() - Failed to load collision box '%s'", path);
      return fail(list, frame);
    }
    ENVLIGHT& r = g_t.lights[g_t.numLights++];
    for (float& v : r.values) v = parReadFloat(p);
    parNextToken(p);
    r.environment = environmentOf(p->token);
    box.kind = ENVCOL_LIGHT;
    box.record = &r;
  } else {
    QV_TRACE(2, "LoadEnvColBox() - Unknown environment collision box ID '%s'", kind);
    return fail(list, frame);
  }
  box.boxes = list;
  box.frame = frame;
  ++g_t.numBoxes;
  return 1;
}

void QueryEnvColBoxes(const VEC3* point, ENVCOLCALLBACK callback) {
  if (!point || !callback) return;
  for (int i = 0; i < g_t.numBoxes; ++i) {
    const ENVCOLBOX& b = g_t.boxes[i];
    if (!b.boxes || !b.frame) continue;
    VEC3 local;
    // In the box's own space its faces lie along the axes, so a turned box needs only the plain
    // range test below.
    qvVecTransform(&local, point, qvcrdGetInverseMatrix(b.frame));
    const float c[3] = {local.x, local.y, local.z};
    bool inside = true;
    // Only the first box of the list is tested. With bounds 0 to 10 on each axis, (5, 5, 5) is
    // inside and (0, 5, 5) is not. Where boxes overlap, the callback runs once for each.
    for (int k = 0; k < 3 && inside; ++k) inside = b.boxes->min[k] < c[k] && c[k] < b.boxes->max[k];
    if (inside) callback(b.kind, b.record);
  }
}

void FreeEnvColBoxes() {
  for (int i = 0; i < g_t.numBoxes; ++i) {
    ENVCOLBOX& b = g_t.boxes[i];
    if (b.boxes) FreeMem(b.boxes);
    if (b.frame) qvcrdDestroy(b.frame);
    // Clearing the entry leaves no pointer to the freed list or frame in the table.
    b = ENVCOLBOX{};
  }
  ResetEnvColBoxes();
}

void ResetEnvColBoxes() {
  // This frees nothing, so a table that still holds boxes must go through FreeEnvColBoxes instead,
  // or their lists and frames are lost. Old records stay in memory until later loads overwrite
  // them.
  g_t.numBoxes = g_t.numShadows = g_t.numLights = g_t.numDirLights = g_t.numEffects = 0;
}

int GetNumEnvColBoxes() { return g_t.numBoxes; }
const ENVCOLBOX* GetEnvColBox(int index) {
  // The pointer leads into the table itself, so it should not be kept past a free or reset, after
  // which the slot may hold another box.
  return index >= 0 && index < g_t.numBoxes ? &g_t.boxes[index] : nullptr;
}
