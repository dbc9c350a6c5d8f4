// Reads standard input one line at a time, however long the line.
//
// Lines are handed out in place, from one growing buffer, so a multi-megabyte
// request is neither copied nor scanned twice. Every line handed out is followed
// in memory by `padding` readable bytes, which the JSON parser needs.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/large_buffer.h"

namespace tapwright {

class LineReader {
 public:
  // TooLong: a line that could not be held for want of memory; its bytes are
  // dropped up to its line feed and the reader goes on after it.
  enum class Status { Line, End, Error, TooLong };

  LineReader(int fd, std::size_t padding);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line feed (and without one carriage return before
  // it). A last line without a line feed is still a line. The view is valid
  // until the next call.
  Status next(std::string_view& line);

 private:
  void makeRoom();
  Status dropLongLine();

  int fd_;
  std::size_t padding_;
  LargeBuffer buffer_;
  std::size_t begin_ = 0;    // start of the unconsumed data
  std::size_t end_ = 0;      // end of the data read so far
  std::size_t scanned_ = 0;  // data before this holds no line feed
  bool atEnd_ = false;
};

}  // namespace tapwright
