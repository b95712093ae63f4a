// The decoding helper: a missing helper, one that hangs, one that dies and one that answers
// nonsense each end as an error with a message, in time, with no process left behind. The fake
// helpers are small shell scripts in a folder named by ZELMARA_LIBEXECDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"

namespace zel::io {
namespace {

// Points ZELMARA_LIBEXECDIR at `dir` while it lives.
class HelperFolder {
 public:
  explicit HelperFolder(const std::string& dir) {
    if (const char* old = std::getenv("ZELMARA_LIBEXECDIR")) old_ = old;
    ::setenv("ZELMARA_LIBEXECDIR", dir.c_str(), 1);
  }
  ~HelperFolder() {
    if (old_) {
      ::setenv("ZELMARA_LIBEXECDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("ZELMARA_LIBEXECDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

void WriteHelper(const test::ScratchDir& dir, const std::string& body) {
  const std::string path = dir.File("zelmara-decoder");
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// The first bytes of a JPEG XR file and of an enhanced metafile: enough to reach the helper.
std::vector<std::uint8_t> JxrBytes() {
  std::vector<std::uint8_t> b(64, 0);
  b[0] = b[1] = 'I';
  b[2] = 0xBC;
  b[3] = 1;
  return b;
}
std::vector<std::uint8_t> EmfBytes() {
  std::vector<std::uint8_t> b(100, 0);
  b[0] = 1;
  b[4] = 88;
  b[32] = 100;  // a frame of 1 x 1 mm on a device of one pixel a millimetre: 1 x 1 pixel
  b[36] = 100;
  std::copy_n(" EMF", 4, b.begin() + 40);
  b[72] = b[76] = b[80] = b[84] = 1;
  return b;
}

std::string ErrorReading(const std::vector<std::uint8_t>& bytes, const char* hint) {
  TIEBitmap picture(2, 2);
  const std::string message =
      test::ErrorOf([&] { ImageFile().LoadFromMemory(bytes.data(), bytes.size(), hint, picture); });
  EXPECT_EQ(picture.Width(), 2);
  return message;
}

// True while the process is alive (a zombie counts as gone).
bool Alive(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

TEST(DecodingHelper, AMissingHelperIsAnErrorThatSaysSo) {
  test::ScratchDir dir;  // empty
  HelperFolder folder(dir.path());
  for (const auto& [bytes, hint] : {std::pair{JxrBytes(), "jxr"}, std::pair{EmfBytes(), "emf"}}) {
    const std::string message = ErrorReading(bytes, hint);
    EXPECT_NE(message.find("the decoding helper " + dir.File("zelmara-decoder") +
                           " cannot be run (No such file or directory)"),
              std::string::npos)
        << message;
  }
}

TEST(DecodingHelper, AHelperThatHangsIsEndedAtTheDeadlineWithAllItStarted) {
  test::ScratchDir dir;
  const std::string pids = dir.File("pids");
  // The helper and a process it starts, both waiting for ever.
  WriteHelper(dir, "echo $$ > " + pids + "\nsleep 300 &\necho $! >> " + pids + "\nwait");
  HelperFolder folder(dir.path());
  const auto start = std::chrono::steady_clock::now();
  const std::string message = ErrorReading(JxrBytes(), "jxr");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  EXPECT_NE(message.find("the decoder did not finish within 5 seconds"), std::string::npos)
      << message;
  EXPECT_LT(seconds.count(), 15.0);
  std::ifstream list(pids);
  int count = 0;
  for (std::string pid; std::getline(list, pid); ++count) {
    // The kill is delivered at once, the end takes a moment.
    for (int wait = 0; wait < 200 && Alive(pid); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(pid)) << "process " << pid << " is still running";
  }
  EXPECT_EQ(count, 2);
}

TEST(DecodingHelper, AHelperThatDiesOrAnswersNonsenseIsAnError) {
  const struct {
    const char* what;
    const char* script;
    const char* message;
  } cases[] = {
      {"killed", "kill -SEGV $$", "the decoder stopped: Segmentation fault"},
      {"failed", "exit 3", "the decoding helper failed (exit status 3)"},
      {"says nothing", "true", "an answer that cannot be read"},
      {"a picture larger than it says", "printf 'PICT\\001\\000\\000\\000\\001\\000\\000\\000abcd'",
       "an answer that cannot be read"},
      {"a picture of 4 billion pixels", "printf 'SIZE\\377\\377\\377\\377\\377\\377\\377\\377'",
       "more than the largest width or height"},
      {"its own failure", "printf 'FAIL\\004\\000\\000\\000oops'", "as HD Photo / JPEG XR: oops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    WriteHelper(dir, c.script);
    HelperFolder folder(dir.path());
    const std::string message = ErrorReading(JxrBytes(), "jxr");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zel::io
