#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ImageIO.h"

#ifndef ZEL_VERSION
#error "ZEL_VERSION must name the project version"
#endif

namespace zel::cli {

namespace {

constexpr const char* kProgram = "zelmara-cli";
constexpr const char* kRegionExpected =
    "whole numbers: the corner from the top left, then width and height of at least 1";

// The accepted values of a whole-number option, and how the help and the messages name them.
template <typename T>
struct WholeRange {
  T min;
  T max;
  std::string text;  // "1 to 1000"
};

WholeRange<std::int32_t> RangeOf(const IntParam& p) {
  return {p.tool_min, p.tool_max, std::to_string(p.tool_min) + " to " + std::to_string(p.tool_max)};
}

const WholeRange<std::uint32_t> kSeedRange{
    0, std::numeric_limits<std::uint32_t>::max(),
    "0 to " + std::to_string(std::numeric_limits<std::uint32_t>::max())};
const WholeRange<int> kQualityRange{1, 100, "1 to 100"};
const WholeRange<std::uint64_t> kMaxPixelsRange{
    0, std::numeric_limits<std::uint64_t>::max(),
    "0 (no limit) to " + std::to_string(std::numeric_limits<std::uint64_t>::max())};

// The options as they are declared, what each one expects (for the messages), and the message of
// the check that refused a value. Our checks word their own refusals and record them here, so the
// failure message never depends on CLI11's wording.
class Declared {
 public:
  void Add(CLI::Option* option, std::string name, std::string expected, bool takes_value) {
    entries_.push_back({option, std::move(name), std::move(expected), takes_value});
  }
  void Refuse(const std::string& name, const std::string& reason) {
    refusal_ = name + ": " + reason;
  }
  const std::optional<std::string>& Refusal() const { return refusal_; }

  struct Entry {
    CLI::Option* option;
    std::string name;      // as the messages name it: "--size"
    std::string expected;  // "1 to 1000"
    bool takes_value;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  const Entry* Find(const CLI::Option* option) const {
    for (const Entry& e : entries_) {
      if (e.option == option) return &e;
    }
    return nullptr;
  }

