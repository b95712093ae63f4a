// zelmara-cli end to end: the built executable is run in a fresh folder, and what it writes is
// compared with the effect called directly on the same picture with the same settings and seed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CellsSvg.h"
#include "Effects.h"
#include "ImageIO.h"
#include "Random.h"
#include "TestPictures.h"
#include "ToolTestSupport.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::Args;
using test::Contains;
using test::MakeTempDir;
using test::ReadBytes;
using test::ToolRun;

// Every file and folder under `root`, relative to it.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

class CliTool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("zelmara-cli-test");
    logs_ = MakeTempDir("zelmara-cli-logs");
    ASSERT_FALSE(dir_.empty());
    ASSERT_FALSE(logs_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::remove_all(logs_, ec);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs the tool in the test's folder; stdout and stderr are collected in files elsewhere.
  ToolRun Tool(const Args& args, const std::string& program = ZEL_CLI_PATH) const {
    const std::string out_path = (logs_ / "stdout").string();
    const std::string err_path = (logs_ / "stderr").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || null < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      dup2(null, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      ADD_FAILURE() << "cannot run " << program;
      return run;
    }
    if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    } else {
      ADD_FAILURE() << program << " ended by signal " << WTERMSIG(status);
    }
    run.out = ReadBytes(out_path);
    run.err = ReadBytes(err_path);
    return run;
  }

  // Writes a photo-like test picture to `name` in the format its extension selects.
  void MakeInput(const std::string& name, std::uint32_t seed, int width = 61, int height = 47) {
    fs::create_directories(Path(name).parent_path());
    io::ImageFile file;
    file.SaveToFile(Path(name).string(),
                    test::PhotoLikePicture(width, height, RowOrder::BottomUp, seed));
  }

  TIEBitmap Load(const std::string& name) const {
    TIEBitmap picture;
    io::ImageFile file;
    file.LoadFromFile(Path(name).string(), picture);
    return picture;
  }

  // What the tool should make of `input`: the effect called directly after seeding the generator.
  TIEBitmap Expected(const std::string& input, std::uint32_t seed, int size = 10,
                     int randomness = 50, bool edges = false, bool emboss = false) const {
    TIEBitmap picture = Load(input);
    SetRandomSeed(seed);
    ApplyVoronoi(picture, size, randomness, edges, emboss);
    return picture;
  }

  // The same with the looks: ApplyVoronoiModes after seeding the generator.
  TIEBitmap ExpectedLooks(const std::string& input, std::uint32_t seed, const CellModes& modes,
                          int size, bool edges, bool emboss) const {
    TIEBitmap picture = Load(input);
    SetRandomSeed(seed);
    ApplyVoronoiModes(picture, size, 50, edges, emboss, modes);
    return picture;
  }

  // The SVG the tool should write of `input`: the plan of its cells after seeding the generator.
  std::string ExpectedSvg(const std::string& input, std::uint32_t seed, const CellModes& modes,
                          bool edges) const {
    const TIEBitmap picture = Load(input);
    SetRandomSeed(seed);
    const CellPlan plan = MakeCellPlan(picture, 10, 50, edges, modes.colour);
    std::ostringstream out;
    WriteCellsSvg(plan, modes, out);
    return out.str();
  }

  // Checks that `output` holds exactly the pixels of `expected`.
  void ExpectPicture(const std::string& output, const TIEBitmap& expected) const {
    ASSERT_TRUE(fs::exists(Path(output))) << output;
    const TIEBitmap actual = Load(output);
    EXPECT_TRUE(test::SamePixels(actual, expected))
        << output << ": " << test::FirstDifference(actual, expected);
  }

  std::string Bytes(const std::string& name) const { return ReadBytes(Path(name)); }

  fs::path dir_;
  fs::path logs_;
};

// The first bytes by which each lossless format is known.
std::string MagicOf(const std::string& format) {
  if (format == "png") return "\x89PNG";
  if (format == "bmp") return "BM";
  if (format == "ppm") return "P6";
  return "?";
}

