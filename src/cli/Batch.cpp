#include "Batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "CellsSvg.h"
#include "Effects.h"
#include "ImageIO.h"
#include "Parallel.h"
#include "Random.h"
#include "TIEBitmap.h"
#include "VoronoiModes.h"
#include "VoronoiStream.h"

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
    if (input == kStdio) return;
    if (const auto id = IdOf(input)) ids_.emplace(*id, input);
  }
  // The input that `path` is, if any.
  std::optional<std::string> Find(const std::string& path) const {
    if (path == kStdio) return std::nullopt;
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

constexpr const char* kStdinName = "standard input";
constexpr const char* kStdoutName = "standard output";

// Why a file with these options is made whole whatever its format ("" when it may be streamed).
std::string WholeOnlyReason(const Options& options) {
  if (!options.stream) return "--no-stream";
  if (!options.modes.IsDefault()) return "--color and --outline are made on the whole picture";
  if (!options.svg.empty()) return "--svg is made from the whole picture";
  return {};
}

// The rectangle of the result to write: --region, checked against the picture, or all of it.
Region RegionOf(const Options& options, int width, int height) {
  if (!options.region) return {0, 0, width, height};
  const Region& r = *options.region;
  if (r.x >= width || r.y >= height || r.width > width - r.x || r.height > height - r.y) {
    throw io::ImageIOError("--region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                           std::to_string(r.width) + "," + std::to_string(r.height) +
                           " is not within the picture of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels");
  }
  return r;
}

// The rectangle `r` of `picture` (with its alpha plane).
TIEBitmap Crop(const TIEBitmap& picture, const Region& r) {
  TIEBitmap out;
  out.Allocate(r.width, r.height, RowOrder::TopDown);
  if (picture.HasAlpha()) out.AddAlpha();
  for (int y = 0; y < r.height; ++y) {
    std::memcpy(out.Scanline(y), picture.Scanline(r.y + y) + 3 * std::ptrdiff_t{r.x},
                3 * static_cast<std::size_t>(r.width));
    if (picture.HasAlpha()) {
      std::memcpy(out.AlphaRow(y), picture.AlphaRow(r.y + y) + r.x,
                  static_cast<std::size_t>(r.width));
    }
  }
  return out;
}

// The rows of a reader into a bitmap: what LoadFromFile would have given.
void ReadAll(io::RowReader& reader, TIEBitmap& picture) {
  TIEBitmap rows;
  rows.Allocate(reader.Width(), reader.Height(), RowOrder::TopDown);
  constexpr int kBand = 64;
  for (int y = 0; y < reader.Height(); y += kBand) {
    const int count = std::min(kBand, reader.Height() - y);
    reader.ReadRows(count, rows.Scanline(y),
                    count > 1 ? rows.Scanline(y + 1) - rows.Scanline(y) : 0);
  }
  picture = std::move(rows);
}

// Reads the rows the result's rows [top, bottom) depend on into the stream, a band at a time, and
// stops after the last of them.
void Feed(io::RowReader& reader, VoronoiStream& stream, int top, int bottom) {
  const int last = stream.LastRowNeeded(top, bottom);
  constexpr int kBand = 64;
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(reader.Width());
  std::vector<std::uint8_t> band(row_bytes * kBand);
  while (reader.NextRow() <= last) {
    const int first = reader.NextRow();
    const int count = std::min(kBand, last + 1 - first);
    reader.ReadRows(count, band.data(), static_cast<std::ptrdiff_t>(row_bytes));
    for (int i = 0; i < count; ++i) {
      if (stream.NeedsRow(first + i)) {
        stream.PushRow(first + i, reinterpret_cast<const TRGB24*>(band.data() + i * row_bytes));
      }
    }
  }
  // A reader that stopped before the end leaves a stream that makes only the rows above.
  if (reader.NextRow() < stream.Height()) {
    stream.FinishPartial(reader.NextRow());
  } else {
    stream.Finish();
  }
}

}  // namespace

