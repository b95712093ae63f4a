// docs/formats.md lists the formats table as it is: each row made from the table must be there.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ImageIO.h"

namespace zel::io {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* ReadCell(ReadVia r) {
  switch (r) {
    case ReadVia::kVips:
      return "yes (libvips)";
    case ReadVia::kMagick:
      return "yes (ImageMagick)";
    case ReadVia::kCameraRaw:
      return "yes (LibRaw)";
    case ReadVia::kVideo:
      return "first frame (FFmpeg)";
    case ReadVia::kJpegXr:
      return "yes (jxrlib)";
    case ReadVia::kNone:
      break;
  }
  return "no";
}

const char* WriteCell(WriteVia w) {
  switch (w) {
    case WriteVia::kVips:
      return "yes (libvips)";
    case WriteVia::kMagick:
      return "yes (ImageMagick)";
    case WriteVia::kNone:
      break;
  }
  return "no";
}

std::string Row(const FileFormat& f) {
  std::string extensions;
  for (const std::string& e : f.extensions)
    extensions += (extensions.empty() ? "." : ", .") + e;
  return "| " + f.name + " | " + extensions + " | " + ReadCell(f.read) + " | " +
         WriteCell(f.write) + " | " + (f.content.empty() ? "none" : f.content) + " | " + f.note +
         " |";
}

TEST(FormatsDoc, ListsEveryFormatAsTheTableHasIt) {
  const std::string doc = ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/formats.md");
  ASSERT_FALSE(doc.empty()) << "docs/formats.md is missing";
  std::string table;
  for (const FileFormat& f : Formats())
    table += Row(f) + "\n";
  EXPECT_NE(doc.find(table), std::string::npos) << "docs/formats.md should hold this table:\n"
                                                << table;
}

}  // namespace
}  // namespace zel::io
