// The file decoder: the sound layer's decoding over a file-system stream.
#include "engine/qvaudio/aedecode.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "platform/media/plmedia.h"

struct aeDecoder {
  FSHANDLE stream = 0;
  // A packed archive member cannot be streamed: it is loaded whole and read from memory.
  // A packed member is read whole and kept here, owned by the decoder: a file system shut down
  // and started again meanwhile cannot take it away.
  std::vector<uint8_t> held;
  const uint8_t* block = nullptr;
  int64_t blockSize = 0;
  int64_t blockAt = 0;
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

int memRead(void* user, uint8_t* buffer, int bytes) {
  aeDecoder* d = static_cast<aeDecoder*>(user);
  const int64_t left = d->blockSize - d->blockAt;
  const int n = static_cast<int>(left < bytes ? left : bytes);
  if (n <= 0) return 0;
  std::memcpy(buffer, d->block + d->blockAt, static_cast<size_t>(n));
  d->blockAt += n;
  return n;
}
int64_t memSeek(void* user, int64_t offset, int whence) {
  aeDecoder* d = static_cast<aeDecoder*>(user);
  const int64_t base = whence == 0 ? 0 : (whence == 1 ? d->blockAt : d->blockSize);
  if (offset < -base || offset > d->blockSize - base) return -1;
  return d->blockAt = base + offset;
}
int64_t memSize(void* user) { return static_cast<aeDecoder*>(user)->blockSize; }

void release(aeDecoder* d) {
  plmediaClose(d->media);
  if (d->stream) qvfsStreamClose(d->stream);
  delete d;
}

aeDecoder* fileOpen(const char* path, aeDecoderInfo* info) {
  aeDecoder* d = new aeDecoder;
  d->stream = qvfsStreamOpen(path, QVFS_READ);
  if (d->stream) {
    d->io = PlMediaIo{d, readFn, seekFn, sizeFn};
  } else {
    const int size = qvfsFileSize(path);
    void* loaded = size > 0 ? qvfsLoad(path, 0) : nullptr;
    if (!loaded) {
      delete d;
      return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(loaded);
    d->held.assign(bytes, bytes + size);
    qvfsUnloadAddr(loaded);
    d->block = d->held.data();
    d->blockSize = size;
    d->io = PlMediaIo{d, memRead, memSeek, memSize};
  }
  int r = 0;
  d->media = plmediaOpen(&d->io, &r);
  if (!d->media) {
    release(d);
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
  if (d) release(d);
}

const aeDecoderCalls kFileDecoder{fileOpen, fileRead, fileRewind, fileClose};
std::atomic<const aeDecoderCalls*> g_calls{&kFileDecoder};

}  // namespace

void aeSetDecoderCalls(const aeDecoderCalls* calls) { g_calls = calls ? calls : &kFileDecoder; }
const aeDecoderCalls* aeGetDecoderCalls() { return g_calls.load(); }
