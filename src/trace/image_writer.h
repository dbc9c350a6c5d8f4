// Writes the trace's image files on a thread of its own: a screenshot's file
// is written while its reply is encoded, an OCR image's while it is
// recognised. The record that refers to them waits for them (finish), so a
// record on disk never points at a file still being written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "trace/trace_files.h"

namespace tapwright {

class ImageWriter {
 public:
  explicit ImageWriter(const TraceDirectory& folder);
  // Writes what is queued, then ends the thread.
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  // Queues a copy of `bytes` for the new file `name` (the caller's bytes may
  // go as soon as this returns).
  void write(std::string name, std::span<const std::uint8_t> bytes);

  struct Failure {
    std::string name;
    std::string reason;
  };
  // Waits until every queued file is written; the files that could not be
  // (and were taken away again) since the last call.
  std::vector<Failure> finish();

 private:
  void run();

  const TraceDirectory& folder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::pair<std::string, std::vector<std::uint8_t>>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::vector<Failure> failures_;
  std::thread thread_;
};

}  // namespace tapwright
