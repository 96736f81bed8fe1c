// Hierarchy animations: frame lists read from ".ani" scripts in two passes, optional sound lists
// from ".ans", running copies bound to a hierarchy's nodes, and the per-step update.
#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"

namespace {
// Definitions and started copies share this list. HANIM_RUNNING tells them apart: searches by name
// skip entries that carry it, and UpdateHAnims skips entries that lack it.
HANIM* g_anims = nullptr;
FrameLink* g_links = nullptr;
// A definition and its started copies point at the same frame lists, so freeing one animation
// leaves the lists alone; FreeHAnims deletes them.
FrameList* g_lists = nullptr;
uint32_t (*g_soundFind)(const char*) = nullptr;
uint32_t (*g_soundFreq)(uint32_t) = nullptr;

char* copyText(const char* s) {
  const size_t n = strlen(s);
  char* out = new char[n + 1];
  memcpy(out, s, n + 1);
  return out;
}

// The arrays start zeroed, so a list not yet read or a node not bound reads as null, and the loops
// over a link test for that.
FrameLink* makeLink(int n) {
  auto* l = new FrameLink{};
  l->n = n;
  l->lists = new FrameList*[static_cast<size_t>(n)]();
  l->nodes = new HOBJECT*[static_cast<size_t>(n)]();
  l->cursors = new int32_t[static_cast<size_t>(n)]();
  hobjPushHead(&g_links, l);
  return l;
}

void freeLink(FrameLink* l) {
  if (!l) return;
  hobjUnlink(&g_links, l);
  delete[] l->lists;
  delete[] l->nodes;
  delete[] l->cursors;
  delete l;
}

void freeList(FrameList* f) {
  hobjUnlink(&g_lists, f);
  delete[] f->frames;
  delete[] f->sounds;
  delete[] f->name;
  delete f;
}

// The end callback used when the caller gives none: returning 1 lets UpdateHAnims loop or free the
// finished animation.
int defaultEnd(HANIM*) { return 1; }

// The caller must keep k between 0 and frameCount - 1, as the index is not checked here.
void show(HOBJECT* node, const FrameList* list, int k) {
  if (node->frame) qvcrdSetLocalMatrix(node->frame, &list->frames[k]);
}

// ---- The ".ani" reader. ----

enum ListState { LS_NONE, LS_COUNTING, LS_FILLING };
// The command callbacks receive only the parser, so what they share during a load sits in this one
// record. LoadHAnim resets it before and after, and one load runs at a time.
struct AniReader {
  HANIM* anim = nullptr;
  std::string file;
  int headerCount = 0;
  int listIndex = 0;
  ListState state = LS_NONE;
  PARPOS pos{};
  // Counts the Frame lines in the counting pass, then serves as the next index to write in the
  // filling pass.
  int frames = 0;
  FrameList* list = nullptr;
  std::string name;
  // Sound lists.
  FrameList* soundList = nullptr;
  bool inSoundList = false;
  int fill = 0;
};
AniReader g_a;

[[noreturn]] void aniFatal(PARSER* p, const char* format, ...) __attribute__((format(printf, 2, 3)));
void aniFatal(PARSER* p, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  QV_FATAL("%s at %u in %s", text, static_cast<unsigned>(p->lineNumber), g_a.file.c_str());
}

void aBeginAnimation(PARSER*) { g_a.headerCount = 0; }
void aFrameListCount(PARSER*) { ++g_a.headerCount; }

void aEndAnimation(PARSER* p) {
  // A second header would drop the lists of the first.
  if (g_a.anim->link) aniFatal(p, "unable to create FrameLink definition");
  g_a.anim->link = QV_ALLOC_EXPR(makeLink(g_a.headerCount), "unable to create FrameLink definition at %d", static_cast<int>(p->lineNumber));
}

// The position is saved so that the first [EndFrameList] can return to it and read the same block
// again, this time for its values.
void aBeginFrameList(PARSER* p) {
  if (!g_a.anim->link) aniFatal(p, "FrameList must come after [BeginAnimation]");
  parGetPos(p, &g_a.pos);
  g_a.state = LS_COUNTING;
  g_a.frames = 0;
}

void aName(PARSER* p) {
  parNextToken(p);
  g_a.name = p->token;
}

// The type applies to the whole animation, not to the list it stands in. Blocks are read twice,
// which is harmless because the flags are only added.
void aType(PARSER* p) {
  parNextToken(p);
  if (strcasecmp(p->token, "LOOP") == 0) g_a.anim->flags |= HANIM_LOOP;
  else if (strcasecmp(p->token, "PINGPONG") == 0) g_a.anim->flags |= HANIM_PINGPONG;
}

// While counting, the numbers on the line stay unread; while filling, twelve floats go into the
// next matrix.
void aFrame(PARSER* p) {
  if (g_a.state == LS_NONE) aniFatal(p, "Frame without [BeginFrameList] block");
  if (g_a.state == LS_COUNTING) {
    ++g_a.frames;
    return;
  }
  if (g_a.frames >= g_a.list->frameCount) return;
  // The matrix is written as twelve consecutive floats from its first member, so MAT34 must hold
  // them without gaps.
  float* m = &g_a.list->frames[g_a.frames++].x.x;
  for (int i = 0; i < 12; ++i) m[i] = parReadFloat(p);
}

// Reached twice for each block. With three Frame lines, the first visit finds frames at 3,
// allocates three matrices, sets the index back to 0 and rewinds; the second pass then fills
// entries 0 to 2, and the second visit closes the block.
void aEndFrameList(PARSER* p) {
  if (g_a.state == LS_NONE) aniFatal(p, "[EndFrameList] without [BeginFrameList] block");
  if (g_a.state == LS_FILLING) {
    g_a.state = LS_NONE;
    g_a.list = nullptr;
    return;
  }
  if (g_a.frames == 0) aniFatal(p, "[BeginFrameList] statement without any Frames");
  FrameLink* link = g_a.anim->link;
  // The lists array was sized from the header's count, so a block beyond it has no slot to go in.
  if (g_a.listIndex >= link->n)
    aniFatal(p, "more frame lists than the header's FrameList count of %d", static_cast<int>(link->n));
  QV_ALLOC_TEXT("unable to create FrameList definition at %d", static_cast<int>(p->lineNumber));
  auto* f = new FrameList{};
  f->frameCount = g_a.frames;
  f->frames = new MAT34[static_cast<size_t>(g_a.frames)]();
  f->name = copyText(g_a.name.c_str());
  hobjPushHead(&g_lists, f);
  link->lists[g_a.listIndex++] = f;
  g_a.list = f;
  g_a.state = LS_FILLING;
  g_a.frames = 0;
  parSetPos(p, &g_a.pos);
}

const COMTABLE kAniCom[] = {{"[BeginAnimation]", aBeginAnimation}, {"FrameList", aFrameListCount},
                            {"[EndAnimation]", aEndAnimation},     {"[BeginFrameList]", aBeginFrameList},
                            {"Name", aName},                       {"Type", aType},
                            {"Frame", aFrame},                     {"[EndFrameList]", aEndFrameList},
                            {nullptr, nullptr}};

// ---- The ".ans" reader: the first pass counts, the second fills. ----

FrameList* findList(PARSER* p, const char* name) {
  FrameLink* link = g_a.anim->link;
  for (int i = 0; i < link->n; ++i)
    if (link->lists[i] && strcmp(link->lists[i]->name, name) == 0) return link->lists[i];
  // The list the sounds name belongs in the animation's own file, which may be the damaged one.
  aniFatal(p, "Sound Name not in anim %s: hmf\\%s.ani has no frame list %s", g_a.anim->name, g_a.anim->name, name);
}

// Lowers the count to the entries really stored, since s2Sound may drop some. If five Sound lines
// were counted and one names a frame outside the list, the count ends at 4 and no blank entry is
// left to be read.
void closeSoundList() {
  if (g_a.soundList && g_a.soundList->sounds) g_a.soundList->soundCount = g_a.fill;
  g_a.soundList = nullptr;
  g_a.inSoundList = false;
}

void s1Begin(PARSER* p) {
  if (g_a.inSoundList) aniFatal(p, "Syntax error in .ans");
  g_a.inSoundList = true;
  g_a.soundList = nullptr;
}

void s1Name(PARSER* p) {
  if (!g_a.inSoundList) aniFatal(p, "Sound Name outside BeginSoundList");
  parNextToken(p);
  // Here and in s2Name the list needs no null test, because findList ends in a fatal error when
  // the name is not found.
  g_a.soundList = findList(p, p->token);
  g_a.soundList->soundCount = 0;
}

void s1Sound(PARSER* p) {
  if (!g_a.soundList) aniFatal(p, "Sound before Name");
  ++g_a.soundList->soundCount;
}

void s1End(PARSER*) {
  g_a.inSoundList = false;
  g_a.soundList = nullptr;
}

void s2Begin(PARSER* p) {
  if (g_a.inSoundList) aniFatal(p, "Sytnax error in .ans");
  g_a.inSoundList = true;
  g_a.soundList = nullptr;
}

void s2Name(PARSER* p) {
  if (!g_a.inSoundList) aniFatal(p, "Sound Name outside BeginSoundList");
  parNextToken(p);
  FrameList* f = findList(p, p->token);
  delete[] f->sounds;
  f->sounds = f->soundCount > 0 ? new HANIMSOUND[static_cast<size_t>(f->soundCount)]() : nullptr;
  g_a.soundList = f;
  g_a.fill = 0;
}

// The fields come in a fixed order: frame, sound name, distance, volume, extra. All are read
// before the entry is judged.
void s2Sound(PARSER* p) {
  FrameList* f = g_a.soundList;
  if (!f) aniFatal(p, "Sound before Name");
  const int frame = parReadInt(p);
  parNextToken(p);
  char name[256];
  hobjCopyName(name, sizeof name, p->token);
  const float distance = parReadFloat(p);
  const int volume = parReadInt(p);
  const int extra = parReadInt(p);
  // Frames outside the list are dropped, negative ones as well as those past its end.
  if (frame < 0 || frame >= f->frameCount || g_a.fill >= f->soundCount) return;
  // The lookup comes after the range check, so a dropped entry does not stop the load even if its
  // sound is unknown.
  const uint32_t sound = g_soundFind(name);
  if (!sound) QV_FATAL("Can't find ssd for %s", name);
  HANIMSOUND& e = f->sounds[g_a.fill++];
  e.frame = frame;
  e.sound = sound;
  e.frequency = g_soundFreq ? static_cast<float>(g_soundFreq(sound)) : 0.0f;
  // A zero means the default here, 50 for distance and 100 for volume, so a script cannot ask for
  // either as 0.
  e.distance = distance == 0.0f ? 50.0f : distance;
  e.volume = volume == 0 ? 100 : volume;
  e.extra = extra;
  e.emitter = 0;
}

void s2End(PARSER*) { closeSoundList(); }

const COMTABLE kAns1Com[] = {{"[BeginSoundList]", s1Begin}, {"Name", s1Name}, {"Sound", s1Sound},
                             {"[EndSoundList]", s1End},     {nullptr, nullptr}};
const COMTABLE kAns2Com[] = {{"[BeginSoundList]", s2Begin}, {"Name", s2Name}, {"Sound", s2Sound},
                             {"[EndSoundList]", s2End},     {nullptr, nullptr}};

// The open parser and file are kept here so that hanimAbandonLoadForRecovery can close them when a
// load is broken off. A load that completes clears both, so neither is closed twice.
PARSER* g_open = nullptr;
FSHANDLE g_openFile = 0;

void runScript(PARSER* p, const COMTABLE* table) {
  parSetCom(p, table);
  // The first line that comes back empty ends the script.
  for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
}

void readSounds(const char* name) {
  g_a.file = std::string("hmf\\") + name + ".ans";
  FSHANDLE f = qvfsOpen(g_a.file.c_str(), QVFS_READ);
  // Sounds are optional, so a missing ".ans" file is no error.
  if (!f) return;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadHAnim - unable to open parser library");
  g_open = p;
  g_openFile = f;
  PARPOS start;
  // Both passes start from this position: the first sets each list's soundCount, which the second
  // uses to size the array.
  parGetPos(p, &start);
  g_a.inSoundList = false;
  g_a.soundList = nullptr;
  runScript(p, kAns1Com);
  parSetPos(p, &start);
  g_a.inSoundList = false;
  g_a.soundList = nullptr;
  runScript(p, kAns2Com);
  closeSoundList();
  parClose(p);
  qvfsClose(f);
  g_open = nullptr;
  g_openFile = 0;
}

void unlinkAnim(HANIM* a) { hobjUnlink(&g_anims, a); }
}  // namespace

