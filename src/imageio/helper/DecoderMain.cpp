// zelmara-decoder: decodes one file for the image-file layer in a process of its own, so that a
// decoder library that aborts, loops, runs out of memory or prints on the terminal cannot harm
// the program that asked. See HelperProtocol.h for what goes in and out.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Decoders.h"
#include "FileBytes.h"
#include "HelperProtocol.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_HELPER_SANITIZED 1
#endif
#endif

namespace zel::io::helper {

bool Output::Write(const void* data, std::size_t size) {
  return detail::WriteAll(fd_, data, size) == 0;
}

namespace {

std::uint64_t Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') throw std::invalid_argument("bad number");
  return v;
}

std::vector<std::uint8_t> ReadInput() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw std::runtime_error("the helper was given no file to read");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(STDIN_FILENO, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void Limit(int resource, rlim_t value) {
  const struct rlimit rl = {value, value};
  // Best effort: a limit that cannot be lowered leaves the deadline as the guard.
  (void)::setrlimit(resource, &rl);
}

}  // namespace
}  // namespace zel::io::helper

int main(int argc, char** argv) {
  using namespace zel::io::helper;
  // The results go to a private copy of standard output; what the libraries print on standard
  // output or standard error goes nowhere.
  const int result_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (result_fd < 0) return 3;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  Output out(result_fd);
  // A decoder that aborts leaves no core file behind.
  Limit(RLIMIT_CORE, 0);
  const std::string kind = argc >= 3 ? argv[1] : "";
  try {
    if (argc < 3) throw std::invalid_argument("usage: zelmara-decoder KIND MEMORY_LIMIT ...");
    const std::uint64_t memory = Number(argv[2]);
#ifndef ZEL_HELPER_SANITIZED
    // (The address sanitizer reserves far more address space than any limit would allow.)
    if (memory > 0) Limit(RLIMIT_AS, static_cast<rlim_t>(memory));
#endif
    (void)memory;
    std::vector<std::uint8_t> bytes = ReadInput();
    if (kind == "jxr" && argc == 5) {
      DecodeJxr(bytes, Number(argv[3]), Number(argv[4]), out);
    } else if (kind == "emf" && argc == 5) {
      ConvertEmf(bytes, static_cast<double>(Number(argv[3])), static_cast<double>(Number(argv[4])),
                 out);
    } else {
      throw std::invalid_argument("unknown request to the decoding helper");
    }
  } catch (const std::bad_alloc&) {
    const std::string message = "there is not enough memory for it";
    out.Tag(kFailure) && out.U32(static_cast<std::uint32_t>(message.size())) &&
        out.Write(message.data(), message.size());
  } catch (const std::exception& e) {
    const std::string message = e.what();
    out.Tag(kFailure) && out.U32(static_cast<std::uint32_t>(message.size())) &&
        out.Write(message.data(), message.size());
  }
  // Straight out: no exit handlers of the libraries (nor the leak checker of a sanitized build)
  // run on a process whose work is done.
  ::_exit(0);
}
