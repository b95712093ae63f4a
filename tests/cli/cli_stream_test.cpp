// zelmara-cli's two routes, end to end: a file streamed row by row and the same file made whole
// (--no-stream) give the same bytes; --region gives that rectangle of the whole result on both
// routes; standard input and output work in a pipe.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ImageIO.h"
#include "TestPictures.h"
#include "ToolTestSupport.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::Args;
using test::Contains;
using test::MakeTempDir;
using test::ReadBytes;
using test::ToolRun;

// Writes `bytes` into `fd` from a thread and closes it; reads another descriptor to its end.
void Drain(int fd, std::string& into) {
  // Reads in chunks of up to 64 KiB until read returns 0 at end of file or a negative value on
  // error. Either way the loop stops and the descriptor is closed here, so the caller must not
  // close it again.
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    into.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
}

// Each test gets its own temporary folder. It is the tool's working directory and holds every
// input and output, so relative names in Args resolve inside it.
class CliStream : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("zelmara-stream-test");
    // An empty path means no folder was made. Stopping here keeps the test from writing into
    // whatever directory it was started from.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }
  std::string Bytes(const std::string& name) const { return ReadBytes(Path(name)); }

  // Runs the tool in the test's folder with `input` on its standard input and its standard output
  // and error collected, all three pipes.
  ToolRun Tool(const Args& args, const std::string& input = {}) const {
    // Each pair is read end then write end. With O_CLOEXEC the originals close at execv, and only
    // the dup2 copies survive as the child's standard descriptors. If the child kept a stray write
    // end of its stdin pipe, it would never see end of input.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipes";
      return {};
    }
    // argv points into program and args, which stay alive until execv. The const_cast only suits
    // execv's char* signature; nothing writes through it.
    std::vector<char*> argv;
    const std::string program = ZEL_CLI_PATH;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Codes 126 and 127 mark a failed chdir or execv in the child, so the parent sees a non-zero
      // exit code instead of the tool's output.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ToolRun run;
    // Feeding stdin, reading stdout and reading stderr each happen on their own thread (this one
    // takes stderr), so no pipe fills while another is waited on. For example, a tool that writes
    // a large picture to stdout before it has read all its input would block a write-then-read
    // sequence forever.
    std::thread feed([&] {
      std::size_t done = 0;
      while (done < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;  // the tool stopped reading
        done += static_cast<std::size_t>(n);
      }
      ::close(in[1]);
    });
    std::thread out_reader([&] { Drain(out[0], run.out); });
    Drain(err[0], run.err);
    // The joins come after stderr ends, which happens once the child has exited or closed its
    // descriptors.
    out_reader.join();
    feed.join();
    int status = 0;
    // A failed fork, or a child ended by a signal, is a test failure. run still carries the
    // collected stderr for the message, and its exit_code keeps its default.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      ADD_FAILURE() << "the tool did not end normally: " << run.err;
      return run;
    }
    // WEXITSTATUS keeps the low 8 bits, which is enough for the codes 0, 1 and 2 that the tests
    // compare.
    run.exit_code = WEXITSTATUS(status);
    return run;
  }

  // Pictures are built bottom-up from seed. blocky picks flat blocks instead of the photo-like
  // picture.
  void MakeInput(const std::string& name, int width, int height, std::uint32_t seed,
                 bool blocky = false) {
    io::ImageFile file;
    file.SaveToFile(Path(name).string(),
                    blocky ? test::BlockyPicture(width, height, RowOrder::BottomUp, seed)
                           : test::PhotoLikePicture(width, height, RowOrder::BottomUp, seed));
  }

  TIEBitmap Load(const std::string& name) const {
    TIEBitmap picture;
    io::ImageFile file;
    file.LoadFromFile(Path(name).string(), picture);
    return picture;
  }

  fs::path dir_;
};

