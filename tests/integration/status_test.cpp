// The helper answers `status` about the stand-in on a real X server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "integration/x_session.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

TEST(StatusOnX11, ReportsTheStandInWindowAndItsExactFrame) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "120,60"});
  HelperSession helper;
  json reply = json::parse(helper.request(R"({"cmd":"status","id":1})"));
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["running"], true);
  EXPECT_EQ(reply["window"], json({{"x", 120}, {"y", 60}, {"width", 390}, {"height", 844}}));
  EXPECT_EQ(reply["permissions"], json({{"screenRecording", true}, {"accessibility", true}}));

  standIn.stop();
  ASSERT_TRUE(x.waitForNoWindowClass(kStandInClass));
  reply = json::parse(helper.request(R"({"cmd":"status","id":2})"));
  EXPECT_EQ(reply["running"], false);
  EXPECT_EQ(reply["window"], nullptr);
  EXPECT_EQ(helper.finish(), 0);
}

TEST(StatusOnX11, IgnoresWindowsOfOtherClassesAndTooSmallOnes) {
  XSession x;
  auto other = x.startStandIn({"--class", "org.example.Other", "--size", "500x900"});
  auto tiny = x.startStandIn({"--size", "100x400", "--position", "0,0"});
  HelperSession helper;
  json reply = json::parse(helper.request(R"({"cmd":"status"})"));
  EXPECT_EQ(reply["running"], true);  // the tiny window's app runs
  EXPECT_EQ(reply["window"], nullptr);  // but 100 points wide is not enough
}

TEST(StatusOnX11, KeepsServingWhenTheServerGoesAwayAndComesBack) {
  HelperSession* helper = nullptr;
  std::string display;
  {
    XSession x;
    display = x.display();
    auto standIn = x.startStandIn();
    helper = new HelperSession(std::map<std::string, std::string>{{"DISPLAY", display}});
    json reply = json::parse(helper->request(R"({"cmd":"status","id":1})"));
    EXPECT_EQ(reply["running"], true);
  }
  // The server is gone: nothing runs, nothing can be captured, and no crash.
  json reply = json::parse(helper->request(R"({"cmd":"status","id":2})"));
  EXPECT_EQ(reply, json::parse(R"({"id":2,"ok":true,"running":false,"window":null,
      "permissions":{"screenRecording":false,"accessibility":false}})"));

  // A new server on the same display is found by the next request.
  {
    XSession again(1600, 3000, display);
    auto standIn = again.startStandIn({"--position", "10,20"});
    reply = json::parse(helper->request(R"({"cmd":"status","id":3})"));
    EXPECT_EQ(reply["running"], true);
    EXPECT_EQ(reply["window"], json({{"x", 10}, {"y", 20}, {"width", 390}, {"height", 844}}));
  }
  delete helper;
}

TEST(StatusOnX11, NoDisplayIsNotAnError) {
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  json reply = json::parse(helper.request(R"({"cmd":"request_permissions","id":"p"})"));
  EXPECT_EQ(reply, json::parse(R"({"id":"p","ok":true,"screenRecording":false,"accessibility":false})"));
  reply = json::parse(helper.request(R"({"cmd":"status","id":3})"));
  EXPECT_EQ(reply["running"], false);
  EXPECT_EQ(reply["window"], nullptr);
  // Without a server there is no XTEST: input reports the missing permission.
  reply = json::parse(helper.request(R"({"cmd":"key","key":"home","id":4})"));
  EXPECT_EQ(reply["error"],
            "Accessibility permission is missing. Allow the app running tapwright in System Settings > "
            "Privacy & Security > Accessibility.");
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
