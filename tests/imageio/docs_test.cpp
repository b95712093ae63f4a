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

std::string Row(const FileFormat& f) {
  std::string extensions;
  for (const std::string& e : f.extensions)
    extensions += (extensions.empty() ? "." : ", .") + e;
  const std::string read = f.CanRead() ? "yes (" + f.read_with + ")" : "no";
  const std::string written =
      f.CanWrite() ? "yes (" + f.write_with + ")" + (f.keeps_alpha ? ", with alpha" : "") : "no";
  return "| " + f.name + " | " + extensions + " | " + read + " | " + written + " | " +
         (f.content.empty() ? "none" : f.content) + " | " + f.note + " |";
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

// The formats that can be read or written row by row, as the table of streaming formats shows them.
TEST(FormatsDoc, ListsTheFormatsThatStreamAsTheTableHasThem) {
  const std::string doc = ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/formats.md");
  ASSERT_FALSE(doc.empty()) << "docs/formats.md is missing";
  std::string table;
  for (const FileFormat& f : Formats()) {
    if (!f.reads_rows && !f.writes_rows) continue;
    table += "| " + f.name + " | " + (f.reads_rows ? "yes" : "no") + " | " +
             (f.writes_rows ? "yes" : "no") + " | " + f.rows_note + " |\n";
  }
  EXPECT_NE(table, "");
  EXPECT_NE(doc.find(table), std::string::npos) << "docs/formats.md should hold this table:\n"
                                                << table;
}

}  // namespace
}  // namespace zel::io
