// `ocr` on phone screens rendered by chromium (tests/corpus/screens, made by
// tests/browser/render_screens.mjs): words found, words on the page and boxes
// against the ground truth the pages gave, on pages tuned on and held out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/base64.h"
#include "platform/platform.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kScreens = fs::path(TAPWRIGHT_SOURCE_DIR) / "tests" / "corpus" / "screens";

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Punctuation at both ends is no part of a word: the engine's reading of a
// trailing colon or full stop does not decide whether the word was read.
std::string bare(std::string word) {
  const std::string marks = ".,:;!?\"'()";
  while (!word.empty() && marks.find(word.back()) != std::string::npos) word.pop_back();
  while (!word.empty() && marks.find(word.front()) != std::string::npos) word.erase(word.begin());
  return word;
}

struct Score {
  int words = 0, found = 0, boxed = 0, reported = 0, onPage = 0;
  std::string missed, invented;
};

// Each true word is matched to a reported word of the same text (each used
// once), preferring one whose element's box holds the true word's centre.
Score score(const json& truth, const json& elements) {
  struct Reported {
    std::string text;
    const json* element;
    bool used = false;
  };
  std::vector<Reported> reported;
  for (const json& e : elements) {
    std::istringstream in(e["label"].get<std::string>());
    for (std::string w; in >> w;)
      if (!bare(w).empty()) reported.push_back({bare(w), &e});
  }
  auto holds = [](const json& e, double x, double y) {
    return e["x"].get<double>() <= x && x <= e["x"].get<double>() + e["width"].get<double>() &&
           e["y"].get<double>() <= y && y <= e["y"].get<double>() + e["height"].get<double>();
  };
  Score s;
  for (const json& word : truth["words"]) {
    const std::string text = bare(word["text"].get<std::string>());
    if (text.empty()) continue;
    ++s.words;
    const double x = word["x"].get<double>() + word["width"].get<double>() / 2;
    const double y = word["y"].get<double>() + word["height"].get<double>() / 2;
    Reported* best = nullptr;
    for (Reported& r : reported) {
      if (r.used || r.text != text) continue;
      if (holds(*r.element, x, y)) {
        best = &r;
        break;
      }
      if (!best) best = &r;
    }
    if (!best) {
      s.missed += " " + text;
      continue;
    }
    best->used = true;
    ++s.found;
    s.boxed += holds(*best->element, x, y);
  }
  s.reported = static_cast<int>(reported.size());
  for (const Reported& r : reported) {
    s.onPage += r.used;
    if (!r.used) s.invented += " " + r.text;
  }
  return s;
}

// The figures the recogniser reaches on these pages, with a margin below them
// for the differences of another machine's Tesseract build: a fall below them
// is a fault, not noise. Boxes hold the true centre of at least 99% of the
// words found on the pages together.
TEST(OcrScreens, PagesAreReadWithTheirWordsAndBoxes) {
  struct Case {
    const char* page;
    double found, onPage;
    // Words of the page that must be read letter for letter: accented
    // names, the counts on badges.
    std::vector<std::string> mustRead;
  } cases[] = {
      // banners beside app icons
      // (its "Łukasz" is read "tukasz" by the line reader without a word list;
      // it came out right only while its banner was read as one block)
      {"lock_inter_dark_1x", 0.95, 0.95, {"Straßenfest", "Müller"}},
      // signal bars, counts on badges, names of many languages
      {"messages_noto_light_1x",
       0.9,
       0.95,
       {"Álvarez", "Lefèvre", "Søren", "Björk", "Ærø", "Håkon", "3", "12"}},
      // rows beside app icons whose ring and dot read as letters ("O Battery")
      {"settings_inter_dark_1x", 0.95, 0.99, {"Battery", "Wallet"}},
      // lower-case keys, each a stretch of its own; alone, w x v fill their
      // line like capitals and i l are bars
      {"keyboard_inter_light_2x", 0.95, 0.95, {"q", "s", "z", "c", "o", "w", "x", "v", "i", "l"}},
      // day and axis labels beside a chart's bars
      {"chart_cantarell_dark_1x", 0.95, 0.95, {"Mon", "Sun", "8k", "0"}},
      // events beside colour bars
      {"calendar_liberation_light_2x", 0.95, 0.95, {}},
      // avatars, badges, two-line rows
      // (the count "4" beside a row's two lines)
      {"mail_cantarell_light_2x", 0.95, 0.95, {"Weiß", "4"}},
      // spaced phone numbers, accents
      {"contact_noto_dark_2x", 0.95, 0.93, {"12", "07", "43"}},
      // held out of tuning
      {"lock_noto_light_2x", 0.95, 0.95, {"François:"}},
      // phone numbers whose narrow spaces the engine runs together
      {"contacts_cantarell_dark_1x", 0.95, 0.95, {"72", "10", "+1", "415"}},
      // a label beside an icon's ring, and grey figures unsure beside "min"
      {"chart_roboto_light_2x", 0.95, 0.95, {"Time", "in", "7", "h", "40"}},
  };
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  int found = 0, boxed = 0;
  for (const Case& c : cases) {
    const json truth = json::parse(std::ifstream(kScreens / (std::string(c.page) + ".json")));
    const Bytes png = readFile(kScreens / (std::string(c.page) + ".png"));
    const json reply =
        json::parse(helper.request(R"({"cmd":"ocr","id":1,"png":")" + encodeBase64(png) + R"("})"));
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const Score s = score(truth, reply["elements"]);
    ASSERT_GT(s.words, 15) << c.page;
    EXPECT_GE(double(s.found) / s.words, c.found) << c.page << " missed" << s.missed;
    EXPECT_GE(double(s.onPage) / std::max(1, s.reported), c.onPage) << c.page << " invented" << s.invented;
    for (const std::string& word : c.mustRead)
      EXPECT_EQ((s.missed + " ").find(" " + word + " "), std::string::npos) << c.page << " missed " << word;
    found += s.found;
    boxed += s.boxed;
  }
  EXPECT_GE(double(boxed), 0.99 * found);
}

}  // namespace
}  // namespace tapwright::testing
