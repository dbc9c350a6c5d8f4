#include "app/respond.h"

#include <unistd.h>

#include <cerrno>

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

void respond(int fd, const JsonObject& reply) {
  thread_local std::string line;
  line.clear();
  writeJson(line, reply);
  line += '\n';
  writeWhole(fd, line);
  if (line.capacity() > (16u << 20)) std::string().swap(line);
}

JsonObject successReply(JsonObject result, JsonValue id) {
  setMember(result, "id", std::move(id));
  setMember(result, "ok", true);
  return result;
}

JsonObject failureReply(JsonValue id, std::string error) {
  return JsonObject{{"id", std::move(id)}, {"ok", false}, {"error", std::move(error)}};
}

JsonObject invalidRequestReply() {
  return JsonObject{{"ok", false}, {"error", "Invalid JSON request."}};
}

}  // namespace tapwright
