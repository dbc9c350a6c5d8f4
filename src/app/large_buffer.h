// Memory for the few large blocks a request can need: its line, its decoded
// image. On Linux a block of a few megabytes or more is mapped straight from
// the kernel, aligned to 2 MiB and marked for transparent huge pages, so that
// filling a fresh 10 MB block takes a handful of page faults instead of some
// two and a half thousand (each a trap, and an expensive one in a virtual
// machine). Smaller blocks, and every block elsewhere, come from malloc. The
// contents are never zero-filled: every byte is written before it is read.
#pragma once

#include <cstddef>

namespace tapwright {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Makes the block hold at least `capacity` bytes (more, or fewer than now),
  // keeping its first `keep` bytes (at most the smaller of the two sizes).
  // Throws std::bad_alloc, leaving the block as it was.
  void resize(std::size_t capacity, std::size_t keep);

 private:
  void release() noexcept;
  // Takes `block` in place of the current one, with the first `keep` bytes copied over.
  void adopt(char* block, std::size_t capacity, bool mapped, std::size_t keep) noexcept;

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace tapwright
