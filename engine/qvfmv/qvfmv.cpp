// Video playback over the platform decoder. The decoder reads through the engine file system,
// so clips in archives play and a name can never reach the OS directly; the name is bounded and
// escapes are refused by the file system itself. A clip's sound track is decoded from a second
// reading of the same file and streamed to the sound device; its played samples are the clock
// the pictures follow, so sound and pictures stay together whatever the frame rate.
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
#include "platform/media/plmedia.h"
#include "platform/sound/plsndstream.h"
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

int fileRead(void* u, uint8_t* buffer, int bytes) { return qvfsStreamRead(static_cast<FmvFile*>(u)->h, buffer, bytes); }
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
  FmvFile* f =
      new FmvFile{0, PlVideoIo{nullptr, heldRead, heldSeek, heldSize}, std::vector<uint8_t>(bytes, bytes + size), 0};
  qvfsUnloadAddr(loaded);
  f->io.user = f;
  return f;
}

}  // namespace

// The sound track: its own reading of the clip, its decoder and a stream of four blocks.
struct FmvSound {
  FmvFile* file = nullptr;
  PlMediaIo io{};
  PlMedia* media = nullptr;
  uint32_t stream = 0;
  uint32_t rate = 0, channels = 0, blockFrames = 0;
  std::vector<int16_t> block;
  double base = 0.0;     // clip time at the stream's last stop
  bool ended = false;    // the decoder has given all its sound
  bool running = false;  // the stream was told to play
};

namespace {

// A quarter of a second a block: four of them outlast any frame of the menus.
constexpr uint32_t kBlocksPerSecond = 4;
// Pictures decoded at most in one update to catch up with the sound after a stall.
constexpr int kMaxCatchUp = 30;

void soundClose(FMV* fmv) {
  FmvSound* s = fmv->sound;
  if (!s) return;
  if (s->stream) plsndStreamDestroy(s->stream);
  plmediaClose(s->media);
  if (s->file) {
    if (s->file->h) qvfsStreamClose(s->file->h);
    delete s->file;
  }
  delete s;
  fmv->sound = nullptr;
}

// The clip's sound when it has one and a device is open; a clip without sound plays silent.
void soundOpen(FMV* fmv) {
  if (!plsndIsOpen()) return;
  FmvSound* s = new FmvSound;
  fmv->sound = s;
  s->file = openClip(fmv->desc.fileName);
  if (!s->file) {
    soundClose(fmv);
    return;
  }
  s->io = PlMediaIo{s->file->io.user, s->file->io.read, s->file->io.seek, s->file->io.size};
  int result = 0;
  s->media = plmediaOpen(&s->io, &result);
  if (!s->media) {
    if (result != PLMEDIA_ERR_FORMAT)
      QV_TRACE(1, "qvfmvOpen() - the sound of '%s' cannot be decoded (%d)\n", fmv->desc.fileName, result);
    soundClose(fmv);
    return;
  }
  PlMediaFormat f{};
  plmediaFormat(s->media, &f);
  s->rate = f.rate;
  s->channels = f.channels;
  s->blockFrames = s->rate / kBlocksPerSecond > 0 ? s->rate / kBlocksPerSecond : 1;
  const PlSndFormat sf{static_cast<uint16_t>(s->channels), 16, s->rate, static_cast<uint16_t>(s->channels * 2)};
  s->stream = plsndStreamCreate(&sf, s->blockFrames * sf.blockAlign, &result);
  if (!s->stream) {
    QV_TRACE(1, "qvfmvOpen() - no stream for the sound of '%s': %s\n", fmv->desc.fileName, plsndErrorName(result));
    soundClose(fmv);
    return;
  }
  s->block.resize(static_cast<size_t>(s->blockFrames) * s->channels);
}

uint32_t soundQueued(FmvSound* s) {
  uint32_t taken = 0, queued = 0;
  plsndStreamTakeProcessed(s->stream, &taken);
  plsndStreamQueued(s->stream, &queued);
  return queued;
}

// Tops the queue up with decoded blocks. Sound that cannot be decoded ends the sound only: the
// pictures go on.
void soundFill(FMV* fmv) {
  FmvSound* s = fmv->sound;
  for (uint32_t queued = soundQueued(s); queued < PLSND_STREAM_BLOCKS && !s->ended; ++queued) {
    uint32_t got = 0;
    if (plmediaRead(s->media, s->block.data(), s->blockFrames, &got) != PLMEDIA_OK) {
      QV_TRACE(1, "qvfmv: the sound of '%s' is corrupt; the pictures play on without it\n", fmv->desc.fileName);
      s->ended = true;
    }
    if (got == 0) {
      s->ended = true;
      break;
    }
    if (plsndStreamQueue(s->stream, s->block.data(), got * s->channels * 2) != PLSND_OK) break;
  }
}

void soundStart(FMV* fmv) {
  if (!fmv->sound) return;
  soundFill(fmv);
  plsndStreamPlay(fmv->sound->stream);
  fmv->sound->running = true;
}

void soundHold(FMV* fmv) {
  if (!fmv->sound) return;
  plsndStreamPause(fmv->sound->stream);
  fmv->sound->running = false;
}

// Empties the stream and puts the sound at the clip time given (whole samples from the start).
void soundMoveTo(FMV* fmv, double seconds) {
  FmvSound* s = fmv->sound;
  if (!s) return;
  plsndStreamStop(s->stream);
  s->running = false;
  s->ended = plmediaRewind(s->media) != PLMEDIA_OK;
  s->base = seconds > 0.0 ? seconds : 0.0;
  uint64_t skip = static_cast<uint64_t>(s->base * s->rate);
  while (skip > 0 && !s->ended) {
    uint32_t got = 0;
    const uint32_t want = skip < s->blockFrames ? static_cast<uint32_t>(skip) : s->blockFrames;
    if (plmediaRead(s->media, s->block.data(), want, &got) != PLMEDIA_OK || got == 0) s->ended = true;
    skip -= got;
  }
}

// The sound's clock, or a negative time once every sample has played (pictures then go one an
// update).
double soundClock(FMV* fmv) {
  FmvSound* s = fmv->sound;
  const uint32_t queued = soundQueued(s);
  if (s->ended && queued == 0) return -1.0;
  uint64_t frames = 0;
  plsndStreamGetPlayedFrames(s->stream, &frames);
  return s->base + static_cast<double>(frames) / s->rate;
}

int32_t roundi(double v) { return static_cast<int32_t>(std::lround(v)); }

// Ends playback on bad data: the picture stays, the clip does not play again.
void fail(FMV* fmv, int result) {
  QV_TRACE(1, "qvfmv: '%s' is corrupt or cut short (%d); playback stopped\n", fmv->desc.fileName, result);
  fmv->failed = 1;
  fmv->playing = 0;
  soundHold(fmv);
}

int decodeInto(FMV* fmv) {
  const int r = plvideoNext(fmv->video, static_cast<uint8_t*>(fmv->surface->pixels), &fmv->clock);
  if (r == PLVIDEO_OK) fmv->nextAt = fmv->clock + 1.0 / plvideoRate(fmv->video);
  return r;
}

// The pictures due: those the sound's clock has reached, or the next one for a silent clip.
int decodeDue(FMV* fmv) {
  const double now = fmv->sound ? soundClock(fmv) : -1.0;
  if (now < 0.0) return decodeInto(fmv);
  int r = PLVIDEO_OK;
  for (int n = 0; r == PLVIDEO_OK && fmv->nextAt <= now && n < kMaxCatchUp; ++n) r = decodeInto(fmv);
  return r;
}

}  // namespace

