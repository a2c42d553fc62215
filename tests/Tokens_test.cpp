/*
 * Pins down how text of a line is cut into tokens and how tokens become numbers. Most tests walk a
 * table whose row name goes into SCOPED_TRACE, so a failure says which case broke. LeftChars,
 * LeadingToken and TextAfterDelimiter are also checked to return views into their argument. The
 * number tests go from the strict reading of TryStrToFloat and StrToFloat, through the forgiving
 * one of TextToDouble, to the final rounding of NarrowToDouble. Their expected values rely on a
 * long double with a 64-bit mantissa and a range up to about 1.19e4932.
 */
#include "Tokens.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"

using namespace meshbridge;
using namespace std::literals;

namespace {

// The helpers return views: a result that does not lie inside its argument dangles.
bool LiesWithin(std::string_view part, std::string_view whole) {
  // An empty view has no characters that could dangle, and its pointer may be null, so where it
  // points does not matter.
  if (part.empty()) return true;
  // The library's comparison orders pointers into unrelated objects too, which the built-in <=
  // leaves unspecified; a view that points elsewhere is just such a case.
  std::less_equal<const char*> lessEqual;
  return lessEqual(whole.data(), part.data()) && lessEqual(part.data() + part.size(), whole.data() + whole.size());
}

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Tokens, LeftCharsClampsTheCount) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    std::int32_t Count;
    std::string_view Expected;
  };
  // Counts are clamped to the range from 0 to the length. The negative rows would catch a count
  // turned unsigned too early: -1 would become huge and return "abc" instead of nothing. The sv
  // suffix keeps the full length of a text with a NUL in it, where a plain literal would end at
  // the NUL.
  const std::vector<TRow> rows = {
      {"KeywordOfAVertexLine", "v 1 2", 2, "v "},
      {"CountBeyondTheLength", "v", 2, "v"},
      {"CountEqualToTheLength", "ab", 2, "ab"},
      {"OneCharacter", "f 1 2 3", 1, "f"},
      {"ZeroCount", "abc", 0, ""},
      {"NegativeCount", "abc", -1, ""},
      {"MostNegativeCount", "abc", std::numeric_limits<std::int32_t>::min(), ""},
      {"LargestCount", "abc", std::numeric_limits<std::int32_t>::max(), "abc"},
      {"EmptyText", "", 2, ""},
      {"EmbeddedNul", "a\0b"sv, 2, "a\0"sv},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string_view result = LeftChars(row.Text, row.Count);
    EXPECT_EQ(result, row.Expected);
    EXPECT_TRUE(LiesWithin(result, row.Text));
  }
}

TEST(Tokens, LeadingTokenSkipsLeadingDelimitersAndNeedsOneAfterTheToken) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    std::string_view Delimiter;
    std::string_view Expected;
  };
  // A token counts only when a delimiter closes it, so "3" yields nothing while "1 2 3 " yields
  // "1"; callers have to end their text with one. In "x1aab2" the first "a" at index 2 starts no
  // "ab", but the next one does, giving "x1a"; a search that skipped both letters after the failed
  // match would miss it.
  const std::vector<TRow> rows = {
      {"FirstOfSeveral", "1 2 3 ", " ", "1"},
      {"AfterARunOfSpaces", "   1 2 ", " ", "1"},
      {"NoDelimiterAfterTheToken", "3", " ", ""},
      {"NoDelimiterAfterSkippedOnes", "   3", " ", ""},
      {"OnlyDelimiters", "   ", " ", ""},
      {"EmptyText", "", " ", ""},
      {"TokenUpToTheFirstOfARun", "12  3", " ", "12"},
      {"OtherOneCharacterDelimiter", "//7/8", "/", "7"},
      {"CaseSensitive", "1X2x", "x", "1X2"},
      {"TabIsNoSpace", "\t1 2", " ", "\t1"},
      // Only a one-character delimiter can match at the front, so nothing is skipped here.
      {"LongDelimiterAtTheFrontIsNotSkipped", "abab1ab", "ab", ""},
      {"LongDelimiter", "x1ab2", "ab", "x1"},
      {"LongDelimiterOverlappingItsOwnStart", "x1aab2", "ab", "x1a"},
      {"LongDelimiterOnlyPartlyPresent", "x1a", "ab", ""},
      {"EmptyDelimiterIsNeverFound", "1 2", "", ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string_view result = LeadingToken(row.Text, row.Delimiter);
    // The empty result covers both no token and a token that is not closed; LeadingToken gives no
    // way to tell these apart.
    EXPECT_EQ(result, row.Expected);
    EXPECT_TRUE(LiesWithin(result, row.Text));
  }
}

