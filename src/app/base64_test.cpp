#include "app/base64.h"

#include <gtest/gtest.h>

namespace tapwright {
namespace {

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(Base64, DecodesPaddedAndUnpaddedText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},    {"Zg==", "f"}, {"Zm8=", "fo"},           {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
               {"Zg", "f"}, {"Zm8", "fo"}, {"Pz8/Pz4+", "?\?\?\?>>"}};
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

constexpr Base64Path kPaths[] = {Base64Path::Best, Base64Path::Ssse3, Base64Path::Scalar};

TEST(Base64, EveryPathDecodesLongTextLikeTheTables) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i)
    bytes.push_back(static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16));
  for (std::size_t length = 0; length < 400; ++length) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    std::string encoded = encodeBase64(part);
    std::string unpadded = encoded.substr(0, encoded.find('='));
    for (Base64Path path : kPaths) {
      ASSERT_EQ(decodeBase64(encoded, path), part) << length;
      ASSERT_EQ(decodeBase64(unpadded, path), part) << length;
    }
  }
  for (Base64Path path : kPaths) EXPECT_EQ(decodeBase64(encodeBase64(bytes), path), bytes);
}

TEST(Base64, EveryPathRefusesEveryByteOutsideTheAlphabetWhereverItStands) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string clean = encodeBase64(std::vector<std::uint8_t>(96, 0x5A));  // 128 characters
  for (int c = 0; c < 256; ++c) {
    const bool inAlphabet = alphabet.find(static_cast<char>(c)) != std::string::npos;
    for (std::size_t at : {0, 1, 15, 16, 31, 32, 33, 63, 64, 100, 127}) {
      std::string text = clean;
      text[at] = static_cast<char>(c);
      for (Base64Path path : kPaths) {
        // "=" completes a quantum only at the very end.
        const bool expected = inAlphabet || (c == '=' && at == 127);
        ASSERT_EQ(decodeBase64(text, path).has_value(), expected) << c << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace tapwright
