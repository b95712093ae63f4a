// The command line of zelmara-cli parsed in-process: values and defaults, the help and version
// texts, and that no argument list makes the parser throw or exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageIO.h"
#include "Options.h"
#include "VoronoiParams.h"

namespace zel::cli {
namespace {

using Args = std::vector<std::string>;

// Parses an argument list that is expected to succeed, failing the test if it yields no options or
// any error text. On failure it returns a default-built Options, so the checks that follow still
// run against defaults instead of reading an empty optional.
Options Parsed(const Args& args) {
  ParseResult r = ParseArguments(args);
  EXPECT_TRUE(r.options.has_value()) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  return r.options.value_or(Options{});
}

// The first four field checks tie the parser to the shared parameter table. The literal 10 and 50
// checks then pin that table's values too, so a change to either side is caught.
TEST(CliOptions, DefaultsAreTheWindowDefaults) {
  const Options o = Parsed({"in.png", "-o", "out.png"});
  EXPECT_EQ(o.inputs, Args{"in.png"});
  EXPECT_EQ(o.output, "out.png");
  EXPECT_FALSE(o.batch());
  EXPECT_EQ(o.cell_size, kCellSizeParam.def);
  EXPECT_EQ(o.randomness, kRandomnessParam.def);
  EXPECT_EQ(o.edges, kEdgesParam.def);
  EXPECT_EQ(o.emboss, kEmbossParam.def);
  EXPECT_EQ(o.cell_size, 10);
  EXPECT_EQ(o.randomness, 50);
  EXPECT_FALSE(o.seed.has_value());
  EXPECT_EQ(o.quality, 0);
  EXPECT_FALSE(o.max_pixels.has_value());
  EXPECT_EQ(o.format, "");
  EXPECT_FALSE(o.quiet);
}

// Options, values in both the spaced and the "=" forms, and inputs are interleaved. Two inputs
// with -d make a batch. 4294967295 is the largest unsigned 32-bit seed, and --max-pixels 0 must be
// kept as a given 0, not as an absent value.
TEST(CliOptions, EveryValueIsTaken) {
  const Options o =
      Parsed({"--size", "1000", "--randomness=0", "--edges", "--emboss", "--seed", "4294967295",
              "--quality", "1", "--max-pixels", "0", "-q", "a.png", "b.ppm", "-d", "out"});
  EXPECT_EQ(o.inputs, (Args{"a.png", "b.ppm"}));
  EXPECT_EQ(o.out_dir, "out");
  EXPECT_TRUE(o.batch());
  EXPECT_EQ(o.cell_size, 1000);
  EXPECT_EQ(o.randomness, 0);
  EXPECT_TRUE(o.edges);
  EXPECT_TRUE(o.emboss);
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.quality, 1);
  EXPECT_EQ(o.max_pixels, 0u);
  EXPECT_TRUE(o.quiet);
}

TEST(CliOptions, LooksAndSvgAreTaken) {
  const Options classic = Parsed({"in.png", "-o", "out.png"});
  EXPECT_TRUE(classic.modes.IsDefault());
  EXPECT_EQ(classic.svg, "");
  EXPECT_TRUE(classic.raster());

  // "1.5:FF8000" is a width, a colon and a hex colour, split here into width 1.5 and bytes ff, 80
  // and 00. With --svg and no -o, raster() is false.
  const Options o =
      Parsed({"--color", "mean", "--outline", "1.5:FF8000", "in.png", "--svg", "c.SVG"});
  EXPECT_EQ(o.modes.colour, CellColour::Mean);
  EXPECT_EQ(o.modes.outline_width, 1.5);
  EXPECT_EQ(o.modes.outline_colour.R, 0xff);
  EXPECT_EQ(o.modes.outline_colour.G, 0x80);
  EXPECT_EQ(o.modes.outline_colour.B, 0x00);
  EXPECT_EQ(o.svg, "c.SVG");
  EXPECT_FALSE(o.raster());  // only the SVG is written

  // A width alone keeps the table's default outline colour and the Sample colour mode. Giving both
  // -o and --svg keeps the raster output.
  const Options both = Parsed({"--outline=0.5", "in.png", "-o", "out.png", "--svg", "c.svg"});
  EXPECT_EQ(both.modes.outline_width, 0.5);
  EXPECT_EQ(both.modes.outline_colour, kOutlineParam.def_colour);
  EXPECT_EQ(both.modes.colour, CellColour::Sample);
  EXPECT_TRUE(both.raster());
  EXPECT_EQ(Parsed({"--outline", "50", "a", "-d", "out", "--svg", "c.svg"}).modes.outline_width,
            50.0);
}

TEST(CliOptions, RangeEndsAreAccepted) {
  struct Case {
    Args args;
    std::int32_t size, randomness;
  };
  // Leading zeros and a "-0" sign are accepted. The "010" case reads as ten, not eight, so an
  // octal parse would fail it.
  const Case cases[] = {
      {{"--size", "1", "--randomness", "100"}, 1, 100},
      {{"--size", "0008", "--randomness", "-0"}, 8, 0},
      {{"--size=50"}, 50, kRandomnessParam.def},
      {{"--size", "010", "--randomness", "-000"}, 10, 0},  // decimal, never octal
  };
  for (const auto& c : cases) {
    Args args = c.args;
    // The same input and output are appended to each case, so only the options under test vary.
    args.insert(args.end(), {"in.png", "-o", "out.png"});
    const Options o = Parsed(args);
    EXPECT_EQ(o.cell_size, c.size) << args[0];
    EXPECT_EQ(o.randomness, c.randomness) << args[0];
  }
}

// Whole numbers are decimal digits, within their range even past 64 bits.
TEST(CliOptions, WholeNumbersAreDecimalAndWithinTheirRange) {
  // The message is a prefix of the expected error, and an empty one means the list must parse.
  // 18446744073709551616 is one past the largest 64-bit value. The 25-digit quality must report
  // out of range rather than wrap.
  const struct {
    Args args;
    const char* message;  // "" when accepted
  } cases[] = {
      {{"--size", "0x10"}, "--size: '0x10' is not a whole number; expected 1 to 1000"},
      {{"--size", "+5"}, "--size: '+5' is not a whole number"},
      {{"--size", " 5"}, "--size: ' 5' is not a whole number"},
      {{"--size", "-"}, "--size: '-' is not a whole number"},
      {{"--seed", "-1"}, "--seed: -1 is out of range; expected 0 to 4294967295"},
      {{"--seed", "4294967295"}, ""},
      {{"--max-pixels", "18446744073709551615"}, ""},
      {{"--max-pixels", "18446744073709551616"}, "--max-pixels: 18446744073709551616 is out of"},
      {{"--max-pixels", "-5"}, "--max-pixels: -5 is out of range"},
      {{"--quality", "00000000000000000000100"}, ""},
      {{"--quality", "1000000000000000000000000"}, "--quality: 1000000000000000000000000 is out"},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    args.insert(args.end(), {"in.png", "-o", "out.png"});
    const ParseResult r = ParseArguments(args);
    // An empty message selects the accept branch.
    if (c.message[0] == '\0') {
      EXPECT_TRUE(r.options.has_value()) << args[0] << " " << args[1] << ": " << r.err;
    } else {
      EXPECT_EQ(r.exit_code, kExitUsage) << args[1];
      // rfind with position 0 can only match at the start, so this checks that the error begins
      // with the program name followed by the case's message.
      EXPECT_EQ(r.err.rfind(std::string("zelmara-cli: ") + c.message, 0), 0u) << r.err;
    }
  }
  // These re-parse the accepted edge values to check the stored numbers, not just acceptance: the
  // 64-bit maximum is kept exactly, and 23 digits with leading zeros give 100.
  EXPECT_EQ(Parsed({"--max-pixels", "18446744073709551615", "a", "-o", "b"}).max_pixels,
            18446744073709551615u);
  EXPECT_EQ(Parsed({"--quality", "00000000000000000000100", "a", "-o", "b"}).quality, 100);
}

// After "--", text that looks like an option is taken as an input. cell_size staying at its
// default shows "--size" was not read as the option.
TEST(CliOptions, InputsMayLookLikeOptionsAfterDoubleDash) {
  const Options o = Parsed({"-d", "out", "--", "-a.png", "--size"});
  EXPECT_EQ(o.inputs, (Args{"-a.png", "--size"}));
  EXPECT_EQ(o.cell_size, kCellSizeParam.def);
}

// The first writable extension is given with a leading dot and in upper case, for example ".PNG".
// The parser must bring it back to the listed form without the dot and in lower case.
TEST(CliOptions, FormatIsNormalisedToAWritableExtension) {
  const auto writable = io::WritableExtensions();
  ASSERT_FALSE(writable.empty());
  std::string upper = "." + writable.front();
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Options o = Parsed({"a.png", "-d", "out", "--format", upper});
  EXPECT_EQ(o.format, writable.front());
}

TEST(CliOptions, HelpNamesEveryOptionWithItsRangeAndDefault) {
  // The help option wins even after an input and other options. It yields no options, exit
  // success, an empty error and the full help text on out.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"in.png", "--size", "3", "-h"}}) {
    const ParseResult r = ParseArguments(args);
    EXPECT_FALSE(r.options.has_value());
    EXPECT_EQ(r.exit_code, kExitSuccess);
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(r.out, HelpText());
  }
  const std::string help = HelpText();
  for (const char* text : {"Usage: zelmara-cli [options] INPUT -o OUTPUT",
                           "zelmara-cli [options] INPUT... -d OUTDIR [--format EXT]",
                           "--size N",
                           "cell size in pixels: 1 to 1000, default 10",
                           "(the window offers 8 to 50)",
                           "--randomness N",
                           "0 to 100, default 50",
                           "--edges",
                           "\"Add Edges\"), default off",
                           "--emboss",
                           "\"Add Emboss\"), default off",
                           "--seed S",
                           "0 to 4294967295",
                           "--quality Q",
                           "1 to 100",
                           "--max-pixels N",
                           "default 268435456",
                           "--format EXT",
                           "-o,--output OUTPUT",
                           "-d,--outdir OUTDIR",
                           "-q,--quiet",
                           "--region X,Y,W,H",
                           "--no-stream",
                           "-v,--verbose",
                           "zelmara-cli [options] - -o - --format EXT",
                           "--version",
                           "Exit status: 0"}) {
    EXPECT_NE(help.find(text), std::string::npos) << "missing: " << text << "\n" << help;
  }
  // The formats lists come from the image-file layer.
  for (const auto& ext : io::ReadableExtensions()) {
    EXPECT_NE(help.find(ext), std::string::npos) << ext;
  }
  // Each writable extension is searched for from the "Formats written:" heading onward, with a
  // leading space. This keeps a match in the read list from counting.
  const auto read_line = help.find("Formats read:");
  const auto written_line = help.find("Formats written:");
  ASSERT_NE(read_line, std::string::npos);
  ASSERT_NE(written_line, std::string::npos);
  for (const auto& ext : io::WritableExtensions()) {
    EXPECT_NE(help.find(" " + ext, written_line), std::string::npos) << ext;
  }
}

