// Videos (AVI, MPEG, Windows Media): the first frame, decoded with FFmpeg's libraries and scaled
// straight into the bitmap's rows as B, G, R. Only the demuxers the format's declaration names are
// used, through the descriptor that was opened and checked: a playlist, a concatenation script
// or anything else that would have FFmpeg open another file or a URL is refused.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

std::string AvReason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// FFmpeg reads through this: the descriptor that was opened and checked (with pread, so its
// offset is left alone) or the caller's memory. FFmpeg itself opens nothing.
struct SourceReader {
  const Source* src;
  std::int64_t pos = 0;

  static int Read(void* opaque, std::uint8_t* buffer, int wanted) {
    auto* r = static_cast<SourceReader*>(opaque);
    const auto size = static_cast<std::int64_t>(r->src->size);
    const std::int64_t left = size - r->pos;
    if (left <= 0 || wanted <= 0) return AVERROR_EOF;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, wanted));
    std::int64_t got = 0;
    if (r->src->InMemory()) {
      std::memcpy(buffer, r->src->data + r->pos, n);
      got = static_cast<std::int64_t>(n);
    } else {
      got = ReadAt(r->src->fd, buffer, n, static_cast<std::uint64_t>(r->pos));
      if (got < 0) return AVERROR(errno);
      if (got == 0) return AVERROR_EOF;
    }
    r->pos += got;
    return static_cast<int>(got);
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<SourceReader*>(opaque);
    const auto size = static_cast<std::int64_t>(r->src->size);
    if (whence == AVSEEK_SIZE) return size;
    std::int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target = r->pos + offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_END) target = size + offset;
    if (target < 0 || target > size) return AVERROR(EINVAL);
    r->pos = target;
    return target;
  }
};

// A demuxer that asks to open another file or URL (a playlist, a concatenation script, an
// external reference) is refused here, whatever its kind.
int RefuseToOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Everything FFmpeg hands out, released in one place.
struct Resources {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;

  ~Resources() { Release(); }
  void Release() {
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    format = nullptr;
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// Opens the source with the demuxer `name` only. Returns 0 or FFmpeg's error.
int OpenWith(const char* name, const std::string& allowed, SourceReader& reader, Resources& r) {
  const AVInputFormat* demuxer = av_find_input_format(name);
  if (demuxer == nullptr) return AVERROR_DEMUXER_NOT_FOUND;
  reader.pos = 0;
  r.format = avformat_alloc_context();
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(65536));
  if (r.format == nullptr || buffer == nullptr) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  r.io = avio_alloc_context(buffer, 65536, 0, &reader, &SourceReader::Read, nullptr,
                            &SourceReader::Seek);
  if (r.io == nullptr) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  r.format->pb = r.io;
  r.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the demuxers of this kind of file, no protocol at all, and no second file.
  r.format->format_whitelist = av_strdup(allowed.c_str());
  r.format->protocol_whitelist = av_strdup("none");
  r.format->io_open = RefuseToOpen;
  if (r.format->format_whitelist == nullptr || r.format->protocol_whitelist == nullptr) {
    return AVERROR(ENOMEM);
  }
  // On failure avformat_open_input frees the context (not our reader).
  return avformat_open_input(&r.format, nullptr, demuxer, nullptr);
}

}  // namespace

void ReadVideoFrame(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                    TIEBitmap& out) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  const std::string failure = CannotReadAs(src, format);
  // The demuxers the declaration names ("mpeg,mpegvideo"), tried in that order.
  const std::string allowed = format.coder;
  std::vector<std::string> demuxers;
  for (std::size_t start = 0; start <= allowed.size();) {
    std::size_t end = allowed.find(',', start);
    if (end == std::string::npos) end = allowed.size();
    if (end > start) demuxers.push_back(allowed.substr(start, end - start));
    start = end + 1;
  }
  Resources r;
  SourceReader reader{&src};
  int rc = AVERROR_DEMUXER_NOT_FOUND;
  for (const std::string& name : demuxers) {
    r.Release();
    if ((rc = OpenWith(name.c_str(), allowed, reader, r)) >= 0) break;
  }
  if (rc < 0) {
    throw ImageIOError(failure + "it is not a video of this kind (" + AvReason(rc) + ")");
  }
  // Some demuxers (MPEG's) take any bytes; whether a video stream is there tells.
  const auto not_a_video = [&](const std::string& reason) {
    return ImageIOError(failure + "it is not a video of this kind (" + reason + ")");
  };
  if ((rc = avformat_find_stream_info(r.format, nullptr)) < 0) throw not_a_video(AvReason(rc));
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) throw not_a_video("it holds no video stream");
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
  // swscale's vector code writes whole blocks of pixels and may run past the end of a row (and of
  // the last row) whose width is not a multiple of its block: it writes into rows padded to 64
  // bytes with 64 bytes to spare, which are then copied into the bitmap's tight rows.
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  const std::size_t stride = (row_bytes + 63) / 64 * 64;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height) + 64);
  std::uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(r.scaler, r.frame->data, r.frame->linesize, 0, height, planes, strides) != height) {
    throw ImageIOError(failure + "its first picture cannot be converted");
  }
  TIEBitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(picture.Scanline(y), rows.data() + stride * static_cast<std::size_t>(y), row_bytes);
  }
  out = std::move(picture);
}

}  // namespace zel::io::detail