// The rectangle of a picture.
TIEBitmap Crop(const TIEBitmap& picture, int x, int y, int w, int h) {
  // Takes three bytes a pixel from each source row y+row, starting at byte 3*x. For example, x=13
  // and w=30 copy bytes 39 to 128 of each row. The rectangle must lie inside picture; neither rows
  // nor bytes are checked.
  TIEBitmap out;
  out.Allocate(w, h, RowOrder::TopDown);
  for (int row = 0; row < h; ++row)
    std::memcpy(out.Scanline(row), picture.Scanline(y + row) + 3 * x, 3 * std::size_t(w));
  return out;
}

// Each case runs the tool on the default route and with --no-stream. The -v lines must name the
// route taken, and both output files must hold the same bytes.
TEST_F(CliStream, StreamedAndWholeGiveTheSameFile) {
  struct Case {
    int width, height;
    bool blocky;
    const char* input;   // extension
    const char* output;  // extension
    Args settings;
  };
  const Case cases[] = {
      {61, 47, false, "ppm", "ppm", {"--seed", "1"}},
      {61, 47, false, "png", "png", {"--seed", "2", "--edges", "--emboss"}},
      {1, 1, false, "ppm", "ppm", {"--seed", "3", "--edges", "--emboss"}},
      {1, 150, false, "png", "ppm", {"--seed", "4", "--size", "1", "--edges"}},
      {150, 1, true, "ppm", "png", {"--seed", "5", "--size", "3", "--emboss"}},
      // Cells larger than the picture, and far larger than a band of rows.
      {70, 200, false, "ppm", "ppm", {"--seed", "6", "--size", "1000", "--edges", "--emboss"}},
      {40, 300, true, "pgm", "pgm", {"--seed", "7", "--size", "150", "--randomness", "100"}},
      // A band boundary inside a row of cells, and the last band one row high.
      {33, 129, true, "ppm", "tif", {"--seed", "8", "--size", "8", "--edges", "--emboss"}},
      {90, 65, false, "jpg", "ppm", {"--seed", "9", "--size", "17", "--randomness", "0"}},
      {90, 65, false, "tif", "jpg", {"--seed", "10", "--size", "9", "--quality", "80"}},
      {64, 64, true, "ppm", "pxm", {"--seed", "4294967295", "--size", "50", "--edges"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(n++);
    SCOPED_TRACE("case " + tag);
    const std::string input = "in" + tag + "." + c.input;
    // n has already been incremented, so the input picture's seed is one more than the tag: case 0
    // draws picture seed 1 and tool seed 1.
    MakeInput(input, c.width, c.height, static_cast<std::uint32_t>(n), c.blocky);
    Args streamed = c.settings, whole = c.settings;
    streamed.insert(streamed.end(), {"-v", input, "-o", "s" + tag + "." + c.output});
    whole.insert(whole.end(), {"-v", "--no-stream", input, "-o", "w" + tag + "." + c.output});
    const ToolRun a = Tool(streamed);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_TRUE(Contains(a.err, input + ": streamed")) << a.err;
    const ToolRun b = Tool(whole);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(Contains(b.err, input + ": made whole (--no-stream)")) << b.err;
    // Checking for a non-empty file first keeps two missing files, both read as empty, from
    // passing the equality below.
    EXPECT_FALSE(Bytes("s" + tag + "." + c.output).empty());
    // Comparing with == inside EXPECT_TRUE prints no file contents on failure.
    EXPECT_TRUE(Bytes("s" + tag + "." + c.output) == Bytes("w" + tag + "." + c.output));
  }
}

// --verbose names the route of each file of a batch and why it was not streamed.
TEST_F(CliStream, VerboseSaysWhyAFileWasMadeWhole) {
  // b.gif is read whole. With --format gif every output is a GIF, so a.ppm is made whole because
  // of its writer rather than its reader.
  MakeInput("a.ppm", 30, 20, 1);
  MakeInput("b.gif", 30, 20, 2);
  MakeInput("c.png", 30, 20, 3);
  fs::create_directories(Path("out"));
  const ToolRun run =
      Tool({"-v", "--seed", "1", "a.ppm", "b.gif", "c.png", "-d", "out", "--format", "gif"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "a.ppm: made whole (the GIF writer takes the whole picture)"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "b.gif: made whole (GIF files of this kind are read whole)"))
      << run.err;
  // Without --format, c.png keeps a PNG output and streams, so in the batch above it was the GIF
  // output that forced the whole route.
  const ToolRun png = Tool({"-v", "--seed", "1", "c.png", "-d", "out"});
  EXPECT_TRUE(Contains(png.err, "c.png: streamed")) << png.err;
  // The looks are made on the whole picture.
  for (const Args& look : {Args{"--color", "mean"}, Args{"--outline", "2"}}) {
    Args args = look;
    args.insert(args.end(), {"-v", "--seed", "1", "c.png", "-o", "look.png"});
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "c.png: made whole (--color and --outline are made on the whole "
                         "picture)"))
        << run.err;
  }
  // --svg alone forces the whole route, even with the PNG writer that streamed above.
  const ToolRun svg = Tool({"-v", "--seed", "1", "c.png", "-o", "look.png", "--svg", "c.svg"});
  ASSERT_EQ(svg.exit_code, 0) << svg.err;
  EXPECT_TRUE(Contains(svg.err, "c.png: made whole (--svg is made from the whole picture)"))
      << svg.err;
  // Without -v, no route lines.
  EXPECT_FALSE(Contains(Tool({"--seed", "1", "c.png", "-d", "out"}).err, "streamed"));
}

