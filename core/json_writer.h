// A streaming JSON writer whose output is byte for byte nlohmann's compact dump() of the same tree.
//
// Records written after every change of the application are too large to build as a tree each time;
// this writer appends straight to a string instead. nlohmann keeps object members in a std::map, so a
// dumped object lists its keys in ascending byte order: the caller writes keys in that order. Texts are
// escaped as nlohmann escapes them (\b \t \n \f \r \" \\, other controls as \u00xx, everything else
// unchanged), reals are formatted by nlohmann's own number formatter, and the same errors are thrown:
// invalid UTF-8 fails with nlohmann's type_error 316, a non-finite real with type_error 302.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cueloom::json {

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next member; keys of one object must come in ascending byte order.
  void key(std::string_view name);

  void integer(int64_t value);
  void real(double value);
  void boolean(bool value);
  void string(std::string_view value);

 private:
  void separate() {
    if (needsComma_) out_.push_back(',');
  }
  void escaped(std::string_view text);

  std::string& out_;
  bool needsComma_ = false;
};

}  // namespace cueloom::json
