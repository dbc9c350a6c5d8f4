// What the session recorder keeps of a message of any bytes: leaving out long
// base64 never lengthens it, and of a message that is JSON no "text" string
// survives unless typed text is to be recorded.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "trace/step_summary.h"
#include "trace/trace_text.h"

namespace {

bool onlyCounted(const nlohmann::json& value) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "text" && member.is_string()) {
        const std::string& text = member.get_ref<const std::string&>();
        if (text.rfind("<", 0) != 0 || text.find(" characters, not recorded>") == std::string::npos) return false;
      } else if (!onlyCounted(member)) {
        return false;
      }
    }
  } else if (value.is_array()) {
    for (const auto& element : value)
      if (!onlyCounted(element)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string shorter = tapwright::withoutLongBase64(input);
  if (shorter.size() > input.size()) std::abort();
  tapwright::StepSummary summary = tapwright::summariseStep(shorter, shorter, false, false);
  // The line protocol spares no "text": what is kept of a JSON line has none.
  auto kept = nlohmann::json::parse(summary.request, nullptr, false);
  if (!kept.is_discarded() && !onlyCounted(kept)) std::abort();
  tapwright::summariseStep(shorter, std::nullopt, true, false);
  return 0;
}
