// The one error of the program's own checks: a finished sentence for the user, shown as it stands.
#pragma once

#include <exception>
#include <string>

namespace cueloom {

class ConversionError : public std::exception {
 public:
  explicit ConversionError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace cueloom