TEST_F(CliTool, SameSeedGivesTheSameBytesAnotherSeedAnotherMosaic) {
  MakeInput("in.png", 1);
  for (const char* name : {"a.png", "b.png"}) {
    const ToolRun run = Tool({"--seed", "7", "in.png", "-o", name});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  ASSERT_EQ(Tool({"--seed", "8", "in.png", "-o", "c.png"}).exit_code, 0);
  EXPECT_FALSE(Bytes("a.png").empty());
  EXPECT_TRUE(Bytes("a.png") == Bytes("b.png"));
  EXPECT_TRUE(Bytes("a.png") != Bytes("c.png"));
  ExpectPicture("a.png", Expected("in.png", 7));
  ExpectPicture("c.png", Expected("in.png", 8));
}

// The promise of --seed holds for the file, not only for its pixels: no writer may put the time or
// anything else that changes between runs into it.
TEST_F(CliTool, SameSeedGivesTheSameBytesInEveryFormatWritten) {
  // One input per format the save dialog offers; a batch writes each in its own format.
  const auto writable = io::WritableExtensions();
  Args args{"--seed", "11"};
  std::vector<std::string> names;
  for (const char* ext : {"jpg", "gif", "tif", "pcx", "png", "bmp", "tga", "ppm", "pgm", "pbm",
                          "jp2", "j2k", "dcx"}) {
    if (std::find(writable.begin(), writable.end(), ext) == writable.end()) continue;
    names.push_back(std::string("p.") + ext);
    MakeInput(names.back(), 30, 48, 40);
    args.push_back(names.back());
  }
  ASSERT_FALSE(names.empty());
  fs::create_directories(Path("one"));
  fs::create_directories(Path("two"));
  Args first = args, second = args;
  first.insert(first.end(), {"-d", "one"});
  second.insert(second.end(), {"-d", "two"});
  const ToolRun run1 = Tool(first);
  ASSERT_EQ(run1.exit_code, 0) << run1.err;
  // A second apart, so that a time stamp in a file would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const ToolRun run2 = Tool(second);
  ASSERT_EQ(run2.exit_code, 0) << run2.err;
  for (const auto& name : names) {
    EXPECT_FALSE(Bytes("one/" + name).empty()) << name;
    EXPECT_TRUE(Bytes("one/" + name) == Bytes("two/" + name))
        << name << " differs between two runs with the same seed";
  }
}

TEST_F(CliTool, WithoutSeedEveryRunDrawsAFreshPattern) {
  MakeInput("in.png", 2);
  ASSERT_EQ(Tool({"in.png", "-o", "a.png"}).exit_code, 0);
  ASSERT_EQ(Tool({"in.png", "-o", "b.png"}).exit_code, 0);
  EXPECT_TRUE(Bytes("a.png") != Bytes("b.png"));
}

TEST_F(CliTool, SettingsReachTheEffect) {
  struct Case {
    Args args;
    int size, randomness;
    bool edges, emboss;
  };
  const Case cases[] = {
      {{}, 10, 50, false, false},  // the window's defaults
      {{"--size", "8", "--randomness", "100"}, 8, 100, false, false},
      {{"--size", "1", "--randomness", "0"}, 1, 0, false, false},
      {{"--size=23", "--randomness=37", "--edges"}, 23, 37, true, false},
      {{"--emboss", "--size", "1000"}, 1000, 50, false, true},
      {{"--edges", "--emboss", "--randomness", "80", "--size", "12"}, 12, 80, true, true},
  };
  MakeInput("in.png", 3);
  std::set<std::string> distinct;
  int n = 0;
  for (const auto& c : cases) {
    const std::string output = "out" + std::to_string(n++) + ".png";
    Args args = c.args;
    args.insert(args.end(), {"--seed", "12345", "in.png", "-o", output});
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.exit_code, 0) << output << ": " << run.err;
    ExpectPicture(output, Expected("in.png", 12345, c.size, c.randomness, c.edges, c.emboss));
    distinct.insert(Bytes(output));
  }
  // Every row of the table made another mosaic, so none of the settings was lost on the way.
  EXPECT_EQ(distinct.size(), std::size(cases));
}

CellModes Looks(CellColour colour, double width = 0, TRGB24 colour_of_line = {0, 0, 0}) {
  CellModes modes;
  modes.colour = colour;
  modes.outline_width = width;
  modes.outline_colour = colour_of_line;
  return modes;
}

