/*
 * Wraps file descriptors for a trace directory and its files, each closed by the one object that
 * owns it. TraceDirectory::open makes or checks the directory, and everything below it is then
 * made relative to that descriptor. Failures come back as closed objects or false, with the cause
 * in errno or in a sentence. A TraceFile keeps its own write position, so overwriting earlier
 * bytes does not move the place where the next append goes.
 */
#include "trace/trace_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tapwright {
namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

bool isEmptyDirectory(int fd) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and the caller's
  // fd stays open. When the listing cannot be started the answer is false, and open then refuses
  // the directory.
  int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return false;
  }
  bool empty = true;
  while (dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(listing);
  return empty;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

std::string errorText(int error) { return std::strerror(error); }

TraceFile& TraceFile::operator=(TraceFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    offset_ = other.offset_;
    // Gives up the descriptor, or both destructors would close the same number, which might belong
    // to another file by then.
    other.fd_ = -1;
  }
  return *this;
}

TraceFile::~TraceFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pwrite may take just a part, so this loops over the rest: of 10 bytes with 4 written, offset_
// moves by 4 and 6 remain. After a failure offset_ counts the bytes that did go in.
bool TraceFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset_));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset_ += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TraceFile::overwrite(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

TraceDirectory& TraceDirectory::operator=(TraceDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TraceDirectory::~TraceDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

TraceDirectory TraceDirectory::open(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "the trace directory name is empty.";
    return {};
  }
  // Making it first and looking at the result leaves no gap between a check and the making, and
  // tells whether this call made it.
  bool made = ::mkdir(path.c_str(), kDirectoryMode) == 0;
  if (!made && errno != EEXIST) {
    error = "cannot make the trace directory " + quoted(path) + ": " + errorText(errno) + ".";
    return {};
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Building the message below may change errno, so it is saved first.
    int cause = errno;
    error = cause == ENOTDIR || cause == ELOOP
                ? "the trace directory " + quoted(path) + " is not a directory."
                : "cannot open the trace directory " + quoted(path) + ": " + errorText(cause) + ".";
    return {};
  }
  // Owns fd from here on, so each early return below closes it.
  TraceDirectory directory(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = "cannot read the trace directory " + quoted(path) + ": " + errorText(errno) + ".";
    return {};
  }
  if (status.st_uid != ::geteuid()) {
    error = "the trace directory " + quoted(path) + " belongs to another user.";
    return {};
  }
  if (made) {
    // The umask may have taken bits away; none is ever added beyond 0700.
    ::fchmod(fd, kDirectoryMode);
  } else if (!isEmptyDirectory(fd)) {
    error = "the trace directory " + quoted(path) + " is not empty; give a new or empty one.";
    return {};
  }
  return directory;
}

TraceDirectory TraceDirectory::makeSubdirectory(const char* name, std::string& error) const {
  if (::mkdirat(fd_, name, kDirectoryMode) != 0) {
    error = std::string("cannot make ") + name + ": " + errorText(errno) + ".";
    return {};
  }
  // Unlike open, this takes no existing directory: mkdirat has already failed with EEXIST for
  // that.
  int fd = ::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open ") + name + ": " + errorText(errno) + ".";
    return {};
  }
  ::fchmod(fd, kDirectoryMode);
  return TraceDirectory(fd);
}

TraceFile TraceDirectory::create(const std::string& name) const {
  // O_EXCL makes an existing name fail instead of opening it. A failed call gives -1, which makes
  // a closed TraceFile, and errno is left for the caller.
  int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  return TraceFile(fd);
}

void TraceDirectory::remove(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }

}  // namespace tapwright