TEST(Tokens, TextAfterDelimiterDropsUpToTheFirstDelimiter) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    std::string_view Delimiter;
    std::string_view Expected;
  };
  // Where the delimiter is missing the text comes back whole, unlike LeadingToken, which returns
  // nothing then. A loop that cuts until the text is empty therefore needs a delimiter at the end:
  // "3 " shrinks to "", but "3" would stay "3" for good. The delimiter is matched anywhere, not
  // just at a token's start: "n " in "1 vn 2" is found at index 3 and leaves "2".
  const std::vector<TRow> rows = {
      {"RestAfterTheFirstToken", "1 2 3 ", " ", "2 3 "},
      {"OnlyTheLeadingSpaceGoes", " 1 2 ", " ", "1 2 "},
      {"OnlyTheFirstOfARunGoes", "1  2", " ", " 2"},
      {"NoDelimiterLeavesTheText", "3", " ", "3"},
      {"DelimiterAtTheEnd", "3 ", " ", ""},
      {"EmptyText", "", " ", ""},
      {"KeywordDelimiter", "v 1 2 3 ", "v ", "1 2 3 "},
      {"KeywordDelimiterInsideTheText", "1 vn 2", "n ", "2"},
      {"KeywordDelimiterNotPresent", "vt 1 2", "v ", "vt 1 2"},
      {"KeywordDelimiterCutAtTheEnd", "1 v", "v ", "1 v"},
      {"LongDelimiterOverlappingItsOwnStart", "xaab1", "ab", "1"},
      {"CaseSensitive", "V 1 v 2", "v ", "2"},
      {"EmptyDelimiterIsNeverFound", "1 2", "", "1 2"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string_view result = TextAfterDelimiter(row.Text, row.Delimiter);
    EXPECT_EQ(result, row.Expected);
    EXPECT_TRUE(LiesWithin(result, row.Text));
  }
}

// The two helpers treat a leading space differently: LeadingToken skips it, TextAfterDelimiter
// stops right behind it. Taking turns over " 1 2 3 " thus gives 1, 1, 2, 3, and a caller that
// wants each number once has to remove the leading space first.
TEST(Tokens, AlternatingTokenAndRestReadsATokenAfterALeadingSpaceTwice) {
  std::string_view rest = " 1 2 3 ";
  EXPECT_EQ(LeadingToken(rest, " "), "1");
  // Drops the leading space alone, since nothing stands before the first delimiter; the "1" just
  // read is still there.
  rest = TextAfterDelimiter(rest, " ");
  EXPECT_EQ(rest, "1 2 3 ");
  EXPECT_EQ(LeadingToken(rest, " "), "1");
  rest = TextAfterDelimiter(rest, " ");
  EXPECT_EQ(rest, "2 3 ");
  EXPECT_EQ(LeadingToken(rest, " "), "2");
  rest = TextAfterDelimiter(rest, " ");
  EXPECT_EQ(LeadingToken(rest, " "), "3");
  // The space after the 3 is the last delimiter, so the rest is now empty and the next token is
  // too.
  rest = TextAfterDelimiter(rest, " ");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(LeadingToken(rest, " "), "");
}

