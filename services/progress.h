// The progress callback of long work: reports one progress text, from the work's thread (any thread).
#pragma once

#include <functional>
#include <string>

namespace cueloom {

using Progress = std::function<void(const std::string& text)>;

}  // namespace cueloom
