// Sound decoding: plain PCM WAVE files (8 or 16 bits, one or two channels: every sound bank holds
// them) are read here directly, FLAC files of one or two channels through libFLAC; anything else
// goes to FFmpeg: an AVIOContext over the caller's reading functions, the first audio stream's
// decoder, and a resampler to interleaved 16-bit samples at the file's own rate. FFmpeg's
// libraries are opened only when such a file comes.
#include "platform/media/plmedia.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <FLAC/stream_decoder.h>

#include "platform/media/plav.h"

struct PlMedia {
  const PlMediaIo* io = nullptr;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  int inFormat = -1;  // the decoder's sample format, layout and rate the resampler was made for
  int inChannels = 0;
  int inRate = 0;
  PlMediaFormat info{};
  std::vector<int16_t> pending;  // converted frames not yet handed out
  size_t pendingAt = 0;          // first unread sample in pending
  bool inputEnded = false;       // the demuxer has no more packets; the decoder is being drained
  bool decoderEnded = false;
  // A PCM WAVE file read without FFmpeg: its samples start at waveStart and hold waveFrames
  // frames of waveBlock bytes, waveBits bits a sample.
  bool wave = false;
  int64_t waveStart = 0;
  uint64_t waveFrames = 0;
  uint64_t waveAt = 0;  // frames handed out
  uint32_t waveBlock = 0;
  uint32_t waveBits = 0;
  std::vector<uint8_t> waveBytes;
  // A FLAC file decoded by libFLAC; its frames go into pending.
  FLAC__StreamDecoder* flac = nullptr;
  uint32_t flacBits = 0;
  bool flacInfo = false;    // the stream's information block was read
  bool flacFailed = false;  // a read failure or a frame the converter cannot take
};

