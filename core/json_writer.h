// A streaming JSON writer whose output is byte for byte nlohmann's compact dump() of the same tree.
//
// Records written after every change of the application are too large to build as a tree each time;
// this writer appends straight to a buffer instead. nlohmann keeps object members in a std::map, so a
// dumped object lists its keys in ascending byte order: the caller writes keys in that order. Texts are
// escaped as nlohmann escapes them (\b \t \n \f \r \" \\, other controls as \u00xx, everything else
// unchanged), reals are formatted by nlohmann's own number formatter, and the same errors are thrown:
// invalid UTF-8 fails with nlohmann's type_error 316, a non-finite real with type_error 302.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cueloom::json {

class Writer {
 public:
  // `expectedSize` is a hint for the first allocation.
  explicit Writer(size_t expectedSize = 256);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next member, written as it stands: a plain name with nothing to escape (the
  // program's own field names). Keys of one object must come in ascending byte order.
  template <size_t N>
  void key(const char (&name)[N]) {
    separate();
    char* out = reserve(N + 2);
    *out = '"';
    __builtin_memcpy(out + 1, name, N - 1);  // a constant size: no library call
    out[N] = '"';
    out[N + 1] = ':';
    used_ += N + 2;
    needsComma_ = false;
  }

  void integer(int64_t value);
  void real(double value);
  void boolean(bool value);
  void string(std::string_view value);

  // The text written so far; the writer is empty afterwards.
  std::string take();

 private:
  // Room for `n` more bytes at the write position.
  char* reserve(size_t n) {
    if (buffer_.size() - used_ < n) grow(n);
    return buffer_.data() + used_;
  }
  void grow(size_t n);
  void put(char c) { *reserve(1) = c, ++used_; }
  void separate() {
    if (needsComma_) put(',');
  }
  void escaped(std::string_view text);

  std::string buffer_;  // sized ahead of `used_`, the bytes written
  size_t used_ = 0;
  bool needsComma_ = false;
};

}  // namespace cueloom::json
