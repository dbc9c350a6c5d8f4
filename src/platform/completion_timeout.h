// A platform completion that did not come within the time the caller allowed.
// The caller turns it into its own message; the platform only says that the
// wait ran out.
#pragma once

#include <exception>

namespace tapwright {

class CompletionTimeout : public std::exception {
 public:
  const char* what() const noexcept override { return "The platform did not complete in time."; }
};

}  // namespace tapwright