namespace {

constexpr int kIoBuffer = 32768;

int ioRead(void* opaque, uint8_t* buffer, int bytes) {
  const PlMediaIo* io = static_cast<const PlMediaIo*>(opaque);
  const int n = io->read(io->user, buffer, bytes);
  if (n < 0) return AVERROR(EIO);
  return n == 0 ? AVERROR_EOF : n;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
  const PlMediaIo* io = static_cast<const PlMediaIo*>(opaque);
  if (whence & AVSEEK_SIZE) return io->size ? io->size(io->user) : -1;
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  return io->seek(io->user, offset, whence);
}

void release(PlMedia* m) {
  if (!m) return;
  if (m->flac) {
    FLAC__stream_decoder_delete(m->flac);
    delete m;
    return;
  }
  // A WAVE decoder never touched FFmpeg, nor a decoder made before its libraries failed to load.
  if (m->wave || !plav()) {
    delete m;
    return;
  }
  plav()->av_frame_free(&m->frame);
  plav()->av_packet_free(&m->packet);
  plav()->swr_free(&m->swr);
  plav()->avcodec_free_context(&m->codec);
  if (m->format) plav()->avformat_close_input(&m->format);
  if (m->avio) {
    plav()->av_freep(&m->avio->buffer);
    plav()->avio_context_free(&m->avio);
  }
  delete m;
}

// Converts the decoded frame into pending samples.
bool convert(PlMedia* m) {
  // A frame whose format changed midway would be read with the wrong layout: it is skipped.
  if (m->frame->format != m->inFormat || m->frame->ch_layout.nb_channels != m->inChannels ||
      m->frame->sample_rate != m->inRate || m->frame->nb_samples <= 0)
    return true;
  const int out = plav()->swr_get_out_samples(m->swr, m->frame->nb_samples);
  if (out < 0) return false;
  const size_t base = m->pending.size();
  m->pending.resize(base + static_cast<size_t>(out) * m->info.channels);
  uint8_t* dst = reinterpret_cast<uint8_t*>(m->pending.data() + base);
  const int got = plav()->swr_convert(m->swr, &dst, out, const_cast<const uint8_t**>(m->frame->extended_data),
                              m->frame->nb_samples);
  if (got < 0) return false;
  m->pending.resize(base + static_cast<size_t>(got) * m->info.channels);
  return true;
}

// Decodes until some samples are pending or the sound has ended; false on a decoding failure.
bool decodeMore(PlMedia* m) {
  while (!m->decoderEnded) {
    int r = plav()->avcodec_receive_frame(m->codec, m->frame);
    if (r == 0) {
      const bool ok = convert(m);
      plav()->av_frame_unref(m->frame);
      if (!ok) return false;
      if (m->pending.size() > m->pendingAt) return true;
      continue;
    }
    if (r == AVERROR_EOF) {
      m->decoderEnded = true;
      break;
    }
    if (r != AVERROR(EAGAIN)) return false;
    if (m->inputEnded) {
      m->decoderEnded = true;
      break;
    }
    r = plav()->av_read_frame(m->format, m->packet);
    if (r < 0) {
      m->inputEnded = true;
      plav()->avcodec_send_packet(m->codec, nullptr);
      continue;
    }
    if (m->packet->stream_index == m->streamIndex) {
      r = plav()->avcodec_send_packet(m->codec, m->packet);
      // A damaged packet is skipped; the decoder goes on with the next one.
      (void)r;
    }
    plav()->av_packet_unref(m->packet);
  }
  return true;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Reads exactly n bytes; false at the end of the file or on a read failure.
bool readAll(const PlMediaIo* io, uint8_t* out, int n) {
  while (n > 0) {
    const int got = io->read(io->user, out, n);
    if (got <= 0 || got > n) return false;
    out += got;
    n -= got;
  }
  return true;
}

// Recognises a PCM WAVE file the direct reader handles and fills m's wave fields; false for
// anything else (FFmpeg then gets the file from its start). Every size in the file is checked
// against the file's length where the caller can tell it.
bool openWave(PlMedia* m) {
  const PlMediaIo* io = m->io;
  uint8_t head[12];
  if (!readAll(io, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  const int64_t length = io->size ? io->size(io->user) : -1;
  int64_t at = 12;
  bool haveFormat = false;
  uint32_t channels = 0, rate = 0;
  // A bounded walk over the chunks: junk cannot keep the reader busy.
  for (int chunk = 0; chunk < 64; ++chunk) {
    uint8_t c[8];
    if (!readAll(io, c, 8)) return false;
    at += 8;
    const uint32_t size = le32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0) {
      uint8_t f[16];
      if (size < 16 || !readAll(io, f, 16)) return false;
      const uint32_t tag = le16(f), bits = le16(f + 14);
      channels = le16(f + 2);
      rate = le32(f + 4);
      m->waveBlock = le16(f + 12);
      m->waveBits = bits;
      if (tag != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate < 100 || rate > 200000 ||
          m->waveBlock != channels * bits / 8)
        return false;
      haveFormat = true;
      at += 16;
      const int64_t rest = static_cast<int64_t>(size) - 16 + (size & 1);
      if (rest > 0 && io->seek(io->user, at + rest, SEEK_SET) != at + rest) return false;
      at += rest;
      continue;
    }
    if (std::memcmp(c, "data", 4) == 0) {
      if (!haveFormat) return false;
      uint64_t bytes = size;
      if (length >= 0) bytes = std::min<uint64_t>(bytes, static_cast<uint64_t>(std::max<int64_t>(length - at, 0)));
      if (bytes < m->waveBlock) return false;
      m->wave = true;
      m->waveStart = at;
      m->waveFrames = bytes / m->waveBlock;
      m->info.rate = rate;
      m->info.channels = channels;
      m->info.frames = m->waveFrames;
      return true;
    }
    const int64_t next = at + size + (size & 1);
    if ((length >= 0 && next > length) || io->seek(io->user, next, SEEK_SET) != next) return false;
    at = next;
  }
  return false;
}

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user) {
  PlMedia* m = static_cast<PlMedia*>(user);
  const int want = static_cast<int>(std::min<size_t>(*bytes, 1 << 20));
  const int got = want > 0 ? m->io->read(m->io->user, buffer, want) : 0;
  if (got < 0 || got > want) {
    m->flacFailed = true;
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  }
  *bytes = static_cast<size_t>(got);
  return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Samples of any width become 16-bit as FFmpeg's decoder and resampler made them: narrower ones
// shifted up, wider ones cut to their top 16 bits.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* user) {
  PlMedia* m = static_cast<PlMedia*>(user);
  const uint32_t ch = frame->header.channels, bits = frame->header.bits_per_sample;
  if (ch != m->info.channels || bits < 4 || bits > 32 || frame->header.sample_rate != m->info.rate) {
    m->flacFailed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const size_t n = frame->header.blocksize;
  const size_t base = m->pending.size();
  m->pending.resize(base + n * ch);
  int16_t* out = m->pending.data() + base;
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ch; ++c) {
      const int64_t v = buffer[c][i];
      out[i * ch + c] = static_cast<int16_t>(bits <= 16 ? v * (int64_t{1} << (16 - bits)) : v >> (bits - 16));
    }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* user) {
  PlMedia* m = static_cast<PlMedia*>(user);
  if (meta->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const FLAC__StreamMetadata_StreamInfo& si = meta->data.stream_info;
  m->info.rate = si.sample_rate;
  m->info.channels = si.channels;
  m->info.frames = si.total_samples;
  m->flacBits = si.bits_per_sample;
  m->flacInfo = true;
}

// A damaged frame is skipped; the decoder finds the next one by itself.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// Opens a FLAC file of one or two channels; false for anything else (FFmpeg then gets the file
// from its start).
bool openFlac(PlMedia* m) {
  uint8_t head[4];
  if (!readAll(m->io, head, 4) || std::memcmp(head, "fLaC", 4) != 0 || m->io->seek(m->io->user, 0, SEEK_SET) != 0)
    return false;
  m->flac = FLAC__stream_decoder_new();
  if (!m->flac) return false;
  if (FLAC__stream_decoder_init_stream(m->flac, flacRead, nullptr, nullptr, nullptr, nullptr, flacWrite, flacMetadata,
                                       flacError, m) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !FLAC__stream_decoder_process_until_end_of_metadata(m->flac) || m->flacFailed || !m->flacInfo ||
      m->info.channels < 1 || m->info.channels > 2 || m->info.rate < 100 || m->info.rate > 200000) {
    FLAC__stream_decoder_delete(m->flac);
    m->flac = nullptr;
    return false;
  }
  return true;
}

// Decodes frames until some samples are pending or the stream has ended.
bool flacMore(PlMedia* m) {
  while (m->pending.size() <= m->pendingAt) {
    if (FLAC__stream_decoder_get_state(m->flac) == FLAC__STREAM_DECODER_END_OF_STREAM) return true;
    if (!FLAC__stream_decoder_process_single(m->flac) || m->flacFailed) return false;
  }
  return true;
}

int readWave(PlMedia* m, int16_t* out, uint32_t frames, uint32_t* got) {
  const uint64_t want = std::min<uint64_t>(frames, m->waveFrames - m->waveAt);
  const size_t ch = m->info.channels;
  uint32_t done = 0;
  while (done < want) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want - done, 4096));
    m->waveBytes.resize(static_cast<size_t>(n) * m->waveBlock);
    const int bytes = static_cast<int>(m->waveBytes.size());
    int have = 0;
    while (have < bytes) {
      const int r = m->io->read(m->io->user, m->waveBytes.data() + have, bytes - have);
      if (r < 0 || r > bytes - have) {
        *got = done;
        return PLMEDIA_ERR_DECODE;
      }
      if (r == 0) break;
      have += r;
    }
    const uint32_t whole = static_cast<uint32_t>(have) / m->waveBlock;
    const size_t samples = static_cast<size_t>(whole) * ch;
    int16_t* dst = out + static_cast<size_t>(done) * ch;
    const uint8_t* src = m->waveBytes.data();
    if (m->waveBits == 16) {
      for (size_t i = 0; i < samples; ++i) dst[i] = static_cast<int16_t>(le16(src + 2 * i));
    } else {
      for (size_t i = 0; i < samples; ++i) dst[i] = static_cast<int16_t>((src[i] - 128) * 256);
    }
    done += whole;
    m->waveAt += whole;
    // A file shorter than its header says ends where its bytes end.
    if (whole < n) {
      m->waveFrames = m->waveAt;
      break;
    }
  }
  *got = done;
  return PLMEDIA_OK;
}

}  // namespace

