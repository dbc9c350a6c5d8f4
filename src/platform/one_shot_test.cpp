#include "platform/one_shot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tapwright {
namespace {

using namespace std::chrono_literals;

TEST(OneShotTest, WaiterGetsAValueHandedOverLaterFromAnotherThread) {
  OneShot<std::string> shot;
  std::thread completion([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(shot.deliver("content"));
  });
  EXPECT_EQ(shot.wait(), "content");
  completion.join();
}

TEST(OneShotTest, ValueHandedOverBeforeTheWaitIsNotLost) {
  OneShot<int> shot;
  std::thread([&] { shot.deliver(42); }).join();
  EXPECT_EQ(shot.wait(), 42);
}

TEST(OneShotTest, ErrorReachesTheWaiterWithItsDescriptionUnchanged) {
  const std::string description =
      "Error Domain=com.example Code=-3801 \"The user declined.\" UserInfo={NSLocalizedDescription=x}";
  OneShot<int> shot;
  std::thread completion([&] { EXPECT_TRUE(shot.fail(description)); });
  try {
    shot.wait();
    ADD_FAILURE() << "expected the error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.description(), description);
  }
  completion.join();
}

TEST(OneShotTest, OnlyTheFirstOutcomeCounts) {
  struct Case {
    const char* name;
    bool valueFirst;
  };
  for (const Case& c : {Case{"value then error", true}, Case{"error then value", false}}) {
    SCOPED_TRACE(c.name);
    OneShot<int> shot;
    if (c.valueFirst) {
      EXPECT_TRUE(shot.deliver(1));
      EXPECT_FALSE(shot.fail("late"));
      EXPECT_FALSE(shot.deliver(2));
      EXPECT_EQ(shot.wait(), 1);
    } else {
      EXPECT_TRUE(shot.fail("first"));
      EXPECT_FALSE(shot.deliver(1));
      EXPECT_THROW(
          {
            try {
              shot.wait();
            } catch (const PlatformError& error) {
              EXPECT_EQ(error.description(), "first");
              throw;
            }
          },
          PlatformError);
    }
  }
}

// A captured image is handed over as an owning pointer: the one that loses the
// race must be released, the one that wins must reach the waiter intact.
TEST(OneShotTest, MoveOnlyValuesAreHandedOverAndDroppedOnesReleased) {
  struct Tracked {
    explicit Tracked(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    ~Tracked() { --alive_; }
    std::atomic<int>& alive_;
  };
  std::atomic<int> alive{0};
  {
    OneShot<std::unique_ptr<Tracked>> shot;
    EXPECT_TRUE(shot.deliver(std::make_unique<Tracked>(alive)));
    EXPECT_FALSE(shot.deliver(std::make_unique<Tracked>(alive)));
    EXPECT_EQ(alive, 1);
    auto kept = shot.wait();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

TEST(OneShotTest, BoundedWaitReturnsAnOutcomeThatComesInTime) {
  auto shot = std::make_shared<OneShot<int>>();
  std::thread completion([shot] {
    std::this_thread::sleep_for(10ms);
    shot->deliver(7);
  });
  EXPECT_EQ(shot->waitFor(10s), 7);
  completion.join();

  auto failing = std::make_shared<OneShot<int>>();
  failing->fail("refused");
  EXPECT_THROW(failing->waitFor(10s), PlatformError);
}

// The waiter gives up and its frame is gone before the completion comes: the
// completion must find the shot alive (it holds its own reference), must not
// count, and must release what it brought at once.
TEST(OneShotTest, ACompletionAfterTheLimitIsDroppedAndReleased) {
  struct Tracked {
    explicit Tracked(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    ~Tracked() { --alive_; }
    std::atomic<int>& alive_;
  };
  std::atomic<int> alive{0};
  std::atomic<bool> gaveUp{false};
  std::thread completion;
  auto waitAndGiveUp = [&] {
    auto shot = std::make_shared<OneShot<std::unique_ptr<Tracked>>>();
    completion = std::thread([shot, &alive, &gaveUp] {
      while (!gaveUp) std::this_thread::sleep_for(1ms);
      EXPECT_FALSE(shot->deliver(std::make_unique<Tracked>(alive)));
      EXPECT_EQ(alive, 0);
      EXPECT_FALSE(shot->fail("late"));
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(shot->waitFor(30ms), CompletionTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  };
  waitAndGiveUp();
  gaveUp = true;
  completion.join();
  EXPECT_EQ(alive, 0);
}

TEST(OneShotTest, ConcurrentCompletionsHandOverExactlyOnce) {
  for (int round = 0; round < 50; ++round) {
    auto shot = std::make_shared<OneShot<int>>();
    std::atomic<int> accepted{0};
    std::vector<std::thread> completions;
    for (int i = 0; i < 4; ++i) {
      completions.emplace_back([shot, &accepted, i] {
        bool took = (i % 2 == 0) ? shot->deliver(i) : shot->fail("error " + std::to_string(i));
        if (took) ++accepted;
      });
    }
    try {
      int value = shot->wait();
      EXPECT_EQ(value % 2, 0);
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.description().rfind("error ", 0), 0u);
    }
    for (auto& thread : completions) thread.join();
    EXPECT_EQ(accepted, 1);
  }
}

// A handler whose value cannot be built (memory ran out, a description could
// not be made) must not let the exception out into the framework that called
// it: the waiter gets it instead, as it was thrown.
TEST(OneShotTest, WhatAHandlerBodyThrowsReachesTheWaiterNotTheCaller) {
  struct Case {
    const char* name;
    std::function<void(OneShot<std::string>&)> body;
    std::string expected;  // what() of the exception the waiter gets
  } cases[] = {
      {"out of memory while building the value", [](OneShot<std::string>&) { throw std::bad_alloc(); },
       std::bad_alloc().what()},
      {"out of memory while describing the error",
       [](OneShot<std::string>& shot) {
         auto describe = []() -> std::string { throw std::bad_alloc(); };
         shot.fail(describe());
       },
       std::bad_alloc().what()},
      {"any other exception", [](OneShot<std::string>&) { throw std::runtime_error("no such window"); },
       "no such window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shot = std::make_shared<OneShot<std::string>>();
    // A thread of its own, as a framework's queue would call it: an exception
    // leaving complete() would end the test binary here.
    std::thread([shot, &c] { shot->complete(c.body); }).join();
    try {
      shot->waitFor(10s);
      ADD_FAILURE() << "no failure reached the waiter";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
  }
  // The type survives the hand-over, so the caller treats it as it would here.
  auto shot = std::make_shared<OneShot<int>>();
  shot->complete([](OneShot<int>&) { throw std::bad_alloc(); });
  EXPECT_THROW(shot->wait(), std::bad_alloc);
}

TEST(OneShotTest, AThrowAfterTheOutcomeChangesNothing) {
  OneShot<int> delivered;
  delivered.complete([](OneShot<int>& shot) {
    shot.deliver(5);
    throw std::bad_alloc();
  });
  EXPECT_EQ(delivered.wait(), 5);

  // The waiter already gave up: a late body that throws is dropped quietly.
  auto late = std::make_shared<OneShot<int>>();
  EXPECT_THROW(late->waitFor(1ms), CompletionTimeout);
  late->complete([](OneShot<int>&) { throw std::bad_alloc(); });
  EXPECT_FALSE(late->deliver(1));
}

}  // namespace
}  // namespace tapwright
