// The GUI's own mouse cursors: read from cursor files, found by name and drawn over every window.
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/guiint.h"
#include "platform/window/plwin.h"

namespace {
// Parses CURSOR entries from a .cur file into a linked list, looks them up by name and draws the
// chosen one at the mouse. New entries go to the head and lookup starts there, so a later
// duplicate name hides an earlier one. The list owns its records, while g_current only points into
// it. Drawing hides the system's pointer, and guiShowSystemCursor brings it back.
GUICURSOR* g_cursors = nullptr;  // newest first
GUICURSOR* g_current = nullptr;
std::string g_fileName;
bool g_systemHidden = false;  // the system's pointer is hidden while the GUI draws its own

void kwCursor(PARSER* p) {
  const short line = static_cast<short>(p->lineNumber);
  auto* c = qvTryNew<GUICURSOR>();
  if (!c) QV_FATAL("Unable to alloc Cursor at %hd", line);
  // Linked before anything else can fail, so that a fatal report leaves nothing unowned.
  c->next = g_cursors;
  if (g_cursors) g_cursors->prev = c;
  g_cursors = c;
  parNextToken(p);
  std::string material;
  {
    QV_ALLOC_TEXT("unable to alloc name at %hd", line);
    c->name = p->token;
    parNextToken(p);
    material = p->token;
  }
  // Separate declarators are initialised left to right, so the reads follow the order of the
  // values in the file.
  const float left = parReadFloat(p), top = parReadFloat(p), right = parReadFloat(p), bottom = parReadFloat(p);
  c->hotX = parReadInt(p);
  c->hotY = parReadInt(p);
  c->width = parReadInt(p);
  c->height = parReadInt(p);
  c->picture.material = guiLoadMaterial(material.c_str());
  // The file gives left, top, right, bottom, but the slot stores v before u: 0 0 0.5 1 becomes {0,
  // 0, 1, 0.5}.
  c->picture.texRect[0] = top;
  c->picture.texRect[1] = left;
  c->picture.texRect[2] = bottom;
  c->picture.texRect[3] = right;
}

struct FileGuard {
  FSHANDLE file = 0;
  PARSER* p = nullptr;
  ~FileGuard() {
    // The parser was opened on the file handle, so it is closed first.
    if (p) parClose(p);
    if (file) qvfsClose(file);
    qvmatSetTexturesFullDetail(0);
  }
};
}  // namespace

void guiOpenCursors(const char* name) {
  FileGuard guard;
  qvmatSetTexturesFullDetail(1);
  g_fileName = std::string("gui\\") + (name ? name : "") + ".cur";
  guard.file = qvfsOpen(g_fileName.c_str(), QVFS_READ);
  if (!guard.file) QV_FATAL("guiOpenCursors - unable to open file %s", g_fileName.c_str());
  guard.p = parOpen(guard.file);
  if (!guard.p) QV_FATAL("guiOpenCursors - unable to open parser library");
  static const COMTABLE kTable[] = {{"CURSOR", kwCursor}, {nullptr, nullptr}};
  parSetCom(guard.p, kTable);
  for (parReadLine(guard.p); guard.p->line[0]; parReadLine(guard.p)) parNextCom(guard.p);
  // No cursor is selected after a load; one must be set before guiDrawCursor draws anything.
  g_current = nullptr;
}

void guiShowSystemCursor() {
  if (!g_systemHidden) return;
  plwinShowCursor(1);
  g_systemHidden = false;
}

void guiFreeCursors() {
  while (g_cursors) {
    GUICURSOR* next = g_cursors->next;
    // Deleting the record does not release the slot's material, since GADGETMAT has no destructor
    // for it.
    guiSlotEmpty(&g_cursors->picture);
    delete g_cursors;
    g_cursors = next;
  }
  // The records are gone, so a kept pointer would dangle.
  g_current = nullptr;
}

GUICURSOR* guiFindCursor(const char* name) {
  for (GUICURSOR* c = g_cursors; c; c = c->next)
    if (guiSameName(c->name.c_str(), name)) return c;
  return nullptr;
}

void guiSetCursor(GUICURSOR* cursor) { g_current = cursor; }
// An unknown name selects null, which stops the drawing.
void guiSetCursorByName(const char* name) { g_current = guiFindCursor(name); }
GUICURSOR* guiGetCursor() { return g_current; }

void guiDrawCursor(int32_t mouseX, int32_t mouseY) {
  if (!g_current || !vportGetCurrent()) return;
  // The flag limits this to one hide call until guiShowSystemCursor resets it.
  if (!g_systemHidden) {
    plwinShowCursor(0);
    g_systemHidden = true;
  }
  // Widened to the whole virtual screen, as a clip left by a gadget could cut the cursor.
  vportSetClipRect(qvvpGetCurrent(), 0, 0, guiVirtualWidth(), guiVirtualHeight());
  // With the mouse at x 100 and hotX 4, the picture's left edge goes to 96.
  guiDrawMat(&g_current->picture, mouseX - g_current->hotX, mouseY - g_current->hotY, g_current->width,
             g_current->height);
}
