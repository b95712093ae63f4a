// Writes tiny valid files of every format that can be written (its usual extension), from a few
// small pictures (with and without transparency, one and several rows), into the folder given. The
// seed script adds the formats that are only read and wraps each file into the fuzz target's input
// form.
#include <cstdio>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "TestPictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel-make-seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  zel::TIEBitmap photo = zel::test::PhotoLikePicture(7, 5, zel::RowOrder::BottomUp, 1);
  zel::TIEBitmap alpha = zel::test::BlockyPicture(4, 3, zel::RowOrder::TopDown, 2);
  alpha.AddAlpha(255);
  alpha.AlphaRow(1)[2] = 40;
  const zel::TIEBitmap line = zel::test::RandomPicture(9, 1, zel::RowOrder::BottomUp, 3);
  const struct {
    const char* name;
    const zel::TIEBitmap* picture;
  } pictures[] = {{"photo", &photo}, {"alpha", &alpha}, {"line", &line}};

  int failures = 0;
  zel::io::ImageFile file;
  std::vector<std::string> extensions;
  for (const auto& format : zel::io::Formats()) {
    if (format.write == zel::io::WriteVia::kNone) continue;
    if (format.id == "pnm") {
      extensions.insert(extensions.end(), {"ppm", "pgm", "pbm"});
    } else {
      extensions.push_back(format.extensions.front());
    }
  }
  for (const auto& ext : extensions) {
    for (const auto& p : pictures) {
      const std::string path = dir + "/" + p.name + "." + ext;
      try {
        file.SaveToFile(path, *p.picture);
      } catch (const zel::io::ImageIOError& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
