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
#include "platform/image/image_decoding.h"
#include "platform/image/png.h"
#include "platform/tesseract/text_regions.h"
#include "platform/x11/x11_platform.h"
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
    return image::decodePng(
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
  const Bytes png = *image::encodePng(image::Bitmap(40000, 200, image::ChannelOrder::Rgba, strip));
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

TEST(OcrCorpus, ARowOfLoneLettersWiderThanTheEngineTakesIsReadLetterByLetter) {
  // 1500 small lone letters 26 pixels apart on a strip 40000 wide: a row of
  // keys to the recogniser, which sets them side by side at twice their
  // size and more, wider together than Tesseract's 32767.
  const auto letter = image::decodePng(
      render({"-size", "30x40", "xc:white", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              "-pointsize", "14", "-gravity", "center", "-annotate", "+0+0", "k"}));
  ASSERT_TRUE(letter);
  std::vector<std::uint8_t> strip(std::size_t{40000} * 40 * 4, 255);
  for (int x = 0; x < 39000; x += 26)
    for (int y = 0; y < 40; ++y)
      std::copy(letter->row(y) + 2 * 4, letter->row(y) + 28 * 4,
                strip.data() + (std::size_t(y) * 40000 + x) * 4);
  const Bytes png = *image::encodePng(image::Bitmap(40000, 40, image::ChannelOrder::Rgba, strip));
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  json reply = json::parse(helper.request(ocrRequest(png, 1)));
  ASSERT_EQ(reply["ok"], true) << reply.dump().substr(0, 2000);
  int letters = 0;
  for (const json& e : reply["elements"]) letters += e["label"] == "k";
  EXPECT_GE(letters, 1200) << reply.dump().substr(0, 2000);
}

// A file of `format` that claims `width` x `height`: a real small image's
// header with its size changed (and checksums made right where there are any).
Bytes claimingSize(const std::string& format, std::uint32_t width, std::uint32_t height) {
  const fs::path out =
      fs::temp_directory_path() / ("tapwright-claim-" + std::to_string(getpid()) + "." + format);
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " xc:white -type TrueColor -compress " + (format == "tiff" ? "zip" : "none") +
                              " -define tiff:endian=lsb -define webp:lossless=true '" + out.string() + "'";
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
  } else if (format == "webp") {
    // Lossless ("VP8L"): 14 bits of width - 1, then 14 of height - 1, after
    // the signature byte at 20; a side is at most 16384.
    std::uint32_t bits = b[21] | b[22] << 8 | b[23] << 16 | std::uint32_t(b[24]) << 24;
    bits = (bits & 0xF0000000u) | (width - 1) | (height - 1) << 14;
    putLe(b, 21, bits, 4);
  } else if (format == "jp2") {
    // The image header box (height, then width) and the code stream's SIZ
    // marker (image size, then tile size after the image offset).
    const std::string text(b.begin(), b.end());
    const std::size_t ihdr = text.find("ihdr") + 4, siz = text.find("\xFF\x51") + 6;
    putBe32(b, ihdr, height);
    putBe32(b, ihdr + 4, width);
    putBe32(b, siz, width);
    putBe32(b, siz + 4, height);
    putBe32(b, siz + 16, width);
    putBe32(b, siz + 20, height);
  } else if (format == "pgm") {
    const std::string text(b.begin(), b.end());
    const std::size_t start = text.find('\n') + 1, end = text.find('\n', start);
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    b.erase(b.begin() + std::ptrdiff_t(start), b.begin() + std::ptrdiff_t(end));
    b.insert(b.begin() + std::ptrdiff_t(start), size.begin(), size.end());
  }
  return b;
}

