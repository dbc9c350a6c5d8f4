// The helper's one error type: a whole sentence, which is also its printed form.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tapwright {

class HelperError : public std::exception {
 public:
  explicit HelperError(std::string description) : description_(std::move(description)) {}
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string description_;
};

}  // namespace tapwright
