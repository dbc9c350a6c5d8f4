// An error a platform service reported, carried up unchanged: its description is
// the platform's own standard description of the error, printed as is.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tapwright {

class PlatformError : public std::exception {
 public:
  explicit PlatformError(std::string description) : description_(std::move(description)) {}
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string description_;
};

}  // namespace tapwright