TEST_F(CliTool, LooksReachTheEffect) {
  struct Case {
    Args args;
    CellModes modes;
    int size;
    bool edges, emboss;
  };
  const TRGB24 orange{0x00, 0x80, 0xff};  // B, G, R
  const Case cases[] = {
      {{"--color", "sample"}, Looks(CellColour::Sample), 10, false, false},
      {{"--color", "mean"}, Looks(CellColour::Mean), 10, false, false},
      {{"--color=mean", "--edges", "--emboss", "--size", "7"},
       Looks(CellColour::Mean),
       7,
       true,
       true},
      {{"--outline", "2.5:ff8000", "--emboss"},
       Looks(CellColour::Sample, 2.5, orange),
       10,
       false,
       true},
      {{"--outline", "0.5", "--color", "mean"}, Looks(CellColour::Mean, 0.5), 10, false, false},
      {{"--outline=50:#00FF00", "--size", "20"},
       Looks(CellColour::Sample, 50, TRGB24{0x00, 0xff, 0x00}),
       20,
       false,
       false},
  };
  MakeInput("in.png", 31);
  std::set<std::string> distinct;
  int n = 0;
  for (const auto& c : cases) {
    const std::string output = "looks" + std::to_string(n++) + ".png";
    Args args = c.args;
    args.insert(args.end(), {"--seed", "606", "in.png", "-o", output});
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.exit_code, 0) << output << ": " << run.err;
    ExpectPicture(output, ExpectedLooks("in.png", 606, c.modes, c.size, c.edges, c.emboss));
    distinct.insert(Bytes(output));
  }
  EXPECT_EQ(distinct.size(), std::size(cases));
  // The classic colour named explicitly is the classic mosaic.
  ExpectPicture("looks0.png", Expected("in.png", 606));
}

// --svg alone writes only the SVG; with -o both, the picture with the looks and the same SVG. The
// SVG shows the cells' colours without the raster effects (noise, edges, emboss, softening).
TEST_F(CliTool, SvgAloneOrBesideThePicture) {
  struct Case {
    Args args;
    CellModes modes;
    bool edges, emboss;
  };
  const Case cases[] = {
      {{}, Looks(CellColour::Sample), false, false},
      {{"--color", "mean", "--outline", "3:336699"},
       Looks(CellColour::Mean, 3, TRGB24{0x99, 0x66, 0x33}),
       false,
       false},
      {{"--edges", "--emboss", "--color", "mean"}, Looks(CellColour::Mean), true, true},
  };
  MakeInput("in.png", 32);
  int n = 0;
  for (const auto& c : cases) {
    const std::string tag = std::to_string(n++);
    SCOPED_TRACE(tag);
    Args alone = c.args;
    alone.insert(alone.end(), {"--seed", "77", "in.png", "--svg", "alone" + tag + ".svg"});
    const auto before = Listing(dir_);
    const ToolRun run = Tool(alone);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "in.png -> alone" + tag + ".svg (")) << run.err;
    auto expected_listing = before;
    expected_listing.insert("alone" + tag + ".svg");
    EXPECT_EQ(Listing(dir_), expected_listing);

    const std::string svg = ExpectedSvg("in.png", 77, c.modes, c.edges);
    EXPECT_GT(std::count(svg.begin(), svg.end(), '<'), 20);  // cells, not an empty document
    EXPECT_TRUE(Bytes("alone" + tag + ".svg") == svg);

    Args both = c.args;
    both.insert(both.end(), {"--seed", "77", "in.png", "-o", "both" + tag + ".png", "--svg",
                             "both" + tag + ".svg"});
    const ToolRun run2 = Tool(both);
    ASSERT_EQ(run2.exit_code, 0) << run2.err;
    EXPECT_TRUE(Contains(run2.err, "in.png -> both" + tag + ".png and both" + tag + ".svg ("))
        << run2.err;
    EXPECT_TRUE(Bytes("both" + tag + ".svg") == svg);
    ExpectPicture("both" + tag + ".png",
                  ExpectedLooks("in.png", 77, c.modes, 10, c.edges, c.emboss));
  }
  // Without looks, the picture beside the SVG is the classic mosaic.
  ExpectPicture("both0.png", Expected("in.png", 77));
}

