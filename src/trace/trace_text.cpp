#include "trace/trace_text.h"

#include <cstring>

#include "input/graphemes.h"

namespace tapwright {
namespace {

bool base64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=' || c == '\\';
}

// Looking at both ends is enough to tell an image from prose: a long text
// has spaces or punctuation near its start or its end.
bool looksLikeBase64(std::string_view body) {
  constexpr std::size_t kLooked = 64;
  for (std::size_t i = 0; i < kLooked && i < body.size(); ++i) {
    if (!base64Character(body[i]) || !base64Character(body[body.size() - 1 - i])) return false;
  }
  return true;
}

// The position of the quote that closes the string whose body starts at `from`.
std::size_t closingQuote(std::string_view text, std::size_t from) {
  for (;;) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (!found) return std::string_view::npos;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t backslashes = 0;
    while (at - backslashes > from && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
    from = at + 1;
  }
}

}  // namespace

std::string leftOutBase64(std::size_t length) {
  return "<" + std::to_string(length) + " characters of base64 left out>";
}

std::string withoutLongBase64(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const void* found = std::memchr(text.data() + at, '"', text.size() - at);
    if (!found) break;
    std::size_t open = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t close = closingQuote(text, open + 1);
    if (close == std::string_view::npos) break;
    std::string_view body = text.substr(open + 1, close - open - 1);
    if (body.size() > kLongestKeptBase64 && looksLikeBase64(body)) {
      if (out.empty()) out.reserve(1024);
      out.append(text.substr(copied, open + 1 - copied));
      out += leftOutBase64(body.size());
      copied = close;
    }
    at = close + 1;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::size_t typedCharacters(std::string_view utf8) { return graphemeClusters(utf8).size(); }

}  // namespace tapwright