PlMedia* plmediaOpen(const PlMediaIo* io, int* result) {
  int dummy = 0;
  int& res = result ? *result : dummy;
  res = PLMEDIA_ERR_FORMAT;
  if (!io || !io->read || !io->seek) return nullptr;
  PlMedia* m = new PlMedia;
  m->io = io;
  if (openWave(m)) {
    res = PLMEDIA_OK;
    return m;
  }
  m->info = PlMediaFormat{};
  m->wave = false;
  if (io->seek(io->user, 0, SEEK_SET) == 0 && openFlac(m)) {
    res = PLMEDIA_OK;
    return m;
  }
  m->info = PlMediaFormat{};
  m->flacFailed = false;
  if (io->seek(io->user, 0, SEEK_SET) != 0 || !plav()) {
    release(m);
    return nullptr;
  }
  plav()->av_log_set_level(AV_LOG_QUIET);
  uint8_t* buffer = static_cast<uint8_t*>(plav()->av_malloc(kIoBuffer));
  if (buffer) m->avio = plav()->avio_alloc_context(buffer, kIoBuffer, 0, const_cast<PlMediaIo*>(io), ioRead, nullptr, ioSeek);
  if (!m->avio) {
    plav()->av_free(buffer);
    res = PLMEDIA_ERR_NOMEM;
    release(m);
    return nullptr;
  }
  m->format = plav()->avformat_alloc_context();
  if (!m->format) {
    res = PLMEDIA_ERR_NOMEM;
    release(m);
    return nullptr;
  }
  m->format->pb = m->avio;
  m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // avformat_open_input frees the context itself on failure.
  if (plav()->avformat_open_input(&m->format, nullptr, nullptr, nullptr) < 0) {
    m->format = nullptr;
    release(m);
    return nullptr;
  }
  if (plav()->avformat_find_stream_info(m->format, nullptr) < 0) {
    release(m);
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  m->streamIndex = plav()->av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (m->streamIndex < 0 || !decoder) {
    release(m);
    return nullptr;
  }
  AVStream* st = m->format->streams[m->streamIndex];
  m->codec = plav()->avcodec_alloc_context3(decoder);
  if (!m->codec || plav()->avcodec_parameters_to_context(m->codec, st->codecpar) < 0 ||
      plav()->avcodec_open2(m->codec, decoder, nullptr) < 0) {
    release(m);
    return nullptr;
  }
  const int inChannels = m->codec->ch_layout.nb_channels;
  if (m->codec->sample_rate < 100 || m->codec->sample_rate > 200000 || inChannels < 1) {
    release(m);
    return nullptr;
  }
  m->info.rate = static_cast<uint32_t>(m->codec->sample_rate);
  m->inFormat = m->codec->sample_fmt;
  m->inChannels = inChannels;
  m->inRate = m->codec->sample_rate;
  m->info.channels = inChannels >= 2 ? 2 : 1;
  // Both start zeroed: av_channel_layout_copy uninitialises its destination first, and a custom
  // layout's map there would be freed from whatever the stack held.
  AVChannelLayout outLayout{};
  plav()->av_channel_layout_default(&outLayout, static_cast<int>(m->info.channels));
  AVChannelLayout inLayout{};
  if (m->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) plav()->av_channel_layout_default(&inLayout, inChannels);
  else plav()->av_channel_layout_copy(&inLayout, &m->codec->ch_layout);
  const int sr = plav()->swr_alloc_set_opts2(&m->swr, &outLayout, AV_SAMPLE_FMT_S16, m->codec->sample_rate, &inLayout,
                                     m->codec->sample_fmt, m->codec->sample_rate, 0, nullptr);
  plav()->av_channel_layout_uninit(&inLayout);
  plav()->av_channel_layout_uninit(&outLayout);
  if (sr < 0 || plav()->swr_init(m->swr) < 0) {
    release(m);
    return nullptr;
  }
  m->packet = plav()->av_packet_alloc();
  m->frame = plav()->av_frame_alloc();
  if (!m->packet || !m->frame) {
    res = PLMEDIA_ERR_NOMEM;
    release(m);
    return nullptr;
  }
  if (st->duration > 0 && st->time_base.den > 0 && st->time_base.num > 0) {
    m->info.frames = static_cast<uint64_t>(plav()->av_rescale_q(st->duration, st->time_base, AVRational{1, m->codec->sample_rate}));
  } else if (m->format->duration > 0) {
    m->info.frames = static_cast<uint64_t>(plav()->av_rescale(m->format->duration, m->codec->sample_rate, AV_TIME_BASE));
  }
  res = PLMEDIA_OK;
  return m;
}

void plmediaFormat(const PlMedia* m, PlMediaFormat* out) {
  if (out) *out = m ? m->info : PlMediaFormat{};
}

int plmediaRead(PlMedia* m, int16_t* out, uint32_t frames, uint32_t* got) {
  *got = 0;
  if (!m) return PLMEDIA_ERR_DECODE;
  if (m->wave) return readWave(m, out, frames, got);
  const size_t ch = m->info.channels;
  uint32_t done = 0;
  while (done < frames) {
    if (m->pendingAt >= m->pending.size()) {
      m->pending.clear();
      m->pendingAt = 0;
      if (!(m->flac ? flacMore(m) : decodeMore(m))) {
        *got = done;
        return PLMEDIA_ERR_DECODE;
      }
      if (m->pending.empty()) break;
    }
    const size_t avail = (m->pending.size() - m->pendingAt) / ch;
    const size_t n = std::min<size_t>(avail, frames - done);
    std::memcpy(out + done * ch, m->pending.data() + m->pendingAt, n * ch * sizeof(int16_t));
    m->pendingAt += n * ch;
    done += static_cast<uint32_t>(n);
  }
  *got = done;
  return PLMEDIA_OK;
}

int plmediaRewind(PlMedia* m) {
  if (!m) return PLMEDIA_ERR_DECODE;
  if (m->wave) {
    if (m->io->seek(m->io->user, m->waveStart, SEEK_SET) != m->waveStart) return PLMEDIA_ERR_DECODE;
    m->waveAt = 0;
    return PLMEDIA_OK;
  }
  if (m->flac) {
    m->pending.clear();
    m->pendingAt = 0;
    m->flacFailed = false;
    if (m->io->seek(m->io->user, 0, SEEK_SET) != 0 || !FLAC__stream_decoder_reset(m->flac) ||
        !FLAC__stream_decoder_process_until_end_of_metadata(m->flac) || m->flacFailed)
      return PLMEDIA_ERR_DECODE;
    return PLMEDIA_OK;
  }
  if (plav()->av_seek_frame(m->format, m->streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
      plav()->avformat_seek_file(m->format, -1, INT64_MIN, 0, 0, 0) < 0)
    return PLMEDIA_ERR_DECODE;
  plav()->avcodec_flush_buffers(m->codec);
  m->pending.clear();
  m->pendingAt = 0;
  m->inputEnded = false;
  m->decoderEnded = false;
  return PLMEDIA_OK;
}

void plmediaClose(PlMedia* m) { release(m); }

uint64_t plmediaCountFrames(PlMedia* m) {
  if (!m) return 0;
  std::vector<int16_t> buf(4096 * 2);
  uint64_t total = 0;
  for (;;) {
    uint32_t got = 0;
    if (plmediaRead(m, buf.data(), 4096, &got) != PLMEDIA_OK) return 0;
    if (got == 0) break;
    total += got;
  }
  plmediaRewind(m);
  return total;
}
