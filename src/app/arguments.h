// The readers of request members, each with its own message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/large_buffer.h"
#include "app/request.h"
#include "platform/platform.h"

namespace tapwright {

// A JSON number, integral or fractional, as a 64-bit float; otherwise (absent,
// null, a string even of digits, a boolean, an array, an object) a HelperError
// "Missing number \"<name>\".".
double number(const Request& request, std::string_view name);

// The `ms` member when it is a JSON number; otherwise, silently, the default.
double optionalMilliseconds(const Request& request, double fallback);

// Any JSON string, the empty one included; otherwise "Missing \"<name>\".".
std::string textMember(const Request& request, std::string_view name);

// The bytes of an image sent with a request. They live in one block per
// thread that is kept from request to request (unless it grew past 16 MiB),
// so that its pages, once faulted in, serve every later image: mapping ten
// fresh megabytes for each request costs more than decoding them.
class ImageBytes {
 public:
  explicit ImageBytes(std::size_t size);
  ~ImageBytes();
  ImageBytes(ImageBytes&&) noexcept = default;
  ImageBytes& operator=(ImageBytes&&) noexcept = delete;
  ImageBytes(const ImageBytes&) = delete;
  ImageBytes& operator=(const ImageBytes&) = delete;

  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(block_.data()); }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data(), size_}; }

 private:
  LargeBuffer block_;
  std::size_t size_;
};

// `png`: a JSON string holding base64; otherwise "Missing \"png\".".
ImageBytes imageMember(const Request& request);

}  // namespace tapwright
