#include "app/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tapwright {
namespace {

constexpr std::size_t kInitialCapacity = 1u << 20;
// A buffer grown past this for one huge line is shrunk again afterwards.
constexpr std::size_t kKeptCapacity = 16u << 20;
constexpr std::size_t kReadChunk = 4u << 20;

}  // namespace

LineReader::LineReader(int fd, std::size_t padding) : fd_(fd), padding_(padding) {}

// Ensures room for at least one more read after the unconsumed data, moving that
// data to the front first.
void LineReader::makeRoom() {
  // Moving the unconsumed data to the front pays only when it is no larger than
  // the space it frees; a long line in the making is left in place and the
  // buffer grows instead (a large buffer grows by remapping its pages, uncopied).
  if (begin_ > 0 && end_ - begin_ <= begin_) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  std::size_t wanted = end_ + kReadChunk / 16 + padding_;
  std::size_t capacity = buffer_.capacity();
  if (capacity > kKeptCapacity && end_ + kInitialCapacity + padding_ < kKeptCapacity) {
    capacity = kKeptCapacity;
  }
  if (capacity < wanted) capacity = std::max<std::size_t>({wanted, kInitialCapacity, capacity * 2});
  if (capacity != buffer_.capacity()) buffer_.resize(capacity, end_);
}

LineReader::Status LineReader::dropLongLine() {
  // All the data held is the start of the line (a whole line would have been
  // handed out): drop it with the block it filled, and take a small one.
  buffer_ = LargeBuffer();
  begin_ = end_ = scanned_ = 0;
  buffer_.resize(kInitialCapacity, 0);  // a failure here ends the loop: nothing can be read
  const std::size_t room = kInitialCapacity - padding_;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::Error;
    }
    if (got == 0) {
      atEnd_ = true;
      return Status::TooLong;
    }
    const auto* feed =
        static_cast<const char*>(std::memchr(buffer_.data(), '\n', static_cast<std::size_t>(got)));
    if (!feed) continue;
    const std::size_t rest = static_cast<std::size_t>(buffer_.data() + got - (feed + 1));
    std::memmove(buffer_.data(), feed + 1, rest);
    end_ = rest;
    return Status::TooLong;
  }
}

LineReader::Status LineReader::next(std::string_view& line) {
  for (;;) {
    char* buffer = buffer_.data();
    if (scanned_ < end_) {
      const void* feed = std::memchr(buffer + scanned_, '\n', end_ - scanned_);
      if (feed) {
        std::size_t lineEnd = static_cast<const char*>(feed) - buffer;
        std::size_t length = lineEnd - begin_;
        if (length > 0 && buffer[lineEnd - 1] == '\r') --length;
        line = std::string_view(buffer + begin_, length);
        begin_ = scanned_ = lineEnd + 1;
        // The bytes after the line are readable: the rest of the buffer holds at
        // least `padding_` bytes past `end_`.
        return Status::Line;
      }
      scanned_ = end_;
    }
    if (atEnd_) {
      if (begin_ == end_) return Status::End;
      std::size_t length = end_ - begin_;
      if (buffer[end_ - 1] == '\r') --length;
      line = std::string_view(buffer + begin_, length);
      begin_ = scanned_ = end_;
      return Status::Line;
    }
    const std::size_t capacity = buffer_.capacity();
    if (capacity < end_ + padding_ + 1 || capacity - end_ - padding_ < kReadChunk / 16 ||
        (begin_ == end_ && capacity > kKeptCapacity)) {
      try {
        makeRoom();
      } catch (const std::bad_alloc&) {
        return dropLongLine();
      }
    }
    std::size_t room = buffer_.capacity() - end_ - padding_;
    if (room > kReadChunk) room = kReadChunk;
    ssize_t got = ::read(fd_, buffer_.data() + end_, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::Error;
    }
    if (got == 0) {
      atEnd_ = true;
      continue;
    }
    end_ += static_cast<std::size_t>(got);
  }
}

}  // namespace tapwright
