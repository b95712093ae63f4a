#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>
#include <utility>

#include "ImageIO.h"

#ifndef ZEL_VERSION
#error "ZEL_VERSION must name the project version"
#endif

namespace zel::cli {

namespace {

constexpr const char* kProgram = "zelmara-cli";

// The accepted values of a whole-number option, and how the help and the messages name them.
struct WholeRange {
  std::uint64_t min;
  std::uint64_t max;
  std::string text;  // "1 to 1000"
};

WholeRange RangeOf(const IntParam& p) {
  return {static_cast<std::uint64_t>(p.tool_min), static_cast<std::uint64_t>(p.tool_max),
          std::to_string(p.tool_min) + " to " + std::to_string(p.tool_max)};
}

const WholeRange kSeedRange{0, std::numeric_limits<std::uint32_t>::max(),
                            "0 to " + std::to_string(std::numeric_limits<std::uint32_t>::max())};
const WholeRange kQualityRange{1, 100, "1 to 100"};
const WholeRange kMaxPixelsRange{
    0, std::numeric_limits<std::uint64_t>::max(),
    "0 (no limit) to " + std::to_string(std::numeric_limits<std::uint64_t>::max())};

enum class WholeError { None, NotANumber, OutOfRange };

// Reads a decimal whole number: an optional minus sign and digits, nothing else. Values outside
// the range (including ones too long for any integer type) are OutOfRange.
WholeError ParseWhole(const std::string& text, const WholeRange& range, std::uint64_t& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size()) return WholeError::NotANumber;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < '0' || c > '9') return WholeError::NotANumber;
    const std::uint64_t digit = c - '0';
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (overflow) return WholeError::OutOfRange;
  if (negative && magnitude != 0) return WholeError::OutOfRange;  // every range starts at 0 or more
  if (magnitude < range.min || magnitude > range.max) return WholeError::OutOfRange;
  value = magnitude;
  return WholeError::None;
}

// A CLI11 check for a whole-number option; its message follows the option's name.
CLI::Validator WholeCheck(const WholeRange& range) {
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        std::uint64_t value = 0;
        switch (ParseWhole(text, range, value)) {
          case WholeError::None:
            return {};
          case WholeError::NotANumber:
            return "'" + text + "' is not a whole number; expected " + range.text;
          case WholeError::OutOfRange:
            return text + " is out of range; expected " + range.text;
        }
        return {};
      },
      "");
}

std::string ToLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Breaks a list of words into lines of at most `width` characters, each line after the first
// indented by `indent` spaces.
std::string Wrap(const std::string& head, const std::vector<std::string>& words, std::size_t width,
                 std::size_t indent) {
  std::string out = head;
  std::size_t column = head.size();
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i] + (i + 1 < words.size() ? "," : "");
    if (column + 1 + word.size() > width && column > indent) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > 0 && out.back() != ' ') {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

std::string FormatsLine() {
  return Join(io::WritableExtensions(), ", ");
}

// The usage lines replace CLI11's generated one, which cannot show the two forms.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    return std::string("Usage: ") + kProgram + " [options] INPUT -o OUTPUT\n" + "       " +
           kProgram + " [options] INPUT... -d OUTDIR [--format EXT]\n\n" + app->get_description() +
           "\n";
  }
  // The description follows the usage lines.
  std::string make_description(const CLI::App*) const override { return {}; }
};

std::string IntHelp(const IntParam& p) {
  std::string text =
      std::string(p.help) + ": " + RangeOf(p).text + ", default " + std::to_string(p.def);
  if (p.min != p.tool_min || p.max != p.tool_max) {
    text += "\n(the window offers " + std::to_string(p.min) + " to " + std::to_string(p.max) + ")";
  }
  return text;
}

std::string BoolHelp(const BoolParam& p) {
  return std::string(p.help) + " (\"" + p.label + "\"), default " + (p.def ? "on" : "off");
}

// The raw text of every option as CLI11 leaves it; converted after a successful parse.
struct RawValues {
  std::vector<std::string> inputs;
  std::string output, out_dir, format;
  std::string size, randomness, seed, quality, max_pixels;
  bool edges = false, emboss = false, quiet = false;
  // Options whose presence matters even when their value is empty.
  CLI::Option* output_option = nullptr;
  CLI::Option* out_dir_option = nullptr;
  CLI::Option* format_option = nullptr;
};

// What a message about an option should add when CLI11's own text does not name the valid values.
struct OptionHint {
  std::string name;  // as CLI11 names the option in its messages
  std::string expected;
};

