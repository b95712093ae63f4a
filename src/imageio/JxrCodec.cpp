// HD Photo / JPEG XR pictures, decoded with jxrlib and converted by it to 24-bit B, G, R.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "Internal.h"

// jxrlib's header defines min and max as macros: it comes after every C++ header.
// clang-format off
#include <JXRGlue.h>
#undef min
#undef max
// clang-format on

namespace zel::io::detail {

namespace {

// Everything jxrlib hands out, released in one place.
struct JxrResources {
  PKFactory* factory = nullptr;
  PKCodecFactory* codecs = nullptr;
  WMPStream* stream = nullptr;
  PKImageDecode* decoder = nullptr;
  PKFormatConverter* converter = nullptr;

  ~JxrResources() {
    if (converter != nullptr) converter->Release(&converter);
    // A decoder set up with Initialize does not own its stream.
    if (decoder != nullptr) decoder->Release(&decoder);
    if (stream != nullptr) stream->Close(&stream);
    if (codecs != nullptr) codecs->Release(&codecs);
    if (factory != nullptr) factory->Release(&factory);
  }
};

}  // namespace

namespace {

// Decodes in this process; throws ImageIOError.
TIEBitmap DecodeJxr(const std::vector<std::uint8_t>& bytes, const Source& src,
                    const ReadLimits& limits, const std::string& failure) {
  auto damaged = [&](ERR err) {
    return ImageIOError(failure + "the file is damaged or not of this format (error " +
                        std::to_string(err) + ")");
  };
  JxrResources r;
  ERR err = PKCreateFactory(&r.factory, PK_SDK_VERSION);
  if (err >= 0) err = PKCreateCodecFactory(&r.codecs, WMP_SDK_VERSION);
  if (err >= 0)
    err = r.factory->CreateStreamFromMemory(&r.stream, const_cast<std::uint8_t*>(bytes.data()),
                                            bytes.size());
  if (err < 0) throw ImageIOError(failure + "the decoder cannot start");
  err = PKImageDecode_Create_WMP(&r.decoder);
  if (err >= 0) err = r.decoder->Initialize(r.decoder, r.stream);
  if (err < 0) throw damaged(err);
  // jxrlib decodes a cut-off file without complaint, the rest of the picture grey: the
  // container's offsets and byte counts tell whether the coded data is all there.
  const WmpDEMisc& layout = r.decoder->WMP.wmiDEMisc;
  const std::uint64_t image_end =
      std::uint64_t{layout.uImageOffset} + std::uint64_t{layout.uImageByteCount};
  const std::uint64_t alpha_end =
      std::uint64_t{layout.uAlphaOffset} + std::uint64_t{layout.uAlphaByteCount};
  if (layout.uImageByteCount == 0 || image_end > bytes.size() || alpha_end > bytes.size()) {
    throw ImageIOError(failure + "the file is cut off");
  }
  I32 width = 0, height = 0;
  r.decoder->GetSize(r.decoder, &width, &height);
  CheckPixelLimit(src, static_cast<std::uint64_t>(width > 0 ? width : 0),
                  static_cast<std::uint64_t>(height > 0 ? height : 0), limits);
  r.decoder->WMP.wmiSCP.uAlphaMode = 0;  // colours only
  err = r.codecs->CreateFormatConverter(&r.converter);
  if (err >= 0) {
    err = r.converter->Initialize(r.converter, r.decoder, nullptr, GUID_PKPixelFormat24bppBGR);
  }
  if (err < 0) throw damaged(err);
  TIEBitmap picture;
  picture.Allocate(width, height, RowOrder::TopDown);
  PKRect rect = {0, 0, width, height};
  err = r.converter->Copy(r.converter, &rect, picture.Bits(), static_cast<U32>(picture.RowBytes()));
  if (err < 0) throw damaged(err);
  return picture;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The decoding child: the picture, or the message of its error, through the pipe; then it ends.
[[noreturn]] void DecodeInChild(int fd, const std::vector<std::uint8_t>& bytes, const Source& src,
                                const ReadLimits& limits, const std::string& failure) {
  try {
    const TIEBitmap picture = DecodeJxr(bytes, src, limits, failure);
    const std::int64_t head[3] = {1, picture.Width(), picture.Height()};
    bool ok = WriteAll(fd, head, sizeof head);
    for (int y = 0; ok && y < picture.Height(); ++y) {
      ok = WriteAll(fd, picture.Scanline(y), 3 * static_cast<std::size_t>(picture.Width()));
    }
  } catch (const std::exception& e) {
    const std::string message = e.what();
    const std::int64_t head[3] = {0, static_cast<std::int64_t>(message.size()), 0};
    if (WriteAll(fd, head, sizeof head)) WriteAll(fd, message.data(), message.size());
  }
  ::_exit(0);
}

}  // namespace

// jxrlib ends the whole process (a failed assertion) on some damaged files, so it decodes in a
// child process; the picture comes back through a pipe.
void LoadJpegXr(const Source& src, const ReadLimits& limits, TIEBitmap& out) {
  const std::string failure = "Cannot read \"" + src.name + "\" as HD Photo / JPEG XR: ";
  std::vector<std::uint8_t> bytes;
  if (src.InMemory()) {
    bytes.assign(src.data, src.data + src.size);
  } else {
    bytes.resize(static_cast<std::size_t>(src.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pread(src.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ImageIOError(failure + SystemReason(n < 0 ? errno : EIO));
      done += static_cast<std::size_t>(n);
    }
  }
  int fds[2];
  if (::pipe(fds) != 0) throw ImageIOError(failure + SystemReason(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw ImageIOError(failure + SystemReason(error));
  }
  if (pid == 0) {
    ::close(fds[0]);
    // The decoder's complaints about damaged files are not for the user's terminal.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    DecodeInChild(fds[1], bytes, src, limits, failure);
  }
  ::close(fds[1]);
  TIEBitmap picture;
  std::string message;
  bool complete = false;
  try {
    std::int64_t head[3] = {};
    if (ReadAll(fds[0], head, sizeof head)) {
      if (head[0] == 1 && head[1] >= 0 && head[2] >= 0 && head[1] <= INT32_MAX &&
          head[2] <= INT32_MAX) {
        CheckPixelLimit(src, static_cast<std::uint64_t>(head[1]),
                        static_cast<std::uint64_t>(head[2]), limits);
        picture.Allocate(static_cast<int>(head[1]), static_cast<int>(head[2]), RowOrder::TopDown);
        complete = true;
        for (int y = 0; complete && y < picture.Height(); ++y) {
          complete =
              ReadAll(fds[0], picture.Scanline(y), 3 * static_cast<std::size_t>(picture.Width()));
        }
      } else if (head[0] == 0 && head[1] >= 0 && head[1] < 65536) {
        message.resize(static_cast<std::size_t>(head[1]));
        if (!ReadAll(fds[0], message.data(), message.size())) message.clear();
      }
    }
  } catch (...) {
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    throw;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!message.empty()) throw ImageIOError(message);
  if (!complete) {
    throw ImageIOError(failure + "the file is damaged or not of this format (the decoder stopped)");
  }
  out = std::move(picture);
}

}  // namespace zel::io::detail
