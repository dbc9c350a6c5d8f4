#include "window/mirroring_window.h"

#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "fake/fake_platform.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

constexpr std::int32_t kPid = 42;

std::optional<std::uint32_t> chosen(const std::vector<WindowEntry>& entries) {
  auto window = selectMirroringWindow(kPid, entries);
  return window ? std::optional(window->windowId) : std::nullopt;
}

TEST(SelectMirroringWindow, TakesTheLargestQualifyingWindowFirstOnTies) {
  struct Case {
    const char* name;
    std::vector<WindowEntry> entries;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"larger later replaces smaller",
       {windowEntry(kPid, 0, {0, 0, 200, 200}, 1), windowEntry(kPid, 0, {0, 0, 300, 300}, 2)}, 2},
      {"equal area keeps the first",
       {windowEntry(kPid, 0, {0, 0, 200, 300}, 1), windowEntry(kPid, 0, {0, 0, 300, 200}, 2)}, 1},
      {"exactly 100 wide fails", {windowEntry(kPid, 0, {0, 0, 100, 500}, 1)}, std::nullopt},
      {"exactly 100 high fails", {windowEntry(kPid, 0, {0, 0, 500, 100}, 1)}, std::nullopt},
      {"100.5 by 101 qualifies", {windowEntry(kPid, 0, {0, 0, 100.5, 101}, 7)}, 7},
      {"negative sizes count as magnitudes", {windowEntry(kPid, 0, {300, 300, -200, -200}, 3)}, 3},
      {"other process", {windowEntry(kPid + 1, 0, {0, 0, 900, 900}, 1)}, std::nullopt},
      {"other layer", {windowEntry(kPid, 3, {0, 0, 900, 900}, 1), windowEntry(kPid, 0, {0, 0, 200, 200}, 2)}, 2},
      {"window number 0 and 2^32-1 count",
       {windowEntry(kPid, 0, {0, 0, 200, 200}, 0), windowEntry(kPid, 0, {0, 0, 300, 300}, 4294967295)},
       4294967295u},
      {"window number negative or too large",
       {windowEntry(kPid, 0, {0, 0, 900, 900}, -1), windowEntry(kPid, 0, {0, 0, 900, 900}, 4294967296)},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chosen(c.entries), c.expected) << c.name;
}

TEST(SelectMirroringWindow, SkipsMembersThatAreMissingOrOfAnotherKind) {
  const WindowEntry good = windowEntry(kPid, 0, {0, 0, 200, 200}, 9);
  auto with = [&](auto change) {
    WindowEntry entry = windowEntry(kPid, 0, {0, 0, 900, 900}, 1);
    change(entry);
    return std::vector<WindowEntry>{entry, good};
  };
  std::vector<std::vector<WindowEntry>> broken = {
      with([](WindowEntry& e) { e.ownerPid = Missing{}; }),
      with([](WindowEntry& e) { e.ownerPid = std::string("42"); }),
      with([](WindowEntry& e) { e.ownerPid = std::int64_t{42} + (std::int64_t{1} << 32); }),  // not a 32-bit pid
      with([](WindowEntry& e) { e.ownerPid = 42.5; }),
      with([](WindowEntry& e) { e.layer = Missing{}; }),
      with([](WindowEntry& e) { e.layer = OtherKind{}; }),
      with([](WindowEntry& e) { e.layer = 0.5; }),
      with([](WindowEntry& e) { e.bounds = OtherKind{}; }),  // a dictionary that did not convert
      with([](WindowEntry& e) { e.bounds = Missing{}; }),
      with([](WindowEntry& e) { e.windowNumber = Missing{}; }),
      with([](WindowEntry& e) { e.windowNumber = std::string("1"); }),
      with([](WindowEntry& e) { e.windowNumber = 1.5; }),
  };
  for (std::size_t i = 0; i < broken.size(); ++i) EXPECT_EQ(chosen(broken[i]), 9u) << "case " << i;

  // Integral reals count like integers.
  EXPECT_EQ(chosen({WindowEntry{42.0, 0.0, Rect{0, 0, 200, 200}, 5.0}}), 5u);
}

TEST(SelectMirroringWindow, KeepsTheFrameExactlyAsListed) {
  auto window = selectMirroringWindow(kPid, std::vector{windowEntry(kPid, 0, {10.25, -20.5, 402.5, 874}, 3)});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->frame, (Rect{10.25, -20.5, 402.5, 874}));
}

struct WindowFixture : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};
};

TEST_F(WindowFixture, FindWindowReadsNoWindowListWithoutARunningApp) {
  EXPECT_FALSE(findWindow(context));
  EXPECT_EQ(platform.calls, std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity"});
  try {
    requireWindow(context);
    FAIL() << "requireWindow found a window";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.description(),
              "The iPhone Mirroring window is not open. Open iPhone Mirroring, connect to the iPhone and keep "
              "the window visible.");
  }
}

TEST_F(WindowFixture, OnlyTheFirstInstanceCounts) {
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}, {8}};
  platform.windows = std::vector{windowEntry(8, 0, {0, 0, 900, 900}, 2), windowEntry(7, 0, {5, 6, 200, 300}, 1)};
  auto window = findWindow(context);
  ASSERT_TRUE(window);
  EXPECT_EQ(*window, (MirroringWindow{1, {5, 6, 200, 300}}));

  platform.calls.clear();
  activateMirroring(context);
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity", "@0 activate 7"}));
}

TEST_F(WindowFixture, NullWindowListGivesNoWindow) {
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  platform.windows = std::nullopt;
  EXPECT_FALSE(findWindow(context));
}

TEST_F(WindowFixture, ActivateDoesNothingWithoutARunningApp) {
  activateMirroring(context);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity"});
}

TEST(FrameJSON, UsesTheStandardisedRectangle) {
  EXPECT_EQ(frameJSON({10, 20, 300, 600}), (JsonObject{{"x", 10.0}, {"y", 20.0}, {"width", 300.0}, {"height", 600.0}}));
  EXPECT_EQ(frameJSON({310, 620, -300, -600}),
            (JsonObject{{"x", 10.0}, {"y", 20.0}, {"width", 300.0}, {"height", 600.0}}));
}

}  // namespace
}  // namespace tapwright
