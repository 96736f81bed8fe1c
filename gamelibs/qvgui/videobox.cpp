// Video boxes: a clip played through the engine's video layer into a viewport moved onto the box,
// optionally looping, with a game function called when it ends.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfmv/qvfmv.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

void videoBoxDraw(gadget* g) {
  GVIDEOBOX* v = guiCast<GVIDEOBOX>(g);
  // Nothing is touched unless bit 0 of playing is set and a video is open, so a clip that has
  // ended or was stopped leaves the box undrawn and the current viewport as it was.
  if (g->width < 1 || g->height < 1 || !(v->playing & 1) || !v->video) return;
  GUIRECT r;
  guiGetGadgetScreenRect(g, &r);
  if (r.right <= 0 || r.bottom <= 0 || r.left >= qvScreenWidth || r.top >= qvScreenHeight) return;
  if (qvvpGetCurrent()) qvvpEnd();
  if (g->viewport) {
    const QVRECT rect{r.left, r.top, r.right, r.bottom};
    qvvpSetRect(g->viewport, &rect);
    if (qvvpBegin(g->viewport)) {
      qvfmvUpdate(v->video);
      qvfmvBlit(v->video, g->viewport);
      qvvpEnd();
    }
  }
  // The end is looked for after the update and blit. The bit is cleared before onEnd runs, so a
  // function that starts the clip again through guiVideoBoxSetState keeps the bit it has just set.
  int playing = 0;
  qvfmvIsPlaying(v->video, &playing);
  if (!playing) {
    v->playing &= ~1u;
    v->onEnd(g);
  }
  if (v->view2d) qvvpBegin(v->view2d);
  vportSetCurrent(guiGetVirtualScreen());
}

void videoBoxDestroy(gadget* g) {
  GVIDEOBOX* v = guiCast<GVIDEOBOX>(g);
  if (v->video) qvfmvClose(v->video);
  v->video = nullptr;
  if (v->view2d) qvvpDestroy(v->view2d);
  if (g->viewport) qvvpDestroy(g->viewport);
  v->view2d = nullptr;
  g->viewport = nullptr;
  guiDestroyGadgetDefault(g);
}

gadget* makeVideoBox(gadget* parent) {
  GVIDEOBOX* v = static_cast<GVIDEOBOX*>(guiAllocGadget(parent, GUI_VIDEOBOX));
  if (!v) return nullptr;
  v->draw = &videoBoxDraw;
  v->destroy = &videoBoxDestroy;
  // The draw calls onEnd without a null test, so it starts as the function that does nothing.
  v->onEnd = &guiDoNothing;
  v->view2d = ctlWholeScreenViewport();
  v->viewport = ctlWholeScreenViewport();
  return v;
}

// Opening copies the loop setting into the clip and state 1 then clears it, so LOOPCLIP must stand
// before SETCLIP in the block to affect the clip opened here.
void kwSetClip(PARSER* p) {
  GVIDEOBOX* v = ctlCurrent<GVIDEOBOX>(p);
  guiVideoBoxSetClip(v, ctlWord(p).c_str());
  guiVideoBoxSetState(v, 1);
}
void kwLoopClip(PARSER* p) { ctlCurrent<GVIDEOBOX>(p)->loop = 1; }
void kwOnEnd(PARSER* p) { ctlCurrent<GVIDEOBOX>(p)->onEnd = ctlFunction(p); }

const COMTABLE kTable[] = {{"SETCLIP", kwSetClip}, {"LOOPCLIP", kwLoopClip}, {"ONEND", kwOnEnd}, {nullptr, nullptr}};
}  // namespace

void guiVideoBoxSetClip(GVIDEOBOX* v, const char* name) {
  // With a video already open the name is not looked at: the same clip is rewound and played.
  if (v->video) {
    qvfmvSeek(v->video, 0);
    qvfmvPlay(v->video);
    return;
  }
  v->clipName = name ? name : "";
  FMVDESC desc{};
  // The video layer takes at most 255 characters; a longer name is refused, never cut to another.
  if (v->clipName.empty() || v->clipName.size() >= sizeof desc.fileName) {
    QV_TRACE(0, "guiVideoBoxSetClip - no clip name, or one past %zu characters", sizeof desc.fileName - 1);
    return;
  }
  // The size test above leaves room for the closing null, which the + 1 copies.
  memcpy(desc.fileName, v->clipName.c_str(), v->clipName.size() + 1);
  desc.loop = v->loop;
  memcpy(desc.dest, v->dest, sizeof desc.dest);
  memcpy(desc.source, v->source, sizeof desc.source);
  if (!qvfmvOpen(&v->video, &desc)) v->video = nullptr;
}

void guiVideoBoxSetState(GVIDEOBOX* v, int state) {
  if (!v->video) return;
  switch (state) {
    case 0:
      qvfmvStop(v->video);
      v->playing &= ~1u;
      break;
    case 1:
      // Clips opened later start without the loop; the open clip keeps the loop it was opened with.
      v->loop = 0;
      qvfmvPause(v->video, 0);
      qvfmvPlay(v->video);
      v->playing |= 1;
      break;
    // Pausing leaves the playing bit set, unlike state 0, so the next draw still updates the
    // video.
    case 2: qvfmvPause(v->video, 1); break;
    default: break;
  }
}

void guiInstallVideoBox() { guiSetTypeTable(GUI_VIDEOBOX, "VIDEOBOX", kTable, &makeVideoBox); }