// CornerNumber reads what FirstInteger reads, and says whether the field wrote it plainly
TEST(Tokens, FirstIntegerAndCornerNumberReadTheFirstRunOfDigits) {
  struct TRow {
    const char* Name;
    std::string_view Token;
    std::int32_t Expected;
    bool Plain;  // a sign and digits, alone or before a "/"
  };
  // A run of digits beyond 2147483647 gives 0 rather than a wrapped value: 4294967297 is 2^32 + 1
  // and 18446744073709551617 is 2^64 + 1, and both would wrap to 1. Plain speaks of the form and
  // not of the range, so it stays true for these, and it is what separates "0" from "abc", which
  // both read as 0. In "\0005" the octal escape ends after three digits, leaving a NUL and a "5";
  // the "4" is spelled \x34 because a hexadecimal escape would swallow a digit written after it.
  const std::vector<TRow> rows = {
      {"VertexTextureNormal", "12/5/7", 12, true},
      {"VertexNoTextureNormal", "12//7", 12, true},
      {"RunAfterASlash", "/5", 5, false},
      {"MinusPlaysNoPart", "-3", 3, true},
      {"PlusPlaysNoPart", "+5", 5, true},
      {"LeadingZeros", "007", 7, true},
      {"LettersAround", "x12y34", 12, false},
      {"StopsAtThePoint", "3.5", 3, false},
      {"StopsAtTheExponent", "1e5", 1, false},
      {"LeadingSpace", " 7", 7, false},
      {"StopsAtASpace", "1 2", 1, false},
      {"HexadecimalIsNotRead", "0x1F", 0, false},
      {"Zero", "0", 0, true},
      {"NoDigits", "abc", 0, false},
      {"EmptyToken", "", 0, false},
      {"OnlyAPoint", ".", 0, false},
      {"BytesAboveAsciiAreNoDigits", "\xB2\xD9\xA3\x34", 4, false},
      {"NulIsNoEnd", "\0005"sv, 5, false},
      {"LargestValue", "2147483647", 2147483647, true},
      {"LargestValueWithLeadingZeros", "00000000002147483647", 2147483647, true},
      {"OneBeyondTheLargest", "2147483648", 0, true},
      {"MinusBeyondTheLargest", "-2147483648", 0, true},
      {"ElevenNines", "99999999999", 0, true},
      {"WrapsTo32Bits", "4294967297", 0, true},
      {"WrapsTo64Bits", "18446744073709551617", 0, true},
      {"ManyDigits", "123456789012345678901234567890", 0, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FirstInteger(row.Token), row.Expected);
    // Starts from the wrong answer, so the check below fails if CornerNumber leaves the flag
    // untouched.
    bool plain = !row.Plain;
    EXPECT_EQ(CornerNumber(row.Token, plain), row.Expected);
    EXPECT_EQ(plain, row.Plain);
  }
}

