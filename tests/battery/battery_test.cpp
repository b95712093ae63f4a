// The battery: the built zelmara-cli over damaged, cut-off, lying and oversized files and over
// awkward input and output paths. Every run must end on its own (a watchdog kills it after 10
// seconds) with the expected outcome: a picture written, or an error on stderr, exit code 1 and
// no file left behind; never a crash, and never more memory than the cap (an address-space limit
// in the normal build; a resident-memory limit of the sanitizer's run-time in the sanitizer build,
// whose shadow memory rules out an address-space limit).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BadFiles.h"
#include "ImageIO.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr std::uint64_t kMemoryCapBytes = 1ull << 30;
constexpr auto kTimeLimit = std::chrono::seconds(10);

struct ToolRun {
  bool finished = false;  // false: killed by the watchdog
  int exit_code = -1;     // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  std::uint64_t peak_bytes = 0;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path MakeTempDir(const char* what) {
  std::string pattern = (fs::temp_directory_path() / what).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

class Battery : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("zelmara-battery");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path In(const std::string& name) const { return dir_ / "in" / name; }
  fs::path Out(const std::string& name) const { return dir_ / "out" / name; }

  // Runs the tool with a memory cap and a watchdog; stderr is collected in a file.
  ToolRun Run(const Args& args) const {
    const std::string err_path = (dir_ / "stderr").string();
    // Everything the child needs is made before the fork: between fork and exec it may only make
    // calls that are safe in a copy of a process with other threads (the image library's).
    std::vector<char*> argv{const_cast<char*>(ZEL_CLI_PATH)};
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    std::string asan = "hard_rss_limit_mb=" + std::to_string(kMemoryCapBytes >> 20);
    if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
    env_strings.push_back("ASAN_OPTIONS=" + asan);
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env_strings.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_strings)
      envp.push_back(e.data());
    envp.push_back(nullptr);
#ifndef ZEL_SANITIZED
    const rlimit cap{kMemoryCapBytes, kMemoryCapBytes};
#endif

    const pid_t pid = fork();
    if (pid == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = ::open("/dev/null", O_RDWR);
      if (err < 0 || null < 0) _exit(125);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
#ifndef ZEL_SANITIZED
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(125);
#endif
      execve(ZEL_CLI_PATH, argv.data(), envp.data());
      _exit(127);
    }
    ToolRun run;
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    rusage usage{};
    for (;;) {
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        run.finished = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    run.err = ReadText(err_path);
    return run;
  }

  // The checks every run shares: it ended by itself, without a signal, within the memory cap.
  static void ExpectOrderly(const ToolRun& run, const std::string& what) {
    EXPECT_TRUE(run.finished) << what << ": still running after 10 s";
    EXPECT_EQ(run.signal, 0) << what << ": ended by signal " << run.signal << "\n" << run.err;
    EXPECT_LT(run.peak_bytes, kMemoryCapBytes) << what;
  }