TEST_F(CliStream, RegionIsThatRectangleOfTheWholeResult) {
  const int w = 83, h = 61;
  MakeInput("in.ppm", w, h, 11);
  const Args settings{"--seed", "21", "--size", "12", "--edges", "--emboss"};
  Args full = settings;
  full.insert(full.end(), {"--no-stream", "in.ppm", "-o", "full.ppm"});
  // The reference is made once on the whole route. Every region below is cut from it with Crop and
  // must match the tool's --region output on both routes.
  ASSERT_EQ(Tool(full).exit_code, 0);
  const TIEBitmap whole = Load("full.ppm");
  // With 83 x 61 these are the whole picture, the corners (0,0) and (82,60), one-row and
  // one-column strips at the edges, an inner block, rows 30 to 60, and the strip from column 40 to
  // the right edge.
  const struct {
    int x, y, w, h;
  } regions[] = {{0, 0, w, h},  {0, 0, 1, 1},    {w - 1, h - 1, 1, 1}, {5, h - 1, 20, 1},
                 {17, 0, 1, h}, {13, 9, 30, 20}, {0, 30, w, 31},       {40, 2, w - 40, 5}};
  int n = 0;
  for (const auto& r : regions) {
    const std::string region = std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                               std::to_string(r.w) + "," + std::to_string(r.h);
    for (const bool stream : {true, false}) {
      SCOPED_TRACE(region + (stream ? " streamed" : " whole"));
      // n counts across both loops, so the 16 runs write 0-region.png to 15-region.png and never
      // reuse a name.
      const std::string out = std::to_string(n++) + "-region.png";
      Args args = settings;
      if (!stream) args.push_back("--no-stream");
      args.insert(args.end(), {"--region", region, "in.ppm", "-o", out});
      const ToolRun run = Tool(args);
      ASSERT_EQ(run.exit_code, 0) << run.err;
      const TIEBitmap part = Load(out);
      const TIEBitmap expected = Crop(whole, r.x, r.y, r.w, r.h);
      EXPECT_TRUE(test::SamePixels(part, expected)) << test::FirstDifference(part, expected);
    }
  }
}