// Takes effect for later loads. Without find the ".ans" files are not read at all; without
// frequency the entries get a frequency of 0.
void SetHAnimSoundBank(uint32_t (*find)(const char*), uint32_t (*frequency)(uint32_t)) {
  g_soundFind = find;
  g_soundFreq = frequency;
}

HANIM* FirstHAnim() { return g_anims; }

// Returns the definition already loaded under that name, ignoring case, and reads the files only
// the first time. A missing or malformed ".ani" is fatal, so callers get no null for it.
HANIM* LoadHAnim(const char* name) {
  for (HANIM* a = g_anims; a; a = a->next)
    if (!(a->flags & HANIM_RUNNING) && strcasecmp(a->name, name) == 0) return a;
  auto* def = QV_ALLOC_EXPR(new HANIM{}, "Unable to allocate space for HANIM");
  def->name = QV_ALLOC_EXPR(copyText(name), "Unable to allocate space for HANIM");
  def->end = &defaultEnd;
  hobjPushHead(&g_anims, def);
  g_a = AniReader{};
  g_a.anim = def;
  g_a.file = std::string("hmf\\") + name + ".ani";
  FSHANDLE f = qvfsOpen(g_a.file.c_str(), QVFS_READ);
  if (!f) QV_FATAL("LoadHAnim - unable to read file %s", g_a.file.c_str());
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("LoadHAnim - unable to open parser library");
  g_open = p;
  g_openFile = f;
  runScript(p, kAniCom);
  // A header count that differs from the blocks would leave lists null or past the array.
  if (!def->link) aniFatal(p, "no [EndAnimation] header before the end");
  if (g_a.listIndex != def->link->n)
    aniFatal(p, "%d frame lists where the header counts %d", g_a.listIndex, static_cast<int>(def->link->n));
  parClose(p);
  qvfsClose(f);
  g_open = nullptr;
  g_openFile = 0;
  // The sounds come after the frame lists because they are matched to them by name, and before the
  // reset because the callbacks still need g_a.anim.
  if (g_soundFind) readSounds(name);
  g_a = AniReader{};
  return def;
}

