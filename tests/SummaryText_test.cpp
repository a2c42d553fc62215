#include "SummaryText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

using namespace meshbridge;

struct TSizeRow {
  const char* Name;
  double Value;
  const char* Text;
};

const TSizeRow kSizeRows[] = {
    {"whole", 120, "120"},
    {"a bed's side", 256, "256"},
    {"trailing zeros dropped", 1.5, "1.5"},
    {"six significant digits", 1.23456789, "1.23457"},
    {"small", 0.0254, "0.0254"},
    {"zero", 0, "0"},
    {"exponent for the very large", 1e20, "1e+20"},
    {"exponent for the very small", 1.5e-5, "1.5e-05"},
};

void ExpectSizeTexts() {
  for (const TSizeRow& row : kSizeRows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(SizeText(row.Value), row.Text);
  }
}

TEST(SummaryText, SizeTextHasSixDigitsAndNoTrailingZeros) { ExpectSizeTexts(); }

// The window runs in the user's locale (Qt sets it from the environment), where printf would write
// "1,50000" and no zero would be dropped.
TEST(SummaryText, SizeTextKeepsThePointUnderADecimalCommaLocale) {
  struct TLocaleKept {
    std::string Name = std::setlocale(LC_ALL, nullptr);
    ~TLocaleKept() { std::setlocale(LC_ALL, Name.c_str()); }
  } kept;
  const auto commaLocale = []() -> const char* {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
      if (std::setlocale(LC_ALL, name)) return name;
    return nullptr;
  };
  const char* comma = commaLocale();
#if !defined(_WIN32)
  // a system with none installed gets one of the test's own, made from the definitions of Debian's locales
  meshbridge::testing::TTempDir made;
  if (!comma &&
      std::system(("localedef -i de_DE -f UTF-8 " + made.File("de_DE.UTF-8") + " 2>/dev/null").c_str()) == 0 &&
      ::setenv("LOCPATH", made.File("").c_str(), 1) == 0) {
    comma = commaLocale();
    ::unsetenv("LOCPATH");
  }
#endif
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma on this system";
  ASSERT_EQ(*std::localeconv()->decimal_point, ',') << comma;
  ExpectSizeTexts();
}

}  // namespace
