// Video decoding over FFmpeg: an AVIOContext over the caller's reading functions, the first
// video stream's decoder and a scaler to BGRA. Times come from the picture count and the
// stream's rate, so raw streams without stamps still seek.
#include "platform/video/plvideo.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}
#include "platform/media/plav.h"

struct PlVideo {
  const PlVideoIo* io = nullptr;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  int width = 0;
  int height = 0;
  double rate = 25.0;       // pictures a second when the frames carry no stamps
  int64_t count = 0;        // pictures handed out since the start
  bool inputEnded = false;  // no more packets; the decoder is being drained
  bool ended = false;
  bool failed = false;
  bool havePending = false;  // a picture decoded by a seek, handed out by the next call
  double pendingSeconds = 0.0;
  bool endCoded = false;      // MPEG streams mark their end; a stream without the mark was cut
  uint8_t tail[4] = {0, 0, 0, 0};  // the last bytes of the video packets read so far
  // The scaler's own output: its vector code may write past the end of a row, so it never
  // writes into the caller's tightly packed surface.
  uint8_t* scratch = nullptr;
  int scratchPitch = 0;
};

namespace {

constexpr int kIoBuffer = 32768;

int ioRead(void* opaque, uint8_t* buffer, int bytes) {
  const PlVideoIo* io = static_cast<const PlVideoIo*>(opaque);
  const int n = io->read(io->user, buffer, bytes);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  return n;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
  const PlVideoIo* io = static_cast<const PlVideoIo*>(opaque);
  if (whence & AVSEEK_SIZE) return io->size ? io->size(io->user) : -1;
  return io->seek(io->user, offset, whence & ~AVSEEK_FORCE);
}

// Decodes the next picture into v->frame: PLVIDEO_OK, PLVIDEO_END or PLVIDEO_ERR_DECODE.
int decodeOne(PlVideo* v) {
  for (;;) {
    const int r = plav()->avcodec_receive_frame(v->codec, v->frame);
    if (r == 0) return PLVIDEO_OK;
    if (r == AVERROR_EOF) return PLVIDEO_END;
    if (r != AVERROR(EAGAIN)) return PLVIDEO_ERR_DECODE;
    if (v->inputEnded) return PLVIDEO_END;
    const int rd = plav()->av_read_frame(v->format, v->packet);
    if (rd < 0) {
      v->inputEnded = true;
      plav()->avcodec_send_packet(v->codec, nullptr);
      if (rd != AVERROR_EOF && rd != AVERROR(EIO)) return PLVIDEO_ERR_DECODE;
      if (v->endCoded && !(v->tail[0] == 0 && v->tail[1] == 0 && v->tail[2] == 1 && v->tail[3] == 0xB7))
        return PLVIDEO_ERR_DECODE;
      continue;
    }
    if (v->packet->stream_index == v->streamIndex) {
      for (int i = 0; i < v->packet->size; ++i) {
        v->tail[0] = v->tail[1];
        v->tail[1] = v->tail[2];
        v->tail[2] = v->tail[3];
        v->tail[3] = v->packet->data[i];
        if (i == 3 && v->packet->size > 8) i = v->packet->size - 5;  // only the last four matter
      }
      const int s = plav()->avcodec_send_packet(v->codec, v->packet);
      plav()->av_packet_unref(v->packet);
      if (s < 0 && s != AVERROR(EAGAIN)) return PLVIDEO_ERR_DECODE;
    } else {
      plav()->av_packet_unref(v->packet);
    }
  }
}

// Raw streams carry unreliable stamps, and the clips we play are made at a constant rate:
// the picture count and the stream's rate give the time.
double frameSeconds(const PlVideo* v) { return static_cast<double>(v->count) / v->rate; }

// A picture whose size changed mid-clip is treated as corrupt: the caller's surface is fixed.
int convert(PlVideo* v, uint8_t* out) {
  if (v->frame->width != v->width || v->frame->height != v->height) return PLVIDEO_ERR_DECODE;
  v->sws = plav()->sws_getCachedContext(v->sws, v->width, v->height,
                                static_cast<AVPixelFormat>(v->frame->format), v->width, v->height,
                                AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!v->sws) return PLVIDEO_ERR_NOMEM;
  uint8_t* dst[4] = {v->scratch, nullptr, nullptr, nullptr};
  int pitch[4] = {v->scratchPitch, 0, 0, 0};
  plav()->sws_scale(v->sws, v->frame->data, v->frame->linesize, 0, v->height, dst, pitch);
  const size_t row = static_cast<size_t>(v->width) * 4;
  for (int y = 0; y < v->height; ++y)
    std::memcpy(out + row * static_cast<size_t>(y), v->scratch + static_cast<size_t>(v->scratchPitch) * static_cast<size_t>(y), row);
  return PLVIDEO_OK;
}

}  // namespace