// Closes what an interrupted load left open. What it had already allocated stays on the global
// lists, where FreeHAnims finds it.
void hanimAbandonLoadForRecovery() {
  if (g_open) parClose(g_open);
  if (g_openFile) qvfsClose(g_openFile);
  g_open = nullptr;
  g_openFile = 0;
  g_a = AniReader{};
}

// A given def wins over the name, and nothing is loaded here: an unknown name returns null.
// UpdateHAnims frees the copy when it finishes or its target stops, so the caller must not keep
// the pointer past that.
HANIM* StartHAnim(HOBJ* h, const char* name, HANIM* def, int mode, HANIMEND end, uint32_t u0, uint32_t u1,
                  uint32_t u2) {
  if (!def && name) {
    for (HANIM* a = g_anims; a && !def; a = a->next)
      if (!(a->flags & HANIM_RUNNING) && strcasecmp(a->name, name) == 0) def = a;
  }
  if (!def || !def->link) return nullptr;
  auto* c = new HANIM{};
  c->flags = HANIM_RUNNING | (def->flags & (HANIM_LOOP | HANIM_PINGPONG));
  c->mode = mode;
  c->user[0] = u0;
  c->user[1] = u1;
  c->user[2] = u2;
  c->name = copyText(def->name);
  // The copy holds its own array of the (global) frame lists, so that freeing the definition
  // first leaves it nothing dead.
  c->link = makeLink(def->link->n);
  for (int i = 0; i < def->link->n; ++i) c->link->lists[i] = def->link->lists[i];
  c->end = end ? end : &defaultEnd;
  hobjPushHead(&g_anims, c);
  BindHAnim(h, c);
  return c;
}