void Build(CLI::App& app, RawValues& raw, std::vector<OptionHint>& hints) {
  app.formatter(std::make_shared<Formatter>());
  app.get_formatter()->column_width(26);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", VersionText(), "print the version and exit");
  app.footer([] {
    std::string text;
    text += Wrap("Formats read:    ", io::ReadableExtensions(), 100, 17) + "\n";
    text += Wrap("Formats written: ", io::WritableExtensions(), 100, 17) + "\n\n";
    text +=
        "Each picture is loaded, the mosaic is made with the settings above, and the result is\n"
        "written; an input file is never written over. A batch goes on past a file that fails and\n"
        "ends with a summary line.\n"
        "Exit status: 0 every picture was written, 1 some picture failed, 2 usage error.\n\n"
        "Examples:\n"
        "  zelmara-cli photo.jpg -o mosaic.png\n"
        "  zelmara-cli --size 24 --edges --seed 7 *.jpg -d mosaics --format png";
    return text;
  });

  app.add_option("INPUT", raw.inputs, "picture files to read")->type_name("");
  raw.output_option =
      app.add_option("-o,--output", raw.output,
                     "write the one INPUT to OUTPUT; its extension selects the format\n"
                     "(an extension that selects none: the input's format)")
          ->type_name("OUTPUT");
  hints.push_back({"--output", "a file name"});
  raw.out_dir_option = app.add_option("-d,--outdir", raw.out_dir,
                                      "write each INPUT to OUTDIR/NAME.EXT (OUTDIR must exist)")
                           ->type_name("OUTDIR");
  hints.push_back({"--outdir", "an existing directory"});
  raw.format_option =
      app.add_option("--format", raw.format,
                     "format of a batch's outputs (default: each input's own where it\n"
                     "can be written, else png): one of the formats written")
          ->type_name("EXT");
  hints.push_back({"--format", "one of " + FormatsLine()});

  const auto add_int = [&](const IntParam& p, std::string& target) {
    const std::string name = std::string("--") + p.name;
    app.add_option(name, target, IntHelp(p))->type_name("N")->check(WholeCheck(RangeOf(p)));
    hints.push_back({name, RangeOf(p).text});
  };
  add_int(kCellSizeParam, raw.size);
  add_int(kRandomnessParam, raw.randomness);
  app.add_flag(std::string("--") + kEdgesParam.name, raw.edges, BoolHelp(kEdgesParam));
  app.add_flag(std::string("--") + kEmbossParam.name, raw.emboss, BoolHelp(kEmbossParam));

  app.add_option("--seed", raw.seed,
                 "set the generator to S before each picture: " + kSeedRange.text +
                     "\n(default: seeded once from the clock)")
      ->type_name("S")
      ->check(WholeCheck(kSeedRange));
  hints.push_back({"--seed", kSeedRange.text});
  app.add_option("--quality", raw.quality,
                 "quality of the lossy formats, such as jpg: " + kQualityRange.text +
                     "\n(default: the format's own)")
      ->type_name("Q")
      ->check(WholeCheck(kQualityRange));
  hints.push_back({"--quality", kQualityRange.text});
  app.add_option("--max-pixels", raw.max_pixels,
                 "refuse pictures of more than N pixels, 0 for no limit;\ndefault " +
                     std::to_string(io::kDefaultMaxPixels))
      ->type_name("N")
      ->check(WholeCheck(kMaxPixelsRange));
  hints.push_back({"--max-pixels", kMaxPixelsRange.text});
  app.add_flag("-q,--quiet", raw.quiet, "print errors only: no progress, no summary");
}

ParseResult UsageError(const std::string& message) {
  ParseResult result;
  result.exit_code = kExitUsage;
  result.err = std::string(kProgram) + ": " + message + "\nTry '" + kProgram +
               " --help' for more information.\n";
  return result;
}

// CLI11's messages name the option ("--size: 1 required N missing"); this words the common ones
// plainly and adds what is expected where the message does not say it already.
std::string Reword(const std::string& message, const std::vector<OptionHint>& hints) {
  for (const auto& hint : hints) {
    if (message.rfind(hint.name + ":", 0) != 0) continue;
    std::string text = message;
    if (message.find("missing") != std::string::npos) {
      text = hint.name + ": a value is missing";
    } else if (message.find("At Most") != std::string::npos) {
      text = hint.name + ": given more than once";
    }
    if (text.find("expected") == std::string::npos) text += "; expected " + hint.expected;
    return text;
  }
  return message;
}

