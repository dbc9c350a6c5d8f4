#include "capture/text_match.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tapwright {
namespace {

// Case-folded, composed UTF-8; nullopt when the text is not valid UTF-8.
std::optional<std::string> folded(std::string_view text) {
  utf8proc_uint8_t* out = nullptr;
  auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
  utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                         static_cast<utf8proc_ssize_t>(text.size()), &out, options);
  if (length < 0) return std::nullopt;
  std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(length));
  std::free(out);
  return result;
}

// Without a valid folding (bytes that are not UTF-8) only ASCII letters fold.
std::string asciiFolded(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string foldedOrAscii(std::string_view text) { return folded(text).value_or(asciiFolded(text)); }

double verticalCentre(const TextElement& element) {
  return static_cast<double>(element.y) + static_cast<double>(element.height) / 2;
}

}  // namespace

std::vector<TextElement> inReadingOrder(std::vector<TextElement> elements) {
  std::stable_sort(elements.begin(), elements.end(), [](const TextElement& a, const TextElement& b) {
    return verticalCentre(a) < verticalCentre(b);
  });
  auto rowStart = elements.begin();
  while (rowStart != elements.end()) {
    double top = static_cast<double>(rowStart->y);
    double bottom = top + static_cast<double>(std::max<std::int64_t>(rowStart->height, 0));
    auto rowEnd = std::find_if(rowStart + 1, elements.end(),
                               [&](const TextElement& e) { return verticalCentre(e) > bottom; });
    std::stable_sort(rowStart, rowEnd, [](const TextElement& a, const TextElement& b) { return a.x < b.x; });
    rowStart = rowEnd;
  }
  return elements;
}

std::vector<TextElement> matchingElements(const std::vector<TextElement>& elements, std::string_view text,
                                          bool exact) {
  std::vector<TextElement> ordered = inReadingOrder(elements);
  std::vector<TextElement> matches;
  for (const TextElement& element : ordered)
    if (element.label == text) matches.push_back(element);
  if (exact) return matches;
  std::string needle = foldedOrAscii(text);
  for (const TextElement& element : ordered) {
    if (element.label == text) continue;
    if (foldedOrAscii(element.label).find(needle) != std::string::npos) matches.push_back(element);
  }
  return matches;
}

std::string describeScreen(const std::vector<TextElement>& elements, std::size_t limit) {
  if (elements.empty()) return "no text";
  std::vector<TextElement> ordered = inReadingOrder(elements);
  std::string description;
  std::size_t shown = std::min(limit, ordered.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) description += ", ";
    description += "\"" + ordered[i].label + "\"";
  }
  if (shown < ordered.size()) description += " and " + std::to_string(ordered.size() - shown) + " more";
  return description;
}

PixelPoint centreOf(const TextElement& element) {
  return PixelPoint{static_cast<double>(element.x) + static_cast<double>(element.width) / 2,
                    static_cast<double>(element.y) + static_cast<double>(element.height) / 2};
}

}  // namespace tapwright