TEST_F(CliStream, RegionOutsideThePictureFailsThatFile) {
  MakeInput("in.ppm", 40, 30, 1);
  // For a 40 x 30 picture, the last column is 39 and the last row is 29. So "40,0" starts past the
  // right edge, "39,0,2,1" spans columns 39 and 40, and "0,0,40,31" is one row too high.
  for (const char* region : {"40,0,1,1", "0,30,1,1", "39,0,2,1", "0,0,40,31", "100,100,1,1"}) {
    // "--seed=1" takes the place of a route option while leaving the default streamed route.
    for (const char* route : {"--seed=1", "--no-stream"}) {
      SCOPED_TRACE(std::string(region) + " " + route);
      const ToolRun run = Tool({route, "--region", region, "in.ppm", "-o", "out.ppm"});
      // Exit code 1 marks a failed file, not the usage error 2, and no output file may remain on
      // either route.
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_TRUE(
          Contains(run.err, std::string("--region ") + region + " is not within the picture"))
          << run.err;
      EXPECT_FALSE(fs::exists(Path("out.ppm")));
    }
  }
}

// In a pipe: the picture comes on standard input and goes to standard output, on either route,
// with the bytes the files would have.
TEST_F(CliStream, StandardInputToStandardOutput) {
  // in.gif is read whole. From in.png, a TIFF output still streams while JPEG 2000 is made whole,
  // so both routes are exercised through pipes.
  MakeInput("in.ppm", 50, 40, 1);
  MakeInput("in.gif", 50, 40, 2);
  MakeInput("in.png", 50, 40, 3);
  const struct {
    const char* input;
    const char* format;
    const char* route;
  } cases[] = {
      {"in.ppm", "ppm", "streamed"},
      {"in.png", "tif", "streamed"},  // the TIFF writer goes back in its file
      {"in.png", "jp2", "made whole"},
      {"in.gif", "png", "made whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " to " + c.format);
    const std::string expected_file = std::string("expected.") + c.format;
    // The reference is made by the file route with the same seed and settings, without -v.
    ASSERT_EQ(Tool({"--seed", "5", "--edges", c.input, "-o", expected_file}).exit_code, 0);
    // "-" names standard input and standard output. --format picks the output format because "-"
    // carries no extension. The input file's bytes are fed through the pipe.
    const ToolRun run = Tool({"-v", "--seed", "5", "--edges", "-", "-o", "-", "--format", c.format},
                             Bytes(c.input));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, std::string("standard input: ") + c.route)) << run.err;
    EXPECT_TRUE(Contains(run.err, "standard input -> standard output")) << run.err;
    EXPECT_FALSE(run.out.empty());
    EXPECT_TRUE(run.out == Bytes(expected_file));
  }
  // Standard input to a file, and a file to standard output.
  ASSERT_EQ(Tool({"--seed", "5", "-", "-o", "from-stdin.png"}, Bytes("in.png")).exit_code, 0);
  ASSERT_EQ(Tool({"--seed", "5", "in.png", "-o", "from-file.png"}).exit_code, 0);
  EXPECT_TRUE(Bytes("from-stdin.png") == Bytes("from-file.png"));
  const ToolRun to_stdout = Tool({"--seed", "5", "in.png", "-o", "-", "--format", "png"});
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_TRUE(to_stdout.out == Bytes("from-file.png"));
}

TEST_F(CliStream, BrokenInputOnStandardInputFails) {
  MakeInput("in.png", 50, 40, 1);
  const std::string png = Bytes("in.png");
  // The three inputs are an empty stream, the first half of a valid PNG, and text that is no
  // picture. Each must fail the file with code 1 and write nothing to standard output.
  for (const std::string& input :
       {std::string(), png.substr(0, png.size() / 2), std::string("not a picture at all")}) {
    const ToolRun run = Tool({"--seed", "1", "-", "-o", "-", "--format", "ppm"}, input);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "standard input")) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes written";
  }
}

}  // namespace
}  // namespace zel
