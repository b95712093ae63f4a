// Saving: the choice of the writer by extension, and the atomic replacement of the target. The
// picture is written to a temporary file in the target's folder, flushed to the disk and renamed
// over the target only when complete, so a failed save leaves an existing file as it was and
// leaves no temporary file behind, not even when the process is interrupted by a signal (for
// programs that ask for it, RemoveTemporaryFilesOnSignals). Files that are not pictures (the SVG
// of the cells) are written the same way through WriteFileAtomically.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "EffectError.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

namespace {

std::string CannotCreate(const std::string& path, const std::string& reason) {
  return "Cannot create file \"" + path + "\". " + reason;
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return "Cannot write file \"" + path + "\". " + reason;
}

namespace fs = std::filesystem;

std::string DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string NameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

// Follows symbolic links to the file that is finally meant, so that the link itself survives the
// rename. A dangling link gives the path of the file it would create.
std::string ResolveLinks(const std::string& path) {
  fs::path p = path;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p.string();
    const fs::path target = fs::read_symlink(p, ec);
    if (ec || target.empty()) return p.string();
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  throw ImageIOError(CannotCreate(path, detail::SystemReason(ELOOP)));
}

// The permission bits a newly created file gets from the process's file mode mask.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 0644;
}

void Encode(const TIEBitmap& picture, const detail::FormatDecl& format,
            const std::string& extension, int quality, int fd) {
  try {
    format.writer.write(picture, format, extension, quality, fd);
  } catch (const std::bad_alloc&) {
    throw ImageIOError("There is not enough memory to write the picture");
  }
}

// The temporary files of the saves in progress, for the signal handler: fixed slots that it can
// read without taking a lock or memory. A slot is taken with a compare-and-swap, its path written,
// then marked ready; the handler removes the files of the ready slots.
constexpr int kSlots = 16;
constexpr int kFree = 0, kFilling = 1, kReady = 2;
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(kReady);
      return i;
    }
  }
  return -1;  // more saves at once than slots: that one is not cleaned up on a signal
}

void FreeSlot(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

extern "C" void RemoveTemporaryFilesAndDie(int signal_number) {
  // Only async-signal-safe calls here.
  const int saved = errno;
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kReady) ::unlink(slot.path);
  }
  // End as the signal would have ended the process, so the parent sees the usual status.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  errno = saved;
}

class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    FreeSlot(slot_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file under the path given, its trailing "XXXXXX" replaced by random letters. The
  // name is handed to the signal handler before the file exists: a signal that comes between the
  // two then removes nothing that is there, instead of missing a file that is.
  int Create() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string pattern = path_;
    const std::size_t at = pattern.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint8_t random[6];
      if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const int e = errno;
        path_.clear();
        return e;
      }
      std::string candidate = pattern;
      for (std::size_t i = 0; i < 6; ++i)
        candidate[at + i] = kLetters[random[i] % (sizeof kLetters - 1)];
      struct stat st {};
      if (::lstat(candidate.c_str(), &st) == 0) continue;  // taken: never hand it to the handler
      slot_ = TakeSlot(candidate);
      fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        path_ = std::move(candidate);
        return 0;
      }
      const int e = errno;
      FreeSlot(slot_);
      slot_ = -1;
      if (e != EEXIST) {
        path_.clear();
        return e;
      }
    }
    path_.clear();
    return EEXIST;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; returns 0 or the errno of a failed close.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  // The file was renamed or removed by the caller: nothing left to remove.
  void Release() {
    path_.clear();
    FreeSlot(slot_);
    slot_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
};

// Opens a device or a named pipe to write into it. Without waiting: a pipe that nobody reads
// would otherwise block the save for ever. The descriptor then blocks as usual while written.
int OpenExisting(const std::string& path, const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e == ENXIO) {
      throw ImageIOError(CannotCreate(path, "It is a pipe that no program is reading from"));
    }
    throw ImageIOError(CannotCreate(path, detail::SystemReason(e)));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    throw ImageIOError(CannotCreate(path, detail::SystemReason(e)));
  }
  return fd;
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFilesAndDie;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    ::sigaction(s, &action, nullptr);
}

