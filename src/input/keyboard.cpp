#include "input/keyboard.h"

#include <string>

#include "common/helper_error.h"
#include "input/graphemes.h"
#include "input/key_names.h"
#include "input/pointer_events.h"
#include "input/prepare_input.h"

namespace tapwright {
namespace {

constexpr double kKeyEventMs = 20;
constexpr double kAfterCharacterMs = 12;
// Text rides on the event; the key code itself is not what the app enters.
constexpr std::uint16_t kTextKey = 0;

void postKey(Context& context, std::uint16_t virtualKey, bool down, std::uint64_t flags) {
  auto event = context.platform.createKeyboardEvent(context.state.eventSource.get(), virtualKey, down);
  if (event) {
    context.platform.setFlags(*event, flags);
    context.platform.postEvent(*event);
  }
  sleepMs(context, kKeyEventMs);
}

void postText(Context& context, bool down, std::u16string_view units) {
  auto event = context.platform.createKeyboardEvent(context.state.eventSource.get(), kTextKey, down);
  if (!event) return;
  context.platform.setUnicodeString(*event, units);
  context.platform.postEvent(*event);
}

}  // namespace

void pressKey(Context& context, std::uint16_t virtualKey, std::uint64_t flags) {
  postKey(context, virtualKey, true, flags);
  postKey(context, virtualKey, false, flags);
}

void typeText(Context& context, std::string_view text) {
  prepareInput(context);
  for (const std::u32string& cluster : graphemeClusters(text)) {
    // Only a bare line feed is a key; CR LF is one character and goes as text.
    if (cluster == U"\n") {
      pressKey(context, kReturnKey);
      continue;
    }
    std::u16string units = toUtf16(cluster);
    postText(context, true, units);
    postText(context, false, units);
    sleepMs(context, kAfterCharacterMs);
  }
}

void key(Context& context, std::string_view name) {
  prepareInput(context);
  auto named = namedKey(name);
  if (!named) throw HelperError("iPhone Mirroring has no \"" + std::string(name) + "\" key.");
  pressKey(context, named->virtualKey, named->flags);
}

}  // namespace tapwright
