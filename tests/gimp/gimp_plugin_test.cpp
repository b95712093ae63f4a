// The GIMP plug-in in the real GIMP, headless: one gimp-console run with a throw-away profile
// carries out the cases of mosaic-cases.scm on small pictures made here, and what GIMP exported is
// compared with zelmara-cli's output for the same picture, settings and seed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "TestPictures.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The cases of mosaic-cases.scm, each a function (zel-case-NAME dir).
const char* const kCases[] = {
    "rgb",      "alpha", "selection",         "grey",          "precision", "last-values",
    "refusals", "looks", "looks-last-values", "looks-refusals"};

// zelmara-cli's arguments for the scripts' settings A and B.
const Args kSettingsA = {"--size",  "12",       "--randomness", "70",
                         "--edges", "--emboss", "--seed",       "2024"};
const Args kSettingsB = {"--size", "8", "--randomness", "0", "--seed", "4000000000"};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `args` with stdin from /dev/null and stdout and stderr into `log`; the exit status, or -1.
int RunProgram(const Args& args, const fs::path& log, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    if (out < 0 || null < 0) _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    for (const auto& e : env)
      putenv(const_cast<char*>(e.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TIEBitmap Load(const fs::path& path) {
  TIEBitmap picture;
  io::ImageFile file;
  file.LoadFromFile(path.string(), picture);
  return picture;
}

// The first difference of colour or alpha ("" when none).
std::string Difference(const TIEBitmap& actual, const TIEBitmap& expected) {
  if (std::string colour = test::FirstDifference(actual, expected); !colour.empty()) return colour;
  if (actual.HasAlpha() != expected.HasAlpha()) {
    return std::string("alpha ") + (actual.HasAlpha() ? "present" : "missing");
  }
  if (!actual.HasAlpha()) return "";
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      const int a = actual.AlphaRow(y)[x], e = expected.AlphaRow(y)[x];
      if (a != e) {
        std::ostringstream out;
        out << "alpha of (" << x << ", " << y << ") is " << a << " vs " << e;
        return out.str();
      }
    }
  }
  return "";
}

// A photo-like picture whose alpha runs through every value, with fully transparent and fully
// opaque stripes.
TIEBitmap PictureWithAlpha() {
  TIEBitmap picture = test::PhotoLikePicture(83, 64, RowOrder::TopDown, 11);
  picture.AddAlpha();
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const int stripe = x / 10;
      picture.AlphaRow(y)[x] = stripe == 2 ? 0 : stripe == 5 ? 255 : (x * 7 + y * 13) % 256;
    }
  }
  return picture;
}

