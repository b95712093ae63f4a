// Helpers of the tests that run the built zelmara-cli: what a run gave, files read back whole,
// fresh folders.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

using Args = std::vector<std::string>;

// The exit code of a run of the tool and what it wrote to its standard output and error.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A new folder under the system's temporary folder named after `what`; empty when none can be made.
inline std::filesystem::path MakeTempDir(const char* what) {
  std::string pattern = (std::filesystem::temp_directory_path() / what).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace zel::test
