/*
 * Runs the JSON writer beside nlohmann's dump() and expects the same bytes from both, so the
 * library is the reference for escaping, number format and nesting. Cases that succeed send their
 * calls through one helper, which owns the writer and takes its finished text. Cases that fail
 * build their own writer, because they check the exception or what the writer holds after it.
 */
#include "core/json_writer.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cueloom::json {
namespace {

using nlohmann::json;

std::string written(const std::function<void(Writer&)>& body) {
  Writer w(1);  // a tiny first buffer, so that growing is exercised too
  body(w);
  return w.take();
}

TEST(JsonWriter, TextsAreEscapedExactlyAsDump) {
  // Filled byte by byte because its first character is NUL, which would end a string built from a
  // literal.
  std::string everyControl;
  for (int c = 0; c < 0x20; ++c) everyControl.push_back(static_cast<char>(c));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"plain", "Hello, world"},
      {"every C0 control", everyControl},
      {"quote and backslash", "say \"hi\" \\ bye \\\\"},
      {"slash and DEL stay", "a/b\x7f"},
      {"Chinese and emoji", "第一行\n第二行 😀 é"},
      {"NUL inside", std::string("a\0b", 3)},
      {"line and paragraph separators", "\u2028\u2029\u0085"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&](Writer& w) { w.string(c.text); }), json(c.text).dump()) << c.name;
  }
}

TEST(JsonWriter, NumbersAreFormattedExactlyAsDump) {
  // 0.0001 and 0.00001 lie on either side of dump()'s switch to exponent form ("0.0001", "1e-05");
  // 5e-324 is the smallest subnormal double.
  const double reals[] = {0.0,      -0.0,     48.0,
                          0.65,     0.1,      1.0 / 3.0,
                          1e15,     1e16,     123456789012345678.0,
                          0.0001,   0.00001,  1e-300,
                          -1.5e300, 5e-324,   std::numeric_limits<double>::max(),
                          2.0e-7,   100000.0, 17.25};
  for (const double d : reals) {
    EXPECT_EQ(written([&](Writer& w) { w.real(d); }), json(d).dump()) << d;
  }
  const int64_t integers[] = {0, -1, 42, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};
  for (const int64_t i : integers) {
    EXPECT_EQ(written([&](Writer& w) { w.integer(i); }), json(i).dump()) << i;
  }
}

TEST(JsonWriter, NestedContainersMatchDump) {
  const std::string out = written([](Writer& w) {
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.endArray();
    w.key("b");
    w.beginObject();
    w.endObject();
    w.key("c");
    w.beginArray();
    w.integer(1);
    w.beginObject();
    w.key("x");
    w.boolean(false);
    w.key("y");
    w.boolean(true);
    w.endObject();
    w.string("z");
    w.real(2.5);
    w.endArray();
    w.endObject();
  });
  // nlohmann's default object sorts its keys, so the calls above must write a, b, c and x, y in
  // that order for the texts to be equal.
  const json tree = {
      {"a", json::array()}, {"b", json::object()}, {"c", {1, {{"x", false}, {"y", true}}, "z", 2.5}}};
  EXPECT_EQ(out, tree.dump());
}

TEST(JsonWriter, FailsAsDumpDoesOnInvalidText) {
  // In order: a byte that UTF-8 does not use, a sequence cut short, an encoded surrogate, an
  // overlong form, and a code point above U+10FFFF.
  const std::string invalid[] = {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf", "ok\xf4\x90\x80\x80"};
  for (const std::string& text : invalid) {
    std::string expected;
    try {
      (void)json(text).dump();
      ADD_FAILURE() << "dump accepted invalid text";
    } catch (const json::type_error& e) {
      expected = e.what();
    }
    Writer w;
    try {
      w.string(text);
      ADD_FAILURE() << "writer accepted invalid text";
    } catch (const json::type_error& e) {
      EXPECT_EQ(e.id, 316);
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

TEST(JsonWriter, RefusesNonFiniteReals) {
  for (const double d :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    // Here the writer departs from dump(), which writes null for such values. The empty text
    // afterwards shows that the refusal comes before any byte is added.
    Writer w;
    EXPECT_THROW(w.real(d), json::type_error) << d;
    EXPECT_EQ(w.take(), "");
  }
}

}  // namespace
}  // namespace cueloom::json
