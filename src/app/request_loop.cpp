#include "app/request_loop.h"

#include <new>

#include "app/handle.h"
#include "common/helper_error.h"
#include "app/line_reader.h"
#include "app/request.h"
#include "app/respond.h"

namespace tapwright {
namespace {

JsonObject replyTo(Context& context, const Request& request) {
  JsonValue id = request.id();
  try {
    Handled handled = handle(context, request);
    if (auto* failure = std::get_if<HelperError>(&handled)) return failureReply(std::move(id), failure->description());
    return successReply(std::get<JsonObject>(std::move(handled)), std::move(id));
  } catch (const HelperError& error) {
    return failureReply(std::move(id), error.description());
  } catch (const PlatformError& error) {
    return failureReply(std::move(id), error.description());
  } catch (const std::exception& error) {
    // Not one of ours (out of memory, say): the agent still gets its reply.
    return failureReply(std::move(id), error.what());
  }
}

}  // namespace

std::optional<LoopEnd> nextLine(LineReader& reader, std::string_view& line) {
  LineReader::Status status;
  try {
    status = reader.next(line);
  } catch (const std::bad_alloc&) {
    return LoopEnd::ReadError;
  }
  if (status == LineReader::Status::End) return LoopEnd::EndOfInput;
  if (status == LineReader::Status::Error) return LoopEnd::ReadError;
  return std::nullopt;
}

LoopEnd serveRequests(Context& context, int inputFd, int outputFd) {
  LineReader reader(inputFd, kRequestPadding);
  RequestParser parser;
  for (;;) {
    std::string_view line;
    if (auto end = nextLine(reader, line)) return *end;
    JsonObject reply;
    try {
      auto request = parser.parse(line.data(), line.size());
      reply = request ? replyTo(context, *request) : invalidRequestReply();
    } catch (const std::bad_alloc&) {
      reply = invalidRequestReply();
    }
    respond(outputFd, reply);
  }
}

}  // namespace tapwright