  // A refused input: exit code 1, the input's name and `message` on stderr, nothing in out/.
  void ExpectRefused(const ToolRun& run, const std::string& input, const std::string& message,
                     const std::string& what) const {
    ExpectOrderly(run, what);
    EXPECT_EQ(run.exit_code, 1) << what << "\n" << run.err;
    EXPECT_NE(run.err.find(input), std::string::npos) << what << "\n" << run.err;
    if (!message.empty()) {
      EXPECT_NE(run.err.find(message), std::string::npos) << what << "\n" << run.err;
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << what << ": something was written";
  }

  // The output is a picture of the expected size.
  static void ExpectPicture(const fs::path& path, const std::string& what) {
    zel::io::ImageFile file;
    zel::TIEBitmap picture;
    try {
      file.LoadFromFile(path.string(), picture);
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": the output cannot be read: " << e.what();
      return;
    }
    EXPECT_EQ(picture.Width(), kValidWidth) << what;
    EXPECT_EQ(picture.Height(), kValidHeight) << what;
  }

  void RunFiles(const std::vector<BadFile>& files) {
    for (const BadFile& f : files) {
      SCOPED_TRACE(f.name);
      const fs::path input = In(f.name);
      ASSERT_TRUE(WriteFile(input.string(), f.bytes));
      const fs::path output = Out("result.png");
      const ToolRun run = Run({"--seed", "1", input.string(), "-o", output.string()});
      if (std::getenv("ZEL_BATTERY_VERBOSE") != nullptr) {
        // What a person would see, for the robustness notes.
        std::printf("%-18s exit %d, %.0f MB\n%s", f.name.c_str(), run.exit_code,
                    static_cast<double>(run.peak_bytes) / 1e6, run.err.c_str());
      }
      if (f.outcome == Outcome::kReads) {
        ExpectOrderly(run, f.name);
        EXPECT_EQ(run.exit_code, 0) << f.name << "\n" << run.err;
        ExpectPicture(output, f.name);
      } else {
        ExpectRefused(run, input.string(), f.message, f.name);
      }
      std::error_code ec;
      fs::remove(output, ec);
      fs::remove(input, ec);
    }
  }

  fs::path dir_;
};

TEST_F(Battery, DamagedAndMislabelledFiles) {
  RunFiles(DamagedFiles());
}

TEST_F(Battery, OversizedHeadersAndBombs) {
  const std::vector<BadFile> files = OversizedFiles();
  for (const BadFile& f : files) {
    if (f.name == "bomb.png") {
      EXPECT_LT(f.bytes.size(), 1u << 20) << "the bomb should be small";
    }
  }
  RunFiles(files);
}

// With the pixel limit lifted, the bomb's 1.2 GB picture does not fit under the memory cap: the
// allocation fails and is reported like any other read error. (Under the sanitizers the allocation
// would succeed in address space and only the resident-memory watchdog would stop it.)
TEST_F(Battery, BombWithTheLimitLiftedRunsOutOfMemoryCleanly) {
#ifdef ZEL_SANITIZED
  GTEST_SKIP() << "needs the address-space limit of the normal build";
#else
  const fs::path input = In("bomb.png");
  ASSERT_TRUE(WriteFile(input.string(), PngBomb(20000, 20000)));
  // Made whole, the picture does not fit under the cap. (Streamed, it would: see below.)
  const ToolRun run =
      Run({"--no-stream", "--max-pixels", "0", input.string(), "-o", Out("result.png").string()});
  ExpectRefused(run, input.string(), "not enough memory", "bomb without a limit");
#endif
}

// Streamed, the bomb's first rows make a corner of its mosaic under the same cap: the rows below
// the ones the corner depends on are never read.
TEST_F(Battery, CornerOfABombIsStreamedUnderTheCap) {
  const fs::path input = In("bomb.png");
  ASSERT_TRUE(WriteFile(input.string(), PngBomb(20000, 20000)));
  const ToolRun run = Run({"--max-pixels", "0", "--region", "0,0,300,200", "--edges", "--emboss",
                           input.string(), "-o", Out("corner.png").string()});
  ExpectOrderly(run, "a corner of the bomb");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  zel::io::ImageFile file;
  zel::TIEBitmap corner;
  file.LoadFromFile(Out("corner.png").string(), corner);
  EXPECT_EQ(corner.Width(), 300);
  EXPECT_EQ(corner.Height(), 200);
}

// Portable maps in text form (P1, P2, P3) whose pixel data stops short, and headers whose width is
// 0, are refused. Found by the fuzzer: 17 bytes, "P3\n\"\"mP2\n403440...", once read as a
// 1 x 403440 black picture.
TEST_F(Battery, CutOffTextPortableMaps) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"cut-off.ppm", "P3\n4 4\n255\n1 2 3 4 5 6\n"},
      {"cut-off.pgm", "P2\n4 4\n255\n1 2 3\n"},
      {"cut-off.pbm", "P1\n8 8\n0 1 0 1\n"},
      {"zero-wide.ppm", "P3\n0 4\n255\n1 2 3 4 5 6\n"},
      {"fuzzed.ppm", "P3\n\"\"mP2\n403440\xe0\xe8"},
  };
  for (const auto& c : cases) {
    const fs::path input = In(c.name);
    const std::string text = c.text;
    ASSERT_TRUE(WriteFile(input.string(), Bytes(text.begin(), text.end())));
    const ToolRun run = Run({input.string(), "-o", Out("result.png").string()});
    ExpectRefused(run, input.string(), "", c.name);
    std::error_code ec;
    fs::remove(Out("result.png"), ec);
  }
}

TEST_F(Battery, MissingAndUnreadableInputs) {
  const fs::path folder = In("folder.png");
  fs::create_directories(folder);
  const fs::path missing = In("missing.png");
  const struct {
    fs::path input;
    const char* message;
  } cases[] = {
      {folder, "Is a directory"},
      {missing, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run({c.input.string(), "-o", Out("result.png").string()});
    ExpectRefused(run, c.input.string(), c.message, c.input.filename().string());
  }
}

TEST_F(Battery, OutputsThatCannotBeWritten) {
  const fs::path input = In("photo.png");
  ASSERT_TRUE(WriteFile(input.string(), ValidFile("png")));

  // A full device: the error comes from the write itself. The device stays what it was.
  {
    const ToolRun run = Run({input.string(), "-o", "/dev/full"});
    ExpectOrderly(run, "/dev/full");
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
  }
  // A folder that does not exist: nothing is created on the way.
  {
    const fs::path output = Out("no-such-folder/result.png");
    const ToolRun run = Run({input.string(), "-o", output.string()});
    ExpectRefused(run, input.string(), "No such file or directory", "missing folder");
    EXPECT_FALSE(fs::exists(output.parent_path()));
  }
}

TEST_F(Battery, OutputsThatAreSymbolicLinks) {
  const fs::path input = In("photo.png");
  const Bytes photo = ValidFile("png");
  ASSERT_TRUE(WriteFile(input.string(), photo));

  // A link to an existing file: the file is replaced by the picture, the link stays a link.
  {
    const fs::path target = Out("target.png");
    const fs::path link = Out("link.png");
    ASSERT_TRUE(WriteFile(target.string(), {'o', 'l', 'd'}));
    fs::create_symlink(target.filename(), link);
    const ToolRun run = Run({input.string(), "-o", link.string()});
    ExpectOrderly(run, "link to a file");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target.filename());
    ExpectPicture(target, "link to a file");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "out"))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "a temporary file was left behind";
  }
  // A link whose target does not exist yet: the target is created.
  {
    const fs::path target = Out("new-target.png");
    const fs::path link = Out("dangling.png");
    fs::create_symlink(target.filename(), link);
    const ToolRun run = Run({input.string(), "-o", link.string()});
    ExpectOrderly(run, "dangling link");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    ExpectPicture(target, "dangling link");
  }
  // A link to the input itself: refused before anything is read, the input untouched.
  {
    const fs::path link = Out("to-input.png");
    fs::create_symlink(input, link);
    const ToolRun run = Run({input.string(), "-o", link.string()});
    ExpectOrderly(run, "link to the input");
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("never written over"), std::string::npos) << run.err;
    std::ifstream in(input, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), photo);
  }
}

}  // namespace
}  // namespace zel::test