PlVideo* plvideoOpen(const PlVideoIo* io, int* result) {
  int dummy = 0;
  if (!result) result = &dummy;
  *result = PLVIDEO_ERR_FORMAT;
  if (!plav()) return nullptr;
  *result = PLVIDEO_ERR_NOMEM;
  PlVideo* v = new PlVideo;
  v->io = io;
  uint8_t* buffer = static_cast<uint8_t*>(plav()->av_malloc(kIoBuffer));
  if (buffer) {
    v->avio = plav()->avio_alloc_context(buffer, kIoBuffer, 0, const_cast<PlVideoIo*>(io), ioRead, nullptr,
                                 io->seek ? ioSeek : nullptr);
    if (!v->avio) plav()->av_free(buffer);
  }
  v->format = v->avio ? plav()->avformat_alloc_context() : nullptr;
  v->packet = plav()->av_packet_alloc();
  v->frame = plav()->av_frame_alloc();
  if (!v->format || !v->packet || !v->frame) {
    plvideoClose(v);
    return nullptr;
  }
  v->format->pb = v->avio;
  v->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  *result = PLVIDEO_ERR_FORMAT;
  if (plav()->avformat_open_input(&v->format, nullptr, nullptr, nullptr) < 0) {
    v->format = nullptr;  // freed by the failed open
    plvideoClose(v);
    return nullptr;
  }
  const AVCodec* dec = nullptr;
  if (plav()->avformat_find_stream_info(v->format, nullptr) < 0 ||
      (v->streamIndex = plav()->av_find_best_stream(v->format, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0)) < 0 ||
      !dec) {
    plvideoClose(v);
    return nullptr;
  }
  AVStream* st = v->format->streams[v->streamIndex];
  v->codec = plav()->avcodec_alloc_context3(dec);
  if (!v->codec || plav()->avcodec_parameters_to_context(v->codec, st->codecpar) < 0 ||
      plav()->avcodec_open2(v->codec, dec, nullptr) < 0) {
    plvideoClose(v);
    return nullptr;
  }
  v->endCoded = dec->id == AV_CODEC_ID_MPEG1VIDEO || dec->id == AV_CODEC_ID_MPEG2VIDEO;
  v->width = v->codec->width;
  v->height = v->codec->height;
  if (v->width <= 0 || v->height <= 0 || v->width > kPlVideoMaxSide ||
      v->height > kPlVideoMaxSide) {
    plvideoClose(v);
    return nullptr;
  }
  // Rows of the scaler's output rounded up to 64 bytes, and a spare row below the last.
  v->scratchPitch = (v->width * 4 + 63) & ~63;
  v->scratch = static_cast<uint8_t*>(plav()->av_mallocz(static_cast<size_t>(v->scratchPitch) * static_cast<size_t>(v->height + 1)));
  if (!v->scratch) {
    *result = PLVIDEO_ERR_NOMEM;
    plvideoClose(v);
    return nullptr;
  }
  const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (fr.num > 0 && fr.den > 0) v->rate = av_q2d(fr);
  *result = PLVIDEO_OK;
  return v;
}

