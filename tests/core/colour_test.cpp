/*
 * Pins how colour texts of four numbers are read and written. Each reading row goes through
 * colourComponents, which gives nothing for a refused text, and through colourOrWhite, which must
 * then give 1 1 1 1. The writing checks compare exact texts and end by feeding one back to the
 * reader, so both directions have to agree.
 */
#include "core/colour.h"

#include <optional>

#include <gtest/gtest.h>

namespace cueloom {
namespace {

TEST(ColourComponents, ReadsFourNumbersBetweenBlanksAndSkipsTheRest) {
  constexpr ColourComponents red{1, 0, 0, 1};
  struct Case {
    const char* name;
    const char* text;
    std::optional<ColourComponents> expected;
  };
  // A word that is no number is dropped and not counted: "1 0,5 0 0 1" loses 0,5 and leaves red.
  // An infinite value is not dropped that way, or "1 0 0 1 inf" would pass as red.
  const Case cases[] = {
      {"four numbers", "1 0 0 1", red},
      {"runs of blanks between and around", "  1   0 0    1  ", red},
      {"a word among them is skipped", "1 0 red 0 1", red},
      {"the platform's number forms", "+1 .0 0e0 1.", red},
      {"fractions", "0.25 0.5 0.75 0.65", ColourComponents{0.25, 0.5, 0.75, 0.65}},
      {"outside 0 to 1 taken as they are", "2 -1 0.5 1", ColourComponents{2, -1, 0.5, 1}},
      {"three numbers", "1 0 0", std::nullopt},
      {"five numbers", "1 0 0 1 1", std::nullopt},
      {"empty", "", std::nullopt},
      {"only blanks", "    ", std::nullopt},
      {"a word", "red", std::nullopt},
      {"tabs are no blanks", "1\t0\t0\t1", std::nullopt},
      {"infinity", "1 0 inf 1", std::nullopt},
      {"not a number", "nan 0 0 1", std::nullopt},
      {"too large for a double", "1e400 0 0 1", std::nullopt},
      {"a fifth number that is infinite", "1 0 0 1 inf", std::nullopt},
      {"a comma is no decimal point", "1 0,5 0 0 1", red},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourComponents(c.text), c.expected) << c.name;
    EXPECT_EQ(colourOrWhite(c.text), c.expected.value_or(ColourComponents{1, 1, 1, 1})) << c.name;
  }
}

TEST(ColourText, WritesTheShortestRoundTripWithAnExponentOnlyForTinyValues) {
  EXPECT_EQ(colourText({1, 0, 0, 1}), "1.0 0.0 0.0 1.0");
  EXPECT_EQ(colourText({0.5, 0.25, 128.0 / 255.0, 0.65}), "0.5 0.25 0.5019607843137255 0.65");
  EXPECT_EQ(colourText({0.00001, 0, 0, 1}), "1e-05 0.0 0.0 1.0");
  // 0.0001 keeps plain digits while 0.000099 becomes 9.9e-05, which fixes where the exponent
  // starts.
  EXPECT_EQ(colourText({0.0001, 1.0 / 65535, -0.0, 0.000099}), "0.0001 1.5259021896696422e-05 -0.0 9.9e-05");
  // What is written reads back as the same components.
  const ColourComponents picked{0.1, 1.0 / 3.0, 2.0 / 3.0, 0.999};
  EXPECT_EQ(colourComponents(colourText(picked)), picked);
}

}  // namespace
}  // namespace cueloom