// The --version output ends in a newline, while VersionText() returns the same words without one.
TEST(CliOptions, VersionIsTheProjectVersion) {
  const ParseResult r = ParseArguments(Args{"--version"});
  EXPECT_FALSE(r.options.has_value());
  EXPECT_EQ(r.exit_code, kExitSuccess);
  EXPECT_EQ(r.out, "zelmara-cli 1.0.0.0\n");
  EXPECT_EQ(VersionText(), "zelmara-cli 1.0.0.0");
}

// An empty value never stands for the default.
TEST(CliOptions, EmptyValuesAreRefused) {
  // Each case supplies one empty value. The name expected in the error is the long option name for
  // -o and -d, and "INPUT" for an empty input.
  const struct {
    Args args;
    const char* option;
  } cases[] = {
      {{"--size", "", "a", "-o", "b"}, "--size"},
      {{"--randomness", "", "a", "-o", "b"}, "--randomness"},
      {{"--seed", "", "a", "-o", "b"}, "--seed"},
      {{"--quality", "", "a", "-o", "b"}, "--quality"},
      {{"--max-pixels", "", "a", "-o", "b"}, "--max-pixels"},
      {{"--format", "", "a", "-d", "b"}, "--format"},
      {{"a", "-o", ""}, "--output"},
      {{"a", "-d", ""}, "--outdir"},
      {{"", "-o", "b"}, "INPUT"},
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseArguments(c.args);
    EXPECT_FALSE(r.options.has_value()) << c.option;
    EXPECT_EQ(r.exit_code, kExitUsage) << c.option;
    EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
  }
}

