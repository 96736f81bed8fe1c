// The file decoder: the sound layer's decoding over a file-system stream.
#include "engine/qvaudio/aedecode.h"

#include <atomic>

#include "engine/qvio/qvfs.h"
#include "platform/media/plmedia.h"

struct aeDecoder {
  FSHANDLE stream = 0;
  PlMediaIo io{};
  PlMedia* media = nullptr;
};

namespace {

int readFn(void* user, uint8_t* buffer, int bytes) {
  return qvfsStreamRead(static_cast<aeDecoder*>(user)->stream, buffer, bytes);
}
int64_t seekFn(void* user, int64_t offset, int whence) {
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return qvfsStreamSeek(static_cast<aeDecoder*>(user)->stream, static_cast<int>(offset), whence);
}
int64_t sizeFn(void* user) {
  const FSHANDLE h = static_cast<aeDecoder*>(user)->stream;
  const int at = qvfsStreamSeek(h, 0, 1);
  const int end = qvfsStreamSeek(h, 0, 2);
  if (at >= 0) qvfsStreamSeek(h, at, 0);
  return end;
}

aeDecoder* fileOpen(const char* path, aeDecoderInfo* info) {
  const FSHANDLE h = qvfsStreamOpen(path, QVFS_READ);
  if (!h) return nullptr;
  aeDecoder* d = new aeDecoder;
  d->stream = h;
  d->io = PlMediaIo{d, readFn, seekFn, sizeFn};
  int r = 0;
  d->media = plmediaOpen(&d->io, &r);
  if (!d->media) {
    qvfsStreamClose(h);
    delete d;
    return nullptr;
  }
  PlMediaFormat f{};
  plmediaFormat(d->media, &f);
  // A length the file does not state is counted by decoding it once.
  if (f.frames == 0) f.frames = plmediaCountFrames(d->media);
  if (info) *info = aeDecoderInfo{f.rate, f.channels, f.frames};
  return d;
}
uint32_t fileRead(aeDecoder* d, int16_t* out, uint32_t frames) {
  uint32_t got = 0;
  plmediaRead(d->media, out, frames, &got);
  return got;
}
int fileRewind(aeDecoder* d) { return plmediaRewind(d->media); }
void fileClose(aeDecoder* d) {
  if (!d) return;
  plmediaClose(d->media);
  qvfsStreamClose(d->stream);
  delete d;
}

const aeDecoderCalls kFileDecoder{fileOpen, fileRead, fileRewind, fileClose};
std::atomic<const aeDecoderCalls*> g_calls{&kFileDecoder};

}  // namespace

void aeSetDecoderCalls(const aeDecoderCalls* calls) { g_calls = calls ? calls : &kFileDecoder; }
const aeDecoderCalls* aeGetDecoderCalls() { return g_calls.load(); }
