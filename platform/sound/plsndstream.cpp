// Streamed voices over OpenAL Soft: a source, four queued buffers, blocks converted to 16-bit
// stereo played on direct channels so that the rendered samples are the file's own.
#include "platform/sound/plsndstream.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Handles are slot index plus one, so valid ones run from 1 to 64 and 0 is left to mean no stream.
constexpr uint32_t kMaxStreams = 64;

// Between calls each of the four buffers is either among the first freeCount entries of freeList
// or queued on the source. A slot goes back to unused by being assigned a fresh Stream.
struct Stream {
  bool used = false;
  PlSndFormat format{};
  uint32_t blockBytes = 0;
  ALuint source = 0;
  ALuint buffers[PLSND_STREAM_BLOCKS] = {};
  ALuint freeList[PLSND_STREAM_BLOCKS] = {};
  uint32_t freeCount = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t hz = 0;
  uint32_t playedBlocks = 0;  // blocks taken back since the last Stop
  // Conversion space for one block, kept between calls so that its memory is reused.
  std::vector<int16_t> scratch;
};

// Guards g_streams. The helpers below take no lock and expect the caller to hold it; the mutex is
// not recursive, so the public functions must not call one another.
std::mutex g_lock;
Stream g_streams[kMaxStreams];

// Codes not listed, AL_INVALID_OPERATION among them, become PLSND_ERR_INVALID_OPERATION. Callers
// test the result as a condition, which relies on PLSND_OK being zero.
int fromAl(ALenum e) {
  switch (e) {
    case AL_NO_ERROR: return PLSND_OK;
    case AL_INVALID_NAME: return PLSND_ERR_INVALID_NAME;
    case AL_INVALID_ENUM: return PLSND_ERR_INVALID_ENUM;
    case AL_INVALID_VALUE: return PLSND_ERR_INVALID_VALUE;
    case AL_OUT_OF_MEMORY: return PLSND_ERR_OUT_OF_MEMORY;
    default: return PLSND_ERR_INVALID_OPERATION;
  }
}

// Hundredths of a decibel to linear amplitude: -600 gives about 0.501 and -2000 gives 0.1. The
// bottom of the range is cut to true silence, where the formula would still leave 0.00001.
float gainOf(int32_t mB) { return mB <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, mB / 2000.0)); }

// Null when the sound system is closed, the handle is out of range or its slot is unused; the
// range test must come before the array is indexed.
Stream* streamOf(uint32_t h) {
  if (!plsndIsOpen() || h == 0 || h > kMaxStreams || !g_streams[h - 1].used) return nullptr;
  return &g_streams[h - 1];
}

// The rate change is made by pitch, as a ratio to the format's rate: 44100 on a 22050 Hz stream
// gives 2.0, twice as fast and an octave higher.
void applyPitch(const Stream& s) {
  const float pitch = s.hz == 0 ? 1.0f : static_cast<float>(s.hz) / static_cast<float>(s.format.samplesPerSec);
  alSourcef(s.source, AL_PITCH, pitch);
}

// Takes back every played buffer onto the free list.
uint32_t unqueueProcessed(Stream& s) {
  ALint n = 0;
  alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &n);
  uint32_t taken = 0;
  // The bound on freeCount keeps the writes inside freeList.
  while (n-- > 0 && s.freeCount < PLSND_STREAM_BLOCKS) {
    ALuint b = 0;
    alSourceUnqueueBuffers(s.source, 1, &b);
    // A buffer that could not be unqueued is neither listed as free nor counted.
    if (alGetError() != AL_NO_ERROR) break;
    s.freeList[s.freeCount++] = b;
    ++taken;
  }
  return taken;
}

// Blocks taken back and the offset inside the rest of the queue.
uint64_t playedFrames(const Stream& s) {
  // The offset runs from the first buffer still attached, played ones included, so the sum does
  // not jump when a buffer is taken back. With 1024-frame blocks, 2 taken back and offset 1124
  // make 3172, and so do 3 taken back and offset 100.
  ALint offset = 0;
  alGetSourcei(s.source, AL_SAMPLE_OFFSET, &offset);
  return static_cast<uint64_t>(s.playedBlocks) * (s.blockBytes / s.format.blockAlign) +
         static_cast<uint64_t>(offset > 0 ? offset : 0);
}

// The order matters: OpenAL refuses to delete a buffer still attached to a source, so the source
// is stopped and its queue detached first. The last alGetError clears leftovers that the next call
// would otherwise report as its own.
void freeStream(Stream& s) {
  alSourceStop(s.source);
  alSourcei(s.source, AL_BUFFER, 0);
  alDeleteSources(1, &s.source);
  alDeleteBuffers(PLSND_STREAM_BLOCKS, s.buffers);
  alGetError();
  s = Stream{};
}

}  // namespace