TEST_F(CliTool, SvgIsWrittenSafely) {
  MakeInput("in.png", 33);
  const std::string original = Bytes("in.png");
  fs::create_hard_link(Path("in.png"), Path("hard.svg"));

  // An older file is replaced whole.
  std::ofstream(Path("old.svg")) << std::string(100000, 'x');
  ASSERT_EQ(Tool({"--seed", "5", "in.png", "--svg", "old.svg"}).exit_code, 0);
  EXPECT_TRUE(Bytes("old.svg") == ExpectedSvg("in.png", 5, CellModes{}, false));

  // Never over an input, whatever its name: refused before anything is read.
  const ToolRun over = Tool({"in.png", "-o", "out.png", "--svg", "hard.svg"});
  EXPECT_EQ(over.exit_code, 2);
  EXPECT_TRUE(Contains(over.err, "--svg: 'hard.svg' is the input file")) << over.err;
  EXPECT_FALSE(fs::exists(Path("out.png")));
  EXPECT_TRUE(Bytes("in.png") == original);

  // An SVG that cannot be written fails the picture; the picture itself was written before it.
  const ToolRun failed = Tool({"--seed", "5", "in.png", "-o", "out.png", "--svg", "no/c.svg"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(Contains(failed.err, "zelmara-cli: in.png: ")) << failed.err;
  EXPECT_TRUE(Contains(failed.err, "no/c.svg")) << failed.err;
  ExpectPicture("out.png", Expected("in.png", 5));

  // A batch of one picture takes --svg too.
  fs::create_directories(Path("out"));
  ASSERT_EQ(Tool({"--seed", "5", "in.png", "-d", "out", "--svg", "out/in.svg"}).exit_code, 0);
  ExpectPicture("out/in.png", Expected("in.png", 5));
  EXPECT_TRUE(Bytes("out/in.svg") == Bytes("old.svg"));
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"in.png", "hard.svg", "old.svg", "out.png", "out",
                                                  "out/in.png", "out/in.svg"}));
}

TEST_F(CliTool, OneSeedGivesEachPictureItsOwnResultInAnyBatchOrder) {
  MakeInput("a.png", 4);
  MakeInput("b.bmp", 5, 40, 64);
  MakeInput("c.png", 6, 70, 30);
  fs::create_directories(Path("one"));
  fs::create_directories(Path("two"));
  ASSERT_EQ(Tool({"--seed", "99", "--edges", "a.png", "b.bmp", "c.png", "-d", "one"}).exit_code, 0);
  ASSERT_EQ(Tool({"--seed", "99", "--edges", "c.png", "a.png", "b.bmp", "-d", "two"}).exit_code, 0);
  ASSERT_EQ(Tool({"--seed", "99", "--edges", "b.bmp", "-o", "b-alone.bmp"}).exit_code, 0);
  for (const char* name : {"a.png", "b.bmp", "c.png"}) {
    const std::string first = Bytes(std::string("one/") + name);
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_TRUE(first == Bytes(std::string("two/") + name)) << name;
    ExpectPicture(std::string("one/") + name, Expected(name, 99, 10, 50, true, false));
  }
  EXPECT_TRUE(Bytes("one/b.bmp") == Bytes("b-alone.bmp"));
}

TEST_F(CliTool, OutputFormatFollowsTheExtension) {
  struct Case {
    const char* input;
    const char* output;
    const char* format;
  };
  const Case cases[] = {
      {"in.png", "o1.png", "png"},
      {"in.png", "o2.bmp", "bmp"},
      {"in.png", "o3.ppm", "ppm"},
      {"in.png", "o4.BMP", "bmp"},
      {"in.png", "o5.PnG", "png"},
      // A name whose extension selects no format: the format of the picture read.
      {"in.png", "o6.foo", "png"},
      {"in.ppm", "o7.foo", "ppm"},
      {"in.bmp", "o8", "bmp"},
  };
  MakeInput("in.png", 7);
  MakeInput("in.ppm", 7);
  MakeInput("in.bmp", 7);
  for (const auto& c : cases) {
    const ToolRun run = Tool({"--seed", "3", c.input, "-o", c.output});
    ASSERT_EQ(run.exit_code, 0) << c.output << ": " << run.err;
    const std::string magic = MagicOf(c.format);
    EXPECT_EQ(Bytes(c.output).substr(0, magic.size()), magic) << c.output;
    ExpectPicture(c.output, Expected(c.input, 3));
  }
}