 private:
  std::vector<Entry> entries_;
  std::optional<std::string> refusal_;
};

// The decimal digits of a whole number, without the zeros in front ("0008" gives "8", "-0" gives
// "0"), or nothing when `text` is not an optional minus sign followed by digits. CLI11 reads
// integers in any base ("010" would be 8, "0x10" 16), so the options accept decimal digits only and
// hand CLI11 this form.
std::optional<std::string> DecimalDigits(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
  if (negative && text != "0") return "-" + std::string(text);
  return std::string(text);
}

// True when the decimal digits `digits` (no sign, no zeros in front) stand for more than `max`.
// CLI11 lets values past 64 bits saturate, so this is decided on the text.
template <typename T>
bool Exceeds(const std::string& digits, T max) {
  const std::string limit = std::to_string(max);
  return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

// The check of a whole-number option: decimal digits within the range (CLI::Range), given on to
// CLI11 in base ten.
template <typename T>
CLI::Validator WholeCheck(const std::string& name, const WholeRange<T>& range, Declared& declared) {
  const CLI::Validator in_range = CLI::Range(range.min, range.max);
  return CLI::Validator(
      [name, range, in_range, &declared](std::string& text) -> std::string {
        std::optional<std::string> digits = DecimalDigits(text);
        std::string reason;
        if (!digits) {
          reason = "'" + text + "' is not a whole number; expected " + range.text;
        } else if ((std::is_unsigned_v<T> && digits->front() == '-') ||
                   (digits->front() != '-' && Exceeds(*digits, range.max)) ||
                   !in_range(std::as_const(*digits)).empty()) {
          reason = text + " is out of range; expected " + range.text;
        } else {
          text = std::move(*digits);
          return {};
        }
        declared.Refuse(name, reason);
        return reason;
      },
      "");
}

// The check of a switch: on its own, or with a value CLI11 reads as true or false.
CLI::Validator SwitchCheck(const std::string& name, Declared& declared) {
  const CLI::Validator is_switch_value = CLI::TypeValidator<bool>();
  return CLI::Validator(
      [name, is_switch_value, &declared](std::string& text) -> std::string {
        if (is_switch_value(text).empty()) return {};
        const std::string reason =
            "'" + text + "' is not a value for a switch; give " + name + " on its own";
        declared.Refuse(name, reason);
        return reason;
      },
      "");
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The check of --format: a format that can be written, with or without a dot, in any case; CLI11
// turns it into the table's own spelling.
CLI::Validator FormatCheck(const std::string& name, Declared& declared) {
  const CLI::Validator writable = CLI::IsMember(io::WritableExtensions(), CLI::ignore_case);
  return CLI::Validator(
      [name, writable, &declared](std::string& text) -> std::string {
        std::string value = !text.empty() && text.front() == '.' ? text.substr(1) : text;
        if (writable(value).empty()) {
          text = std::move(value);
          return {};
        }
        const std::string reason = "'" + text + "' is not a format that can be written; " +
                                   "expected one of " + Join(io::WritableExtensions(), ", ");
        declared.Refuse(name, reason);
        return reason;
      },
      "");
}

// X,Y,W,H: four whole numbers, the corner at or right of and below the picture's top left corner,
// the width and height at least 1, none past the largest picture side.
std::optional<Region> ParseRegion(std::string_view text) {
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = i < 3 ? text.find(',') : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(0, end);
    if (part.empty() || part.size() > 9 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    values[i] = std::stoi(std::string(part));
    if (values[i] > (1 << 28) || (i >= 2 && values[i] == 0)) return std::nullopt;
    text.remove_prefix(i < 3 ? end + 1 : end);
  }
  return Region{values[0], values[1], values[2], values[3]};
}

CLI::Validator RegionCheck(const std::string& name, Declared& declared) {
  return CLI::Validator(
      [name, &declared](std::string& text) -> std::string {
        if (ParseRegion(text)) return {};
        const std::string reason =
            "'" + text + "' is not a region; expected X,Y,W,H (" + kRegionExpected + ")";
        declared.Refuse(name, reason);
        return reason;
      },
      "");
}

// A parser of the effects library for an option's text (ParseCellColour, ParseOutline): it sets
// its target and returns "", or returns the reason for refusing the text.
template <typename T>
using TextParser = std::string (*)(std::string_view, T&);

// The check of an option that such a parser reads; it parses into a scratch copy of the target.
template <typename T>
CLI::Validator ParsedCheck(const std::string& name, TextParser<T> parse, const T& target,
                           Declared& declared) {
  return CLI::Validator(
      [name, parse, &target, &declared](std::string& text) -> std::string {
        T scratch = target;
        const std::string reason = parse(text, scratch);
        if (!reason.empty()) declared.Refuse(name, reason);
        return reason;
      },
      "");
}

// Breaks a help text into lines of at most `width` characters.
std::string WrapText(const std::string& text, std::size_t width = 66) {
  std::istringstream words(text);
  std::string out, word;
  std::size_t column = 0;
  while (words >> word) {
    if (column > 0 && column + 1 + word.size() > width) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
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

// The usage lines replace CLI11's generated one, which cannot show the two forms.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    // "or:" begins the further forms, as help2man expects them for the manual's synopsis.
    return std::string("Usage: ") + kProgram + " [options] INPUT -o OUTPUT\n" +
           "   or: " + kProgram + " [options] INPUT... -d OUTDIR [--format EXT]\n" +
           "   or: " + kProgram + " [options] INPUT [-o OUTPUT] --svg FILE.svg\n" +
           "   or: " + kProgram + " [options] - -o - --format EXT\n\n" + app->get_description() +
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

// The values of a choice as the help shows them: "sample|mean".
std::string ChoiceValues(const ChoiceParam& p) {
  std::string text;
  for (const char* choice : p.choices) {
    if (!text.empty()) text += '|';
    text += choice;
  }
  return text;
}

// Where an option's value goes: the field itself, or an optional field that a given value sets.
template <typename T>
void Store(T& target, const T& value) {
  target = value;
}
template <typename T>
void Store(std::optional<T>& target, const T& value) {
  target = value;
}
template <typename T>
struct ValueOf {
  using type = T;
};
template <typename T>
struct ValueOf<std::optional<T>> {
  using type = T;
};

// The command line's options and, for the rules between them, the ones whose presence matters.
class Parser {
 public:
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  explicit Parser(Options& o) : app_("Turns pictures into Voronoi cell mosaics.", kProgram) {
    app_.formatter(std::make_shared<Formatter>());
    app_.get_formatter()->column_width(26);
    app_.set_help_flag("-h,--help", "print this help and exit");
    app_.set_version_flag("--version", VersionText(), "print the version and exit");
    app_.footer(Footer);
    app_.failure_message([this](const CLI::App*, const CLI::Error& e) { return Failure(e); });

    // Each option is declared here once: its names, help, check and where its value goes.
    app_.add_option("INPUT", o.inputs, "picture files to read (- for standard input)")
        ->type_name("");
    output_ = Text("-o,--output", o.output, "OUTPUT",
                   "write the one INPUT to OUTPUT; its extension selects the format\n"
                   "(an extension that selects none: the input's format);\n"
                   "- for standard output, in the --format given",
                   "a file name");
    out_dir_ =
        Text("-d,--outdir", o.out_dir, "OUTDIR",
             "write each INPUT to OUTDIR/NAME.EXT (OUTDIR must exist)", "an existing directory");
    format_ = Text("--format", o.format, "EXT",
                   "format of a batch's outputs (default: each input's own where it\n"
                   "can be written, else png), or of -o -: one of the formats written",
                   "one of " + Join(io::WritableExtensions(), ", "));
    format_->transform(FormatCheck("--format", declared_));
    Whole(std::string("--") + kCellSizeParam.name, o.cell_size, "N", IntHelp(kCellSizeParam),
          RangeOf(kCellSizeParam));
    Whole(std::string("--") + kRandomnessParam.name, o.randomness, "N", IntHelp(kRandomnessParam),
          RangeOf(kRandomnessParam));
    Switch(std::string("--") + kEdgesParam.name, o.edges, BoolHelp(kEdgesParam));
    Switch(std::string("--") + kEmbossParam.name, o.emboss, BoolHelp(kEmbossParam));
    Parsed(std::string("--") + kCellColourParam.name, o.modes.colour,
           TextParser<CellColour>(ParseCellColour), ChoiceValues(kCellColourParam),
           WrapText(std::string(kCellColourParam.help) + "; default " +
                    kCellColourParam.choices[kCellColourParam.def]));
    outline_ = Parsed(std::string("--") + kOutlineParam.name, o.modes,
                      TextParser<CellModes>(ParseOutline), kOutlineParam.value_name,
                      WrapText(std::string(kOutlineParam.help) + "; default: no outline"));
    svg_ = Text(std::string("--") + kSvgParam.name, o.svg, kSvgParam.value_name,
                WrapText(std::string(kSvgParam.help) + "; with -o both are written, without -o "
                                                       "only the SVG"),
                "a file name ending in .svg");
    Whole("--seed", o.seed, "S",
          "set the generator to S before each picture: " + kSeedRange.text +
              "\n(default: seeded once from the clock)",
          kSeedRange);
    Whole("--quality", o.quality, "Q",
          "quality of the lossy formats, such as jpg: " + kQualityRange.text +
              "\n(default: the format's own)",
          kQualityRange);
    Whole("--max-pixels", o.max_pixels, "N",
          "refuse pictures of more than N pixels, 0 for no limit;\ndefault " +
              std::to_string(io::kDefaultMaxPixels),
          kMaxPixelsRange);
    region_ = Text("--region", region_text_, "X,Y,W,H",
                   "write only this rectangle of the result: its top left corner and its\n"
                   "width and height in pixels (it must lie within the picture)",
                   kRegionExpected);
    region_->transform(RegionCheck("--region", declared_));
    Switch("--no-stream", no_stream_,
           "make the whole picture in memory even where the file could be read\n"
           "and written row by row (the result is the same)");
    Switch("-q,--quiet", o.quiet, "print errors only: no progress, no summary");
    Switch("-v,--verbose", o.verbose,
           "also say whether each file was streamed or made whole, and why");
  }

  std::string Help() const { return app_.help(); }

  // Parses `args`; nullopt when there is work to do, else the text and the exit code to end with.
  std::optional<ParseResult> Parse(const std::vector<std::string>& args) {
    args_ = args;
    try {
      // CLI11 takes the arguments last one first.
      app_.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& e) {
      std::ostringstream out, err;
      const int code = app_.exit(e, out, err);
      ParseResult result;
      result.out = out.str();
      result.err = err.str();
      result.exit_code =
          code == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
      return result;
    }
    return std::nullopt;
  }

  bool Given(const CLI::Option* option) const { return option->count() > 0; }
  const CLI::Option* output() const { return output_; }
  const CLI::Option* out_dir() const { return out_dir_; }
  const CLI::Option* format() const { return format_; }
  const CLI::Option* region() const { return region_; }
  const std::string& region_text() const { return region_text_; }
  bool no_stream() const { return no_stream_; }
  const CLI::Option* outline() const { return outline_; }
  const CLI::Option* svg() const { return svg_; }

 private:
  static std::string Footer() {
    std::string text;
    text += Wrap("Formats read:    ", io::ReadableExtensions(), 100, 17) + "\n";
    text += Wrap("Formats written: ", io::WritableExtensions(), 100, 17) + "\n\n";
    text +=
        "Each picture is loaded, the mosaic is made with the settings above, and the result is\n"
        "written; an input file is never written over. A batch goes on past a file that fails and\n"
        "ends with a summary line.\n"
        "Pictures in formats that can be read and written row by row (binary PPM/PGM, PNG, JPEG,\n"
        "TIFF; see docs/formats.md) are streamed: never held whole, in memory bounded by their\n"
        "width. Others are made whole, within --max-pixels. The result is the same either way.\n"
        "Exit status: 0 every picture was written, 1 some picture failed, 2 usage error.\n\n"
        "Examples:\n"
        "  zelmara-cli photo.jpg -o mosaic.png\n"
        "  zelmara-cli --size 24 --edges --seed 7 *.jpg -d mosaics --format png\n"
        "  zelmara-cli --color mean --outline 1.5:202020 photo.jpg -o glass.png --svg glass.svg\n"
        "  zelmara-cli --seed 7 --region 0,0,4000,500 huge.ppm -o band0.ppm\n"
        "  some-generator | zelmara-cli --seed 7 - -o - --format ppm | vips copy stdin out.tif";
    return text;
  }

  // The long name of an option that `names` declares ("-o,--output" gives "--output").
  static std::string LongName(const std::string& names) { return names.substr(names.find("--")); }

  CLI::Option* Text(const std::string& names, std::string& target, const std::string& type,
                    const std::string& help, const std::string& expected) {
    CLI::Option* option = app_.add_option(names, target, help)->type_name(type);
    declared_.Add(option, LongName(names), expected, true);
    return option;
  }

  template <typename Target, typename T>
  void Whole(const std::string& name, Target& target, const std::string& type,
             const std::string& help, const WholeRange<T>& range) {
    using Value = typename ValueOf<Target>::type;
    static_assert(std::is_same_v<Value, T>);
    CLI::Option* option =
        app_.add_option_function<Value>(
                name, [&target](const Value& value) { Store(target, value); }, help)
            ->type_name(type)
            ->transform(WholeCheck(name, range, declared_));
    declared_.Add(option, name, range.text, true);
  }

  void Switch(const std::string& names, bool& target, const std::string& help) {
    const std::string name = LongName(names);
    CLI::Option* option = app_.add_flag(names, target, help)->check(SwitchCheck(name, declared_));
    declared_.Add(option, name, "no value", false);
  }

  // An option whose text `parse` reads into `target`, or refuses with its reason.
  template <typename T>
  CLI::Option* Parsed(const std::string& name, T& target, TextParser<T> parse,
                      const std::string& type, const std::string& help) {
    CLI::Option* option =
        app_.add_option_function<std::string>(
                name, [&target, parse](const std::string& text) { parse(text, target); }, help)
            ->type_name(type)
            ->check(ParsedCheck(name, parse, target, declared_));
    declared_.Add(option, name, type, true);
    return option;
  }

  // The failure message: the refusal our checks recorded, or our words for what CLI11 found.
  std::string Failure(const CLI::Error& error) const {
    return std::string(kProgram) + ": " + Reason(error) + "\nTry '" + kProgram +
           " --help' for more information.\n";
  }

  std::string Reason(const CLI::Error& error) const {
    if (declared_.Refusal()) return *declared_.Refusal();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      const std::vector<std::string> extras = app_.remaining();
      return (extras.size() == 1 ? "unknown option: " : "unknown options: ") + Join(extras, " ");
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
      // A value was given more than once, or an option that needs one came last.
      for (const auto& entry : declared_.Entries()) {
        if (entry.takes_value && entry.option->count() > 1) {
          return entry.name + ": given more than once; expected " + entry.expected;
        }
      }
      if (const Declared::Entry* entry = declared_.Find(LastOption())) {
        return entry->name + ": a value is missing; expected " + entry->expected;
      }
      return "a value is missing after '" + (args_.empty() ? std::string() : args_.back()) + "'";
    }
    return error.what();
  }

  // The option the last argument names: "--size", "--size=", or the last of a cluster of short
  // options ("-qo" names -o).
  const CLI::Option* LastOption() const {
    if (args_.empty()) return nullptr;
    std::string arg = args_.back();
    if (arg.rfind("--", 0) == 0) {
      arg = arg.substr(0, arg.find('='));
    } else if (arg.size() > 2 && arg[0] == '-') {
      arg = std::string("-") + arg.back();
    }
    return app_.get_option_no_throw(arg);
  }

  CLI::App app_;
  Declared declared_;
  std::vector<std::string> args_;
  CLI::Option* output_ = nullptr;
  CLI::Option* out_dir_ = nullptr;
  CLI::Option* format_ = nullptr;
  CLI::Option* region_ = nullptr;
  std::string region_text_;
  bool no_stream_ = false;
  CLI::Option* outline_ = nullptr;
  CLI::Option* svg_ = nullptr;
};

ParseResult UsageError(const std::string& message) {
  ParseResult result;
  result.exit_code = kExitUsage;
  result.err = std::string(kProgram) + ": " + message + "\nTry '" + kProgram +
               " --help' for more information.\n";
  return result;
}

// The rules between the options, once each has its value.
ParseResult Finish(const Parser& parser, Options o) {
  const bool has_output = parser.Given(parser.output());
  const bool has_out_dir = parser.Given(parser.out_dir());
  const bool has_format = parser.Given(parser.format());
  const bool has_svg = parser.Given(parser.svg());
  if (o.inputs.empty()) return UsageError("missing INPUT: name at least one picture to read");
  if (!has_output && !has_out_dir && !has_svg) {
    return UsageError(
        "missing output: give -o OUTPUT for one picture, -d OUTDIR for a batch, or --svg "
        "FILE.svg for the cells alone");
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
  const bool to_stdout = has_output && o.output == kStdio;
  if (has_format && has_output && !to_stdout) {
    return UsageError(
        "--format: only for a batch (-d OUTDIR) or -o -; with -o the extension of OUTPUT selects "
        "the format");
  }
  if (to_stdout && !has_format) {
    return UsageError("-o -: standard output has no extension; give --format EXT");
  }
  if (has_out_dir && std::find(o.inputs.begin(), o.inputs.end(), kStdio) != o.inputs.end()) {
    return UsageError("INPUT '-' (standard input) takes -o OUTPUT, not a batch");
  }
  if (o.quiet && o.verbose) return UsageError("--quiet and --verbose cannot be used together");
  if (parser.Given(parser.region())) o.region = ParseRegion(parser.region_text());
  o.stream = !parser.no_stream();
  if (const std::string why = CheckCellModes(o.modes, o.edges); !why.empty()) {
    return UsageError(parser.Given(parser.outline()) && o.edges
                          ? "--outline and --edges cannot be used together: " + why
                          : "--outline: " + why);
  }
  if (has_svg) {
    if (o.svg.empty()) return UsageError("--svg: an empty file name");
    if (io::ExtensionOf(o.svg) != "svg") {
      return UsageError("--svg: '" + o.svg + "' does not end in .svg");
    }
    // One file name cannot hold the cells of several pictures.
    if (o.inputs.size() > 1) {
      return UsageError("--svg takes one INPUT, but " + std::to_string(o.inputs.size()) +
                        " were given; it names one file");
    }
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
  Options unused;
  return Parser(unused).Help();
}

ParseResult ParseArguments(const std::vector<std::string>& args) {
  Options o;
  try {
    Parser parser(o);
    if (std::optional<ParseResult> ended = parser.Parse(args)) return std::move(*ended);
    return Finish(parser, std::move(o));
  } catch (const std::exception& e) {
    // Nothing in the declarations should throw; if CLI11 does, it is still a usage error.
    return UsageError(e.what());
  }
}

ParseResult ParseArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return ParseArguments(args);
}

}  // namespace zel::cli
