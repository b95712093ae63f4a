// Where a batch writes each input.
#include <gtest/gtest.h>

#include <string>

#include "Batch.h"
#include "ImageIO.h"

namespace zel::cli {
namespace {

TEST(CliBatch, OutputNames) {
  Options o;
  o.out_dir = "out";
  struct Case {
    const char* format;  // --format, "" when not given
    const char* input;
    const char* own_format;  // the format the input was read as
    const char* output;
  };
  const Case cases[] = {
      {"", "a.png", "png", "out/a.png"},
      {"", "pics/b.jpeg", "jpg", "out/b.jpg"},  // the format's usual extension
      {"", "c.NEF", "nef", "out/c.png"},        // read only: PNG
      {"", "d.webp", "", "out/d.png"},          // no format known
      {"", "archive.tar.gz", "JPG", "out/archive.tar.jpg"},
      {"bmp", "e.png", "png", "out/e.bmp"},       // --format wins
      {"bmp", "/abs/dir/f", "png", "out/f.bmp"},  // a name without extension
  };
  for (const auto& c : cases) {
    o.format = c.format;
    EXPECT_EQ(BatchOutputPath(o, c.input, c.own_format), c.output) << c.input;
  }
}

}  // namespace
}  // namespace zel::cli
