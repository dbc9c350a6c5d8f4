#include "app/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace tapwright {
namespace {

// Feeds `input` through a pipe in pieces of `piece` bytes and collects every
// line the reader hands out, touching the padding after each one.
std::vector<std::string> linesOf(const std::string& input, std::size_t piece = 1 << 16) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      std::size_t n = std::min(piece, input.size() - at);
      EXPECT_EQ(write(fds[1], input.data() + at, n), static_cast<ssize_t>(n));
    }
    close(fds[1]);
  });
  constexpr std::size_t kPadding = 64;
  LineReader reader(fds[0], kPadding);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line) == LineReader::Status::Line) {
    lines.emplace_back(line);
    volatile char last = line.data()[line.size() + kPadding - 1];  // must be readable
    (void)last;
  }
  writer.join();
  close(fds[0]);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, SplitsOnLineFeedsAndStripsOneCarriageReturn) {
  EXPECT_EQ(linesOf(""), Lines{});
  EXPECT_EQ(linesOf("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(linesOf("a\r\nb\r\r\n"), (Lines{"a", "b\r"}));
  EXPECT_EQ(linesOf("\n\n"), (Lines{"", ""}));
  EXPECT_EQ(linesOf("last without feed"), (Lines{"last without feed"}));
  EXPECT_EQ(linesOf("x\ny\r"), (Lines{"x", "y"}));
  EXPECT_EQ(linesOf(std::string("nul\0inside\n", 11)), (Lines{std::string("nul\0inside", 10)}));
}

TEST(LineReader, HandsOutLinesOfAnyLengthWhateverTheReadSizes) {
  std::string big(20u << 20, 'x');
  big[12345] = 'y';
  std::string input = "first\n" + big + "\nlast";
  for (std::size_t piece : {std::size_t{1} << 10, std::size_t{1} << 16, std::size_t{3} << 20}) {
    Lines lines = linesOf(input, piece);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_TRUE(lines[1] == big);
    EXPECT_EQ(lines[2], "last");
  }
  // Small lines after a huge one still come out whole (the buffer shrinks back).
  std::string many;
  for (int i = 0; i < 1000; ++i) many += std::to_string(i) + "\n";
  Lines after = linesOf(big + "\n" + many);
  ASSERT_EQ(after.size(), 1001u);
  EXPECT_EQ(after.back(), "999");
}

TEST(LineReader, ReportsAReadErrorApartFromTheEnd) {
  int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  LineReader reader(directory, 64);
  std::string_view line;
  EXPECT_EQ(reader.next(line), LineReader::Status::Error);
  close(directory);
}

}  // namespace
}  // namespace tapwright
