// Enhanced metafiles, turned into an SVG document by libemf2svg. The library is not hardened
// against damaged files and writes diagnostics of its own; in the helper neither reaches the
// program that asked.
#include <emf2svg.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Decoders.h"
#include "HelperProtocol.h"

namespace zel::io::helper {

void ConvertEmf(std::vector<std::uint8_t>& bytes, double width, double height, Output& out) {
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  options.imgWidth = width;
  options.imgHeight = height;
  char* svg = nullptr;
  std::size_t length = 0;
  const int ok =
      emf2svg(reinterpret_cast<char*>(bytes.data()), bytes.size(), &svg, &length, &options);
  std::unique_ptr<char, decltype(&std::free)> hold(svg, &std::free);
  if (ok == 0 || svg == nullptr || length == 0) {
    throw std::runtime_error("the metafile is damaged or not of this format");
  }
  out.Tag(kText) && out.U64(length) && out.Write(svg, length);
}

}  // namespace zel::io::helper
