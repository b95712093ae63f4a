/*
 * Writes a whole buffer, or reads from a given offset, by looping over short transfers. An
 * interrupted call is retried.
 */
#include "FileBytes.h"

#include <unistd.h>

#include <cerrno>

namespace zel::io::detail {

int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing with bytes still left is reported as a full disk, so the loop
    // cannot spin forever.
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::int64_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // At end of file the shorter count is returned, so callers compare it with `size`.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace zel::io::detail