// Clearing the flag pauses the animation: it keeps its frame, and both UpdateHAnims and
// SetHAnimFrame pass it by.
void SetHAnimRunning(HANIM* a, int flag) {
  if (!a) return;
  if (flag & 1) a->flags |= HANIM_RUNNING;
  else a->flags &= ~static_cast<uint32_t>(HANIM_RUNNING);
}

// Each list takes the first node whose name contains the list's name, case included, so "Door"
// also matches "LeftDoor2". Nodes without a parent are passed over. A null h unbinds everything,
// and the result is the number of lists bound.
int BindHAnim(HOBJ* h, HANIM* a) {
  int bound = 0;
  FrameLink* l = a->link;
  for (int i = 0; i < l->n; ++i) {
    l->nodes[i] = nullptr;
    if (!h || !l->lists[i]) continue;
    for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
      if (n->parent && strstr(n->name, l->lists[i]->name)) {
        l->nodes[i] = n;
        ++bound;
        break;
      }
    }
  }
  a->target = h;
  return bound;
}

void SetHAnimFrame(HANIM* a, int frame) {
  if (!a || !(a->flags & HANIM_RUNNING)) return;
  if (a->target && a->target->animStop) return;
  if (frame < 0) frame = 0;
  FrameLink* l = a->link;
  for (int i = 0; i < l->n; ++i) {
    if (!l->nodes[i] || !l->lists[i]) continue;
    a->frame = frame;
    const int last = l->lists[i]->frameCount - 1;
    // Each list is held to its own last frame: frame 12 shows matrix 9 of a ten-frame list while a
    // longer one shows its matrix 12.
    show(l->nodes[i], l->lists[i], frame < last ? frame : last);
  }
}