uint32_t plsndStreamCreate(const PlSndFormat* format, uint32_t blockBytes, int* result) {
  int dummy = 0;
  int& r = result ? *result : dummy;
  std::lock_guard<std::mutex> guard(g_lock);
  if (!plsndIsOpen()) return r = PLSND_ERR_NO_DEVICE, 0;
  // For 16-bit stereo blockAlign must be 4, and blockBytes a multiple of it, so that a block holds
  // whole frames; later divisions by blockAlign and samplesPerSec rely on these checks.
  if (!format || (format->bitsPerSample != 8 && format->bitsPerSample != 16) || format->channels < 1 ||
      format->channels > 2 || format->samplesPerSec == 0 ||
      format->blockAlign != format->channels * (format->bitsPerSample / 8u) || blockBytes == 0 ||
      blockBytes % format->blockAlign != 0)
    return r = PLSND_ERR_BAD_FORMAT, 0;
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    Stream& s = g_streams[i];
    if (s.used) continue;
    // OpenAL holds an error until it is read, so an old one is dropped before the calls whose
    // outcome is tested.
    alGetError();
    alGenSources(1, &s.source);
    if (int e = fromAl(alGetError())) return r = e, 0;
    alGenBuffers(PLSND_STREAM_BLOCKS, s.buffers);
    if (int e = fromAl(alGetError())) {
      alDeleteSources(1, &s.source);
      s = Stream{};
      return r = e, 0;
    }
    // The slot is claimed only once source and buffers exist; the failure returns above leave it
    // unused.
    s.used = true;
    s.format = *format;
    s.blockBytes = blockBytes;
    s.freeCount = PLSND_STREAM_BLOCKS;
    for (uint32_t b = 0; b < PLSND_STREAM_BLOCKS; ++b) s.freeList[b] = s.buffers[b];
    // The source sits on the listener with no distance falloff, and direct channels send left and
    // right straight to their speakers without virtualisation.
    alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(s.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(s.source, AL_ROLLOFF_FACTOR, 0.0f);
    // Errors from these settings are dropped, so a refused one, such as direct channels without
    // the extension, does not fail the creation.
    alGetError();
    r = PLSND_OK;
    return i + 1;
  }
  return r = PLSND_ERR_NO_VOICE, 0;
}

void plsndStreamDestroy(uint32_t stream) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (Stream* s = streamOf(stream)) freeStream(*s);
}

int plsndStreamQueue(uint32_t stream, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  // Buffers taken back here have played too: the cursor counts them.
  if (s->freeCount == 0) s->playedBlocks += unqueueProcessed(*s);
  // Nothing has been converted yet, so the caller can offer the same block again later.
  if (s->freeCount == 0) return PLSND_ERR_NO_VOICE;
  if (bytes > s->blockBytes) bytes = s->blockBytes;
  const uint32_t frames = s->blockBytes / s->format.blockAlign;
  // Null data queues a whole block of silence; a trailing partial frame is dropped.
  const uint32_t have = data ? bytes / s->format.blockAlign : 0;
  const bool mono = s->format.channels == 1;
  const bool eight = s->format.bitsPerSample == 8;
  // Mono streams carry the pan in their own left and right gains; stereo ones play as they are.
  const float left = mono ? gainOf(s->pan > 0 ? -s->pan : 0) : 1.0f;
  // A positive pan lowers only the left side and a negative one only the right: 600 gives left
  // about 0.501 and right 1.
  const float right = mono ? gainOf(s->pan < 0 ? s->pan : 0) : 1.0f;
  // The buffer is full length whatever the input, because playedFrames counts each block as
  // blockBytes / blockAlign frames. In a 2048-byte block of 16-bit mono, 1000 bytes fill 500
  // frames and the other 524 stay zero.
  s->scratch.assign(static_cast<size_t>(frames) * 2, 0);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < have; ++i) {
    int16_t v[2];
    for (uint32_t c = 0; c < s->format.channels; ++c) {
      const uint8_t* at = p + static_cast<size_t>(i) * s->format.blockAlign + c * (eight ? 1u : 2u);
      // 8-bit PCM is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      // 16-bit samples are joined from little-endian bytes, so the data need not be aligned.
      v[c] = eight ? static_cast<int16_t>((static_cast<int>(at[0]) - 128) * 256)
                   : static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
    }
    if (mono) {
      // The right side goes first, while v[0] still holds the unscaled sample.
      v[1] = static_cast<int16_t>(std::lround(v[0] * right));
      v[0] = static_cast<int16_t>(std::lround(v[0] * left));
    }
    s->scratch[static_cast<size_t>(i) * 2] = v[0];
    s->scratch[static_cast<size_t>(i) * 2 + 1] = v[1];
  }
  const ALuint b = s->freeList[--s->freeCount];
  alGetError();
  // alBufferData copies the samples, so scratch is free for the next block. The buffer keeps the
  // format's own rate; plsndStreamSetFrequency works through the source's pitch.
  alBufferData(b, AL_FORMAT_STEREO16, s->scratch.data(), static_cast<ALsizei>(s->scratch.size() * 2),
               static_cast<ALsizei>(s->format.samplesPerSec));
  alSourceQueueBuffers(s->source, 1, &b);
  if (int e = fromAl(alGetError())) {
    // Put back on the free list, or the stream would have one buffer fewer until the next Stop.
    s->freeList[s->freeCount++] = b;
    return e;
  }
  return PLSND_OK;
}

