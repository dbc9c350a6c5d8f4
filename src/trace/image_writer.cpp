/*
 * Hands files to a worker thread through a queue. write adds a copy and signals wake_; run takes
 * it out and writes it with the lock released; finish waits on idle_ until nothing is queued or in
 * hand. mutex_ guards the queue, both flags and failures_.
 */
#include "trace/image_writer.h"

#include <cerrno>

namespace tapwright {

ImageWriter::ImageWriter(const TraceDirectory& folder) : folder_(folder), thread_([this] { run(); }) {}

ImageWriter::~ImageWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ImageWriter::write(std::string name, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(name), std::move(copy));
  }
  wake_.notify_one();
}

std::vector<ImageWriter::Failure> ImageWriter::finish() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  return std::exchange(failures_, {});
}

void ImageWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    auto [name, bytes] = std::move(queue_.front());
    queue_.pop_front();
    // The file has left the queue but is not on disk yet, so finish has to look at this flag too.
    busy_ = true;
    lock.unlock();
    TraceFile file = folder_.create(name);
    bool whole = file.isOpen() &&
                 file.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Kept before remove, whose own system call could put another errno over the cause.
    int cause = errno;
    if (!whole && file.isOpen()) folder_.remove(name);
    bytes = {};
    lock.lock();
    if (!whole) failures_.push_back({name, errorText(cause)});
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace tapwright