void plvideoClose(PlVideo* v) {
  if (!v) return;
  plav()->sws_freeContext(v->sws);
  plav()->av_freep(&v->scratch);
  plav()->av_frame_free(&v->frame);
  plav()->av_packet_free(&v->packet);
  plav()->avcodec_free_context(&v->codec);
  if (v->format) plav()->avformat_close_input(&v->format);
  if (v->avio) {
    plav()->av_freep(&v->avio->buffer);
    plav()->avio_context_free(&v->avio);
  }
  delete v;
}

int plvideoWidth(const PlVideo* v) { return v->width; }
int plvideoHeight(const PlVideo* v) { return v->height; }
double plvideoRate(const PlVideo* v) { return v->rate; }

int plvideoNext(PlVideo* v, uint8_t* out, double* seconds) {
  if (v->failed) return PLVIDEO_ERR_DECODE;
  if (v->havePending) {
    v->havePending = false;
    if (seconds) *seconds = v->pendingSeconds;
    ++v->count;
    const int c = convert(v, out);
    plav()->av_frame_unref(v->frame);
    return c;
  }
  if (v->ended) return PLVIDEO_END;
  const int r = decodeOne(v);
  if (r == PLVIDEO_END) {
    v->ended = true;
    return r;
  }
  if (r != PLVIDEO_OK) {
    v->failed = true;
    return r;
  }
  if (seconds) *seconds = frameSeconds(v);
  ++v->count;
  const int c = convert(v, out);
  plav()->av_frame_unref(v->frame);
  if (c != PLVIDEO_OK) v->failed = true;
  return c;
}

int plvideoSeek(PlVideo* v, double seconds) {
  // Back to the first byte and forward picture by picture: every clip seeks the same way,
  // including raw streams without an index, and short menu clips make it cheap.
  if (plav()->av_seek_frame(v->format, v->streamIndex, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0) {
    v->failed = true;
    return PLVIDEO_ERR_DECODE;
  }
  plav()->avcodec_flush_buffers(v->codec);
  v->inputEnded = v->ended = v->failed = v->havePending = false;
  std::memset(v->tail, 0, sizeof v->tail);
  v->count = 0;
  const double target = seconds < 0.0 ? 0.0 : seconds;
  for (;;) {
    const int r = decodeOne(v);
    if (r == PLVIDEO_END) {
      v->ended = true;
      return PLVIDEO_OK;
    }
    if (r != PLVIDEO_OK) {
      v->failed = true;
      return r;
    }
    const double t = frameSeconds(v);
    if (t + 0.5 / v->rate >= target) {
      v->havePending = true;
      v->pendingSeconds = t;
      return PLVIDEO_OK;
    }
    ++v->count;
    plav()->av_frame_unref(v->frame);
  }
}

namespace {

// The MPEG sequence end code: the decoder tells a whole clip from a cut one by it.
constexpr uint8_t kSeqEnd[4] = {0, 0, 1, 0xB7};

void freePackets(std::vector<AVPacket*>* packets) {
  for (AVPacket*& p : *packets) plav()->av_packet_free(&p);
  packets->clear();
}

// Encodes the pictures as MPEG-1 video packets (pts and dts in pictures), the last one closed
// by the sequence end code; params gets the stream.s parameters for a muxer.
bool encodePictures(const std::vector<std::vector<uint8_t>>& frames, int width, int height, int fps,
                    std::vector<AVPacket*>* packets, AVCodecParameters* params) {
  if (width <= 0 || height <= 0 || (width | height) & 1 || fps <= 0) return false;
  const AVCodec* enc = plav()->avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!enc) return false;
  AVCodecContext* c = plav()->avcodec_alloc_context3(enc);
  AVFrame* f = plav()->av_frame_alloc();
  AVPacket* p = plav()->av_packet_alloc();
  SwsContext* sws = plav()->sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  bool ok = c && f && p && sws;
  if (ok) {
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = fps;  // a key picture every second
    c->max_b_frames = 0;
    c->bit_rate = 2000000;
    c->thread_count = 1;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    ok = plav()->avcodec_open2(c, enc, nullptr) >= 0 && plav()->av_frame_get_buffer(f, 0) >= 0;
  }
  auto drain = [&]() {
    while (plav()->avcodec_receive_packet(c, p) == 0) {
      packets->push_back(plav()->av_packet_clone(p));
      plav()->av_packet_unref(p);
      if (!packets->back()) ok = false;
    }
  };
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    if (frames[i].size() != static_cast<size_t>(width) * height * 4 ||
        plav()->av_frame_make_writable(f) < 0) {
      ok = false;
      break;
    }
    const uint8_t* src[4] = {frames[i].data(), nullptr, nullptr, nullptr};
    const int pitch[4] = {width * 4, 0, 0, 0};
    plav()->sws_scale(sws, src, pitch, 0, height, f->data, f->linesize);
    f->pts = static_cast<int64_t>(i);
    ok = plav()->avcodec_send_frame(c, f) >= 0;
    drain();
  }
  if (ok) {
    plav()->avcodec_send_frame(c, nullptr);
    drain();
  }
  ok = ok && !packets->empty();
  if (ok) {
    AVPacket* last = packets->back();
    const int at = last->size;
    ok = plav()->av_grow_packet(last, sizeof kSeqEnd) >= 0;
    if (ok) std::memcpy(last->data + at, kSeqEnd, sizeof kSeqEnd);
  }
  if (ok && params) ok = plav()->avcodec_parameters_from_context(params, c) >= 0;
  plav()->sws_freeContext(sws);
  plav()->av_packet_free(&p);
  plav()->av_frame_free(&f);
  plav()->avcodec_free_context(&c);
  if (!ok) freePackets(packets);
  return ok;
}