TEST(Tokens, TryStrToFloatReadsTheNumberForm) {
  struct TRow {
    const char* Name;
    // Owns its characters, because some rows build their text at run time and a view of that
    // temporary would dangle.
    std::string Text;
    std::optional<long double> Expected;
    // relative; 0 asks for the exact extended value
    long double Tolerance = 0;
  };
  // A lone point passes as a zero mantissa, yet a lone sign or a bare exponent does not. The
  // exponent is refused once it has reached 500 and another digit follows: "1e5000" stops at 500
  // with a 0 to come, while "1.1e4932" is at 493 before its last digit and passes. "1e4999" gets
  // by this rule as well, from 499, but its value exceeds the extended range, so it has no value
  // either. Leading zeros of the exponent do not bring it nearer to 500.
  const std::vector<TRow> rows = {
      {"Integer", "5", 5.0L},
      {"PointWithoutFraction", "5.", 5.0L},
      {"FractionWithoutInteger", ".5", 0.5L},
      {"LonePoint", ".", 0.0L},
      {"LonePointWithExponent", ".e5", 0.0L},
      {"Negative", "-2.25e3", -2250.0L},
      {"Plus", "+7", 7.0L},
      {"UpperCaseExponent", "1.5E+2", 150.0L},
      {"NegativeExponent", "25e-2", 0.25L},
      {"ExponentWithoutDigits", "1e", 1.0L},
      {"ExponentSignWithoutDigits", "1E-", 1.0L},
      {"ExponentAfterThePoint", "1.e1", 10.0L},
      {"SpacesAround", "  -1.5e1  ", -15.0L},
      {"LeadingZeros", "00012", 12.0L},
      {"ThousandLeadingZeros", std::string(1000, '0') + "1", 1.0L},
      {"ExponentWithLeadingZeros", "1e00000000000000000002", 100.0L},
      // One division by the exact power of ten: multiplying by a rounded tenth gives other values.
      {"OneTenth", "0.1", 1.0L / 10},
      {"NineTenths", "0.9", 9.0L / 10},
      {"FiveThousandths", "0.005", 5.0L / 1000},
      {"NineteenDigitsAreExact", "12345678901234567890", 12345678901234567890.0L},
      // Digit by digit as value * 10 + digit; a correctly rounded reading ends in ...ca1.
      {"DigitByDigitBeyondTheMantissa", "1986217978770841555085", 0xd.7589f908434bca2p+67L},
      {"ExponentBelowTheLimit", "1e0499", 1e499L, 1e-16L},
      {"ExponentReachingTheLimit", "1e500", 1e500L, 1e-16L},
      {"NegativeExponentBelowTheLimit", "1e-0499", 1e-499L, 1e-16L},
      {"NearTheExtendedLimit", "1.1e4932", 1.1e4932L, 1e-16L},
      {"ManyDigitsBeyondTheDoubleRange", "1" + std::string(400, '0'), 1e400L, 1e-16L},
      {"EmptyText", "", std::nullopt},
      {"OnlySpaces", "   ", std::nullopt},
      {"LoneSign", "-", std::nullopt},
      {"LoneSignAndPoint", "+.", 0.0L},
      {"ExponentWithoutMantissa", "e5", std::nullopt},
      {"TwoSigns", "+-1", std::nullopt},
      {"SpaceAfterTheSign", "- 1", std::nullopt},
      {"SpaceBeforeTheExponent", "1 e5", std::nullopt},
      {"TwoExponentSigns", "1e+-5", std::nullopt},
      {"TwoPoints", "1.2.3", std::nullopt},
      {"Comma", "1,5", std::nullopt},
      {"SpaceInside", "1 2", std::nullopt},
      {"LeadingTab", "\t1", std::nullopt},
      {"TrailingTab", "1\t", std::nullopt},
      {"TrailingLineBreak", "1\n", std::nullopt},
      {"TrailingNul", "1\0"s, std::nullopt},
      {"TrailingLetter", "1.5abc", std::nullopt},
      {"Infinity", "inf", std::nullopt},
      {"InfinityWord", "Infinity", std::nullopt},
      {"NotANumber", "nan", std::nullopt},
      {"Hexadecimal", "0x10", std::nullopt},
      {"HexadecimalFloat", "0x1p3", std::nullopt},
      {"DigitAfterTheExponentReached500", "1e5000", std::nullopt},
      {"NegativeDigitAfterTheExponentReached500", "1e-5000", std::nullopt},
      {"ExponentBeyondTheExtendedRange", "1e4999", std::nullopt},
      {"BeyondTheExtendedRange", "1.2e4932", std::nullopt},
      {"DigitsBeyondTheExtendedRange", "1" + std::string(5000, '0'), std::nullopt},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::optional<long double> value = TryStrToFloat(row.Text);
    // An assertion that ends the test, because the lines below dereference both optionals.
    ASSERT_EQ(value.has_value(), row.Expected.has_value());
    if (!value) continue;
    // High powers of ten have no exact extended form, so their rows allow a relative error: for
    // 1e500 a tolerance of 1e-16 accepts a difference of up to 1e484. The other rows must match to
    // the last bit.
    if (row.Tolerance == 0) {
      EXPECT_EQ(*value, *row.Expected);
    } else {
      EXPECT_LE(std::fabs(*value - *row.Expected), std::fabs(*row.Expected) * row.Tolerance);
    }
    // Wherever a value exists, the throwing variant has to return the same one; the test after
    // this covers what it does without one.
    EXPECT_EQ(StrToFloat(row.Text), *value);
  }
}

