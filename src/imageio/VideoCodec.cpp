// Videos (AVI, MPEG, Windows Media): the first frame, decoded with FFmpeg's libraries and scaled
// straight into the bitmap's rows as B, G, R.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

std::string AvReason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Reading from a block of memory instead of a file.
struct MemoryReader {
  const std::uint8_t* data;
  std::int64_t size;
  std::int64_t pos = 0;

  static int Read(void* opaque, std::uint8_t* buffer, int wanted) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const std::int64_t left = r->size - r->pos;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<std::int64_t>(left, wanted));
    std::memcpy(buffer, r->data + r->pos, static_cast<std::size_t>(n));
    r->pos += n;
    return n;
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    if (whence == AVSEEK_SIZE) return r->size;
    std::int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target = r->pos + offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_END) target = r->size + offset;
    if (target < 0 || target > r->size) return AVERROR(EINVAL);
    r->pos = target;
    return target;
  }
};

// Everything FFmpeg hands out, released in one place.
struct Resources {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;

  ~Resources() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

}  // namespace

void LoadVideoFrame(const Source& src, const ReadLimits& limits, TIEBitmap& out) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  const std::string failure = "Cannot read \"" + src.name + "\" as a video: ";
  Resources r;
  MemoryReader reader{src.data, static_cast<std::int64_t>(src.size)};
  int rc = 0;
  if (src.InMemory()) {
    r.format = avformat_alloc_context();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(65536));
    if (r.format == nullptr || buffer == nullptr) {
      av_free(buffer);
      throw ImageIOError(failure + "there is not enough memory");
    }
    r.io = avio_alloc_context(buffer, 65536, 0, &reader, &MemoryReader::Read, nullptr,
                              &MemoryReader::Seek);
    if (r.io == nullptr) {
      av_free(buffer);
      throw ImageIOError(failure + "there is not enough memory");
    }
    r.format->pb = r.io;
    rc = avformat_open_input(&r.format, nullptr, nullptr, nullptr);
  } else {
    rc = avformat_open_input(&r.format, src.path.c_str(), nullptr, nullptr);
  }
  if (rc < 0) throw ImageIOError(failure + AvReason(rc));
  if ((rc = avformat_find_stream_info(r.format, nullptr)) < 0) {
    throw ImageIOError(failure + AvReason(rc));
  }
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) throw ImageIOError(failure + "it holds no video picture");
  const AVCodecParameters* parameters = r.format->streams[stream]->codecpar;
  CheckPixelLimit(src, static_cast<std::uint64_t>(std::max(parameters->width, 0)),
                  static_cast<std::uint64_t>(std::max(parameters->height, 0)), limits);

  r.codec = avcodec_alloc_context3(decoder);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (r.codec == nullptr || r.packet == nullptr || r.frame == nullptr) {
    throw ImageIOError(failure + "there is not enough memory");
  }
  if ((rc = avcodec_parameters_to_context(r.codec, parameters)) < 0 ||
      (rc = avcodec_open2(r.codec, decoder, nullptr)) < 0) {
    throw ImageIOError(failure + AvReason(rc));
  }

  // Feed packets of the video stream until the decoder gives its first picture; at the end of
  // the file, drain the decoder.
  bool got = false;
  bool draining = false;
  while (!got) {
    if (!draining) {
      rc = av_read_frame(r.format, r.packet);
      if (rc == AVERROR_EOF) {
        draining = true;
        avcodec_send_packet(r.codec, nullptr);
      } else if (rc < 0) {
        throw ImageIOError(failure + AvReason(rc));
      } else {
        if (r.packet->stream_index == stream) {
          rc = avcodec_send_packet(r.codec, r.packet);
          if (rc < 0 && rc != AVERROR(EAGAIN)) {
            av_packet_unref(r.packet);
            throw ImageIOError(failure + AvReason(rc));
          }
        }
        av_packet_unref(r.packet);
      }
    }
    rc = avcodec_receive_frame(r.codec, r.frame);
    if (rc == 0) {
      got = true;
    } else if (rc == AVERROR_EOF) {
      throw ImageIOError(failure + "it holds no complete picture");
    } else if (rc != AVERROR(EAGAIN)) {
      throw ImageIOError(failure + AvReason(rc));
    }
  }
  if ((r.frame->decode_error_flags != 0) || (r.frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    throw ImageIOError(failure + "its first picture is damaged");
  }
  const int width = r.frame->width;
  const int height = r.frame->height;
  CheckPixelLimit(src, static_cast<std::uint64_t>(std::max(width, 0)),
                  static_cast<std::uint64_t>(std::max(height, 0)), limits);
  r.scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(r.frame->format), width,
                            height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (r.scaler == nullptr) throw ImageIOError(failure + "its pixel format cannot be converted");
  out.Allocate(width, height);
  std::uint8_t* planes[4] = {out.Scanline(0), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(out.Stride()), 0, 0, 0};
  sws_scale(r.scaler, r.frame->data, r.frame->linesize, 0, height, planes, strides);
}

}  // namespace zel::io::detail
