#include "app/respond.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/json_text.h"

namespace tapwright {

void writeWhole(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void respond(int fd, const JsonObject& reply, SessionTrace* trace) {
  thread_local std::string line;
  line.clear();
  try {
    writeJson(line, reply);
    line += '\n';
  } catch (const std::bad_alloc&) {
    std::string().swap(line);  // whatever it grew to
    throw;
  }
  if (trace) trace->replying(std::string_view(line).substr(0, line.size() - 1));
  writeWhole(fd, line);
  if (line.capacity() > (16u << 20)) std::string().swap(line);
}

void respondInPieces(int fd, std::string_view prefix, std::optional<std::string_view> echoed,
                     std::initializer_list<std::string_view> rest) {
  writeWhole(fd, prefix);
  if (echoed) {
    auto write = [](void* context, std::string_view piece) {
      writeWhole(*static_cast<int*>(context), piece);
    };
    writeCompactJson(*echoed, write, &fd);
  } else {
    writeWhole(fd, "null");
  }
  for (std::string_view piece : rest) writeWhole(fd, piece);
  writeWhole(fd, "\n");
}

FixedJsonString::FixedJsonString(std::string_view text) {
  bytes[size++] = '"';
  for (char c : text.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') bytes[size++] = '\\';
    bytes[size++] = byte < 0x20 || byte >= 0x80 ? '?' : c;
  }
  bytes[size++] = '"';
}

JsonObject successReply(JsonObject result, JsonValue id) {
  setMember(result, "id", std::move(id));
  setMember(result, "ok", true);
  return result;
}

JsonObject failureReply(JsonValue id, std::string error) {
  return JsonObject{{"id", std::move(id)}, {"ok", false}, {"error", std::move(error)}};
}

JsonObject invalidRequestReply() { return JsonObject{{"ok", false}, {"error", "Invalid JSON request."}}; }

}  // namespace tapwright