TEST(Tokens, StrToFloatRejectsWhatIsNotANumber) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    std::string Message;
  };
  // The message quotes the text as it was passed, with its spaces, even where the reading itself
  // would have ignored them.
  const std::vector<TRow> rows = {
      {"Word", "abc", "'abc' is not a valid floating point value"},
      {"EmptyText", "", "'' is not a valid floating point value"},
      {"Comma", "1,5", "'1,5' is not a valid floating point value"},
      {"SpacesKept", " 1 2 ", "' 1 2 ' is not a valid floating point value"},
      {"ExponentTooLong", "1e5000", "'1e5000' is not a valid floating point value"},
      {"BeyondTheExtendedRange", "1e4999", "'1e4999' is not a valid floating point value"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    try {
      StrToFloat(row.Text);
      // Reached only when nothing was thrown; without it a StrToFloat that accepts the text would
      // pass unnoticed.
      ADD_FAILURE() << "no EConvertError";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.what(), row.Message);
    }
  }
}

TEST(Tokens, TextToDoubleFiltersTheTextThenFallsBack) {
  struct TRow {
    const char* Name;
    std::string_view Text;
    // Chosen to differ from the number in the text, so a fallback cannot pass for a reading: "+7"
    // uses 3 for that reason.
    double Fallback;
    double Expected;
    TNumberReading Reading;
  };
  constexpr auto kNumber = TNumberReading::Number, kEmpty = TNumberReading::Empty, kFiltered = TNumberReading::Filtered,
                 kFallback = TNumberReading::Fallback;
  // The text is first read as it stands. If that fails, characters that cannot belong to a number
  // are dropped and the rest is read again: "1.5abc" gives 1.5, "1,5" gives 15 and "1/2" gives 12.
  // If that fails too, as for "1.2.3", which keeps both points, the fallback is returned. Empty is
  // kept for a text without characters; "   " ends as Fallback. Overflow depends on the format:
  // 1e400 fits the extended one and becomes infinity as a double, still a Number, while 1e4999
  // fits neither and takes the fallback.
  const std::vector<TRow> rows = {
      {"Decimal", "1.5", 7.0, 1.5, kNumber},
      {"Exponent", "-2.25e3", 7.0, -2250.0, kNumber},
      {"SpacesAround", " 1.5 ", 7.0, 1.5, kNumber},
      {"OneTenth", "0.1", 7.0, 0.1, kNumber},
      {"PointWithoutFraction", "5.", 7.0, 5.0, kNumber},
      {"FractionWithoutInteger", ".5", 7.0, 0.5, kNumber},
      {"LonePointIsZero", ".", 7.0, 0.0, kNumber},
      {"ExponentWithoutDigits", "1e", 7.0, 1.0, kNumber},
      {"Plus", "+7", 3.0, 7.0, kNumber},
      {"LargestDouble", "1.7976931348623157e308", 7.0, DBL_MAX, kNumber},
      {"SmallestNormal", "2.2250738585072014e-308", 7.0, DBL_MIN, kNumber},
      {"SmallestSubnormal", "4.9406564584124654e-324", 7.0, std::numeric_limits<double>::denorm_min(), kNumber},
      // The extended value is rounded once more to double; a correctly rounded reading ends in ...fddp-2.
      {"RoundedThroughTheExtendedFormat", "0.35287618675351759", 7.0, 0x1.6958600692fdep-2, kNumber},
      {"NineteenDigitsRoundedOnce", "123456789012345678", 7.0, 123456789012345678.0, kNumber},
      {"UnderflowIsZero", "1e-400", 7.0, 0.0, kNumber},
      {"BeyondTheDoubleRange", "1e400", 7.0, kInf, kNumber},
      {"NegativeBeyondTheDoubleRange", "-1e400", 7.0, -kInf, kNumber},
      {"JustBeyondTheDoubleRange", "1.8e308", 7.0, kInf, kNumber},
      {"ExponentBelowTheLimit", "1e0499", 7.0, kInf, kNumber},
      {"ExponentReachingTheLimit", "1e500", 7.0, kInf, kNumber},
      {"ExponentTooLong", "1e5000", 7.0, 7.0, kFallback},
      {"BeyondTheExtendedRange", "1e4999", 7.0, 7.0, kFallback},
      {"EmptyText", "", 7.0, 7.0, kEmpty},
      {"OnlySpaces", "   ", 7.0, 7.0, kFallback},
      {"NothingLeftAfterFiltering", "abc", 7.0, 7.0, kFallback},
      {"InfinityWord", "inf", 3.0, 3.0, kFallback},
      {"NotANumberWord", "nan", 3.0, 3.0, kFallback},
      {"FilteredExponentOnly", "e", 7.0, 7.0, kFallback},
      {"FilteredTwoPoints", "1.2.3", 7.0, 7.0, kFallback},
      {"FilteredLoneSign", "x-y", 7.0, 7.0, kFallback},
      {"TrailingLetters", "1.5abc", 7.0, 1.5, kFiltered},
      {"LeadingLetters", "abc1e2", 7.0, 100.0, kFiltered},
      {"CommaDropped", "1,5", 7.0, 15.0, kFiltered},
      {"TabDropped", "1\t2", 7.0, 12.0, kFiltered},
      {"SpaceInsideDropped", "1 2", 7.0, 12.0, kFiltered},
      {"SlashDropped", "1/2", 7.0, 12.0, kFiltered},
      {"NulDropped", "1\0002"sv, 7.0, 12.0, kFiltered},
      {"NonAsciiMinusDropped", "\xE2\x88\x92\x35", 7.0, 5.0, kFiltered},
      {"FilteredBeyondTheDoubleRange", "x1e400", 7.0, kInf, kFiltered},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TNumberReading reading{};
    EXPECT_EQ(TextToDouble(row.Text, row.Fallback, reading), row.Expected);
    // The value alone would not do: "1.5" and "1.5abc" both give 1.5 and differ only in how they
    // were read.
    EXPECT_EQ(reading, row.Reading);
  }
}