// Encodes mono samples as MPEG-1 layer II packets (pts in samples).
bool encodeSound(const PlVideoSound& sound, std::vector<AVPacket*>* packets, AVCodecParameters* params) {
  const AVCodec* enc = plav()->avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (!enc || !sound.samples || sound.count == 0 || sound.rate <= 0) return false;
  AVCodecContext* c = plav()->avcodec_alloc_context3(enc);
  AVFrame* f = plav()->av_frame_alloc();
  AVPacket* p = plav()->av_packet_alloc();
  bool ok = c && f && p;
  if (ok) {
    c->sample_rate = sound.rate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    plav()->av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = 64000;
    c->time_base = AVRational{1, sound.rate};
    ok = plav()->avcodec_open2(c, enc, nullptr) >= 0 && c->frame_size > 0;
  }
  auto drain = [&]() {
    while (plav()->avcodec_receive_packet(c, p) == 0) {
      packets->push_back(plav()->av_packet_clone(p));
      plav()->av_packet_unref(p);
      if (!packets->back()) ok = false;
    }
  };
  for (size_t at = 0; ok && at < sound.count; at += static_cast<size_t>(c->frame_size)) {
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = c->frame_size;
    f->sample_rate = sound.rate;
    plav()->av_channel_layout_default(&f->ch_layout, 1);
    ok = plav()->av_frame_get_buffer(f, 0) >= 0;
    if (!ok) break;
    // The last frame is padded with silence: the encoder takes whole frames only.
    auto* dst = reinterpret_cast<int16_t*>(f->data[0]);
    const size_t n = std::min(sound.count - at, static_cast<size_t>(c->frame_size));
    std::memset(dst, 0, static_cast<size_t>(c->frame_size) * sizeof(int16_t));
    std::memcpy(dst, sound.samples + at, n * sizeof(int16_t));
    f->pts = static_cast<int64_t>(at);
    ok = plav()->avcodec_send_frame(c, f) >= 0;
    plav()->av_frame_unref(f);
    drain();
  }
  if (ok) {
    plav()->avcodec_send_frame(c, nullptr);
    drain();
  }
  ok = ok && !packets->empty();
  if (ok && params) ok = plav()->avcodec_parameters_from_context(params, c) >= 0;
  plav()->av_packet_free(&p);
  plav()->av_frame_free(&f);
  plav()->avcodec_free_context(&c);
  if (!ok) freePackets(packets);
  return ok;
}

