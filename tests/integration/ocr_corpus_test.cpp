// `ocr` on the phone-screen corpus (tests/corpus/ocr, made by make_corpus.py):
// every page read word for word, the same result however the work is shared,
// and images whose headers claim too much refused before they cost memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/base64.h"
#include "platform/x11/x11_image_decoding.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_png.h"
#include "platform/x11/x11_text_regions.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TAPWRIGHT_SOURCE_DIR) / "tests" / "corpus" / "ocr";

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string ocrRequest(const Bytes& bytes, int id) {
  return R"({"cmd":"ocr","id":)" + std::to_string(id) + R"(,"png":")" + encodeBase64(bytes) + R"("})";
}

std::vector<fs::path> corpusPages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(kCorpus))
    if (entry.path().extension() == ".png") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(OcrCorpus, EveryPageIsReadWordForWord) {
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  const auto pages = corpusPages();
  ASSERT_GE(pages.size(), 8u);
  for (const fs::path& page : pages) {
    std::ifstream truthFile(fs::path(page).replace_extension(".txt"));
    std::stringstream truthText;
    truthText << truthFile.rdbuf();
    const std::vector<std::string> truth = words(truthText.str());
    json reply = json::parse(helper.request(ocrRequest(readFile(page), 1)));
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    std::string read;
    for (const json& element : reply["elements"]) read += element["label"].get<std::string>() + " ";
    std::vector<std::string> found = words(read);
    std::vector<std::string> missed;
    for (const std::string& word : truth) {
      auto at = std::find(found.begin(), found.end(), word);
      if (at == found.end()) {
        missed.push_back(word);
      } else {
        found.erase(at);
      }
    }
    const double recall = 1.0 - double(missed.size()) / double(truth.size());
    std::string list;
    for (const std::string& w : missed) list += " " + w;
    EXPECT_GE(recall, 0.98) << page.filename() << " missed" << list;
  }
}

// A page of Tesseract-friendly lines drawn by ImageMagick, for the split tests.
Bytes render(const std::vector<std::string>& arguments) {
  const fs::path out = fs::temp_directory_path() / ("tapwright-ocr-" + std::to_string(getpid()) + ".png");
  std::string command = "convert";
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Bytes bytes = readFile(out);
  fs::remove(out);
  return bytes;
}

std::vector<TextObservation> read(x11::X11Platform& platform, const Bytes& png, int engines) {
  auto image = platform.decodeImage(png);
  EXPECT_TRUE(image);
  return image ? platform.recognizeTextWithEngines(*image, engines) : std::vector<TextObservation>{};
}

void expectSameResult(const std::vector<TextObservation>& whole, const std::vector<TextObservation>& shared,
                      double width, double height) {
  ASSERT_EQ(whole.size(), shared.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    ASSERT_TRUE(whole[i].topCandidate && shared[i].topCandidate);
    EXPECT_EQ(whole[i].topCandidate->string, shared[i].topCandidate->string);
    EXPECT_NEAR(whole[i].boundingBox.x * width, shared[i].boundingBox.x * width, 1.0);
    EXPECT_NEAR(whole[i].boundingBox.y * height, shared[i].boundingBox.y * height, 1.0);
    EXPECT_NEAR(whole[i].boundingBox.width * width, shared[i].boundingBox.width * width, 1.0);
    EXPECT_NEAR(whole[i].boundingBox.height * height, shared[i].boundingBox.height * height, 1.0);
  }
}

TEST(OcrCorpus, OnePageGivesOneResultHoweverTheWorkIsShared) {
  x11::X11Platform platform;
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // One large word across the middle of the page, where an even split of the
  // ink would cut; 25 lines packed so that a cut at any row falls in a line.
  std::vector<std::string> bigWord = {"-size", "1170x2532", "xc:white", "-font",     font,   "-pointsize",
                                      "300",   "-gravity",  "center",   "-annotate", "+0+0", "WORD"};
  std::vector<std::string> lines = {"-size",      "1170x2532", "xc:white", "-font",    font,
                                    "-pointsize", "64",        "-gravity", "NorthWest"};
  std::vector<std::string> expected;
  for (int i = 0; i < 25; ++i) {
    const std::string text = "Line number " + std::to_string(i + 1);
    lines.insert(lines.end(), {"-annotate", "+60+" + std::to_string(40 + i * 98), text});
    expected.push_back(text);
  }
  for (const auto& page : {bigWord, lines}) {
    const Bytes png = render(page);
    const auto whole = read(platform, png, 1);
    expectSameResult(whole, read(platform, png, 2), 1170, 2532);
    expectSameResult(whole, read(platform, png, 2), 1170, 2532);
    std::vector<std::string> labels;
    for (const auto& o : whole) labels.push_back(o.topCandidate->string);
    if (page == bigWord) {
      EXPECT_EQ(labels, std::vector<std::string>{"WORD"});
    } else {
      EXPECT_EQ(labels, expected);
    }
  }
}