int plsndStreamTakeProcessed(uint32_t stream, uint32_t* blocks) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  const uint32_t n = unqueueProcessed(*s);
  // Moves the blocks from the source's offset to the counter, which keeps the played position
  // continuous.
  s->playedBlocks += n;
  if (blocks) *blocks = n;
  return PLSND_OK;
}

int plsndStreamQueued(uint32_t stream, uint32_t* blocks) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  ALint queued = 0, processed = 0;
  alGetSourcei(s->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
  // OpenAL's queued count includes played buffers not yet taken back: 4 queued with 1 processed
  // leaves 3 to play.
  if (blocks) *blocks = static_cast<uint32_t>(queued > processed ? queued - processed : 0);
  return PLSND_OK;
}

int plsndStreamPlay(uint32_t stream) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  alGetError();
  // A paused source resumes where it was; one already playing starts again from the head of its
  // queue.
  alSourcePlay(s->source);
  return fromAl(alGetError());
}

int plsndStreamPause(uint32_t stream) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  ALint state = 0;
  alGetSourcei(s->source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(s->source);
  return fromAl(alGetError());
}

int plsndStreamStop(uint32_t stream) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  alSourceStop(s->source);
  // A stopped source marks every queued buffer processed: all four come back.
  unqueueProcessed(*s);
  // Detaches whatever is still queued; the free list is then rebuilt from buffers, so it is
  // complete even if unqueueing ended early.
  alSourcei(s->source, AL_BUFFER, 0);
  s->freeCount = PLSND_STREAM_BLOCKS;
  for (uint32_t b = 0; b < PLSND_STREAM_BLOCKS; ++b) s->freeList[b] = s->buffers[b];
  s->playedBlocks = 0;
  alSourcei(s->source, AL_LOOPING, AL_FALSE);
  // A stopped source counts every buffer queued on it as played, so blocks queued before the next
  // Play would be taken back unplayed; rewound, it holds them until it plays.
  alSourceRewind(s->source);
  return fromAl(alGetError());
}

int plsndStreamSetLooping(uint32_t stream, int looping) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  alGetError();
  // A looping source replays its whole queue and never marks a buffer played.
  alSourcei(s->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  return fromAl(alGetError());
}

int plsndStreamStatus(uint32_t stream, uint32_t* status, int* stopped) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  ALint state = 0;
  alGetSourcei(s->source, AL_SOURCE_STATE, &state);
  if (status) *status = state == AL_PLAYING ? static_cast<uint32_t>(PLSND_STATUS_PLAYING) : 0u;
  // After plsndStreamStop the source is rewound to its initial state, not AL_STOPPED, so this
  // gives 0.
  if (stopped) *stopped = state == AL_STOPPED ? 1 : 0;
  return PLSND_OK;
}

int plsndStreamSetVolume(uint32_t stream, int32_t volume) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  // Checked before storing, so a refused value leaves the old volume in place.
  if (volume < -10000 || volume > 0) return PLSND_ERR_INVALID_VALUE;
  s->volume = volume;
  alSourcef(s->source, AL_GAIN, gainOf(volume));
  return fromAl(alGetError());
}

int plsndStreamGetVolume(uint32_t stream, int32_t* volume) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  if (volume) *volume = s->volume;
  return PLSND_OK;
}

int plsndStreamSetPan(uint32_t stream, int32_t pan) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  if (pan < -10000 || pan > 10000) return PLSND_ERR_INVALID_VALUE;
  // Nothing is sent to OpenAL: plsndStreamQueue works the pan into the samples, so blocks already
  // queued keep the old one.
  s->pan = pan;
  return PLSND_OK;
}

int plsndStreamSetFrequency(uint32_t stream, uint32_t hz) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  s->hz = hz;
  applyPitch(*s);
  return fromAl(alGetError());
}

int plsndStreamGetFrequency(uint32_t stream, uint32_t* hz) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  if (hz) *hz = s->hz == 0 ? s->format.samplesPerSec : s->hz;
  return PLSND_OK;
}

int plsndStreamGetPlayedFrames(uint32_t stream, uint64_t* frames) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  if (frames) *frames = playedFrames(*s);
  return PLSND_OK;
}

int plsndStreamGetCursor(uint32_t stream, uint32_t* bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stream* s = streamOf(stream);
  if (!s) return PLSND_ERR_BAD_HANDLE;
  const uint64_t frames = playedFrames(*s);
  // Counted in the caller's format, not the converted stereo. With 4096-byte blocks of 4-byte
  // frames the ring is 16384 bytes, so 5000 frames, 20000 bytes, give a cursor of 3616.
  const uint64_t ring = static_cast<uint64_t>(s->blockBytes) * PLSND_STREAM_BLOCKS;
  if (bytes) *bytes = static_cast<uint32_t>((frames * s->format.blockAlign) % ring);
  return PLSND_OK;
}
