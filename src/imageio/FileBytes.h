// Reading and writing whole runs of bytes on a descriptor, for the image-file layer and its
// decoding helper alike. No other dependencies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::io::detail {

// Writes all of `data` to `fd`; returns 0 or the errno of the failure.
int WriteAll(int fd, const void* data, std::size_t size);
// Reads up to `size` bytes at `offset` of `fd` (fewer at the end of the file); returns the count,
// or -1 with errno set.
std::int64_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset);

}  // namespace zel::io::detail
