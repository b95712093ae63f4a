// The decoders the helper runs, each on the whole file in memory. Each writes its one record
// through `out` or throws std::runtime_error with a message for a person.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::io::helper {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  // Writes all bytes; false when the reader has gone.
  bool Write(const void* data, std::size_t size);
  bool Tag(const char (&tag)[4]) { return Write(tag, 4); }
  bool U32(std::uint32_t v) { return Write(&v, sizeof v); }
  bool U64(std::uint64_t v) { return Write(&v, sizeof v); }

 private:
  int fd_;
};

// HD Photo / JPEG XR into B, G, R rows; pictures over `max_pixels` (0: no limit) or `max_side`
// a side are reported by size only.
void DecodeJxr(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels,
               std::uint64_t max_side, Output& out);

// An enhanced metafile into an SVG document of width x height pixels.
void ConvertEmf(std::vector<std::uint8_t>& bytes, double width, double height, Output& out);

}  // namespace zel::io::helper
