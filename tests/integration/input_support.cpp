#include "integration/input_support.h"

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tapwright::testing {

// mkdtemp overwrites the X's in place, so the pattern must be a writable array. The log file is
// only named here; until something writes it, events() returns an empty list.
StandInLog::StandInLog() {
  char pattern[] = "/tmp/tapwright-input-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
  path_ = directory_ + "/standin.log";
}

StandInLog::~StandInLog() {
  // The file goes first because rmdir removes only an empty directory.
  unlink(path_.c_str());
  rmdir(directory_.c_str());
}

std::vector<LoggedEvent> StandInLog::events() const {
  std::vector<LoggedEvent> out;
  std::ifstream file(path_);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    LoggedEvent event;
    std::string serverTime;
    // The second column is read only to step over it. "12 34 tap 100 120" gives micros 12, kind
    // "tap", rest "100 120" and fields "100" and "120". Lines lacking these three columns are
    // skipped.
    if (!(words >> event.micros >> serverTime >> event.kind)) continue;
    std::getline(words, event.rest);
    if (!event.rest.empty() && event.rest[0] == ' ') event.rest.erase(0, 1);
    std::istringstream fields(event.rest);
    for (std::string field; fields >> field;) event.fields.push_back(field);
    out.push_back(std::move(event));
  }
  return out;
}

std::string StandInLog::text() const {
  std::ifstream file(path_);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

std::vector<LoggedEvent> StandInLog::eventsOf(const std::string& kind) const {
  std::vector<LoggedEvent> out;
  for (LoggedEvent& event : events())
    if (event.kind == kind) out.push_back(std::move(event));
  return out;
}

std::vector<LoggedEvent> StandInLog::waitFor(const std::string& kind, std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto found = eventsOf(kind);
    // A timeout does not throw: it returns what was found, so callers must check the size.
    if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::u32string StandInLog::typedCodePoints() const {
  std::u32string out;
  for (const LoggedEvent& event : eventsOf("key-press")) {
    // A press whose fourth field is not of this form adds nothing; "U+00E9" adds 0xE9.
    if (event.fields.size() >= 4 && event.fields[3].rfind("U+", 0) == 0)
      out.push_back(static_cast<char32_t>(std::stoul(event.fields[3].substr(2), nullptr, 16)));
  }
  return out;
}

nlohmann::json recognise(HelperSession& helper) {
  auto shot = nlohmann::json::parse(helper.request(R"({"cmd":"screenshot"})"));
  if (shot["ok"] != true) throw std::runtime_error("screenshot failed: " + shot.dump());
  nlohmann::json ocr = {{"cmd", "ocr"}, {"png", shot["png"]}};
  auto reply = nlohmann::json::parse(helper.request(ocr.dump()));
  if (reply["ok"] != true) throw std::runtime_error("ocr failed: " + reply.dump());
  return reply["elements"];
}

std::optional<std::pair<double, double>> centreOf(const nlohmann::json& elements, const std::string& label) {
  for (const auto& element : elements) {
    if (element["label"] != label) continue;
    double x = element["x"], y = element["y"], width = element["width"], height = element["height"];
    return std::make_pair(x + width / 2, y + height / 2);
  }
  return std::nullopt;
}

std::string allText(const nlohmann::json& elements) {
  std::string text;
  for (const auto& element : elements)
    text += (text.empty() ? "" : " ") + element["label"].get<std::string>();
  return text;
}

namespace {

struct OwnDisplay {
  Display* display = XOpenDisplay(nullptr);
  OwnDisplay() {
    // Throwing here means the destructor never runs, so XCloseDisplay is not given a null display.
    if (!display) throw std::runtime_error("cannot open the test's display");
  }
  ~OwnDisplay() { XCloseDisplay(display); }
};

}  // namespace

std::pair<int, int> cursorPosition() {
  OwnDisplay own;
  Window root, child;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(own.display, DefaultRootWindow(own.display), &root, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

void moveCursor(int x, int y) {
  OwnDisplay own;
  XWarpPointer(own.display, None, DefaultRootWindow(own.display), 0, 0, 0, 0, x, y);
  // Waits until the server has handled the warp, so a later query on another connection sees the
  // new position.
  XSync(own.display, False);
}

std::vector<unsigned long> keymap() {
  OwnDisplay own;
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(own.display, &min, &max);
  KeySym* syms = XGetKeyboardMapping(own.display, static_cast<KeyCode>(min), max - min + 1, &per);
  // Both ends of the range count: keycodes 8 to 255 with 7 keysyms each give 248 * 7 = 1736
  // entries, and keycode k starts at (k - min) * per.
  std::vector<unsigned long> out(syms, syms + (max - min + 1) * per);
  XFree(syms);
  return out;
}

std::vector<unsigned long> keymapBecomes(const std::vector<unsigned long>& expected,
                                         std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto now = keymap();
    if (now == expected || std::chrono::steady_clock::now() > deadline) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<int> keysDown() {
  OwnDisplay own;
  char keys[32];
  XQueryKeymap(own.display, keys);
  std::vector<int> down;
  // One bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
  for (int i = 0; i < 256; ++i)
    if (keys[i / 8] & (1 << (i % 8))) down.push_back(i);
  return down;
}

std::u32string codePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // Expects well-formed UTF-8, as the lead byte alone sets the length. For C3 A9 the length is
    // 2, C3 leaves 3, and (3 << 6) | 0x29 is 0xE9.
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) value = (value << 6) | (utf8[i + k] & 0x3F);
    out.push_back(value);
    i += length;
  }
  return out;
}

}  // namespace tapwright::testing