class GimpPlugin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "zelmara-gimp-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;

    io::ImageFile file;
    file.SaveToFile((dir_ / "photo.png").string(),
                    test::PhotoLikePicture(96, 72, RowOrder::BottomUp, 7));
    file.SaveToFile((dir_ / "alpha.png").string(), PictureWithAlpha());

    // The profile folder does not exist yet, so GIMP makes a fresh one; the gimprc given on the
    // command line adds this build's plug-in folder to GIMP's own.
    std::ofstream(dir_ / "gimprc")
        << "(plug-in-path \"${gimp_plug_in_dir}/plug-ins:" << ZEL_GIMP_PLUGINS_DIR << "\")\n";
    Args gimp = {ZEL_GIMP_CONSOLE,
                 "--no-interface",
                 "--no-data",
                 "--no-fonts",
                 "--gimprc",
                 (dir_ / "gimprc").string(),
                 "--batch-interpreter",
                 "plug-in-script-fu-eval"};
    // Every batch command is evaluated on its own, so each loads the cases.
    for (const char* name : kCases) {
      gimp.push_back("-b");
      gimp.push_back(std::string("(begin (load \"") + ZEL_GIMP_CASES + "\") (zel-case-" + name +
                     " \"" + dir_.string() + "\"))");
    }
    gimp.insert(gimp.end(), {"-b", "(gimp-quit 0)"});
    // In the sanitizer build the plug-in runs with AddressSanitizer. The libraries that GEGL's
    // modules pull in allocate in their initialisers when GEGL loads the modules, and the modules
    // are unloaded by exit; only the slow unwinder records the loading in those stacks, which is
    // what the suppression for them matches. GIMP itself ignores these options.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                     (asan && *asan ? ":" : "") + "fast_unwind_on_malloc=0";
    gimp_status_ = RunProgram(gimp, dir_ / "gimp.log",
                              {"GIMP2_DIRECTORY=" + (dir_ / "profile").string(), asan_options});
    gimp_log_ = ReadText(dir_ / "gimp.log");
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(dir_, ec);
  }

  // What zelmara-cli makes of `input` with `settings`, written to and read back from a PNG.
  static TIEBitmap Cli(const std::string& input, Args settings) {
    const fs::path output = dir_ / ("cli-" + fs::path(input).stem().string() + "-" +
                                    std::to_string(++cli_runs_) + ".png");
    Args args = {ZEL_CLI_PATH};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {(dir_ / input).string(), "-o", output.string()});
    const int status = RunProgram(args, dir_ / "cli.log");
    EXPECT_EQ(status, 0) << ReadText(dir_ / "cli.log");
    return Load(output);
  }

  // What GIMP exported as `name`; a failure with GIMP's output when it is missing.
  static TIEBitmap Gimp(const std::string& name) {
    const fs::path path = dir_ / name;
    if (!fs::exists(path)) {
      ADD_FAILURE() << "GIMP wrote no " << name << " (exit status " << gimp_status_
                    << "); its output:\n"
                    << gimp_log_;
      return TIEBitmap();
    }
    return Load(path);
  }

  static inline fs::path dir_;
  static inline int gimp_status_ = -1;
  static inline std::string gimp_log_;
  static inline int cli_runs_ = 0;
};

TEST_F(GimpPlugin, GimpRunsTheCasesAndQuits) {
  EXPECT_EQ(gimp_status_, 0) << gimp_log_;
  // A case that fails, a plug-in that crashes or a sanitizer report shows in GIMP's output, even
  // when the files were written before.
  for (const char* sign :
       {"execution error", "crashed", "fatal error", "Sanitizer", "runtime error"}) {
    EXPECT_EQ(gimp_log_.find(sign), std::string::npos) << sign << " in:\n" << gimp_log_;
  }
}

TEST_F(GimpPlugin, RgbGivesTheCommandLineToolsPixels) {
  struct Case {
    const char* output;
    const Args& settings;
  };
  for (const Case& c : {Case{"rgb-a.png", kSettingsA}, Case{"rgb-b.png", kSettingsB}}) {
    const TIEBitmap expected = Cli("photo.png", c.settings);
    EXPECT_EQ(Difference(Gimp(c.output), expected), "") << c.output;
  }
  // The two settings really differ in what they make.
  EXPECT_NE(Difference(Gimp("rgb-a.png"), Gimp("rgb-b.png")), "");
}

TEST_F(GimpPlugin, AlphaIsKeptAndTheColourIsTheToolsAtEveryPrecision) {
  const TIEBitmap expected = Cli("alpha.png", kSettingsA);
  ASSERT_TRUE(expected.HasAlpha());
  for (const char* output : {"alpha-a.png", "u16-a.png", "float-a.png"}) {
    EXPECT_EQ(Difference(Gimp(output), expected), "") << output;
  }
}

TEST_F(GimpPlugin, SelectionOnAMovedLayerChangesOnlyTheInside) {
  const TIEBitmap original = Load(dir_ / "photo.png");
  const TIEBitmap mosaic = Cli("photo.png", kSettingsA);
  // The selection covers the layer's pixels (13, 7) to (52, 36).
  TIEBitmap expected = original;
  for (int y = 7; y < 37; ++y) {
    for (int x = 13; x < 53; ++x)
      expected.Pixel(x, y) = mosaic.Pixel(x, y);
  }
  ASSERT_NE(Difference(expected, original), "");
  EXPECT_EQ(Difference(Gimp("selection-a.png"), expected), "");
}

