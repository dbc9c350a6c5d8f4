// Runs one request line through `handle` as the request loop would, for tests:
// the result object, or the failure thrown as the HelperError it is.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>

#include "app/handle.h"
#include "app/request.h"

namespace tapwright::testing {

class HandleRunner {
 public:
  JsonObject run(Context& context, const std::string& line) {
    buffer_ = line;
    buffer_.resize(line.size() + kRequestPadding);
    auto request = parser_.parse(buffer_.data(), line.size());
    if (!request) throw std::runtime_error("not a request: " + line);
    Handled handled = handle(context, *request);
    if (auto* failure = std::get_if<HelperError>(&handled)) throw *failure;
    return std::get<JsonObject>(std::move(handled));
  }

 private:
  RequestParser parser_;
  std::string buffer_;
};

}  // namespace tapwright::testing