// The count 6 leaves out the terminating null pointer. The parser must skip the program name in
// the first slot and read the rest as arguments.
TEST(CliOptions, MainStyleArgumentVectorSkipsTheProgramName) {
  const char* argv[] = {"zelmara-cli", "--size", "12", "in.png", "-o", "out.png", nullptr};
  const ParseResult r = ParseArguments(6, argv);
  ASSERT_TRUE(r.options.has_value()) << r.err;
  EXPECT_EQ(r.options->cell_size, 12);
  EXPECT_EQ(r.options->inputs, Args{"in.png"});
}

// Odd argument lists end in options or a usage error, never in an exception or a crash.
TEST(CliOptions, OddArgumentListsAreAnsweredNotThrown) {
  // Empty strings, a lone dash, invalid UTF-8 bytes, an embedded NUL and 10000-character arguments
  // are included. Any list may parse, but a refusal must carry the usage exit code and some error
  // text.
  const Args odd[] = {
      {""},
      {"", "", ""},
      {"-"},
      {"--"},
      {"---"},
      {"-o"},
      {"--size="},
      {"--size", ""},
      {"--=", "x"},
      {"-o", "-o", "-o"},
      {"--edges=maybe", "a", "-o", "b"},
      {"--format", "", "a", "-d", "x"},
      {"--format", ".", "a", "-d", "x"},
      {"-\xff", "\xc3"},
      {std::string("a\0b", 3), "-o", "c"},
      {std::string(10000, '-')},
      {std::string(10000, '9'), "--size", std::string(10000, '9')},
  };
  for (const auto& args : odd) {
    ParseResult r;
    EXPECT_NO_THROW(r = ParseArguments(args));
    // Lists that do parse are not checked further; only refusals must carry an exit code and an
    // error.
    if (!r.options) {
      EXPECT_EQ(r.exit_code, kExitUsage);
      EXPECT_FALSE(r.err.empty());
    }
  }
}

