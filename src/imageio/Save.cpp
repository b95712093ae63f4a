// Saving: the choice of the writer by extension, and the atomic replacement of the target. The
// picture is written to a temporary file in the target's folder, flushed to the disk and renamed
// over the target only when complete, so a failed save leaves an existing file as it was and
// leaves no temporary file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>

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

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that is finally meant, so that the link itself survives the
// rename. A dangling link gives the path of the file it would create.
std::string ResolveLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return p;
    std::string target(buffer, static_cast<std::size_t>(n));
    if (target.empty()) return p;
    p = target.front() == '/' ? target : DirectoryOf(p) + "/" + target;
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

void Encode(const TIEBitmap& picture, const FileFormat& format, const std::string& extension,
            int quality, int fd) {
  try {
    if (format.write == WriteVia::kVips) {
      detail::SaveWithVips(picture, format, extension, quality, fd);
    } else {
      detail::SaveWithMagick(picture, format, extension, quality, fd);
    }
  } catch (const std::bad_alloc&) {
    throw ImageIOError("There is not enough memory to write the picture");
  }
}

class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Create() {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int e = errno;
      path_.clear();
      return e;
    }
    return 0;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; returns 0 or the errno of a failed close.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  // The file was renamed: nothing to remove.
  void Release() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

void ImageFile::SaveToFile(const std::string& path, const TIEBitmap& picture) {
  if (path.empty()) throw ImageIOError(CannotCreate(path, "No file name was given"));
  if (picture.Empty()) {
    throw ImageIOError("Cannot save \"" + path + "\": the picture has no pixels");
  }
  std::string extension = ExtensionOf(path);
  const FileFormat* format = FormatForExtension(extension);
  if (format == nullptr || format->write == WriteVia::kNone) {
    const FileFormat* last = FormatForExtension(last_format_);
    if (last != nullptr && last->write != WriteVia::kNone) {
      format = last;
      extension = last_format_;
    } else {
      format = FormatForExtension("jpg");
      extension = "jpg";
    }
  }
  // The pnm family writes the variant its extension names; the others remember their usual one.
  std::string written = format->extensions.front();
  if (format->id == "pnm") written = extension == "pgm" || extension == "pbm" ? extension : "ppm";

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
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw ImageIOError(CannotCreate(path, detail::SystemReason(errno)));
    try {
      Encode(picture, *format, written, quality_, fd);
    } catch (const ImageIOError& e) {
      ::close(fd);
      throw ImageIOError(CannotWrite(path, e.what()));
    }
    if (::close(fd) != 0) throw ImageIOError(CannotWrite(path, detail::SystemReason(errno)));
    last_format_ = written;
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
    ::fchmod(temp.fd(), st.st_mode & 07777);
  } else {
    ::fchmod(temp.fd(), NewFileMode());
  }
  try {
    Encode(picture, *format, written, quality_, temp.fd());
  } catch (const ImageIOError& e) {
    throw ImageIOError(CannotWrite(path, e.what()));
  }
  if (::fsync(temp.fd()) != 0) throw ImageIOError(CannotWrite(path, detail::SystemReason(errno)));
  if (const int e = temp.Close(); e != 0) {
    throw ImageIOError(CannotWrite(path, detail::SystemReason(e)));
  }
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    throw ImageIOError(CannotCreate(path, detail::SystemReason(errno)));
  }
  temp.Release();
  // Make the rename itself durable.
  const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  last_format_ = written;
}

}  // namespace zel::io
