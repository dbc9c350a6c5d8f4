#include "app/request_loop.h"

#include <new>

#include "app/handle.h"
#include "app/line_reader.h"
#include "app/request.h"
#include "app/respond.h"
#include "common/helper_error.h"

namespace tapwright {
namespace {

JsonObject replyTo(Context& context, const Request& request) {
  JsonValue id = request.id();
  try {
    Handled handled = handle(context, request);
    if (auto* failure = std::get_if<HelperError>(&handled))
      return failureReply(std::move(id), failure->description());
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

std::optional<LoopEnd> nextLine(LineReader& reader, std::optional<std::string_view>& line) {
  LineReader::Status status;
  std::string_view text;
  try {
    status = reader.next(text);
  } catch (const std::bad_alloc&) {
    return LoopEnd::ReadError;  // not even a small buffer to read into
  }
  if (status == LineReader::Status::End) return LoopEnd::EndOfInput;
  if (status == LineReader::Status::Error) return LoopEnd::ReadError;
  line = status == LineReader::Status::TooLong ? std::nullopt : std::optional(text);
  return std::nullopt;
}

LoopEnd serveRequests(Context& context, int inputFd, int outputFd) {
  LineReader reader(inputFd, kRequestPadding);
  RequestParser parser;
  for (;;) {
    std::optional<std::string_view> line;
    if (auto end = nextLine(reader, line)) return *end;
    SessionTrace* trace = context.state.trace;
    if (trace) trace->requestArrived(line ? *line : std::string_view());
    // No memory to build a reply (an id of hundreds of megabytes, say): the
    // failure reply is written in pieces, its id straight from the line.
    std::optional<std::string_view> id;
    auto failInPieces = [&](const char* what) {
      const FixedJsonString text(what);
      respondInPieces(outputFd, R"({"id":)", id, {R"(,"ok":false,"error":)", text.view(), "}"});
    };
    if (!line) {
      failInPieces(std::bad_alloc().what());  // a line too long to hold
      continue;
    }
    try {
      if (trace) trace->workStarted();
      auto request = parser.parse(line->data(), line->size());
      if (!request) {
        respond(outputFd, invalidRequestReply(), trace);
        continue;
      }
      if (auto value = request->member("id")) id = value->span().text;
      respond(outputFd, replyTo(context, *request), trace);
    } catch (const std::bad_alloc& error) {
      failInPieces(error.what());
    }
  }
}

}  // namespace tapwright
