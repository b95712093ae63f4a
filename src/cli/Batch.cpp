#include "Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "CellsSvg.h"
#include "Effects.h"
#include "ImageIO.h"
#include "Random.h"
#include "TIEBitmap.h"
#include "VoronoiModes.h"

namespace zel::cli {

namespace fs = std::filesystem;

namespace {

// The files named as inputs, known by device and inode, so that an output that is one of them under
// any name (another spelling, a hard or a symbolic link) is found with one stat per output.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& inputs) {
    for (const auto& input : inputs)
      Add(input);
  }
  // Records `input` (again): one that did not exist at the start may have been made since.
  void Add(const std::string& input) {
    if (const auto id = IdOf(input)) ids_.emplace(*id, input);
  }
  // The input that `path` is, if any.
  std::optional<std::string> Find(const std::string& path) const {
    const auto id = IdOf(path);
    if (!id) return std::nullopt;
    const auto it = ids_.find(*id);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
  }

 private:
  using Id = std::pair<dev_t, ino_t>;
  static std::optional<Id> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Id{st.st_dev, st.st_ino};
  }
  std::map<Id, std::string> ids_;
};

// A key under which two spellings of one output path compare equal.
std::string PathKey(const fs::path& path) {
  std::error_code ec;
  // Made absolute first: of a relative name whose folders do not exist yet ("x.svg"), the
  // canonical form would stay relative, and differ from that of "./x.svg".
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal().string();
  fs::path key = fs::weakly_canonical(absolute, ec);
  if (ec) key = absolute.lexically_normal();
  return key.string();
}

}  // namespace

std::optional<std::string> CheckPaths(const Options& options) {
  if (options.batch()) {
    std::error_code ec;
    if (!fs::is_directory(options.out_dir, ec)) {
      return "--outdir: '" + options.out_dir + "' is not an existing directory";
    }
  } else if (const auto input = InputFiles(options.inputs).Find(options.output)) {
    return "--output: '" + options.output + "' is the input file '" + *input +
           "'; an input is never written over";
  }
  if (!options.svg.empty()) {
    if (const auto input = InputFiles(options.inputs).Find(options.svg)) {
      return "--svg: '" + options.svg + "' is the input file '" + *input +
             "'; an input is never written over";
    }
    if (!options.output.empty() && PathKey(options.svg) == PathKey(options.output)) {
      return "--svg and --output name the same file '" + options.svg + "'";
    }
  }
  return std::nullopt;
}

std::string BatchOutputPath(const Options& options, const std::string& input,
                            const std::string& own_format) {
  std::string ext = options.format;
  if (ext.empty()) {
    const std::string own = io::AsciiLower(own_format);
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
  InputFiles inputs(options.inputs);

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
      inputs.Add(input);

      const std::string output = !options.raster() ? std::string()
                                 : options.batch()
                                     ? BatchOutputPath(options, input, file.LastFormatExtension())
                                     : options.output;
      for (const std::string* path : {&output, &options.svg}) {
        if (path->empty()) continue;
        if (const auto other = inputs.Find(*path)) {
          throw io::ImageIOError("refused to write " + *path + ": it is the input file " + *other);
        }
        if (const auto it = outputs.find(PathKey(*path)); it != outputs.end()) {
          throw io::ImageIOError("refused to write " + *path + ": it was written from " +
                                 it->second + " in this batch");
        }
      }

      // The window's Preview applies the effect to a fresh copy of the loaded picture; the loaded
      // picture is not needed again here, so the effect works on it directly, with the same result.
      if (options.seed) SetRandomSeed(*options.seed);
      const bool svg = !options.svg.empty();
      CellPlan plan;
      if (!options.raster()) {
        // The cells alone: their plan, without the mosaic.
        plan = MakeCellPlan(picture, options.cell_size, options.randomness, options.edges,
                            options.modes.colour);
      } else if (options.modes.IsDefault() && !svg) {
        ApplyVoronoi(picture, options.cell_size, options.randomness, options.edges, options.emboss);
      } else {
        ApplyVoronoiModes(picture, options.cell_size, options.randomness, options.edges,
                          options.emboss, options.modes, svg ? &plan : nullptr);
      }

      if (!output.empty()) {
        file.SaveToFile(output, picture);
        outputs.emplace(PathKey(output), input);
      }
      if (svg) {
        io::WriteFileAtomically(options.svg, [&plan, &options](const io::ByteSink& sink) {
          WriteCellsSvg(plan, options.modes, sink);
        });
        outputs.emplace(PathKey(options.svg), input);
      }
      ++written;
      reporter.FileWritten(index, input,
                           output.empty() ? options.svg
                           : svg          ? output + " and " + options.svg
                                          : output);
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