// By default there is no region, streaming is on and verbose output is off.
TEST(CliOptions, RegionRouteAndPipes) {
  Options o = Parsed({"in.png", "-o", "out.png"});
  EXPECT_FALSE(o.region.has_value());
  EXPECT_TRUE(o.stream);
  EXPECT_FALSE(o.verbose);
  // A height of 268435456 is accepted. The refusal of 268435457 in the next test makes it the
  // upper bound. --no-stream and -v flip their defaults.
  o = Parsed({"--region", "0,7,1,268435456", "--no-stream", "-v", "in.png", "-o", "out.png"});
  ASSERT_TRUE(o.region.has_value());
  EXPECT_EQ(o.region->x, 0);
  EXPECT_EQ(o.region->y, 7);
  EXPECT_EQ(o.region->width, 1);
  EXPECT_EQ(o.region->height, 268435456);
  EXPECT_FALSE(o.stream);
  EXPECT_TRUE(o.verbose);
  // "-" stands for standard input and standard output. Here --format is allowed without a batch
  // and is lower-cased to "ppm".
  o = Parsed({"-", "-o", "-", "--format", "PPM"});
  EXPECT_EQ(o.inputs, Args{"-"});
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.format, "ppm");
}

TEST(CliOptions, PipeAndRegionMistakesAreUsageErrors) {
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{"-", "-o", "-"}, "-o -: standard output has no extension; give --format EXT"},
      {{"in.png", "-o", "-"}, "give --format EXT"},
      {{"-", "-d", "out"}, "INPUT '-' (standard input) takes -o OUTPUT"},
      {{"a.png", "-", "-d", "out", "--format", "png"}, "INPUT '-' (standard input)"},
      {{"--format", "png", "a.png", "-o", "b.png"}, "--format: only for a batch"},
      {{"-q", "-v", "a.png", "-o", "b.png"}, "--quiet and --verbose cannot be used together"},
      {{"--region", "1,2,3", "a", "-o", "b"},
       "--region: '1,2,3' is not a region; expected X,Y,W,H"},
      {{"--region", "1,2,0,4", "a", "-o", "b"}, "--region: '1,2,0,4' is not a region"},
      {{"--region", "1,2,3,0", "a", "-o", "b"}, "--region: '1,2,3,0' is not a region"},
      {{"--region", "a,b,c,d", "a", "-o", "b"}, "--region: 'a,b,c,d' is not a region"},
      {{"--region", "1,2,3,4,5", "a", "-o", "b"}, "--region: '1,2,3,4,5' is not a region"},
      {{"--region", "1,,3,4", "a", "-o", "b"}, "--region: '1,,3,4' is not a region"},
      {{"--region", "1,2,3,4,", "a", "-o", "b"}, "--region: '1,2,3,4,' is not a region"},
      {{"--region", " 1,2,3,4", "a", "-o", "b"}, "--region: ' 1,2,3,4' is not a region"},
      {{"--region", "1,2,3,268435457", "a", "-o", "b"}, "--region: '1,2,3,268435457'"},
      {{"--region", "1,2,3,99999999999", "a", "-o", "b"}, "--region: '1,2,3,99999999999'"},
      {{"--region", "", "a", "-o", "b"}, "--region"},
      {{"--region", "-1,0,2,2", "a", "-o", "b"}, "--region"},
  };
  // Each case must be refused with the usage exit code. The message is matched anywhere in the
  // error, not only as a prefix.
  for (const auto& c : cases) {
    const ParseResult r = ParseArguments(c.args);
    EXPECT_FALSE(r.options.has_value()) << c.message;
    EXPECT_EQ(r.exit_code, kExitUsage) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zel::cli