TEST_F(CliTool, BatchWritesEachInputsOwnFormatOrTheNamedOne) {
  MakeInput("a.png", 8);
  MakeInput("pics/b.ppm", 9);
  MakeInput("c.bmp", 10);
  fs::create_directories(Path("own"));
  fs::create_directories(Path("named"));
  fs::create_directories(Path("dotted"));
  const Args inputs{"a.png", "pics/b.ppm", "c.bmp"};
  struct Case {
    Args options;
    std::vector<std::pair<std::string, std::string>> outputs;  // file, format
  };
  const Case cases[] = {
      {{"-d", "own"}, {{"own/a.png", "png"}, {"own/b.ppm", "ppm"}, {"own/c.bmp", "bmp"}}},
      {{"-d", "named", "--format", "bmp"},
       {{"named/a.bmp", "bmp"}, {"named/b.bmp", "bmp"}, {"named/c.bmp", "bmp"}}},
      {{"--format", ".PPM", "--outdir", "dotted"},
       {{"dotted/a.ppm", "ppm"}, {"dotted/b.ppm", "ppm"}, {"dotted/c.ppm", "ppm"}}},
  };
  for (const auto& c : cases) {
    Args args = c.options;
    args.insert(args.end(), {"--seed", "5"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const auto& [file, format] = c.outputs[i];
      const std::string magic = MagicOf(format);
      EXPECT_EQ(Bytes(file).substr(0, magic.size()), magic) << file;
      ExpectPicture(file, Expected(inputs[i], 5));
    }
  }
  EXPECT_EQ(Listing(Path("own")).size(), 3u);
}

TEST_F(CliTool, BatchGoesOnPastFilesThatFail) {
  MakeInput("good1.png", 11);
  MakeInput("good2.ppm", 12);
  std::ofstream(Path("bad.png")) << "this is not a picture\n";
  fs::create_directories(Path("out"));
  const ToolRun run =
      Tool({"--seed", "1", "good1.png", "bad.png", "missing.png", "good2.ppm", "-d", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Listing(Path("out")), (std::set<std::string>{"good1.png", "good2.ppm"}));
  ExpectPicture("out/good1.png", Expected("good1.png", 1));
  ExpectPicture("out/good2.ppm", Expected("good2.ppm", 1));

  // stderr is a file here, so one line per file, the failures named with their reasons.
  std::vector<std::string> lines;
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << run.err;
  EXPECT_EQ(lines[0].rfind("[1/4] good1.png -> out/good1.png (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("zelmara-cli: bad.png: ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), std::string("zelmara-cli: bad.png: ").size());
  EXPECT_EQ(lines[2].rfind("zelmara-cli: missing.png: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("[4/4] good2.ppm -> out/good2.ppm (", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("zelmara-cli: 4 files: 2 written, 2 failed (", 0), 0u) << lines[4];
}

TEST_F(CliTool, QuietPrintsOnlyTheFailures) {
  MakeInput("good.png", 13);
  std::ofstream(Path("bad.png")) << "P6\n";
  fs::create_directories(Path("out"));
  const ToolRun run = Tool({"-q", "good.png", "bad.png", "-d", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("zelmara-cli: bad.png: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(CliTool, UsageErrorsNameTheOptionAndItsRangeAndWriteNothing) {
  struct Case {
    Args args;
    std::vector<std::string> message;  // parts the message must contain
  };
  const Case cases[] = {
      {{"--size", "0"}, {"--size", "0", "1 to 1000"}},
      {{"--size", "1001"}, {"--size", "1001", "1 to 1000"}},
      {{"--size", "-3"}, {"--size", "1 to 1000"}},
      {{"--size", "ten"}, {"--size", "not a whole number", "1 to 1000"}},
      {{"--size", "10.5"}, {"--size", "not a whole number", "1 to 1000"}},
      {{"--size", "99999999999999999999"}, {"--size", "1 to 1000"}},
      {{"--size", "10", "--size", "12"}, {"--size", "more than once"}},
      {{"--randomness", "101"}, {"--randomness", "0 to 100"}},
      {{"--randomness", "-1"}, {"--randomness", "0 to 100"}},
      {{"--seed", "4294967296"}, {"--seed", "0 to 4294967295"}},
      {{"--seed", "x"}, {"--seed", "0 to 4294967295"}},
      {{"--quality", "0"}, {"--quality", "1 to 100"}},
      {{"--quality", "101"}, {"--quality", "1 to 100"}},
      {{"--max-pixels", "-1"}, {"--max-pixels", "0 (no limit) to"}},
      {{"--bogus"}, {"unknown option", "--bogus"}},
      {{"-x", "--bogus"}, {"unknown options", "--bogus", "-x"}},
      {{"--edges=maybe"}, {"--edges"}},
      {{"--format", "xyz"}, {"--format", "xyz", "png", "bmp"}},
      {{"--format", "png", "-o", "x.png"}, {"--format", "-d OUTDIR"}},
      {{"-o", "x.png", "-d", "out"}, {"--output", "--outdir"}},
      {{"-o", "x.png", "in2.png"}, {"--output", "one INPUT", "-d OUTDIR"}},
      {{"-d", "no-such-dir"}, {"--outdir", "no-such-dir"}},
      {{"-d", "in.png"}, {"--outdir", "in.png", "directory"}},
      {{"-o", ""}, {"--output", "empty"}},
      {{"--size"}, {"--size", "missing", "1 to 1000"}},
      {{"--outline", "0.4"}, {"--outline", "\"0.4\"", "0.5 ... 50"}},
      {{"--outline", "51"}, {"--outline", "\"51\"", "0.5 ... 50"}},
      {{"--outline", "x"}, {"--outline", "\"x\"", "number"}},
      {{"--outline", "-2"}, {"--outline", "\"-2\""}},
      {{"--outline", "1e1"}, {"--outline", "\"1e1\""}},
      {{"--outline", "2:12345"}, {"--outline", "RRGGBB", "\"12345\""}},
      {{"--outline", "2:ff80zz"}, {"--outline", "RRGGBB", "\"ff80zz\""}},
      {{"--outline", "2:"}, {"--outline", "RRGGBB"}},
      {{"--outline", "2", "--outline", "3"}, {"--outline", "more than once"}},
      {{"--edges", "--outline", "2"}, {"--outline", "--edges"}},
      {{"--color", "avg"}, {"--color", "sample", "mean", "\"avg\""}},
      {{"--svg", "cells.png"}, {"--svg", "cells.png", ".svg"}},
      {{"--svg", ""}, {"--svg", "empty"}},
      {{"--svg", "c.svg", "in2.png"}, {"--svg", "one INPUT"}},
      {{"-o", "c.svg", "--svg", "./c.svg"}, {"--svg", "--output", "same file"}},
      {{"--outline"}, {"--outline", "missing", "WIDTH"}},
  };
  MakeInput("in.png", 14);
  MakeInput("in2.png", 15);
  fs::create_directories(Path("out"));
  const auto before = Listing(dir_);
  const std::string input_bytes = Bytes("in.png");
  for (const auto& c : cases) {
    Args args{"in.png"};
    // A case that names no output gets one, so that only its own fault is in the way.
    const bool names_output = std::any_of(c.args.begin(), c.args.end(), [](const auto& a) {
      return a == "-o" || a == "-d" || a == "--outdir";
    });
    if (!names_output) args.insert(args.end(), {"-d", "out"});
    // Options whose value is missing go last, so that nothing follows them.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Tool(args);
    const std::string shown = args.size() > 1 ? args[1] + " " + args.back() : args[0];
    EXPECT_EQ(run.exit_code, 2) << shown << "\n" << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("zelmara-cli: ", 0), 0u) << run.err;
    for (const auto& part : c.message) {
      EXPECT_TRUE(Contains(run.err, part)) << "'" << part << "' not in: " << run.err;
    }
  }
  EXPECT_EQ(Listing(dir_), before);
  EXPECT_TRUE(Bytes("in.png") == input_bytes) << "in.png changed";
}

TEST_F(CliTool, MissingInputOrOutputAreUsageErrors) {
  MakeInput("in.png", 16);
  const auto before = Listing(dir_);
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{}, "missing INPUT"},
      {{"-o", "x.png"}, "missing INPUT"},
      {{"in.png"}, "missing output"},
      {{"in.png", "--size", "12"}, "missing output"},
      {{"--svg", "c.svg"}, "missing INPUT"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
  EXPECT_EQ(Listing(dir_), before);
}

TEST_F(CliTool, NeverWritesOverAnInput) {
  MakeInput("in.png", 17);
  MakeInput("sub/x.png", 18);
  fs::create_hard_link(Path("in.png"), Path("hard.png"));
  fs::create_symlink("in.png", Path("soft.png"));
  const std::string original = Bytes("in.png");
  const std::string absolute = Path("in.png").string();

  // One picture: the same file under any name is refused before anything is read.
  for (const Args& args : {Args{"in.png", "-o", "in.png"}, Args{"in.png", "-o", "./in.png"},
                           Args{"in.png", "-o", absolute}, Args{"./sub/../in.png", "-o", "in.png"},
                           Args{"in.png", "-o", "hard.png"}, Args{"soft.png", "-o", "in.png"},
                           Args{"in.png", "-o", "soft.png"}}) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.exit_code, 2) << args[0] << " -o " << args[2];
    EXPECT_TRUE(Contains(run.err, "input")) << run.err;
  }
  EXPECT_TRUE(Bytes("in.png") == original) << "in.png changed";

  // A batch: the file whose output would be an input fails, the others are written.
  const std::string x_original = Bytes("sub/x.png");
  const ToolRun run = Tool({"--seed", "2", "in.png", "sub/x.png", "-d", "sub"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "zelmara-cli: sub/x.png: ")) << run.err;
  EXPECT_TRUE(Bytes("sub/x.png") == x_original) << "sub/x.png changed";
  ExpectPicture("sub/in.png", Expected("in.png", 2));

  // An output that is another input of the batch is refused too; the rest of the batch is written.
  MakeInput("in.bmp", 19);
  MakeInput("a.bmp", 20);
  const std::string bmp_original = Bytes("in.bmp");
  const ToolRun run2 =
      Tool({"--seed", "2", "in.bmp", "in.png", "a.bmp", "-d", ".", "--format", "png"});
  EXPECT_EQ(run2.exit_code, 1) << run2.err;
  EXPECT_TRUE(Contains(run2.err, "zelmara-cli: in.bmp: ")) << run2.err;
  EXPECT_TRUE(Contains(run2.err, "zelmara-cli: in.png: ")) << run2.err;
  EXPECT_TRUE(Bytes("in.png") == original) << "in.png changed";
  EXPECT_TRUE(Bytes("in.bmp") == bmp_original) << "in.bmp changed";
  ExpectPicture("a.png", Expected("a.bmp", 2));

  // An input that only comes into being during the batch (the output of an earlier input) is
  // protected as well once it has been read.
  MakeInput("n.bmp", 21);
  const ToolRun run3 = Tool({"--seed", "3", "n.bmp", "n.png", "-d", ".", "--format", "png"});
  EXPECT_EQ(run3.exit_code, 1) << run3.err;
  EXPECT_TRUE(Contains(run3.err, "zelmara-cli: n.png: ")) << run3.err;
  ExpectPicture("n.png", Expected("n.bmp", 3));
}

TEST_F(CliTool, TwoInputsOfOneNameDoNotShareAnOutput) {
  MakeInput("one/x.png", 20);
  MakeInput("two/x.png", 21);
  fs::create_directories(Path("out"));
  const ToolRun run = Tool({"--seed", "4", "one/x.png", "two/x.png", "-d", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Contains(run.err, "zelmara-cli: two/x.png: ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "one/x.png")) << run.err;
  ExpectPicture("out/x.png", Expected("one/x.png", 4));
}

TEST_F(CliTool, ExitCodesHelpAndVersion) {
  MakeInput("in.png", 22);
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: zelmara-cli [options] INPUT -o OUTPUT\n", 0), 0u) << help.out;

  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "zelmara-cli 1.0.0.0\n");

  const ToolRun ok = Tool({"in.png", "-o", "out.png"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  EXPECT_TRUE(Contains(ok.err, "zelmara-cli: 1 file: 1 written, 0 failed")) << ok.err;

  // A picture that cannot be written (its folder does not exist) is a failed file, not a usage
  // error; so is one that cannot be read.
  const ToolRun unwritable = Tool({"in.png", "-o", "no-such-dir/out.png"});
  EXPECT_EQ(unwritable.exit_code, 1) << unwritable.err;
  EXPECT_TRUE(Contains(unwritable.err, "zelmara-cli: in.png: ")) << unwritable.err;
  const ToolRun unreadable = Tool({"nothing.png", "-o", "out2.png"});
  EXPECT_EQ(unreadable.exit_code, 1) << unreadable.err;
  EXPECT_FALSE(fs::exists(Path("out2.png")));
}

TEST_F(CliTool, MaxPixelsReachesTheImageLayer) {
  MakeInput("in.png", 23, 61, 47);  // 2867 pixels
  const ToolRun refused = Tool({"--max-pixels", "2866", "in.png", "-o", "a.png"});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_FALSE(fs::exists(Path("a.png")));
  EXPECT_EQ(Tool({"--max-pixels", "2867", "in.png", "-o", "b.png"}).exit_code, 0);
  EXPECT_EQ(Tool({"--max-pixels", "0", "in.png", "-o", "c.png"}).exit_code, 0);
}

// The helper that decodes enhanced metafiles (and JPEG XR) is found beside the program, in the
// build tree as in an installation, without ZELMARA_LIBEXECDIR.
TEST_F(CliTool, FindsItsDecodingHelperBesideItself) {
  ::unsetenv("ZELMARA_LIBEXECDIR");
  // A metafile of 40 x 30 pixels (4 x 3 mm at 10 pixels a millimetre) holding only its end.
  std::vector<std::uint32_t> words = {1,    88,         0,       0,   39, 29, 0, 0,  400,
                                      300,  0x464D4520, 0x10000, 108, 2,  1,  0, 0,  0,
                                      1000, 1000,       100,     100, 14, 20, 0, 16, 20};
  std::ofstream(Path("drawing.emf"), std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()),
             static_cast<std::streamsize>(words.size() * 4));
  const ToolRun run = Tool({"drawing.emf", "-o", "out.png"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const TIEBitmap out = Load("out.png");
  EXPECT_EQ(out.Width(), 40);
  EXPECT_EQ(out.Height(), 30);
}

// Ctrl-C or a kill while the output is being written: the hidden temporary file goes with the
// tool, which ends as the signal ends a program.
TEST_F(CliTool, AnInterruptedSaveLeavesNoTemporaryFile) {
  MakeInput("big.ppm", 30, 3000, 2000);
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // On a loaded machine the save may end between seeing its temporary file and the signal;
    // such a run says nothing, so it is tried again (a few times at most).
    bool interrupted = false;
    for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
      const std::string program = ZEL_CLI_PATH;
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir_.c_str()) != 0) _exit(126);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "big.ppm", "-o", "out.png", nullptr);
        _exit(127);
      }
      ASSERT_GT(pid, 0);
      // Waits for the temporary file of the save to appear, then interrupts the tool.
      bool seen = false;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!seen && std::chrono::steady_clock::now() < give_up) {
        for (const std::string& name : Listing(dir_))
          seen = seen || name.rfind(".out.png.", 0) == 0;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (seen) kill(pid, signal_number);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(seen) << "the tool never began to write";
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // The save was done before the signal came.
        EXPECT_EQ(Listing(dir_), (std::set<std::string>{"big.ppm", "out.png"}));
        fs::remove(Path("out.png"));
        continue;
      }
      interrupted = true;
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(Listing(dir_), std::set<std::string>{"big.ppm"});
    }
    EXPECT_TRUE(interrupted) << "every save ended before the signal came";
  }
}

TEST_F(CliTool, QualityReachesTheLossyWriter) {
  const auto writable = io::WritableExtensions();
  if (std::find(writable.begin(), writable.end(), "jpg") == writable.end()) {
    GTEST_SKIP() << "no JPEG writer";
  }
  MakeInput("in.png", 24, 200, 150);
  ASSERT_EQ(Tool({"--seed", "1", "--quality", "5", "in.png", "-o", "low.jpg"}).exit_code, 0);
  ASSERT_EQ(Tool({"--seed", "1", "--quality", "95", "in.png", "-o", "high.jpg"}).exit_code, 0);
  EXPECT_LT(Bytes("low.jpg").size(), Bytes("high.jpg").size());
}

// On a terminal the batch shows a bar redrawn in place instead of lines. `script` (util-linux)
// gives the tool a terminal for stderr.
TEST_F(CliTool, TerminalShowsAProgressBar) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no /usr/bin/script";
  MakeInput("a.png", 25);
  MakeInput("b.png", 26);
  fs::create_directories(Path("out"));
  std::string command = std::string(ZEL_CLI_PATH) + " --seed 1 a.png b.png nothing.png -d out";
  const ToolRun run = Tool({"-q", "-e", "-c", command, "/dev/null"}, "/usr/bin/script");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  // script copies the terminal's output to its stdout.
  EXPECT_TRUE(Contains(run.out, "\r\x1b[K")) << run.out;
  EXPECT_TRUE(Contains(run.out, "/3")) << run.out;
  EXPECT_TRUE(Contains(run.out, "zelmara-cli: nothing.png: ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "zelmara-cli: 3 files: 2 written, 1 failed")) << run.out;
  EXPECT_FALSE(Contains(run.out, "[1/3] a.png -> ")) << run.out;
  ExpectPicture("out/b.png", Expected("b.png", 1));
}

}  // namespace
}  // namespace zel
