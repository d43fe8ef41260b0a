// The error by which a cancelled job ends. It is deliberately not a ConversionError: callers that
// catch the program's own failures must let a cancellation pass, and the model shows its own text.
#pragma once

#include <exception>

namespace cueloom {

class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override { return "操作已取消。"; }
};

}  // namespace cueloom