std::uint64_t Whole(const std::string& text, const WholeRange& range) {
  std::uint64_t value = 0;
  ParseWhole(text, range, value);  // already checked by the option's validator
  return value;
}

ParseResult Finish(RawValues& raw) {
  Options o;
  o.inputs = std::move(raw.inputs);
  o.output = std::move(raw.output);
  o.out_dir = std::move(raw.out_dir);
  o.edges = raw.edges;
  o.emboss = raw.emboss;
  o.quiet = raw.quiet;
  if (!raw.size.empty()) {
    o.cell_size = static_cast<std::int32_t>(Whole(raw.size, RangeOf(kCellSizeParam)));
  }
  if (!raw.randomness.empty()) {
    o.randomness = static_cast<std::int32_t>(Whole(raw.randomness, RangeOf(kRandomnessParam)));
  }
  if (!raw.seed.empty()) o.seed = static_cast<std::uint32_t>(Whole(raw.seed, kSeedRange));
  if (!raw.quality.empty()) o.quality = static_cast<int>(Whole(raw.quality, kQualityRange));
  if (!raw.max_pixels.empty()) o.max_pixels = Whole(raw.max_pixels, kMaxPixelsRange);

  const bool has_output = raw.output_option->count() > 0;
  const bool has_out_dir = raw.out_dir_option->count() > 0;
  const bool has_format = raw.format_option->count() > 0;
  if (o.inputs.empty()) return UsageError("missing INPUT: name at least one picture to read");
  if (!has_output && !has_out_dir) {
    return UsageError("missing output: give -o OUTPUT for one picture or -d OUTDIR for a batch");
  }
  if (has_output && has_out_dir) {
    return UsageError("--output and --outdir cannot be used together");
  }
  if (has_output && o.output.empty()) return UsageError("--output: an empty file name");
  if (has_out_dir && o.out_dir.empty()) return UsageError("--outdir: an empty directory name");
  if (has_output && o.inputs.size() > 1) {
    return UsageError("--output takes one INPUT, but " + std::to_string(o.inputs.size()) +
                      " were given; use -d OUTDIR for a batch");
  }
  for (const auto& input : o.inputs) {
    if (input.empty()) return UsageError("INPUT: an empty file name");
  }
  if (has_format) {
    if (has_output) {
      return UsageError(
          "--format: only for a batch (-d OUTDIR); with -o the extension of OUTPUT selects the "
          "format");
    }
    std::string ext = ToLower(raw.format);
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    const auto writable = io::WritableExtensions();
    if (std::find(writable.begin(), writable.end(), ext) == writable.end()) {
      return UsageError("--format: '" + raw.format + "' is not a format that can be written; " +
                        "expected one of " + FormatsLine());
    }
    o.format = ext;
  }
  ParseResult result;
  result.options = std::move(o);
  return result;
}

}  // namespace

std::string VersionText() {
  return std::string(kProgram) + " " + ZEL_VERSION;
}

std::string HelpText() {
  CLI::App app{"Turns pictures into Voronoi cell mosaics.", kProgram};
  RawValues raw;
  std::vector<OptionHint> hints;
  Build(app, raw, hints);
  return app.help();
}

ParseResult ParseArguments(const std::vector<std::string>& args) {
  CLI::App app{"Turns pictures into Voronoi cell mosaics.", kProgram};
  RawValues raw;
  std::vector<OptionHint> hints;
  try {
    Build(app, raw, hints);
    // CLI11 takes the arguments last one first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(std::move(reversed));
  } catch (const CLI::CallForHelp&) {
    ParseResult result;
    result.out = app.help();
    return result;
  } catch (const CLI::CallForVersion&) {
    ParseResult result;
    result.out = VersionText() + "\n";
    return result;
  } catch (const CLI::ExtrasError& e) {
    // "The following arguments were not expected: --a --b"
    const std::string message = e.what();
    const auto colon = message.find(": ");
    const bool several = message.find("arguments were") != std::string::npos;
    return UsageError((several ? "unknown options" : "unknown option") +
                      (colon == std::string::npos ? std::string() : message.substr(colon)));
  } catch (const CLI::ParseError& e) {
    return UsageError(Reword(e.what(), hints));
  } catch (const std::exception& e) {
    return UsageError(e.what());
  }
  return Finish(raw);
}

ParseResult ParseArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return ParseArguments(args);
}

}  // namespace zel::cli
