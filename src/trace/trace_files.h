// The trace directory and the files in it, private to the user from the
// moment each exists: the directory is made with mode 0700 and every file is
// created with mode 0600 in one call, never widened afterwards, so no other
// user can open one even for an instant. Files are opened relative to the
// directory's own descriptor, never through a path a symlink could redirect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tapwright {

class TraceFile {
 public:
  TraceFile() = default;
  explicit TraceFile(int fd) : fd_(fd) {}
  TraceFile(TraceFile&& other) noexcept : fd_(other.fd_), offset_(other.offset_) { other.fd_ = -1; }
  TraceFile& operator=(TraceFile&& other) noexcept;
  ~TraceFile();

  bool isOpen() const { return fd_ >= 0; }
  std::uint64_t size() const { return offset_; }
  // Appends all of `bytes`; false (errno set) when they could not all go.
  bool append(std::string_view bytes);
  // Overwrites bytes already written at `offset`.
  bool overwrite(std::uint64_t offset, std::string_view bytes);

 private:
  int fd_ = -1;
  std::uint64_t offset_ = 0;
};

class TraceDirectory {
 public:
  TraceDirectory() = default;
  TraceDirectory(TraceDirectory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TraceDirectory& operator=(TraceDirectory&& other) noexcept;
  ~TraceDirectory();

  // Opens `path` as a trace directory: made with mode 0700 when missing;
  // an existing one must be a directory (not a link to one), belong to this
  // user and be empty, so that no earlier session is overwritten or mixed in.
  // On failure returns a closed directory and sets `error` to a sentence.
  static TraceDirectory open(const std::string& path, std::string& error);
  // A subdirectory made now with mode 0700.
  TraceDirectory makeSubdirectory(const char* name, std::string& error) const;

  bool isOpen() const { return fd_ >= 0; }
  // A new file, mode 0600; a closed file (errno set) when it exists already
  // or cannot be made.
  TraceFile create(const std::string& name) const;
  // Takes away a file that could not be written whole.
  void remove(const std::string& name) const;

 private:
  explicit TraceDirectory(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The text of the error number, for messages.
std::string errorText(int error);

}  // namespace tapwright