void UpdateHAnims(int ticks) {
  for (HANIM* a = g_anims; a;) {
    // Taken first, because the animation may be deleted before the loop moves on.
    HANIM* next = a->next;
    if (!(a->flags & HANIM_RUNNING)) {
      a = next;
      continue;
    }
    if (a->target && a->target->animStop) {
      FreeHAnim(a);
      a = next;
      continue;
    }
    // Stays true only if no bound list still has frames to show, so the longest list decides the
    // end. An animation with nothing bound finishes at its first update.
    bool finished = true;
    FrameLink* l = a->link;
    const int t = a->frame;
    for (int i = 0; i < l->n; ++i) {
      HOBJECT* node = l->nodes[i];
      const FrameList* f = l->lists[i];
      if (!node || !f) continue;
      const int c = f->frameCount;
      if (a->mode == 0 || a->mode == 2) {
        if (t >= c) {
          a->overshoot = t - c;
          show(node, f, c - 1);
        } else {
          show(node, f, t);
          finished = false;
        }
      } else if (a->mode == 1) {
        // Mode 1 plays backwards. With ten frames, t = 0 shows matrix 9 and t = 9 shows matrix 0;
        // t = 10 gives -1, which means the list is done.
        const int k = c - t - 1;
        if (k < 0) {
          a->overshoot = t - c;
          show(node, f, 0);
        } else {
          show(node, f, k);
          finished = false;
        }
      }
    }
    // The sum is made in 64 bits and clamped, so it cannot overflow, and negative ticks cannot
    // push the frame below 0, where it would index before the matrices.
    const long long advanced = static_cast<long long>(a->frame) + ticks;
    a->frame = advanced > INT_MAX ? INT_MAX : advanced < 0 ? 0 : static_cast<int>(advanced);
    // A callback that returns 0 keeps the animation on its final pose and is asked again at the
    // next update. One that frees the animation itself must return 0, since it is used again after
    // any other answer.
    if (finished && a->end(a)) {
      if (a->flags & HANIM_LOOP) {
        // The first list sets the loop length, and the excess is carried over: with ten frames,
        // frame 12 goes on at 2. If one subtraction is not enough, as with 25, it restarts at 0.
        const int c0 = l->n > 0 && l->lists[0] ? l->lists[0]->frameCount : 0;
        if (a->frame >= c0) a->frame -= c0;
        if (a->frame >= c0) a->frame = 0;
      } else {
        FreeHAnim(a);
      }
    }
    a = next;
  }
}

void FreeHAnim(HANIM* a) {
  if (!a) return;
  unlinkAnim(a);
  freeLink(a->link);
  delete[] a->name;
  delete a;
}

void FreeHAnims() {
  while (g_anims) FreeHAnim(g_anims);
  while (g_links) freeLink(g_links);
  // Sound entries hold no emitter (sounds are never started from them), so none is destroyed.
  while (g_lists) freeList(g_lists);
}