TEST(Tokens, NarrowToDoubleRoundsToNearestEven) {
  // A long double on purpose: it makes std::ldexp pick its extended overload, so the sums below
  // keep bits that a double would lose.
  const long double one = 1.0L;
  struct TRow {
    const char* Name;
    long double Value;
    double Expected;
  };
  // Doubles just above 1 lie 2^-52 apart, so 1 + 2^-53 is halfway and goes to the even neighbour
  // 1, while 1 + 3 * 2^-53 goes up to 1 + 2^-51. Adding or taking away 2^-63, the last bit of the
  // extended format there, breaks the tie. The same holds at the bottom: 3 * 2^-1076 is three
  // quarters of the smallest subnormal and rounds up to it, but 2^-1075 is exactly half and
  // becomes 0.
  const std::vector<TRow> rows = {
      {"Exact", 1.5L, 1.5},
      {"TieRoundsDownToEven", one + std::ldexp(one, -53), 1.0},
      {"TieRoundsUpToEven", one + 3 * std::ldexp(one, -53), 1.0 + std::ldexp(1.0, -51)},
      {"AboveTheTie", one + std::ldexp(one, -53) + std::ldexp(one, -63), 1.0 + std::ldexp(1.0, -52)},
      {"BelowTheTie", one + std::ldexp(one, -53) - std::ldexp(one, -63), 1.0},
      {"NegativeTie", -(one + 3 * std::ldexp(one, -53)), -(1.0 + std::ldexp(1.0, -51))},
      {"LargestDouble", static_cast<long double>(DBL_MAX), DBL_MAX},
      {"PowerBeyondTheRange", std::ldexp(one, 1024), kInf},
      {"BeyondTheRange", 1e400L, kInf},
      {"NegativeBeyondTheRange", -1e400L, -kInf},
      {"LargestExtended", LDBL_MAX, kInf},
      {"Infinity", std::numeric_limits<long double>::infinity(), kInf},
      {"SmallestSubnormal", std::ldexp(one, -1074), std::ldexp(1.0, -1074)},
      {"SubnormalRounded", 3 * std::ldexp(one, -1076), std::ldexp(1.0, -1074)},
      {"HalfTheSmallestSubnormalIsZero", std::ldexp(one, -1075), 0.0},
      {"BelowTheSubnormalsIsZero", 1e-400L, 0.0},
      {"NegativeBelowTheSubnormalsIsNegativeZero", -1e-400L, -0.0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const double result = NarrowToDouble(row.Value);
    EXPECT_EQ(result, row.Expected);
    // Needed beside the comparison above, because -0.0 == 0.0 holds and a lost sign would go
    // unseen.
    EXPECT_EQ(std::signbit(result), std::signbit(row.Expected));
  }
}
