#include "input/tap_text.h"

#include <string>

#include "capture/wait_for_text.h"
#include "common/helper_error.h"
#include "input/gestures.h"

namespace tapwright {

TappedText tapText(Context& context, std::string_view text, std::int64_t occurrence, bool exact) {
  requireText(text);
  if (occurrence < 1) throw HelperError("\"occurrence\" must be 1 or more.");
  std::vector<TextElement> elements = readScreen(context).elements;
  std::vector<TextElement> matches = matchingElements(elements, text, exact);
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (matches.empty()) {
    throw HelperError(std::string(exact ? "No text is exactly " : "No text matches ") + quoted +
                      "; the screen shows " + describeScreen(elements) + ".");
  }
  if (static_cast<std::uint64_t>(occurrence) > matches.size()) {
    const bool one = matches.size() == 1;
    const char* verb = exact ? (one ? " text is exactly " : " texts are exactly ")
                             : (one ? " text matches " : " texts match ");
    throw HelperError("Only " + std::to_string(matches.size()) + verb + quoted + ", not " +
                      std::to_string(occurrence) + "; the screen shows " + describeScreen(elements) + ".");
  }
  const TextElement& chosen = matches[static_cast<std::size_t>(occurrence - 1)];
  PixelPoint centre = centreOf(chosen);
  tap(context, centre.x, centre.y);
  return TappedText{chosen, centre};
}

}  // namespace tapwright
