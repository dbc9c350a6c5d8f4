#include "app/arguments.h"

#include <string>
#include <utility>

#include "app/base64.h"
#include "common/helper_error.h"

namespace tapwright {
namespace {

// A block kept after its image is done with, for the next one on this thread.
constexpr std::size_t kKeptImageBlock = 16u << 20;
thread_local LargeBuffer spareImageBlock;

std::optional<double> asNumber(const std::optional<MemberValue>& value) {
  if (!value) return std::nullopt;
  return value->number();
}

}  // namespace

double number(const Request& request, std::string_view name) {
  if (auto value = asNumber(request.member(name))) return *value;
  throw HelperError("Missing number \"" + std::string(name) + "\".");
}

double optionalMilliseconds(const Request& request, double fallback) {
  return asNumber(request.member("ms")).value_or(fallback);
}

std::string textMember(const Request& request, std::string_view name) {
  auto value = request.member(name);
  if (value && value->isString()) {
    std::string storage;
    return std::string(value->string(storage));
  }
  throw HelperError("Missing \"" + std::string(name) + "\".");
}

ImageBytes::ImageBytes(std::size_t size) : block_(std::move(spareImageBlock)), size_(size) {
  if (block_.capacity() < size) block_.resize(size, 0);
}

ImageBytes::~ImageBytes() {
  if (block_.capacity() <= kKeptImageBlock && block_.capacity() > spareImageBlock.capacity()) {
    spareImageBlock = std::move(block_);
  }
}

ImageBytes imageMember(const Request& request) {
  auto value = request.member("png");
  if (value && value->isString()) {
    std::string storage;  // only for text with escapes, such as "\/"
    const std::string_view text = value->string(storage);
    if (auto length = decodedLength(text)) {
      ImageBytes image(*length);
      if (decodeBase64Into(text, image.data())) return image;
    }
  }
  throw HelperError("Missing \"png\".");
}

}  // namespace tapwright