std::optional<std::string> CheckPaths(const Options& options) {
  if (options.batch()) {
    std::error_code ec;
    if (!fs::is_directory(options.out_dir, ec)) {
      return "--outdir: '" + options.out_dir + "' is not an existing directory";
    }
  } else if (const auto input = options.output == kStdio
                                    ? std::nullopt
                                    : InputFiles(options.inputs).Find(options.output)) {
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
      const bool from_stdin = input == kStdio;
      const bool to_stdout = options.raster() && !options.batch() && options.output == kStdio;
      std::unique_ptr<io::InputPipe> pipe;
      if (from_stdin) pipe = std::make_unique<io::InputPipe>(STDIN_FILENO, kStdinName);

      // Row by row when the reader and the writer allow it; else the whole picture.
      std::string why_not = WholeOnlyReason(options);
      std::unique_ptr<io::RowReader> reader;
      if (why_not.empty()) {
        reader = from_stdin ? file.OpenRows(*pipe, why_not) : file.OpenRows(input, why_not);
      }
      TIEBitmap picture;
      if (reader == nullptr) {
        if (from_stdin) {
          file.LoadFromPipe(*pipe, picture);
        } else {
          file.LoadFromFile(input, picture);
        }
      }
      inputs.Add(input);

      const std::string output = !options.raster() ? std::string()
                                 : options.batch()
                                     ? BatchOutputPath(options, input, file.LastFormatExtension())
                                     : options.output;
      for (const std::string* path : {&output, &options.svg}) {
        if (path->empty() || (path == &output && to_stdout)) continue;
        if (const auto other = inputs.Find(*path)) {
          throw io::ImageIOError("refused to write " + *path + ": it is the input file " + *other);
        }
        if (const auto it = outputs.find(PathKey(*path)); it != outputs.end()) {
          throw io::ImageIOError("refused to write " + *path + ": it was written from " +
                                 it->second + " in this batch");
        }
      }
      if (reader != nullptr && !(to_stdout ? file.CanSaveRowsAs(options.format, &why_not)
                                           : file.CanSaveRows(output, &why_not))) {
        ReadAll(*reader, picture);
        reader.reset();
      }
      reporter.FileRoute(index, from_stdin ? kStdinName : input, reader != nullptr, why_not);

      const int width = reader != nullptr ? reader->Width() : picture.Width();
      const int height = reader != nullptr ? reader->Height() : picture.Height();
      const Region region = RegionOf(options, width, height);
      if (options.seed) SetRandomSeed(*options.seed);
      const bool svg = !options.svg.empty();
      if (reader != nullptr) {
        VoronoiStream stream(width, height, options.cell_size, options.randomness, options.edges,
                             options.emboss);
        Feed(*reader, stream, region.y, region.y + region.height);
        reader.reset();
        // The writer asks for a band of rows at a time; the band is made by the effects' threads
        // while libvips (one worker) encodes and writes.
        const io::RowMaker rows = [&](int y0, int y1, int x0, int n, std::uint8_t* out,
                                      std::ptrdiff_t stride) {
          RunBands(y1 - y0, BandCount(std::int64_t{n} * (y1 - y0), y1 - y0), [&](int a, int b) {
            stream.Rows(region.y + y0 + a, region.y + y0 + b, region.x + x0, n, out + a * stride,
                        stride);
          });
        };
        const io::RowProgress progress = [&](int made) {
          reporter.RowsWritten(index, made, region.height);
        };
        if (to_stdout) {
          file.SaveRowsToDescriptor(STDOUT_FILENO, kStdoutName, options.format, region.width,
                                    region.height, rows, progress);
        } else {
          file.SaveRows(output, region.width, region.height, rows, progress);
        }
      } else {
        // The window's Preview applies the effect to a fresh copy of the loaded picture; the
        // loaded picture is not needed again here, so the effect works on it directly, with the
        // same result.
        CellPlan plan;
        if (!options.raster()) {
          // The cells alone: their plan, without the mosaic.
          plan = MakeCellPlan(picture, options.cell_size, options.randomness, options.edges,
                              options.modes.colour);
        } else if (options.modes.IsDefault() && !svg) {
          ApplyVoronoi(picture, options.cell_size, options.randomness, options.edges,
                       options.emboss);
        } else {
          ApplyVoronoiModes(picture, options.cell_size, options.randomness, options.edges,
                            options.emboss, options.modes, svg ? &plan : nullptr);
        }
        if (!output.empty()) {
          if (options.region) picture = Crop(picture, region);
          if (to_stdout) {
            file.SaveToDescriptor(STDOUT_FILENO, kStdoutName, options.format, picture);
          } else {
            file.SaveToFile(output, picture);
          }
        }
        if (svg) {
          io::WriteFileAtomically(options.svg, [&plan, &options](const io::ByteSink& sink) {
            WriteCellsSvg(plan, options.modes, sink);
          });
        }
      }
      if (!output.empty() && !to_stdout) outputs.emplace(PathKey(output), input);
      if (svg) outputs.emplace(PathKey(options.svg), input);
      ++written;
      const std::string shown = to_stdout ? std::string(kStdoutName) : output;
      reporter.FileWritten(index, from_stdin ? kStdinName : input,
                           shown.empty() ? options.svg
                           : svg         ? shown + " and " + options.svg
                                         : shown);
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
          ? MakeBarReporter(err, SteadyClock(), terminal.columns, std::chrono::milliseconds(500),
                            options.verbose)
          : MakeLineReporter(err, SteadyClock(), options.quiet, options.verbose);
  return RunBatch(options, *reporter);
}

}  // namespace zel::cli