TEST_F(GimpPlugin, GreyWithAlphaGivesTheToolsGreyAndKeepsAlpha) {
  const TIEBitmap expected = Cli("grey-source.png", kSettingsB);
  ASSERT_TRUE(expected.HasAlpha());
  // Without edges the mosaic of a grey picture is grey, so the grey layer can hold it exactly.
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      const TRGB24 p = expected.Pixel(x, y);
      ASSERT_TRUE(p.R == p.G && p.G == p.B) << x << ", " << y;
    }
  }
  EXPECT_EQ(Difference(Gimp("grey-b.png"), expected), "");
}

TEST_F(GimpPlugin, LastValuesRunUsesTheStoredSettings) {
  const TIEBitmap expected =
      Cli("photo.png", {"--size", "8", "--randomness", "0", "--edges", "--seed", "77"});
  EXPECT_EQ(Difference(Gimp("last-values.png"), expected), "");
}

TEST_F(GimpPlugin, RefusalsLeaveThePictureAndSayWhy) {
  EXPECT_EQ(Difference(Gimp("refused-size.png"), Load(dir_ / "photo.png")), "");
  for (const char* message :
       {"Size is 0; it must be 1 to 1000", "works on RGB and grayscale layers"}) {
    EXPECT_NE(gimp_log_.find(message), std::string::npos) << message << " in:\n" << gimp_log_;
  }
}

TEST_F(GimpPlugin, LooksGiveTheCommandLineToolsPixels) {
  struct Case {
    const char* output;
    Args settings;  // zelmara-cli's settings without the looks
    Args looks;     // and its options for the looks
  };
  const Args classic_last = {"--size", "8", "--randomness", "0", "--edges", "--seed", "77"};
  const Case cases[] = {
      // The default looks with edges: the classic procedure's mosaic.
      {"looks-classic.png", kSettingsA, {}},
      {"looks-mean.png",
       {"--size", "12", "--randomness", "70", "--emboss", "--seed", "2024"},
       {"--color", "mean"}},
      // A fractional width, a colour given as 0 to 255 per channel; a seed above 2^31.
      {"looks-outline.png", kSettingsB, {"--outline", "2.5:20A0FF"}},
      // Both, with a width below 1 in the default colour, black.
      {"looks-both.png",
       {"--size", "10", "--randomness", "50", "--emboss", "--seed", "5"},
       {"--color", "mean", "--outline", "0.75"}},
      // Last values: only the classic record stored, then the looks procedure's own.
      {"looks-last-classic.png", classic_last, {}},
      {"looks-last.png",
       {"--size", "12", "--randomness", "30", "--emboss", "--seed", "9"},
       {"--color", "mean", "--outline", "1.5:20a0ff"}},
  };
  for (const Case& c : cases) {
    Args with_looks = c.settings;
    with_looks.insert(with_looks.end(), c.looks.begin(), c.looks.end());
    const TIEBitmap expected = Cli("photo.png", with_looks);
    EXPECT_EQ(Difference(Gimp(c.output), expected), "") << c.output;
    // The looks change the pixels, so the comparison shows they were used.
    if (!c.looks.empty()) {
      EXPECT_NE(Difference(expected, Cli("photo.png", c.settings)), "") << c.output;
    }
  }
}

TEST_F(GimpPlugin, LooksRefusalsLeaveThePictureAndSayWhy) {
  EXPECT_EQ(Difference(Gimp("refused-looks.png"), Load(dir_ / "photo.png")), "");
  for (const char* message :
       {"Outline and Add Edges cannot be used together: the outline is drawn in place of the edges",
        "Outline: the outline width must be 0.5 ... 50 pixels, got 0.2",
        "Outline: the outline width must be 0.5 ... 50 pixels, got -1",
        "Outline: the outline width must be 0.5 ... 50 pixels, got 51",
        "Cell colour is 2; it must be 0 (sample) or 1 (mean)"}) {
    EXPECT_NE(gimp_log_.find(message), std::string::npos) << message << " in:\n" << gimp_log_;
  }
}

}  // namespace
}  // namespace zel
