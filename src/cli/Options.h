// The command line of zelmara-cli: what the user asked for, parsed and checked, or the text to
// print and the exit code when there is nothing to run (help, version, usage error). Parsing never
// exits the process, never throws for any input and touches no file, so it can be driven by tests
// and fuzzers directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CellModes.h"
#include "VoronoiParams.h"

namespace zel::cli {

// Exit codes of the tool.
inline constexpr int kExitSuccess = 0;     // every picture was written (or help/version shown)
inline constexpr int kExitFileFailed = 1;  // at least one picture failed
inline constexpr int kExitUsage = 2;  // the command line was refused; nothing was read or written

// Standard input as INPUT, standard output as OUTPUT.
inline constexpr const char* kStdio = "-";

// A rectangle of the result: --region X,Y,W,H.
struct Region {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Options {
  std::vector<std::string> inputs;  // INPUT..., in the order given
  std::string output;               // -o OUTPUT: one input, format by the name's extension
  std::string out_dir;              // -d OUTDIR: a batch, one output per input
  std::string format;               // --format: lower case, no dot; "" = each input's own format

  std::int32_t cell_size = kCellSizeParam.def;
  std::int32_t randomness = kRandomnessParam.def;
  bool edges = kEdgesParam.def;
  bool emboss = kEmbossParam.def;
  CellModes modes;  // --color, --outline: the defaults are the classic mosaic
  std::string svg;  // --svg FILE.svg: the cells as vector shapes, "" for none

  std::optional<std::uint32_t> seed;        // --seed: reseed before every picture
  int quality = 0;                          // --quality: 1 ... 100, 0 = each writer's default
  std::optional<std::uint64_t> max_pixels;  // --max-pixels: 0 lifts the limit
  bool quiet = false;                       // --quiet: errors only
  bool verbose = false;                     // --verbose: also how each file was made
  bool stream = true;                       // --no-stream clears: always the whole picture
  std::optional<Region> region;             // --region: only that rectangle of the result

  bool batch() const { return !out_dir.empty(); }
  // A picture is written (-o or -d); without one only the SVG is.
  bool raster() const { return batch() || !output.empty(); }
};

// The outcome of parsing: either options to run, or a text and the exit code to end with.
struct ParseResult {
  std::optional<Options> options;  // set when there is work to do
  int exit_code = kExitSuccess;    // when options is empty
  std::string out;                 // for stdout: help or version
  std::string err;                 // for stderr: the usage error, ending in a newline
};

// Parses the arguments that follow the program name.
ParseResult ParseArguments(const std::vector<std::string>& args);
// Parses a main()-style argument vector (argv[0] is the program name).
ParseResult ParseArguments(int argc, const char* const* argv);

// The text of --help and of --version.
std::string HelpText();
std::string VersionText();

}  // namespace zel::cli
