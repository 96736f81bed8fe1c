// FFmpeg's libraries, opened on first use instead of at the program's load: with their hundred
// or so dependencies they were most of the dynamic loader's work at every start, and most runs
// never decode anything but plain WAVE sounds. Only the sound and video decoders include this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Every library function the decoders call, by its own name.
#define PLAV_FUNCTIONS(X)                                                                                         \
  X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_compare_ts)             \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable)       \
  X(av_frame_unref) X(av_free) X(av_freep) X(av_grow_packet) X(av_guess_format) X(av_interleaved_write_frame)    \
  X(av_log_set_level) X(av_malloc) X(av_mallocz) X(av_packet_alloc) X(av_packet_clone) X(av_packet_free)           \
  X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_rescale) X(av_rescale_q) X(av_seek_frame)      \
  X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_encoder) X(avcodec_flush_buffers)                 \
  X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_alloc) X(avcodec_parameters_copy)                \
  X(avcodec_parameters_free) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context)                 \
  X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet)                \
  X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input)                            \
  X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)            \
  X(avformat_seek_file) X(avformat_write_header) X(avio_alloc_context) X(avio_context_free) X(avio_flush)        \
  X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext)        \
  X(sws_getCachedContext) X(sws_getContext) X(sws_scale)

struct PlAv {
#define PLAV_FIELD(name) decltype(&::name) name;
  PLAV_FUNCTIONS(PLAV_FIELD)
#undef PLAV_FIELD
};

// The functions, the libraries opened by the first call (from any thread); null when a library
// or one of its functions is missing, and then on every later call too.
const PlAv* plav();
