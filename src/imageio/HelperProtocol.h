// What the decoding helper (zelmara-decoder) and the image-file layer say to each other.
//
//   zelmara-decoder KIND MEMORY_LIMIT_BYTES [ARGUMENTS...]
//
// The file to decode is the helper's standard input, a regular file read from its start (the
// descriptor the reader opened, or a memory file holding the caller's bytes). The helper writes
// one record on its standard output, then ends:
//   "PICT" width height, then height rows of width x 3 bytes B, G, R, top row first;
//   "SIZE" width height: the picture is larger than the limit it was given;
//   "TEXT" length (8 bytes), then the text (the SVG document an enhanced metafile becomes);
//   "FAIL" length, then a message for a person.
// Numbers are 4-byte unsigned integers (lengths of text 8 bytes) in the machine's byte order.
// Standard error goes nowhere. A helper that dies, hangs or writes anything else has failed.
#pragma once

#include <cstdint>

namespace zel::io::helper {

inline constexpr char kPicture[4] = {'P', 'I', 'C', 'T'};
inline constexpr char kTooLarge[4] = {'S', 'I', 'Z', 'E'};
inline constexpr char kText[4] = {'T', 'E', 'X', 'T'};
inline constexpr char kFailure[4] = {'F', 'A', 'I', 'L'};

// The helper's file name, in the folder of the program's helpers.
inline constexpr const char* kDecoderName = "zelmara-decoder";

}  // namespace zel::io::helper
