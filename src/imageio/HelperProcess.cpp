// Running the decoding helper (zelmara-decoder): started with posix_spawn, never with fork alone,
// since other threads of this process (libvips' workers, the window's) may hold locks that a
// forked copy would wait for forever. The helper gets the file as its standard input, its own
// process group, default signal handling and no other descriptor; it limits its own memory; the
// caller waits for it until a deadline, then ends the whole group. Whatever happens, the helper
// is reaped before this returns.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HelperProtocol.h"
#include "ImageIO.h"
#include "Internal.h"

extern char** environ;

namespace zel::io::detail {

namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The started helper: ended (with its whole process group) and reaped when this goes, unless it
// was reaped already.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      KillGroup();
      Reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Until the deadline, waits for the helper to end without reaping it; false at the deadline.
  bool WaitForEnd(Clock::time_point deadline) {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Ends every process of the helper's group. While the helper is not reaped its number cannot
  // be given to another process, so the group is surely its own.
  void KillGroup() const {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  // Reaps the helper; returns its wait status.
  int Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

std::string SignalName(int signal_number) {
  const char* name = ::sigdescr_np(signal_number);
  return name != nullptr ? name : "signal " + std::to_string(signal_number);
}

}  // namespace

std::string HelperDirectory() {
  if (const char* dir = std::getenv("ZELMARA_LIBEXECDIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (program.parent_path() / ZEL_HELPERDIR_FROM_BINDIR).lexically_normal().string();
}

std::uint64_t HelperMemoryLimit(std::uint64_t max_pixels, std::uint64_t input_bytes) {
  constexpr std::uint64_t kBase = std::uint64_t{256} << 20;
  if (max_pixels == 0) {
    // No pixel limit: what the machine has.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) + kBase;
  }
  // The picture, the decoder's own copy of it in a wider format, and the file.
  return kBase + 16 * max_pixels + 4 * input_bytes;
}

std::vector<std::uint8_t> RunDecodeHelper(const HelperRun& run, const Source& src,
                                          const std::string& failure) {
  const std::string dir = HelperDirectory();
  const std::string program = dir + "/" + helper::kDecoderName;
  if (dir.empty() || ::access(program.c_str(), X_OK) != 0) {
    const std::string reason = dir.empty() ? "its folder is unknown" : SystemReason(errno);
    throw ImageIOError(failure + "the decoding helper " + program + " cannot be run (" + reason +
                       "); it belongs to a complete installation");
  }

  // The input: the descriptor that was opened and checked, or the caller's bytes in a memory file.
  Descriptor memory_file(src.InMemory() ? ::memfd_create("zelmara-input", MFD_CLOEXEC) : -1);
  int input = src.fd;
  if (src.InMemory()) {
    if (memory_file.get() < 0) throw ImageIOError(failure + SystemReason(errno));
    if (const int e = WriteAll(memory_file.get(), src.data, static_cast<std::size_t>(src.size));
        e != 0) {
      throw ImageIOError(failure + SystemReason(e));
    }
    input = memory_file.get();
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw ImageIOError(failure + SystemReason(errno));
  Descriptor from_helper(pipe_fds[0]);
  Descriptor to_parent(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    throw ImageIOError(failure + "there is not enough memory");
  }
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    throw ImageIOError(failure + "there is not enough memory");
  }
  sigset_t no_signals, defaults;
  sigemptyset(&no_signals);
  sigemptyset(&defaults);
  for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGXCPU, SIGXFSZ,
                      SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, s);
  }
  int rc = ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, to_parent.get(), STDOUT_FILENO);
  if (rc == 0) {
    rc = ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> words = {program, run.arguments.at(0), std::to_string(run.memory_limit)};
  words.insert(words.end(), run.arguments.begin() + 1, run.arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (rc == 0)
    rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    throw ImageIOError(failure + "the decoding helper cannot be started (" + SystemReason(rc) +
                       ")");
  }
  Child child(pid);
  to_parent.Close();

  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(run.seconds));
  const auto too_slow = [&] {
    return ImageIOError(failure + "the decoder did not finish within " +
                        std::to_string(static_cast<int>(run.seconds)) + " seconds");
  };
  std::vector<std::uint8_t> output;
  std::uint8_t buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw too_slow();
    pollfd p{from_helper.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw ImageIOError(failure + SystemReason(errno));
    if (ready == 0) continue;
    const ssize_t n = ::read(from_helper.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw ImageIOError(failure + SystemReason(errno));
    if (n == 0) break;
    if (output.size() + static_cast<std::size_t>(n) > run.max_output) {
      throw ImageIOError(failure + "the decoder gave more than the picture can hold");
    }
    output.insert(output.end(), buffer, buffer + n);
  }
  if (!child.WaitForEnd(deadline)) throw too_slow();
  child.KillGroup();
  const int status = child.Reap();
  if (WIFSIGNALED(status)) {
    throw ImageIOError(failure +
                       "the file is damaged or not of this format (the decoder stopped: " +
                       SignalName(WTERMSIG(status)) + ")");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw ImageIOError(failure + "the decoding helper failed (exit status " +
                       std::to_string(WEXITSTATUS(status)) + ")");
  }
  return output;
}

HelperAnswer ParseHelperAnswer(const std::vector<std::uint8_t>& output,
                               const std::string& failure) {
  const auto unreadable = [&] {
    return ImageIOError(failure + "the decoding helper gave an answer that cannot be read");
  };
  if (output.size() < 4) throw unreadable();
  HelperAnswer answer;
  answer.tag.assign(output.begin(), output.begin() + 4);
  std::size_t pos = 4;
  const auto u32 = [&] {
    if (output.size() - pos < 4) throw unreadable();
    std::uint32_t v = 0;
    std::memcpy(&v, output.data() + pos, 4);
    pos += 4;
    return v;
  };
  const auto rest = [&](std::uint64_t length) {
    if (output.size() - pos != length) throw unreadable();
    return std::vector<std::uint8_t>(output.begin() + static_cast<std::ptrdiff_t>(pos),
                                     output.end());
  };
  if (answer.tag == std::string(helper::kFailure, 4)) {
    const std::vector<std::uint8_t> message = rest(u32());
    throw ImageIOError(failure + std::string(message.begin(), message.end()));
  }
  if (answer.tag == std::string(helper::kPicture, 4) ||
      answer.tag == std::string(helper::kTooLarge, 4)) {
    answer.width = u32();
    answer.height = u32();
    const bool picture = answer.tag == std::string(helper::kPicture, 4);
    const std::uint64_t rows = std::uint64_t{answer.width} * answer.height * 3;
    answer.payload = rest(picture ? rows : 0);
    return answer;
  }
  if (answer.tag == std::string(helper::kText, 4)) {
    std::uint64_t length = std::uint64_t{u32()};
    length |= std::uint64_t{u32()} << 32;
    answer.payload = rest(length);
    return answer;
  }
  throw unreadable();
}

}  // namespace zel::io::detail