TEST(OcrCorpus, ReadsAnImageWiderThanTheEngineTakesInItsOwnPixels) {
  // 40000 pixels wide: past Tesseract's 32767, within the pixel limit. Two
  // words rendered apart and laid on a white strip (ImageMagick's own policy
  // refuses to make so wide an image).
  auto word = [](const std::string& text) {
    return x11::decodePng(
        render({"-size", "400x200", "xc:white", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                "-pointsize", "48", "-gravity", "NorthWest", "-annotate", "+0+70", text}));
  };
  auto far = word("Faraway"), near = word("Nearby");
  ASSERT_TRUE(far && near);
  std::vector<std::uint8_t> strip(std::size_t{40000} * 200 * 4, 255);
  for (int y = 0; y < 200; ++y) {
    std::copy(far->row(y), far->row(y) + 1600, strip.data() + (std::size_t(y) * 40000 + 36000) * 4);
    std::copy(near->row(y), near->row(y) + 1600, strip.data() + (std::size_t(y) * 40000 + 100) * 4);
  }
  const Bytes png = *x11::encodePng(x11::Bitmap(40000, 200, x11::ChannelOrder::Rgba, strip));
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  json reply = json::parse(helper.request(ocrRequest(png, 1)));
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  std::map<std::string, json> found;
  for (const json& e : reply["elements"]) found[e["label"].get<std::string>()] = e;
  ASSERT_TRUE(found.count("Faraway") && found.count("Nearby")) << reply.dump();
  EXPECT_NEAR(found["Faraway"]["x"].get<double>(), 36002, 6);
  EXPECT_NEAR(found["Faraway"]["y"].get<double>(), 80, 12);
  EXPECT_NEAR(found["Nearby"]["x"].get<double>(), 102, 6);
}

// A file of `format` that claims `width` x `height`: a real small image's
// header with its size changed (and checksums made right where there are any).
Bytes claimingSize(const std::string& format, std::uint32_t width, std::uint32_t height) {
  const fs::path out =
      fs::temp_directory_path() / ("tapwright-claim-" + std::to_string(getpid()) + "." + format);
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " xc:white -type TrueColor -compress " + (format == "tiff" ? "zip" : "none") +
                              " -define tiff:endian=lsb '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Bytes bytes = readFile(out);
  fs::remove(out);
  return bytes;
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}
void putLe(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// The small image's header rewritten to claim width x height; the pixel data
// stays that of the small image (a decoder that trusts the header allocates
// for the claim before it finds out).
Bytes withClaimedSize(Bytes b, const std::string& format, std::uint32_t width, std::uint32_t height) {
  if (format == "png") {
    putBe32(b, 16, width);
    putBe32(b, 20, height);
    putBe32(b, 29, libdeflate_crc32(0, b.data() + 12, 17));
  } else if (format == "jpg") {
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
      if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
        b[i + 5] = std::uint8_t(height >> 8), b[i + 6] = std::uint8_t(height);
        b[i + 7] = std::uint8_t(width >> 8), b[i + 8] = std::uint8_t(width);
        break;
      }
    }
  } else if (format == "bmp") {
    putLe(b, 18, width, 4);
    putLe(b, 22, height, 4);
  } else if (format == "gif") {
    putLe(b, 6, width, 2);
    putLe(b, 8, height, 2);
    std::size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
    while (b[at] == 0x21) {
      at += 2;
      while (b[at] != 0) at += b[at] + 1u;
      ++at;
    }
    putLe(b, at + 5, width, 2);
    putLe(b, at + 7, height, 2);
  } else if (format == "tiff") {
    // Little-endian ("II"): the first directory's width (256) and length (257).
    std::size_t ifd = b[4] | b[5] << 8 | b[6] << 16 | std::size_t(b[7]) << 24;
    const std::size_t entries = b[ifd] | b[ifd + 1] << 8;
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t at = ifd + 2 + e * 12;
      const int tag = b[at] | b[at + 1] << 8, type = b[at + 2] | b[at + 3] << 8;
      if (tag == 256 || tag == 257) putLe(b, at + 8, tag == 256 ? width : height, type == 3 ? 2 : 4);
    }
  } else if (format == "pgm") {
    const std::string text(b.begin(), b.end());
    const std::size_t start = text.find('\n') + 1, end = text.find('\n', start);
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    b.erase(b.begin() + std::ptrdiff_t(start), b.begin() + std::ptrdiff_t(end));
    b.insert(b.begin() + std::ptrdiff_t(start), size.begin(), size.end());
  }
  return b;
}

// Peak resident memory of a child helper that serves one request.
long peakMiB(const std::string& line) {
  const fs::path input = fs::temp_directory_path() / ("tapwright-line-" + std::to_string(getpid()));
  std::ofstream(input) << line << "\n";
  pid_t child = fork();
  if (child == 0) {
    int fd = open(input.c_str(), O_RDONLY);
    dup2(fd, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(TAPWRIGHT_BINARY, TAPWRIGHT_BINARY, nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  fs::remove(input);
  return usage.ru_maxrss / 1024;
}

TEST(OcrCorpus, ImagesClaimingTooManyPixelsAreRefusedBeforeTheyCostMemory) {
  // Files small in bytes that decode to 20000 x 20000 pixels (400 million).
  const std::string decodeMessage = R"({"id":1,"ok":false,"error":"Could not decode the image for OCR."})";
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  for (const std::string format : {"png", "jpg", "gif", "bmp", "tiff", "pgm"}) {
    Bytes bytes = withClaimedSize(claimingSize(format, 64, 64), format, 20000, 20000);
    ASSERT_FALSE(bytes.empty()) << format;
    std::string line = ocrRequest(bytes, 1);
    EXPECT_EQ(json::parse(helper.request(line)), json::parse(decodeMessage)) << format;
    EXPECT_LT(peakMiB(line), 300) << format;
  }
}

}  // namespace
}  // namespace tapwright::testing
