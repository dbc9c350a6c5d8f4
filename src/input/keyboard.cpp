#include "input/keyboard.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/helper_error.h"
#include "common/operation_watch.h"
#include "input/front_check.h"
#include "input/graphemes.h"
#include "input/key_names.h"
#include "input/keyboard_checks.h"
#include "input/pointer_events.h"
#include "input/prepare_input.h"

namespace tapwright {
namespace {

constexpr double kKeyEventMs = 20;
constexpr double kAfterCharacterMs = 12;
// Text rides on the event; the key code itself is not what the app enters.
constexpr std::uint16_t kTextKey = 0;
// macOS keeps at most this many UTF-16 units of an event's text and drops the
// rest; a longer character goes out as several events, each whole.
constexpr std::size_t kMaxUnitsPerEvent = 20;

// Key-downs go to `app` or nowhere: false when the keyboard no longer led
// there at the moment of the key, and nothing went out (no key-up either).
bool postKey(Context& context, std::uint16_t virtualKey, bool down, std::uint64_t flags, std::int32_t app) {
  auto event = context.platform.createKeyboardEvent(context.state.eventSource.get(), virtualKey, down);
  if (event) {
    context.platform.setFlags(*event, flags);
    if (!down) {
      context.platform.postEvent(*event);
    } else if (!context.platform.postKeyDownTo(*event, app)) {
      return false;
    }
  }
  sleepMs(context, kKeyEventMs);
  return true;
}

bool postText(Context& context, bool down, std::u16string_view units, std::int32_t app) {
  auto event = context.platform.createKeyboardEvent(context.state.eventSource.get(), kTextKey, down);
  if (!event) return true;
  // A new event carries the modifiers held at the moment it is made (the
  // user's Shift or Command on a Mac); text goes out with none.
  context.platform.setFlags(*event, 0);
  context.platform.setUnicodeString(*event, units);
  if (down) return context.platform.postKeyDownTo(*event, app);
  context.platform.postEvent(*event);
  return true;
}

// One key down and up with these modifier flags (also when they are 0), 20 ms
// after each; false when the key-down did not go out. An event the platform
// does not create is skipped.
bool pressKey(Context& context, std::uint16_t virtualKey, std::uint64_t flags, std::int32_t app) {
  if (!postKey(context, virtualKey, true, flags, app)) return false;
  postKey(context, virtualKey, false, flags, app);
  return true;
}

}  // namespace

void typeText(Context& context, std::string_view text) {
  prepareInput(context);
  std::int32_t mirroring = requireMirroringInFront(context);
  requireKeyboardFree(context);
  std::vector<std::u32string> clusters = graphemeClusters(text);
  double checkMs = 0;  // what the last character's checks took
  for (std::size_t sent = 0; sent < clusters.size(); ++sent) {
    // A front end that watches the operation hears how far it got, and may
    // stop it here, between two characters.
    reportProgress(context, sent, clusters.size());
    const std::u32string& cluster = clusters[sent];
    // Only a bare line feed is a key; CR LF is one character and goes as text.
    bool lineFeed = cluster == U"\n";
    std::u16string units = lineFeed ? u"" : toUtf16(cluster);
    // Checked before any of its events: a character is sent whole or not at all.
    if (!lineFeed && !context.platform.prepareText(units))
      throw HelperError(untypeableMessage(toUtf8(cluster), sent, clusters.size()));
    // The first character was checked above, with time for the app to come
    // forward; the focus or a grab may move at any moment after that. Looked
    // at last, right before the events, so that as little time as possible
    // lies between the look and the keys.
    if (sent > 0) {
      auto started = context.platform.monotonicTime();
      requireKeyboardStillOurs(context, mirroring, sent, clusters.size());
      checkMs = std::chrono::duration<double, std::milli>(context.platform.monotonicTime() - started).count();
    }
    if (lineFeed) {
      if (!pressKey(context, kReturnKey, 0, mirroring))
        throw HelperError(lostKeyboardMessage(sent, clusters.size()));
      continue;
    }
    // A long character (a tag-sequence flag, a family with skin tones,
    // stacked marks) in several pairs, back to back, then one wait.
    //
    // The look above and the key are not one step; the platform makes them
    // one where it can, and a key-down it withholds ends the text here. (A
    // character of several pieces could lose its later ones: it is then not
    // counted as sent.)
    for (const std::u16string& piece : utf16Pieces(cluster, kMaxUnitsPerEvent)) {
      if (!postText(context, true, piece, mirroring))
        throw HelperError(lostKeyboardMessage(sent, clusters.size()));
      postText(context, false, piece, mirroring);
    }
    // The next character's checks take about as long as this one's did:
    // they come out of the wait, so that the receiver still gets a character
    // every 12 ms. Never more than half of it, so a slow moment never runs
    // two characters together.
    sleepMs(context, kAfterCharacterMs - std::clamp(checkMs, 0.0, kAfterCharacterMs / 2));
  }
}

void key(Context& context, std::string_view name) {
  prepareInput(context);
  auto named = namedKey(name);
  if (!named) throw HelperError("iPhone Mirroring has no \"" + std::string(name) + "\" key.");
  // After the name: no waiting for the app to come forward for a key that
  // does not exist.
  std::int32_t mirroring = requireMirroringInFront(context);
  requireKeyboardFree(context);
  // The focus or a grab moved between the looks and the key: say which.
  if (!pressKey(context, named->virtualKey, named->flags, mirroring))
    throw HelperError(context.platform.keyboardHeldElsewhere() ? kKeyboardHeldMessage : kNotInFrontMessage);
}

}  // namespace tapwright
