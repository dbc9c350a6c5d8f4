#include "app/handle.h"

#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "fake/fake_platform.h"
#include "fake/handle_runner.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

struct HandleTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};
  testing::HandleRunner runner;

  JsonObject run(const std::string& line) { return runner.run(context, line); }

  // The HelperError message of the request, or "" when it succeeded.
  std::string error(const std::string& line) {
    try {
      run(line);
    } catch (const HelperError& e) {
      return e.description();
    }
    return "";
  }
};

TEST_F(HandleTest, UnknownCommandsEmbedCmdAsReceived) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {R"({"cmd":"Status"})", R"(Unknown command "Status".)"},
      {R"({"cmd":" status"})", R"(Unknown command " status".)"},
      {R"({"cmd":"launch_app"})", R"(Unknown command "launch_app".)"},
      {R"({"id":1})", R"(Unknown command "".)"},
      {R"({"cmd":5})", R"(Unknown command "".)"},
      {R"({"cmd":null})", R"(Unknown command "".)"},
      {R"({"cmd":"st\u0061tu\/s"})", R"(Unknown command "statu/s".)"},
      {R"({"cmd":"no\ud800pe"})", "Unknown command \"no\xEF\xBF\xBDpe\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.line), c.message) << c.line;
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(HandleTest, ArgumentReadersReportTheFirstBadMemberInReadingOrder) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {R"({"cmd":"tap"})", R"(Missing number "x".)"},
      {R"({"cmd":"tap","x":"5","y":1})", R"(Missing number "x".)"},
      {R"({"cmd":"tap","x":5})", R"(Missing number "y".)"},
      {R"({"cmd":"tap","x":null,"y":1})", R"(Missing number "x".)"},
      {R"({"cmd":"tap","x":[1],"y":1})", R"(Missing number "x".)"},
      {R"({"cmd":"tap","x":{},"y":1})", R"(Missing number "x".)"},
      {R"({"cmd":"tap","x":true,"y":1})", R"(Missing number "x".)"},
      {R"({"cmd":"long_press","y":2,"ms":"soon"})", R"(Missing number "x".)"},
      {R"({"cmd":"swipe","x1":0,"x2":10,"y2":4})", R"(Missing number "y1".)"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"y2":4})", R"(Missing number "x2".)"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":4})", R"(Missing number "y2".)"},
      {R"({"cmd":"ocr"})", R"(Missing "png".)"},
      {R"({"cmd":"ocr","png":5})", R"(Missing "png".)"},
      {R"({"cmd":"ocr","png":"!!!!"})", R"(Missing "png".)"},
      {R"({"cmd":"ocr","png":"iVBO\nRw0K"})", R"(Missing "png".)"},
      {R"({"cmd":"type"})", R"(Missing "text".)"},
      {R"({"cmd":"type","text":5})", R"(Missing "text".)"},
      {R"({"cmd":"key"})", R"(Missing "key".)"},
      {R"({"cmd":"key","key":["home"]})", R"(Missing "key".)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.line), c.message) << c.line;
  // A reader that fails calls no operation.
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(HandleTest, StatusAsksInOrderAndNeverFails) {
  JsonObject result = run(R"({"cmd":"status","x":1})");
  EXPECT_EQ(result, (JsonObject{{"running", false},
                                {"window", nullptr},
                                {"permissions", JsonObject{{"screenRecording", false}, {"accessibility", false}}}}));
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "@0 runningApplications com.apple.ScreenContinuity",
                                "@0 runningApplications com.apple.ScreenContinuity",
                                "@0 preflightScreenCaptureAccess",
                                "@0 isProcessTrusted",
                            }));
}

TEST_F(HandleTest, StatusReportsTheWindowFrameAndPermissions) {
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  platform.windows = std::vector{windowEntry(7, 0, {100, 50, 402.5, 874}, 3)};
  platform.screenCaptureAllowed = true;
  JsonObject result = run(R"({"cmd":"status"})");
  EXPECT_EQ(result, (JsonObject{{"running", true},
                                {"window", JsonObject{{"x", 100.0}, {"y", 50.0}, {"width", 402.5}, {"height", 874.0}}},
                                {"permissions", JsonObject{{"screenRecording", true}, {"accessibility", false}}}}));
}

TEST_F(HandleTest, RunningWithoutASuitableWindow) {
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  platform.windows = std::vector{windowEntry(7, 0, {0, 0, 50, 50}, 3)};
  JsonObject result = run(R"({"cmd":"status"})");
  EXPECT_EQ(result[0], (std::pair<std::string, JsonValue>{"running", true}));
  EXPECT_EQ(result[1], (std::pair<std::string, JsonValue>{"window", nullptr}));
}

TEST_F(HandleTest, RequestPermissionsAsksScreenRecordingFirst) {
  platform.screenCaptureGrantedOnRequest = true;
  JsonObject result = run(R"({"cmd":"request_permissions"})");
  EXPECT_EQ(result, (JsonObject{{"screenRecording", true}, {"accessibility", false}}));
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"@0 requestScreenCaptureAccess", "@0 isProcessTrustedWithPrompt"}));
}

}  // namespace
}  // namespace tapwright