// What a helper started for one request replies, and its peak resident memory.
struct Served {
  std::string reply;
  long peakMiB = 0;
};
Served serveOnce(const std::string& line) {
  const std::string stem = "tapwright-once-" + std::to_string(getpid());
  const fs::path input = fs::temp_directory_path() / (stem + ".in"),
                 output = fs::temp_directory_path() / (stem + ".out");
  std::ofstream(input) << line << "\n";
  pid_t child = fork();
  if (child == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    unsetenv("DISPLAY");
    execl(TAPWRIGHT_BINARY, TAPWRIGHT_BINARY, nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::ifstream replies(output);
  Served served;
  std::getline(replies, served.reply);
  served.peakMiB = usage.ru_maxrss / 1024;
  fs::remove(input);
  fs::remove(output);
  return served;
}

long peakMiB(const std::string& line) { return serveOnce(line).peakMiB; }

TEST(OcrCorpus, ImagesClaimingTooManyPixelsAreRefusedBeforeTheyCostMemory) {
  // Files small in bytes that decode to 20000 x 20000 pixels (400 million),
  // or 16000 x 16000 (256 million) where the format has no room for more.
  const std::string decodeMessage = R"({"id":1,"ok":false,"error":"Could not decode the image for OCR."})";
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  for (const std::string format : {"png", "jpg", "gif", "bmp", "tiff", "pgm", "webp", "jp2"}) {
    const std::uint32_t side = format == "webp" ? 16000 : 20000;
    Bytes bytes = withClaimedSize(claimingSize(format, 64, 64), format, side, side);
    ASSERT_FALSE(bytes.empty()) << format;
    std::string line = ocrRequest(bytes, 1);
    EXPECT_EQ(json::parse(helper.request(line)), json::parse(decodeMessage)) << format;
    EXPECT_LT(peakMiB(line), 300) << format;
  }
}

// A grey PNG of `width` x `height` (pixels rows packed), compressed fast.
Bytes greyPng(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> filtered;
  filtered.reserve(pixels.size() + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    filtered.push_back(0);
    filtered.insert(filtered.end(), pixels.begin() + std::ptrdiff_t(y) * width,
                    pixels.begin() + std::ptrdiff_t(y + 1) * width);
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  Bytes idat(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  idat.resize(
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), idat.data(), idat.size()));
  libdeflate_free_compressor(compressor);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    Bytes c(4, 0);
    putBe32(c, 0, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    c.resize(c.size() + 4);
    putBe32(c, c.size() - 4, libdeflate_crc32(0, c.data() + 4, data.size() + 4));
    png.insert(png.end(), c.begin(), c.end());
  };
  Bytes header(13, 0);
  putBe32(header, 0, width);
  putBe32(header, 4, height);
  header[8] = 8;  // eight-bit grey, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

TEST(OcrCorpus, AHundredMillionPixelPageIsReadWithinItsMemory) {
  // 10000 x 10000 pixels in well under 10 MB: words far apart on white.
  constexpr std::uint32_t kSide = 10000;
  std::vector<std::uint8_t> page(std::size_t{kSide} * kSide, 255);
  struct Word {
    std::string text;
    int points;
    std::uint32_t x, y;
  };
  const std::vector<Word> placed = {
      {"Bluetooth", 80, 300, 300}, {"Battery", 60, 8000, 9500}, {"Privacy", 40, 4000, 5000}};
  for (const Word& word : placed) {
    auto tile = image::decodePng(
        render({"-size", "600x200", "xc:white", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                "-pointsize", std::to_string(word.points), "-gravity", "NorthWest", "-annotate", "+0+20",
                word.text}));
    ASSERT_TRUE(tile);
    for (std::uint32_t y = 0; y < 200; ++y)
      for (std::uint32_t x = 0; x < 600; ++x)
        page[std::size_t(word.y + y) * kSide + word.x + x] = tile->row(y)[x * 4];
  }
  const Bytes png = greyPng(page, kSide, kSide);
  ASSERT_LT(png.size(), 10u << 20);
  const Served served = serveOnce(ocrRequest(png, 1));
  const json reply = json::parse(served.reply);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  std::map<std::string, json> found;
  for (const json& e : reply["elements"]) found[e["label"].get<std::string>()] = e;
  for (const Word& word : placed) {
    ASSERT_TRUE(found.count(word.text)) << word.text << " in " << reply.dump();
    EXPECT_NEAR(found[word.text]["x"].get<double>(), word.x, 8) << word.text;
  }
  EXPECT_LT(served.peakMiB, 300);
}

TEST(OcrCorpus, APatternAcrossAHugePageStaysWithinTheMemoryBound) {
  // A one-pixel checkerboard over 10000 x 10000 pixels: strokes everywhere,
  // so the whole page is one stretch of "text" for the engine.
  constexpr std::uint32_t kSide = 10000;
  std::vector<std::uint8_t> page(std::size_t{kSide} * kSide);
  for (std::size_t y = 0; y < kSide; ++y)
    for (std::size_t x = 0; x < kSide; ++x) page[y * kSide + x] = (x + y) % 2 ? 0 : 255;
  const Bytes png = greyPng(page, kSide, kSide);
  ASSERT_LT(png.size(), 10u << 20);
  const Served served = serveOnce(ocrRequest(png, 1));
  EXPECT_EQ(json::parse(served.reply)["ok"], true) << served.reply;
  EXPECT_LT(served.peakMiB, 300);
}

}  // namespace
}  // namespace tapwright::testing