namespace {

// Writes the file at `path` through `write`, which gets the open descriptor and throws on a
// failure: a device or a pipe is written into directly; anything else goes to a temporary file in
// the target's folder, flushed and renamed over the target only once `write` has returned.
void WriteTarget(const std::string& path, const std::function<void(int fd)>& write) {
  const std::string target = ResolveLinks(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(EISDIR)));
  }

  // A file the user may not write stays as it is, even where the folder would allow replacing it.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(errno)));
  }

  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced by renaming: write into it directly.
    const int fd = OpenExisting(path, target);
    try {
      write(fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) throw ImageIOError(CannotWrite(path, detail::SystemReason(errno)));
    return;
  }

  TempFile temp(DirectoryOf(target) + "/." + NameOf(target) + ".XXXXXX");
  if (const int e = temp.Create(); e != 0) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(e)));
  }
  // The new file keeps the old one's permissions (and owner, where allowed); a new file gets
  // the usual permissions instead of the temporary file's private ones.
  if (exists) {
    if (::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
      // Not allowed for an ordinary user: the file then belongs to whoever saves it.
    }
  }
  if (::fchmod(temp.fd(), exists ? (st.st_mode & 07777) : NewFileMode()) != 0) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(errno)));
  }
  write(temp.fd());
  if (::fsync(temp.fd()) != 0) throw ImageIOError(CannotWrite(path, detail::SystemReason(errno)));
  if (const int e = temp.Close(); e != 0) {
    throw ImageIOError(CannotWrite(path, detail::SystemReason(e)));
  }
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(errno)));
  }
  temp.Release();
  // Make the rename itself durable. The file is complete and in place: a folder that cannot be
  // flushed (some file systems refuse) changes nothing for the caller.
  const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

namespace {

// The writer a save under `extension` uses, and the variant it writes: the extension's format,
// else the format last read or written, else JPEG.
struct Chosen {
  const detail::FormatDecl* format;
  std::string written;
};

Chosen ChooseWriter(std::string extension, const std::string& last_format) {
  const detail::FormatDecl* format = detail::DeclarationForExtension(extension);
  if (format == nullptr || format->writer.write == nullptr) {
    const detail::FormatDecl* last = detail::DeclarationForExtension(last_format);
    if (last != nullptr && last->writer.write != nullptr) {
      format = last;
      extension = last_format;
    } else {
      format = detail::DeclarationForExtension("jpg");
      extension = "jpg";
    }
  }
  // Formats with variants write (and remember) the one the extension names.
  return {format, detail::VariantOf(*format, nullptr, extension)};
}

// Whether the chosen writer can take rows made on demand; the reason when not.
bool WritesRows(const Chosen& chosen, std::string* why_not) {
  const detail::Streaming& streaming = chosen.format->streaming;
  const auto& whole = streaming.whole_variants;
  if (streaming.write != nullptr &&
      std::find(whole.begin(), whole.end(), chosen.written) == whole.end()) {
    return true;
  }
  if (why_not != nullptr) {
    *why_not = std::string("the ") + chosen.format->name + " writer takes the whole picture";
    if (!whole.empty() && streaming.write != nullptr) *why_not += " for ." + chosen.written;
  }
  return false;
}

using EncodeFn = std::function<void(int fd)>;

// Writes to an open descriptor (standard output). A writer that goes back in its file writes into
// an unnamed temporary file first, which is then copied: a pipe cannot go back.
void WriteToDescriptor(int fd, const std::string& name, const detail::FormatDecl& format,
                       const EncodeFn& encode) {
  if (!format.writer.seeks) {
    try {
      encode(fd);
    } catch (const ImageIOError& e) {
      throw ImageIOError(CannotWrite(name, e.what()));
    }
    return;
  }
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);  // $TMPDIR first
  if (ec) throw ImageIOError(CannotWrite(name, "No temporary folder: " + ec.message()));
  TempFile temp((dir / "zelmara-output.XXXXXX").string());
  if (const int e = temp.Create(); e != 0) {
    throw ImageIOError(CannotWrite(name, "No temporary file: " + detail::SystemReason(e)));
  }
  // Only its descriptor is needed: without a name it goes with the process, however that ends
  // (a reader of the pipe that goes away ends the process with SIGPIPE).
  ::unlink(temp.path().c_str());
  temp.Release();
  try {
    encode(temp.fd());
  } catch (const ImageIOError& e) {
    throw ImageIOError(CannotWrite(name, e.what()));
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t offset = 0;;) {
    const std::int64_t got = detail::ReadAt(temp.fd(), buffer.data(), buffer.size(), offset);
    if (got < 0) throw ImageIOError(CannotWrite(name, detail::SystemReason(errno)));
    if (got == 0) break;
    if (const int e = detail::WriteAll(fd, buffer.data(), static_cast<std::size_t>(got)); e != 0) {
      throw ImageIOError(CannotWrite(name, detail::SystemReason(e)));
    }
    offset += static_cast<std::uint64_t>(got);
  }
}

