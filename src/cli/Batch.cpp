#include "Batch.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>

#include "Effects.h"
#include "ImageIO.h"
#include "Random.h"
#include "TIEBitmap.h"

namespace zel::cli {

namespace fs = std::filesystem;

namespace {

// True when both names lead to one existing file (also through links or different spellings).
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

// The input that `output` would write over, if any.
const std::string* InputAt(const Options& options, const fs::path& output) {
  for (const auto& input : options.inputs) {
    if (SameFile(output, input)) return &input;
  }
  return nullptr;
}

// A key under which two spellings of one output path compare equal.
std::string PathKey(const fs::path& path) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(path, ec);
  if (ec) key = fs::absolute(path, ec).lexically_normal();
  return key.string();
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::optional<std::string> CheckPaths(const Options& options) {
  if (options.batch()) {
    std::error_code ec;
    if (!fs::is_directory(options.out_dir, ec)) {
      return "--outdir: '" + options.out_dir + "' is not an existing directory";
    }
  } else if (const std::string* input = InputAt(options, options.output)) {
    return "--output: '" + options.output + "' is the input file '" + *input +
           "'; an input is never written over";
  }
  return std::nullopt;
}

std::string BatchOutputPath(const Options& options, const std::string& input,
                            const std::string& own_format) {
  std::string ext = options.format;
  if (ext.empty()) {
    const std::string own = Lower(own_format);
    const auto writable = io::WritableExtensions();
    const bool can_write =
        !own.empty() && std::find(writable.begin(), writable.end(), own) != writable.end();
    ext = can_write ? own : "png";
  }
  const fs::path name = fs::path(input).filename().stem();
  return (fs::path(options.out_dir) / (name.string() + "." + ext)).string();
}

int RunBatch(const Options& options, Reporter& reporter) {
  std::size_t written = 0, failed = 0;
  // Outputs written so far, so that two inputs of one name never write the same file.
  std::map<std::string, std::string> outputs;

  reporter.BatchStarted(options.inputs.size());
  for (std::size_t index = 0; index < options.inputs.size(); ++index) {
    const std::string& input = options.inputs[index];
    reporter.FileStarted(index, input);
    try {
      // A fresh file object per picture: its memory of the last format read is this input's,
      // whatever came before in the batch.
      io::ImageFile file;
      if (options.max_pixels) file.SetMaxPixels(*options.max_pixels);
      file.SetQuality(options.quality);

      TIEBitmap picture;
      file.LoadFromFile(input, picture);

      const std::string output = options.batch()
                                     ? BatchOutputPath(options, input, file.LastFormatExtension())
                                     : options.output;
      if (const std::string* other = InputAt(options, output)) {
        throw io::ImageIOError("refused to write " + output + ": it is the input file " + *other);
      }
      const std::string key = PathKey(output);
      if (const auto it = outputs.find(key); it != outputs.end()) {
        throw io::ImageIOError("refused to write " + output + ": it was written from " +
                               it->second + " in this batch");
      }

      // The window's Preview applies the effect to a fresh copy of the loaded picture; the loaded
      // picture is not needed again here, so the effect works on it directly, with the same result.
      if (options.seed) SetRandomSeed(*options.seed);
      ApplyVoronoi(picture, options.cell_size, options.randomness, options.edges, options.emboss);

      file.SaveToFile(output, picture);
      outputs.emplace(PathKey(output), input);
      ++written;
      reporter.FileWritten(index, input, output);
    } catch (const std::bad_alloc&) {
      ++failed;
      reporter.FileFailed(index, input, "not enough memory for this picture");
    } catch (const std::exception& e) {
      ++failed;
      reporter.FileFailed(index, input, e.what());
    }
  }
  reporter.BatchFinished(written, failed);
  return failed == 0 ? kExitSuccess : kExitFileFailed;
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const Terminal& terminal) {
  ParseResult parsed = ParseArguments(args);
  if (!parsed.options) {
    out << parsed.out << std::flush;
    err << parsed.err << std::flush;
    return parsed.exit_code;
  }
  const Options& options = *parsed.options;
  if (const auto problem = CheckPaths(options)) {
    err << "zelmara-cli: " << *problem << "\nTry 'zelmara-cli --help' for more information.\n"
        << std::flush;
    return kExitUsage;
  }
  std::unique_ptr<Reporter> reporter =
      terminal.stderr_is_terminal && !options.quiet
          ? MakeBarReporter(err, SteadyClock(), terminal.columns, std::chrono::milliseconds(500))
          : MakeLineReporter(err, SteadyClock(), options.quiet);
  return RunBatch(options, *reporter);
}

}  // namespace zel::cli
