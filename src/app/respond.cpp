#include "app/respond.h"

#include <unistd.h>

#include <cerrno>

namespace tapwright {

void respond(int fd, const JsonObject& reply) {
  thread_local std::string line;
  line.clear();
  writeJson(line, reply);
  line += '\n';
  // One write normally carries the whole line; a pipe may take a large reply in
  // parts, and the rest follows before anything else is written.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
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