int writeOut(void* opaque, uint8_t* buffer, int bytes) {  // this FFmpeg declares the buffer writable
  auto* out = static_cast<std::vector<uint8_t>*>(opaque);
  out->insert(out->end(), buffer, buffer + bytes);
  return bytes;
}

}  // namespace

bool plvideoEncode(const std::vector<std::vector<uint8_t>>& frames, int width, int height, int fps,
                   std::vector<uint8_t>* out) {
  if (!out || !plav()) return false;
  out->clear();
  std::vector<AVPacket*> packets;
  if (!encodePictures(frames, width, height, fps, &packets, nullptr)) return false;
  for (AVPacket* p : packets) out->insert(out->end(), p->data, p->data + p->size);
  freePackets(&packets);
  return !out->empty();
}

bool plvideoEncodeWithSound(const std::vector<std::vector<uint8_t>>& frames, int width, int height, int fps,
                            const PlVideoSound& sound, std::vector<uint8_t>* out) {
  if (!out || !plav()) return false;
  out->clear();
  plav()->av_log_set_level(AV_LOG_ERROR);  // the muxer's advice on disc formats is no failure
  AVCodecParameters* vpar = plav()->avcodec_parameters_alloc();
  AVCodecParameters* apar = plav()->avcodec_parameters_alloc();
  std::vector<AVPacket*> pictures, sounds;
  bool ok = vpar && apar && encodePictures(frames, width, height, fps, &pictures, vpar) &&
            encodeSound(sound, &sounds, apar);
  const AVOutputFormat* fmt = ok ? plav()->av_guess_format("mpeg", nullptr, nullptr) : nullptr;
  AVFormatContext* mux = nullptr;
  ok = fmt && plav()->avformat_alloc_output_context2(&mux, fmt, nullptr, nullptr) >= 0 && mux;
  AVStream* vs = ok ? plav()->avformat_new_stream(mux, nullptr) : nullptr;
  AVStream* as = vs ? plav()->avformat_new_stream(mux, nullptr) : nullptr;
  ok = as && plav()->avcodec_parameters_copy(vs->codecpar, vpar) >= 0 && plav()->avcodec_parameters_copy(as->codecpar, apar) >= 0;
  uint8_t* buffer = ok ? static_cast<uint8_t*>(plav()->av_malloc(kIoBuffer)) : nullptr;
  if (ok) {
    vs->time_base = AVRational{1, fps};
    as->time_base = AVRational{1, sound.rate};
    mux->pb = buffer ? plav()->avio_alloc_context(buffer, kIoBuffer, 1, out, nullptr, writeOut, nullptr) : nullptr;
    if (!mux->pb) plav()->av_free(buffer);
    ok = mux->pb && plav()->avformat_write_header(mux, nullptr) >= 0;
  }
  // Both tracks in time order, each stamp in its stream's own base.
  size_t vi = 0, ai = 0;
  while (ok && (vi < pictures.size() || ai < sounds.size())) {
    const bool takePicture =
        ai >= sounds.size() ||
        (vi < pictures.size() && plav()->av_compare_ts(pictures[vi]->dts, AVRational{1, fps}, sounds[ai]->dts,
                                               AVRational{1, sound.rate}) <= 0);
    AVPacket* p = takePicture ? pictures[vi++] : sounds[ai++];
    AVStream* st = takePicture ? vs : as;
    plav()->av_packet_rescale_ts(p, takePicture ? AVRational{1, fps} : AVRational{1, sound.rate}, st->time_base);
    p->stream_index = st->index;
    ok = plav()->av_interleaved_write_frame(mux, p) >= 0;
  }
  if (ok) ok = plav()->av_write_trailer(mux) >= 0;
  if (mux) {
    if (mux->pb) {
      plav()->avio_flush(mux->pb);
      plav()->av_freep(&mux->pb->buffer);
      plav()->avio_context_free(&mux->pb);
    }
    plav()->avformat_free_context(mux);
  }
  freePackets(&pictures);
  freePackets(&sounds);
  plav()->avcodec_parameters_free(&vpar);
  plav()->avcodec_parameters_free(&apar);
  if (!ok) out->clear();
  return ok && !out->empty();
}
