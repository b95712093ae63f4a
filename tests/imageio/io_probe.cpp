// One load or one save in a process of its own, for the tests that run it as an unprivileged
// user or with a limit on the size of the files it may write.
//
//   zel-io-probe load PATH [MAX_PIXELS]
//   zel-io-probe save PATH WIDTH HEIGHT [MAX_FILE_BYTES]
//
// Prints "ok WIDTH HEIGHT" and exits 0, or prints the error's message on standard error and
// exits 1 (2 for wrong arguments). A load also prints the peak memory of the process, for
// measuring large pictures by hand.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ImageIO.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s load PATH | save PATH WIDTH HEIGHT [MAX_FILE_BYTES]\n",
                 argv[0]);
    return 2;
  }
  const std::string op = argv[1];
  const std::string path = argv[2];
  try {
    zel::io::ImageFile file;
    if (op == "load") {
      if (argc >= 4) file.SetMaxPixels(std::strtoull(argv[3], nullptr, 10));
      zel::TIEBitmap picture;
      file.LoadFromFile(path, picture);
      std::printf("ok %d %d\n", picture.Width(), picture.Height());
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
          std::fprintf(stderr, "peak memory %s\n", line.c_str() + 6);
      }
      return 0;
    }
    if (op == "save" && argc >= 5) {
      const int width = std::atoi(argv[3]);
      const int height = std::atoi(argv[4]);
      zel::TIEBitmap picture(width, height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Noise-like, so that compression cannot make the file small.
          const unsigned v = static_cast<unsigned>(x * 2654435761u ^ y * 40503u);
          picture.Pixel(x, y) = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16)};
        }
      }
      if (argc >= 6) {
        // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::strtoull(argv[5], nullptr, 10);
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) {
          std::perror("setrlimit");
          return 2;
        }
      }
      file.SaveToFile(path, picture);
      std::printf("ok %d %d\n", width, height);
      return 0;
    }
  } catch (const zel::io::ImageIOError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown operation %s\n", op.c_str());
  return 2;
}
