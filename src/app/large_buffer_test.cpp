#include "app/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tapwright {
namespace {

// Writes a pattern over the first `bytes` and checks it is still there.
void fill(const LargeBuffer& buffer, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 4093) buffer.data()[i] = static_cast<char>(i * 7);
}
bool holds(const LargeBuffer& buffer, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 4093)
    if (buffer.data()[i] != static_cast<char>(i * 7)) return false;
  return true;
}

TEST(LargeBuffer, KeepsWhatItHoldsAcrossEveryKindOfResize) {
  constexpr std::size_t MiB = 1u << 20;
  struct Step {
    std::size_t capacity;
    std::size_t kept;  // bytes that must survive the resize
  };
  // Small to large (malloc to mapping), growing a mapping, shrinking one,
  // large to small, and a mapping regrown after shrinking.
  const std::vector<Step> steps = {
      {1000, 0},           {MiB, 1000},        {3 * MiB, MiB},         {9 * MiB, 3 * MiB},
      {40 * MiB, 9 * MiB}, {5 * MiB, 5 * MiB}, {64 * 1024, 64 * 1024}, {20 * MiB, 64 * 1024}};
  LargeBuffer buffer;
  std::size_t filled = 0;
  for (const Step& step : steps) {
    buffer.resize(step.capacity, filled);
    ASSERT_GE(buffer.capacity(), step.capacity);
    EXPECT_TRUE(holds(buffer, step.kept)) << step.capacity;
#ifdef __linux__
    // Large blocks start on a huge-page boundary, or the kernel could back
    // only their middle with huge pages.
    if (step.capacity >= 2 * MiB) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % (2 * MiB), 0u);
    }
#endif
    fill(buffer, step.capacity);
    filled = step.capacity;
  }
  LargeBuffer moved(std::move(buffer));
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_TRUE(holds(moved, filled));
}

}  // namespace
}  // namespace tapwright
