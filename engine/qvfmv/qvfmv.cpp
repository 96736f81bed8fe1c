// Video playback over the platform decoder. The decoder reads through the engine file system,
// so clips in archives play and a name can never reach the OS directly; the name is bounded and
// escapes are refused by the file system itself.
#include "engine/qvfmv/qvfmv.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/bltmgr.h"
#include "platform/video/plvideo.h"

// The clip's bytes: a stream handle, or the whole member when the archive keeps it packed (a
// packed member cannot be streamed, and clips are small enough to hold).
struct FmvFile {
  FSHANDLE h;
  PlVideoIo io;
  std::vector<uint8_t> held;
  int64_t at;
};

namespace {

int fileRead(void* u, uint8_t* buffer, int bytes) {
  return qvfsStreamRead(static_cast<FmvFile*>(u)->h, buffer, bytes);
}
int64_t fileSeek(void* u, int64_t offset, int whence) {
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return qvfsStreamSeek(static_cast<FmvFile*>(u)->h, static_cast<int>(offset), whence);
}
int64_t fileSize(void* u) {
  FmvFile* f = static_cast<FmvFile*>(u);
  const int at = qvfsStreamSeek(f->h, 0, 1);
  const int end = qvfsStreamSeek(f->h, 0, 2);
  qvfsStreamSeek(f->h, at, 0);
  return end;
}

int heldRead(void* u, uint8_t* buffer, int bytes) {
  FmvFile* f = static_cast<FmvFile*>(u);
  const int64_t left = static_cast<int64_t>(f->held.size()) - f->at;
  const int n = static_cast<int>(bytes < left ? bytes : left);
  if (n <= 0) return 0;
  std::memcpy(buffer, f->held.data() + f->at, static_cast<size_t>(n));
  f->at += n;
  return n;
}
int64_t heldSeek(void* u, int64_t offset, int whence) {
  FmvFile* f = static_cast<FmvFile*>(u);
  const int64_t size = static_cast<int64_t>(f->held.size());
  const int64_t base = whence == 0 ? 0 : whence == 1 ? f->at : size;
  if (offset < -size || offset > size) return -1;
  const int64_t to = base + offset;
  if (to < 0 || to > size) return -1;
  f->at = to;
  return to;
}
int64_t heldSize(void* u) { return static_cast<int64_t>(static_cast<FmvFile*>(u)->held.size()); }

// The clip through a stream when the file system can stream it, else loaded whole; null with a
// trace when it is nowhere or refused.
FmvFile* openClip(const char* name) {
  if (FSHANDLE h = qvfsStreamOpen(name, QVFS_READ)) {
    FmvFile* f = new FmvFile{h, PlVideoIo{nullptr, fileRead, fileSeek, fileSize}, {}, 0};
    f->io.user = f;
    return f;
  }
  const int size = qvfsFileSize(name);
  void* loaded = size > 0 ? qvfsLoad(name, 0) : nullptr;
  if (!loaded) {
    QV_TRACE(1, "qvfmvOpen() - cannot open '%s'\n", name);
    return nullptr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(loaded);
  FmvFile* f = new FmvFile{0, PlVideoIo{nullptr, heldRead, heldSeek, heldSize},
                           std::vector<uint8_t>(bytes, bytes + size), 0};
  qvfsUnloadAddr(loaded);
  f->io.user = f;
  return f;
}

int32_t roundi(double v) { return static_cast<int32_t>(std::lround(v)); }

// Ends playback on bad data: the picture stays, the clip does not play again.
void fail(FMV* fmv, int result) {
  QV_TRACE(1, "qvfmv: '%s' is corrupt or cut short (%d); playback stopped\n", fmv->desc.fileName,
           result);
  fmv->failed = 1;
  fmv->playing = 0;
}

int decodeInto(FMV* fmv) {
  return plvideoNext(fmv->video, static_cast<uint8_t*>(fmv->surface->pixels), &fmv->clock);
}

}  // namespace

void qvfmvRects(const FMVDESC* d, int x, int y, int W, int H, int w, int h, int32_t dest[4],
                int32_t source[4]) {
  dest[0] = roundi(W * d->dest[0] * 0.01) + x;
  dest[2] = roundi(W * d->dest[2] * 0.01) + dest[0];
  dest[1] = roundi(H * d->dest[1] * 0.01) + y;
  dest[3] = roundi(H * d->dest[3] * 0.01) + dest[1];
  source[0] = roundi(w * d->source[0] * 0.01);
  source[2] = roundi(w * d->source[2] * 0.01) + source[0];
  source[1] = roundi(h * d->source[1] * 0.01);
  source[3] = roundi(h * d->source[3] * 0.01) + source[1];
}

int qvfmvOpen(FMV** out, const FMVDESC* desc) {
  if (!out || !desc) return 0;
  *out = nullptr;
  FMV* fmv = static_cast<FMV*>(GetMem(sizeof(FMV)));
  if (!fmv) return 0;
  std::memset(fmv, 0, sizeof(FMV));
  fmv->desc = *desc;
  fmv->desc.fileName[sizeof fmv->desc.fileName - 1] = '\0';  // the caller's copy may be unterminated
  fmv->file = openClip(fmv->desc.fileName);
  if (!fmv->file) {
    FreeMem(fmv);
    return 0;
  }
  int result = 0;
  fmv->video = plvideoOpen(&fmv->file->io, &result);
  if (!fmv->video) {
    QV_TRACE(1, "qvfmvOpen() - '%s' is no clip the decoder knows (%d)\n", fmv->desc.fileName, result);
    qvfmvClose(fmv);
    return 0;
  }
  const int w = plvideoWidth(fmv->video), hgt = plvideoHeight(fmv->video);
  BLTDESC bd{w, hgt, 0, 32, GetMem(static_cast<uint32_t>(w * hgt * 4))};
  if (!bd.pixels) {
    qvfmvClose(fmv);
    return 0;
  }
  bltCreateSurface(&bd, &fmv->surface);  // the record owns the pixels from here on
  std::memset(bd.pixels, 0, static_cast<size_t>(w * hgt * 4));
  fmv->info = 1;
  *out = fmv;
  return 1;
}

int qvfmvClose(FMV* fmv) {
  if (!fmv) return 1;
  if (fmv->surface) bltDestroySurface(fmv->surface);
  plvideoClose(fmv->video);
  if (fmv->file) {
    if (fmv->file->h) qvfsStreamClose(fmv->file->h);
    delete fmv->file;
  }
  FreeMem(fmv);
  return 1;
}

int qvfmvUpdate(FMV* fmv) {
  if (!fmv || !fmv->playing) return 0;
  if (fmv->paused) return 1;
  int r = decodeInto(fmv);
  if (r == PLVIDEO_END) {
    // The picture shown last stays on the surface: the seek decodes nothing into it.
    r = plvideoSeek(fmv->video, 0.0);
    fmv->clock = 0.0;
    if (r == PLVIDEO_OK && fmv->desc.loop) r = decodeInto(fmv);
    else if (r == PLVIDEO_OK) fmv->playing = 0;
  }
  if (r != PLVIDEO_OK) fail(fmv, r);
  return 1;
}

int qvfmvBlit(FMV* fmv, const VIEWPORT* vp) {
  if (!fmv || !vp) return 1;
  int32_t d[4], s[4];
  qvfmvRects(&fmv->desc, static_cast<int>(vp->devX), static_cast<int>(vp->devY),
             static_cast<int>(vp->devWidth), static_cast<int>(vp->devHeight), fmv->surface->width,
             fmv->surface->height, d, s);
  BLTMGRSURFACE screen{};
  screen.kind = 1;
  const BLTRECT to{d[0], d[1], d[2] - d[0], d[3] - d[1]}, from{s[0], s[1], s[2] - s[0], s[3] - s[1]};
  if (to.w <= 0 || to.h <= 0 || from.w <= 0 || from.h <= 0) return 1;
  bltBlit(&screen, &to, fmv->surface, &from);
  return 1;
}

int qvfmvPause(FMV* fmv, int pause) {
  if (!fmv || !fmv->playing) return 0;
  fmv->paused = pause ? 1 : 0;
  return 1;
}

int qvfmvSeek(FMV* fmv, int seconds) {
  if (!fmv || fmv->failed) return 1;
  const int r = plvideoSeek(fmv->video, static_cast<double>(seconds));
  if (r != PLVIDEO_OK) fail(fmv, r);
  return 1;
}

int qvfmvStop(FMV* fmv) {
  if (!fmv || !fmv->playing) return 0;
  fmv->playing = 0;
  fmv->paused = 0;
  return 1;
}

int qvfmvPlay(FMV* fmv) {
  if (!fmv || fmv->playing || fmv->failed) return 0;
  fmv->playing = 1;
  fmv->paused = 0;
  return 1;
}

void qvfmvIsPlaying(const FMV* fmv, int* out) {
  if (out) *out = fmv && fmv->playing ? 1 : 0;
}
