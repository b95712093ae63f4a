// File access for the readers and writers: opening a file to read, reading and writing whole
// runs of bytes, the system's reasons, and file names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

std::string ExtensionOf(std::string_view path) {
  // "photo.JPG" -> "jpg"; a name that only begins with a dot (".hidden") has no extension.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  const std::string ext = name.extension().string();
  return ext.size() > 1 ? AsciiLower(std::string_view(ext).substr(1)) : std::string();
}

namespace detail {

std::string SystemReason(int error_number) {
  char buffer[256];
  // The GNU variant returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "Error " + std::to_string(error_number);
}

std::vector<std::uint8_t> ReadWholeSource(const Source& src) {
  if (src.InMemory()) return {src.data, src.data + src.size};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(src.size));
  const std::int64_t n = ReadAt(src.fd, bytes.data(), bytes.size(), 0);
  if (n < 0) throw ImageIOError("Cannot read \"" + src.name + "\": " + SystemReason(errno));
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

std::vector<std::uint8_t> ReadHead(const Source& src, std::size_t size) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(src.size, size));
  if (src.InMemory()) return {src.data, src.data + n};
  std::vector<std::uint8_t> head(n);
  const std::int64_t got = ReadAt(src.fd, head.data(), head.size(), 0);
  head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return head;
}

namespace {

std::string CannotOpen(const std::string& path, const std::string& reason) {
  return "Cannot open file \"" + path + "\". " + reason;
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  src_.name = path;
  src_.path = path;
  if (path.empty()) throw ImageIOError(CannotOpen(path, "No file name was given"));
  // Non-blocking, so that a named pipe without a writer cannot hang the caller; it is refused
  // below as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ImageIOError(CannotOpen(path, SystemReason(errno)));
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = SystemReason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = SystemReason(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "It is not a regular file";
  }
  if (!problem.empty()) {
    ::close(fd);
    throw ImageIOError(CannotOpen(path, problem));
  }
  src_.fd = fd;
  src_.size = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (src_.fd >= 0) ::close(src_.fd);
}

}  // namespace detail
}  // namespace zel::io
