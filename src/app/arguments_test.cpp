#include "app/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base64.h"
#include "common/helper_error.h"

namespace tapwright {
namespace {

std::vector<std::uint8_t> decodedPng(const std::string& line) {
  std::string buffer = line + std::string(kRequestPadding, ' ');
  RequestParser parser;
  auto request = parser.parse(buffer.data(), line.size());
  EXPECT_TRUE(request.has_value()) << line;
  ImageBytes image = imageMember(*request);
  return {image.bytes().begin(), image.bytes().end()};
}

TEST(ImageMember, DecodesThePngMemberOrSaysItIsMissing) {
  EXPECT_EQ(decodedPng(R"({"png":"iVBORw=="})"), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(decodedPng(R"({"png":""})"), std::vector<std::uint8_t>{});
  EXPECT_EQ(decodedPng(R"({"png":"a\/8="})"), (std::vector<std::uint8_t>{0x6b, 0xff}));
  for (const char* line : {R"({"png":"iVBORw="})", R"({"png":"iVB ORw=="})", R"({"png":7})", R"({})"}) {
    try {
      decodedPng(line);
      ADD_FAILURE() << line;
    } catch (const HelperError& error) {
      EXPECT_EQ(error.description(), "Missing \"png\".") << line;
    }
  }
}

// Each image of many megabytes would otherwise be faulted into fresh pages.
TEST(ImageMember, ALargeImageReusesTheMemoryOfTheOneBefore) {
  std::string payload = encodeBase64(std::vector<std::uint8_t>(6u << 20, 0x5a));
  std::string buffer = R"({"png":")" + payload + "\"}" + std::string(kRequestPadding, ' ');
  RequestParser parser;
  auto request = parser.parse(buffer.data(), buffer.size() - kRequestPadding);
  ASSERT_TRUE(request.has_value());
  const std::uint8_t* first = nullptr;
  {
    ImageBytes image = imageMember(*request);
    first = image.data();
    EXPECT_EQ(image.size(), 6u << 20);
    EXPECT_EQ(image.bytes()[12345], 0x5a);
  }
  ImageBytes again = imageMember(*request);
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(again.bytes().back(), 0x5a);
}

}  // namespace
}  // namespace tapwright
