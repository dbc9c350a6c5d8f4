#include "app/large_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tapwright {
namespace {

#ifdef __linux__
constexpr std::size_t kHugePage = 2u << 20;

std::size_t roundUpToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// An unused, writable stretch of `bytes` (a multiple of kHugePage) starting on
// a huge-page boundary, or null. The kernel places a mapping only on a page
// boundary, so a larger one is asked for and its ends given back.
char* mapAligned(std::size_t bytes) {
  const std::size_t span = bytes + kHugePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + span - (aligned + bytes));
  if (tail > 0) munmap(aligned + bytes, tail);
  return aligned;
}

// Asks for huge pages; a kernel without them, or with them switched off,
// refuses and the block works all the same with small pages.
void preferHugePages(char* block, std::size_t bytes) { madvise(block, bytes, MADV_HUGEPAGE); }

// Moves (or grows in place) a mapped block to `bytes`, onto a huge-page
// boundary; its pages go with it, uncopied. Null when there is no room.
char* remapAligned(char* block, std::size_t old, std::size_t bytes) {
  void* grown = mremap(block, old, bytes, 0);
  if (grown != MAP_FAILED) return static_cast<char*>(grown);
  char* target = mapAligned(bytes);
  if (!target) return nullptr;
  void* moved = mremap(block, old, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    munmap(target, bytes);
    return nullptr;
  }
  return static_cast<char*>(moved);
}
#endif

}  // namespace

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void LargeBuffer::release() noexcept {
#ifdef __linux__
  if (mapped_) {
    munmap(data_, capacity_);
    data_ = nullptr;
    return;
  }
#endif
  std::free(data_);
  data_ = nullptr;
}

void LargeBuffer::adopt(char* block, std::size_t capacity, bool mapped, std::size_t keep) noexcept {
  if (keep > 0) std::memcpy(block, data_, keep);
  release();
  data_ = block;
  capacity_ = capacity;
  mapped_ = mapped;
}

void LargeBuffer::resize(std::size_t capacity, std::size_t keep) {
  keep = std::min({keep, capacity, capacity_});
#ifdef __linux__
  if (capacity >= kHugePage) {
    const std::size_t bytes = roundUpToHugePages(capacity);
    if (mapped_) {
      if (bytes < capacity_) {
        munmap(data_ + bytes, capacity_ - bytes);
      } else if (bytes > capacity_) {
        char* moved = remapAligned(data_, capacity_, bytes);
        if (!moved) throw std::bad_alloc();
        data_ = moved;
        preferHugePages(data_, bytes);
      }
      capacity_ = bytes;
      return;
    }
    char* block = mapAligned(bytes);
    if (!block) throw std::bad_alloc();
    preferHugePages(block, bytes);
    adopt(block, bytes, true, keep);
    return;
  }
  if (mapped_) {
    char* block = static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1)));
    if (!block) throw std::bad_alloc();
    adopt(block, capacity, false, keep);
    return;
  }
#endif
  void* block = std::realloc(data_, std::max<std::size_t>(capacity, 1));
  if (!block) throw std::bad_alloc();
  data_ = static_cast<char*>(block);
  capacity_ = capacity;
}

}  // namespace tapwright
