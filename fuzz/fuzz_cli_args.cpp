// The command-line parser. The input is the argument list, the arguments separated by NUL bytes.
// Parsing must never throw, exit or touch a file, and its result must be one of: options that
// satisfy every rule of the command line (the looks and --svg too), the help or version text, or a
// usage error worded for a person. The same arguments parse the same way twice, and through either
// entry point.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CellModes.h"
#include "ImageIO.h"
#include "Options.h"
#include "VoronoiParams.h"

namespace {

using zel::cli::ParseResult;

// Prints each argument in brackets, so empty arguments and spaces stay visible, then aborts so
// that the fuzzer records the input as a finding.
[[noreturn]] void Fail(const char* what, const std::vector<std::string>& args) {
  std::fprintf(stderr, "fuzz_cli_args: %s; arguments:", what);
  for (const auto& a : args)
    std::fprintf(stderr, " [%s]", a.c_str());
  std::fputc('\n', stderr);
  std::abort();
}

// Two results match when the exit code, both texts and the presence of options agree, and, when
// options are present, every one of their fields.
bool Same(const ParseResult& a, const ParseResult& b) {
  if (a.exit_code != b.exit_code || a.out != b.out || a.err != b.err) return false;
  if (a.options.has_value() != b.options.has_value()) return false;
  if (!a.options) return true;
  const auto& x = *a.options;
  const auto& y = *b.options;
  return x.inputs == y.inputs && x.output == y.output && x.out_dir == y.out_dir &&
         x.format == y.format && x.cell_size == y.cell_size && x.randomness == y.randomness &&
         x.edges == y.edges && x.emboss == y.emboss && x.seed == y.seed && x.quality == y.quality &&
         x.max_pixels == y.max_pixels && x.quiet == y.quiet && x.modes == y.modes && x.svg == y.svg;
}

// These are the rules that any options returned by the parser must keep; the first broken one
// aborts, naming the rule. --svg counts as something to write, so with it neither -o nor -d is
// needed.
void CheckOptions(const zel::cli::Options& o, const std::vector<std::string>& args) {
  if (o.inputs.empty()) Fail("options without an input", args);
  for (const auto& input : o.inputs)
    if (input.empty()) Fail("an empty input name was accepted", args);
  if (!o.output.empty() && !o.out_dir.empty()) Fail("both -o and -d", args);
  if (o.output.empty() && o.out_dir.empty() && o.svg.empty()) Fail("nothing to write", args);
  if (!o.svg.empty()) {
    if (o.inputs.size() != 1) Fail("--svg with several inputs", args);
    if (zel::io::ExtensionOf(o.svg) != "svg") Fail("--svg not ending in .svg", args);
  }
  // CheckCellModes returns an empty text for looks that can be used with the given edges setting;
  // any text here counts as a finding.
  if (!zel::CheckCellModes(o.modes, o.edges).empty()) Fail("looks that cannot be used", args);
  if (!o.output.empty() && o.inputs.size() != 1) Fail("-o with several inputs", args);
  if (!o.output.empty() && !o.format.empty()) Fail("--format with -o", args);
  if (!o.format.empty()) {
    const auto writable = zel::io::WritableExtensions();
    if (std::find(writable.begin(), writable.end(), o.format) == writable.end()) {
      Fail("--format names no writable format", args);
    }
  }
  // The parser is held to the tool's range of each setting (tool_min to tool_max, both included).
  if (o.cell_size < zel::kCellSizeParam.tool_min || o.cell_size > zel::kCellSizeParam.tool_max) {
    Fail("cell size out of range", args);
  }
  if (o.randomness < zel::kRandomnessParam.tool_min ||
      o.randomness > zel::kRandomnessParam.tool_max) {
    Fail("randomness out of range", args);
  }
  if (o.quality < 0 || o.quality > 100) Fail("quality out of range", args);
}

}  // namespace

// Inputs over 4096 bytes get -1, which keeps libFuzzer from adding them to its corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  std::vector<std::string> args;
  std::string current;
  // Each NUL ends one argument, so "a\0\0b" gives "a", "" and "b". Because of this split, no
  // argument can hold a NUL, so c_str hands the same string to the argv entry point below.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // Whatever follows the last NUL is the final argument, so "a\0" gives "a" and "". The check on
  // size makes an empty input give no arguments at all rather than a single empty one.
  if (size > 0) args.push_back(current);
  if (args.size() > 64) return -1;

  ParseResult result;
  // Any exception at all counts as a finding, not only those of a known type.
  try {
    result = zel::cli::ParseArguments(args);
  } catch (...) {
    Fail("the parser threw", args);
  }

  // Options must come with the success code and with no text on either stream.
  if (result.options) {
    if (result.exit_code != zel::cli::kExitSuccess || !result.out.empty() || !result.err.empty()) {
      Fail("options together with text or an exit code", args);
    }
    CheckOptions(*result.options, args);
  } else if (result.exit_code == zel::cli::kExitSuccess) {
    if (result.out.empty() || !result.err.empty())
      Fail("neither options nor help nor version", args);
  } else if (result.exit_code == zel::cli::kExitUsage) {
    if (!result.out.empty()) Fail("a usage error that prints on stdout", args);
    // The rfind from position 0 tests for the prefix. It fails on an empty err, so back() is never
    // reached on an empty string.
    if (result.err.rfind("zelmara-cli: ", 0) != 0 || result.err.back() != '\n') {
      Fail("a usage error not in the tool's form", args);
    }
  } else {
    Fail("an exit code other than 0 or 2 from parsing", args);
  }

  // Deterministic, and the argv entry point agrees.
  std::vector<const char*> argv{"zelmara-cli"};
  // The pointers stay valid because args is not changed until the second parse returns.
  for (const auto& a : args)
    argv.push_back(a.c_str());
  // This single comparison checks both that the parse is deterministic and that the two entry
  // points agree.
  if (!Same(result, zel::cli::ParseArguments(static_cast<int>(argv.size()), argv.data()))) {
    Fail("the argv entry point parsed differently", args);
  }
  return 0;
}