void EncodeRows(const detail::PictureRows& rows, const detail::FormatDecl& format,
                const std::string& extension, int quality, int fd) {
  try {
    format.streaming.write(rows, format, extension, quality, fd);
  } catch (const std::bad_alloc&) {
    throw ImageIOError("There is not enough memory to write the picture");
  }
}

detail::PictureRows MadeRows(int width, int height, const RowMaker& rows,
                             const RowProgress& progress) {
  detail::PictureRows made;
  made.width = width;
  made.height = height;
  made.make = rows;
  made.progress = progress;
  return made;
}

}  // namespace

void ImageFile::SaveToFile(const std::string& path, const TIEBitmap& picture) {
  if (path.empty()) throw ImageIOError(CannotCreate(path, "No file name was given"));
  if (picture.Empty()) {
    throw ImageIOError("Cannot save \"" + path + "\": the picture has no pixels");
  }
  const Chosen chosen = ChooseWriter(ExtensionOf(path), last_format_);
  WriteTarget(path, [&](int fd) {
    try {
      Encode(picture, *chosen.format, chosen.written, quality_, fd);
    } catch (const ImageIOError& e) {
      throw ImageIOError(CannotWrite(path, e.what()));
    }
  });
  last_format_ = chosen.written;
}

void WriteFileAtomically(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce) {
  if (path.empty()) throw ImageIOError(CannotCreate(path, "No file name was given"));
  WriteTarget(path, [&](int fd) {
    const ByteSink sink = [&path, fd](std::string_view bytes) {
      if (const int e = detail::WriteAll(fd, bytes.data(), bytes.size()); e != 0) {
        throw ImageIOError(CannotWrite(path, detail::SystemReason(e)));
      }
    };
    produce(sink);
  });
}

void ImageFile::SaveToDescriptor(int fd, const std::string& name, std::string_view extension,
                                 const TIEBitmap& picture) {
  if (picture.Empty()) {
    throw ImageIOError("Cannot save \"" + name + "\": the picture has no pixels");
  }
  const Chosen chosen = ChooseWriter(AsciiLower(extension), last_format_);
  WriteToDescriptor(fd, name, *chosen.format, [&](int out) {
    Encode(picture, *chosen.format, chosen.written, quality_, out);
  });
  last_format_ = chosen.written;
}

bool ImageFile::CanSaveRows(const std::string& path, std::string* why_not) const {
  return WritesRows(ChooseWriter(ExtensionOf(path), last_format_), why_not);
}

bool ImageFile::CanSaveRowsAs(std::string_view extension, std::string* why_not) const {
  return WritesRows(ChooseWriter(AsciiLower(extension), last_format_), why_not);
}

void ImageFile::SaveRows(const std::string& path, int width, int height, const RowMaker& rows,
                         const RowProgress& progress) {
  if (path.empty()) throw ImageIOError(CannotCreate(path, "No file name was given"));
  if (width <= 0 || height <= 0) {
    throw ImageIOError("Cannot save \"" + path + "\": the picture has no pixels");
  }
  const Chosen chosen = ChooseWriter(ExtensionOf(path), last_format_);
  std::string why_not;
  if (!WritesRows(chosen, &why_not)) throw ImageIOError(CannotWrite(path, why_not));
  const detail::PictureRows made = MadeRows(width, height, rows, progress);
  WriteTarget(path, [&](int fd) {
    try {
      EncodeRows(made, *chosen.format, chosen.written, quality_, fd);
    } catch (const ImageIOError& e) {
      throw ImageIOError(CannotWrite(path, e.what()));
    }
  });
  last_format_ = chosen.written;
}

void ImageFile::SaveRowsToDescriptor(int fd, const std::string& name, std::string_view extension,
                                     int width, int height, const RowMaker& rows,
                                     const RowProgress& progress) {
  if (width <= 0 || height <= 0) {
    throw ImageIOError("Cannot save \"" + name + "\": the picture has no pixels");
  }
  const Chosen chosen = ChooseWriter(AsciiLower(extension), last_format_);
  std::string why_not;
  if (!WritesRows(chosen, &why_not)) throw ImageIOError(CannotWrite(name, why_not));
  const detail::PictureRows made = MadeRows(width, height, rows, progress);
  WriteToDescriptor(fd, name, *chosen.format, [&](int out) {
    EncodeRows(made, *chosen.format, chosen.written, quality_, out);
  });
  last_format_ = chosen.written;
}

}  // namespace zel::io