void qvfmvRects(const FMVDESC* d, int x, int y, int W, int H, int w, int h, int32_t dest[4], int32_t source[4]) {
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
  soundOpen(fmv);
  fmv->info = 1;
  *out = fmv;
  return 1;
}

int qvfmvClose(FMV* fmv) {
  if (!fmv) return 1;
  soundClose(fmv);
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
  if (FmvSound* s = fmv->sound) {
    soundFill(fmv);
    // A stall long enough to play every block stops the stream: with blocks again it goes on.
    uint32_t status = 0;
    int stopped = 0;
    plsndStreamStatus(s->stream, &status, &stopped);
    if (s->running && stopped && soundQueued(s) > 0) plsndStreamPlay(s->stream);
  }
  int r = decodeDue(fmv);
  if (r == PLVIDEO_END) {
    // The picture shown last stays on the surface: the seek decodes nothing into it.
    r = plvideoSeek(fmv->video, 0.0);
    fmv->clock = 0.0;
    fmv->nextAt = 0.0;
    soundMoveTo(fmv, 0.0);
    if (r == PLVIDEO_OK && fmv->desc.loop) {
      r = decodeInto(fmv);
      soundStart(fmv);
    } else if (r == PLVIDEO_OK) {
      fmv->playing = 0;
    }
  }
  if (r != PLVIDEO_OK) fail(fmv, r);
  return 1;
}

int qvfmvBlit(FMV* fmv, const VIEWPORT* vp) {
  if (!fmv || !vp) return 1;
  int32_t d[4], s[4];
  qvfmvRects(&fmv->desc, static_cast<int>(vp->devX), static_cast<int>(vp->devY), static_cast<int>(vp->devWidth),
             static_cast<int>(vp->devHeight), fmv->surface->width, fmv->surface->height, d, s);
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
  if (fmv->paused) soundHold(fmv);
  else soundStart(fmv);
  return 1;
}

int qvfmvSeek(FMV* fmv, int seconds) {
  if (!fmv || fmv->failed) return 1;
  const int r = plvideoSeek(fmv->video, static_cast<double>(seconds));
  if (r != PLVIDEO_OK) {
    fail(fmv, r);
    return 1;
  }
  // The picture found is handed out by the next update, which the sound's clock allows at once.
  fmv->nextAt = seconds > 0 ? static_cast<double>(seconds) : 0.0;
  soundMoveTo(fmv, fmv->nextAt);
  if (fmv->playing && !fmv->paused) soundStart(fmv);
  return 1;
}

int qvfmvStop(FMV* fmv) {
  if (!fmv || !fmv->playing) return 0;
  fmv->playing = 0;
  fmv->paused = 0;
  soundHold(fmv);  // a stopped clip plays on from here
  return 1;
}

int qvfmvPlay(FMV* fmv) {
  if (!fmv || fmv->playing || fmv->failed) return 0;
  fmv->playing = 1;
  fmv->paused = 0;
  soundStart(fmv);
  return 1;
}

void qvfmvIsPlaying(const FMV* fmv, int* out) {
  if (out) *out = fmv && fmv->playing ? 1 : 0;
}

double qvfmvSoundClock(const FMV* fmv) {
  if (!fmv || !fmv->sound) return -1.0;
  return soundClock(const_cast<FMV*>(fmv));
}

void qvIVec3Add(int32_t out[3], const int32_t a[3], const int32_t b[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) + static_cast<uint32_t>(b[i]));
}

void qvIVec3Scale(int32_t out[3], const int32_t a[3], int32_t factor) {
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) * static_cast<uint32_t>(factor));
}
