// What the input integration tests share: the stand-in's event log, the
// helper's own eyes (screenshot + OCR), and the real cursor and keymap.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "process/helper_process.h"

namespace tapwright::testing {

// One line of the stand-in's --log file.
struct LoggedEvent {
  std::int64_t micros = 0;  // CLOCK_MONOTONIC when the stand-in took the event
  std::string kind;         // button-press, tap, key-press, shortcut...
  std::vector<std::string> fields;
  std::string rest;  // everything after the kind, as written
};

class StandInLog {
 public:
  StandInLog();   // a fresh file in a private directory
  ~StandInLog();  // removes it
  const std::string& path() const { return path_; }

  std::vector<LoggedEvent> events() const;
  // The whole file, for failure messages.
  std::string text() const;
  std::vector<LoggedEvent> eventsOf(const std::string& kind) const;
  // Waits until `count` events of `kind` have been logged; returns them all.
  std::vector<LoggedEvent> waitFor(const std::string& kind, std::size_t count = 1,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The code points of the logged key presses, in order ("U+XXXX" fields).
  std::u32string typedCodePoints() const;

 private:
  std::string directory_;
  std::string path_;
};

// The helper's screenshot of the window, then OCR on it: the elements.
nlohmann::json recognise(HelperSession& helper);
// The centre of the first element whose label is `label`.
std::optional<std::pair<double, double>> centreOf(const nlohmann::json& elements, const std::string& label);
// Every recognised label joined by spaces, for messages and loose matching.
std::string allText(const nlohmann::json& elements);

// The cursor position on the test's own connection to the server.
std::pair<int, int> cursorPosition();
void moveCursor(int x, int y);
// The server's whole keymap, keysym by keysym.
std::vector<unsigned long> keymap();
// Waits until the keymap equals `expected` (borrowed keycodes are given back a
// moment after their keys were let go); returns the keymap as last read.
std::vector<unsigned long> keymapBecomes(const std::vector<unsigned long>& expected,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Keycodes the server reports as down.
std::vector<int> keysDown();

std::u32string codePoints(const std::string& utf8);

}  // namespace tapwright::testing
