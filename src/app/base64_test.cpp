#include <gtest/gtest.h>

#include "app/base64.h"

namespace tapwright {
namespace {

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(Base64, DecodesPaddedAndUnpaddedText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"Zg==", "f"},     {"Zm8=", "fo"},   {"Zm9v", "foo"},
               {"Zm9vYg==", "foob"}, {"Zg", "f"},   {"Zm8", "fo"},    {"Pz8/Pz4+", "?\?\?\?>>"}};
  for (const auto& c : cases) EXPECT_EQ(text(decodeBase64(c.in)), c.out) << c.in;
}

TEST(Base64, RefusesAnythingOutsideTheAlphabet) {
  const char* bad[] = {"!!!!", "Zm9v\nYg==", "Zm9v Yg==", "Zm9vY", "Zg=", "Z===", "Zg==Zg==", "=Zg=", "Zm-_"};
  for (const char* in : bad) EXPECT_FALSE(decodeBase64(in).has_value()) << in;
}

TEST(Base64, EncodingRoundTripsEveryByte) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t length : {0, 1, 2, 3, 4, 255, 256}) {
    std::vector<std::uint8_t> bytes(all.begin(), all.begin() + length);
    std::string encoded = encodeBase64(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(decodeBase64(encoded), bytes);
  }
  EXPECT_EQ(encodeBase64(std::vector<std::uint8_t>{'f', 'o'}), "Zm8=");
}

}  // namespace
}  // namespace tapwright
