/*
 * Checks lineReaderModel against small trained-data files built in memory. trainedData lays out a
 * table and its components, the fixture puts the bytes on disk because the function takes a path,
 * and componentsOf parses the returned model back. Results are thus compared by component index
 * and content rather than by raw bytes.
 */
#include "platform/tesseract/latin_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace tapwright::ocr {
namespace {

// Low byte first; a -1 cast to 64 bits comes out as eight 0xFF bytes, the mark of an absent
// component.
void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A trained-data file of 24 components holding the given ones.
std::string trainedData(const std::map<int, std::string>& components, int count = 24) {
  std::string out;
  put(out, static_cast<std::uint32_t>(count), 4);
  // Offsets count from the start of the file, so with 24 components the first one lies at 4 + 24 *
  // 8 = 196.
  std::int64_t next = 4 + count * 8;
  for (int i = 0; i < count; ++i) {
    const auto it = components.find(i);
    put(out, static_cast<std::uint64_t>(it == components.end() ? -1 : next), 8);
    if (it != components.end()) next += static_cast<std::int64_t>(it->second.size());
  }
  // The map iterates by ascending index, the same order in which the offsets were handed out
  // above.
  for (const auto& [index, bytes] : components) out += bytes;
  return out;
}

// The components of a trained-data file, read back.
std::map<int, std::string> componentsOf(const std::string& file) {
  std::map<int, std::string> out;
  // Only the low byte of the count is read, which is enough for counts up to 255.
  const auto count = static_cast<int>(static_cast<unsigned char>(file[0]));
  std::vector<std::int64_t> offsets;
  for (int i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v |= std::uint64_t{static_cast<unsigned char>(file[4 + i * 8 + b])} << (8 * b);
    offsets.push_back(static_cast<std::int64_t>(v));
  }
  for (int i = 0; i < count; ++i) {
    if (offsets[i] < 0) continue;
    std::int64_t end = static_cast<std::int64_t>(file.size());
    // Absent entries are skipped: with 19 left out, component 18 ends where 20 starts.
    for (int j = i + 1; j < count; ++j)
      if (offsets[j] >= 0) {
        end = offsets[j];
        break;
      }
    out[i] = file.substr(static_cast<std::size_t>(offsets[i]), static_cast<std::size_t>(end - offsets[i]));
  }
  return out;
}

class LineReaderModel : public ::testing::Test {
 protected:
  std::string write(const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is used. Each call replaces the previous content.
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_;
  }
  void TearDown() override { unlink(path_.c_str()); }
  std::string path_ = ::testing::TempDir() + "model-" + std::to_string(getpid()) + ".traineddata";
};

TEST_F(LineReaderModel, KeepsTheLineReaderAndLeavesOutTheWordListAndTheLegacyEngine) {
  const std::string file = trainedData({{0, "config"},
                                        {3, "legacy templates"},
                                        {7, "legacy words"},
                                        {17, "network"},
                                        {18, "punct"},
                                        {19, std::string(5000, 'w')},
                                        {20, "numbers"},
                                        {21, "charset"},
                                        {22, "recoder"},
                                        {23, "5.0"}});
  const std::optional<std::string> model = lineReaderModel(write(file));
  ASSERT_TRUE(model);
  // Equality also shows that the offsets were rewritten: without components 3 and 7 the network
  // moves from byte 230 to 202.
  EXPECT_EQ(componentsOf(*model), (std::map<int, std::string>{{0, "config"},
                                                             {17, "network"},
                                                             {18, "punct"},
                                                             {20, "numbers"},
                                                             {21, "charset"},
                                                             {22, "recoder"},
                                                             {23, "5.0"}}));
}

TEST_F(LineReaderModel, RefusesWhatIsNoModelOfTheLineReader) {
  const std::string good = trainedData({{17, "network"}, {21, "charset"}});
  std::string offsetPastTheEnd = good;
  // The network's offset becomes 0xFFF0 = 65520 in a file of 210 bytes.
  offsetPastTheEnd[4 + 17 * 8] = static_cast<char>(0xF0);
  offsetPastTheEnd[4 + 17 * 8 + 1] = static_cast<char>(0xFF);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a table cut short", good.substr(0, 40)},
      {"a count of zero", trainedData({}, 0)},
      {"a count no file has", std::string("\xFF\xFF\x00\x00", 4) + std::string(64, '\0')},
      {"no network", trainedData({{0, "config"}, {21, "charset"}})},
      {"a file older than the line reader", trainedData({{0, "config"}, {3, "templates"}}, 16)},
      {"a component past the end", offsetPastTheEnd},
  };
  // The 16-entry table is refused because it has no index 17, where the network would be.
  for (const auto& c : cases) EXPECT_FALSE(lineReaderModel(write(c.bytes))) << c.what;
  EXPECT_FALSE(lineReaderModel("/nonexistent/Latin.traineddata"));
}

}  // namespace
}  // namespace tapwright::ocr
