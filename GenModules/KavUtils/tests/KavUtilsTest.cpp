/*
 * Checks the foundation library's text and number helpers: upper-casing, 32-bit parsing, integer
 * and floating-point formatting, locale punctuation and module path lookup. Most tests walk a
 * table of inputs and expected results, and each failing row prints its own input. Accented
 * expectations are built through Utf8ToCp1250 because the helpers work on single-byte CP1250 text.
 * The module path test loads nothing new; it only asks about the running program and the C library
 * that is already loaded.
 */
#include "KavUtils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavExcept.h"

namespace {

// Accented CP1250 bytes pass through unchanged; only a to z are raised.
TEST(UpperCase, ChangesOnlyAsciiLetters) {
  const std::string accented = kav::Utf8ToCp1250("árvíztűrő tükörfúrógép");
  EXPECT_EQ(UpperCase(accented), kav::Utf8ToCp1250("áRVíZTűRő TüKöRFúRóGéP"));
  EXPECT_EQ(UpperCase("zkk_alap 5/2002"), "ZKK_ALAP 5/2002");
  EXPECT_EQ(UpperCase(""), "");
}

// Each row is parsed twice, first with the default skipping and then with blanks and tabs only.
// Digits are read up to the first non-digit and the result wraps to 32 bits. So 2147483648 becomes
// INT32_MIN, and 4294967297 is 2^32 + 1, which wraps to 1 and gives -1 after the sign.
TEST(Atol32, SkipsTheWhiteSpaceItIsToldThenReadsThirtyTwoBits) {
  const struct {
    const char* text;
    int32_t any;     // Atol32Skip::kWhiteSpace
    int32_t blanks;  // Atol32Skip::kBlankAndTab
  } cases[] = {
      {" \t-12x", -12, -12},
      {"\n\v\f\r7", 7, 0},
      {"+", 0, 0},
      {"2147483648", INT32_MIN, INT32_MIN},
      {"-4294967297", -1, -1},
  };
  // With blanks and tabs only, the second row stops at the newline, reads no digits and yields 0.
  // A lone sign also yields 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Atol32(c.text), c.any) << c.text;
    EXPECT_EQ(Atol32(c.text, Atol32Skip::kBlankAndTab), c.blanks) << c.text;
  }
}

// Outside radix 10, a negative value is written as its unsigned 32-bit pattern, so -1 in radix 16
// is ffffffff. In radix 10 it keeps a minus sign. A radix outside 2 to 36 gives an empty string,
// not an error.
TEST(IntToString, WritesEveryRadix) {
  struct Case {
    int32_t value;
    int radix;
    const char* text;
  } cases[] = {
      {255, 16, "ff"},
      {255, 2, "11111111"},
      {-1, 16, "ffffffff"},
      {-1, 2, "11111111111111111111111111111111"},
      {INT_MIN, 10, "-2147483648"},
      {INT_MIN, 2, "10000000000000000000000000000000"},
      {INT_MAX, 36, "zik0zj"},
      {0, 7, "0"},
      {-5, 10, "-5"},
      {35, 36, "z"},
      {10, 1, ""},
      {10, 37, ""},
      {10, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntToString(c.value, c.radix), c.text) << c.value << "/" << c.radix;
}

TEST(IntToString, ReadsBackInEveryRadix) {
  const int32_t values[] = {0, 1, 7, 36, 1000, -1, -36, INT_MAX, INT_MIN, 123456789};
  for (int radix = 2; radix <= 36; ++radix) {
    for (int32_t v : values) {
      const std::string text = IntToString(v, radix);
      // Radix 10 text may carry a minus sign, so it is parsed signed. Other radices hold the
      // unsigned bit pattern and are compared with the value cast to uint32_t.
      if (radix == 10) {
        EXPECT_EQ(std::strtoll(text.c_str(), nullptr, 10), v);
      } else {
        EXPECT_EQ(std::strtoull(text.c_str(), nullptr, radix), static_cast<uint32_t>(v))
            << text << " radix " << radix;
      }
    }
  }
}

TEST(ULongToString, WritesUnsigned) {
  EXPECT_EQ(ULongToString(4294967295u, 10), "4294967295");
  EXPECT_EQ(ULongToString(4294967295u, 2), std::string(32, '1'));
  EXPECT_EQ(ULongToString(4294967295u, 36), "1z141z3");
  EXPECT_EQ(ULongToString(0, 2), "0");
  EXPECT_EQ(ULongToString(5, 40), "");
}

// A negative fraction count writes the shortest form, up to 16 significant digits, and switches to
// exponent form for very large or small values. A non-negative count pads with zeros, so 3.0 with
// 2 gives 3.00. The commented rows show where rounding and exponent form change this.
TEST(ToString, FormatsAsTheTableSays) {
  struct Case {
    double value;
    int fract;
    const char* text;
  } cases[] = {
      {100.0, -1, "100"},
      {0.5, -1, "0.5"},
      {1.0 / 3, -1, "0.3333333333333333"},
      {-0.5, -1, "-0.5"},
      {1e20, -1, "1e+20"},
      {1.5e-7, -1, "1.5e-07"},
      {12.5, 2, "12.50"},
      {3.0, 2, "3.00"},
      {0.25, 1, "0.25"},  // nothing is cut
      {0.0, 2, "0.00"},
      {123.456, 0, "123"},
      {9.999, 2, "10.00"},  // rounded to three significant digits first
      {-2.5, 1, "-2.5"},
      {1234567890123456.0, 0, "1234567890123456"},
      {1e-5, 2, "1.00e-05"},  // exponent form: the fraction rule on the mantissa
      {1.5e-5, 0, "2e-05"},
      {2.5, -7, "2.5"},  // any negative count fixes none
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToString(c.value, c.fract), c.text) << c.value << " " << c.fract;
}

// The limit is sixteen digits in all. Fifteen integer digits plus 2 decimals make 17 and throw,
// while 0.5 with 15 decimals makes 16 and passes, as the last line checks. The exception is code
// 10 and carries the argument's name and value.
TEST(ToString, TooManyDigitsThrowsCode10) {
  struct Case {
    double value;
    int fract;
  } cases[] = {
      {123456789012345.0, 2},
      {12345678901234567.0, 0},
      {0.5, 16},
      {-1e300, 1},
  };
  for (const auto& c : cases) {
    try {
      ToString(c.value, c.fract);
      ADD_FAILURE() << c.value << " " << c.fract;
    } catch (const KavExceptBaseArg& e) {
      EXPECT_EQ(e.GetCode(), 10);
      EXPECT_EQ(e.GetArgs(), (StringVector() << "FractCount" << c.fract));
      EXPECT_EQ(e.GetPos().file, "KavUtils");
      EXPECT_EQ(e.GetPos().procedure, "ToString");
    }
  }
  EXPECT_EQ(ToString(0.5, 15), "0.500000000000000");
}

// The names come back for every fraction count, including 16, which throws for 0.5. The sign of a
// NaN is dropped.
TEST(ToString, InfinityAndNanGiveTheirNames) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int fract : {-1, 0, 2, 16}) {
    EXPECT_EQ(ToString(inf, fract), "inf");
    EXPECT_EQ(ToString(-inf, fract), "-inf");
    EXPECT_EQ(ToString(nan, fract), "nan");
    EXPECT_EQ(ToString(-nan, fract), "nan");
  }
}

// A locale whose numbers use a decimal comma and no grouping.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return ' '; }
  std::string do_grouping() const override { return ""; }
  std::string do_truename() const override { return "igaz"; }
  std::string do_falsename() const override { return "hamis"; }
};

// The last boolean picks the fixed point over the locale's character. The char overload takes the
// decimal character directly, and zero decimals writes none.
TEST(ToString, DecimalCharacterFromTheLocaleOrFixed) {
  const std::locale comma(std::locale::classic(), new CommaPunct);
  EXPECT_EQ(ToString(12.5, 2, comma, false), "12,50");
  EXPECT_EQ(ToString(12.5, 2, comma, true), "12.50");
  EXPECT_EQ(ToString(0.5, -1, comma, false), "0,5");
  EXPECT_EQ(ToString(3.0, 0, ','), "3");
}

TEST(KavDigitInfo, TakesTheLocalesPunctuation) {
  const std::locale comma(std::locale::classic(), new CommaPunct);
  const kavutils::KavDigitInfo info(&comma);
  EXPECT_EQ(info.localeNum.decimalPoint, ',');
  EXPECT_EQ(info.localeNum.thousandsSep, ' ');
  EXPECT_EQ(info.localeNum.grouping, "");
  EXPECT_EQ(info.fixedNum.decimalPoint, '.');
  EXPECT_EQ(info.fixedNum.thousandsSep, ',');
  EXPECT_EQ(info.fixedNum.grouping, "3");
  EXPECT_EQ(info.trueName, "igaz");
  EXPECT_EQ(info.falseName, "hamis");
  EXPECT_EQ(info.positiveSign, "");
  EXPECT_EQ(info.negativeSign, "-");

  const kavutils::KavDigitInfo byDefault;  // the global locale: the classic one in the tests
  EXPECT_EQ(byDefault.localeNum.decimalPoint, '.');
  EXPECT_EQ(byDefault.trueName, "true");
}

// Resolves links and relative parts. Given a null buffer, realpath allocates the result, which is
// freed here. Returns an empty string when resolving fails.
std::string Real(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  std::string out = r ? r : "";
  std::free(r);
  return out;
}

// A global whose address lies inside the program's own image.
int InThisProgram = 0;

// A null address or an address in the program names the program, compared with /proc/self/exe
// after resolving. A library address names that library as dladdr reports it. A stack address
// belongs to no module and gives an empty string.
TEST(GetModulePath, ProgramOrTheModuleHoldingTheAddress) {
  const std::string self = GetModulePath(nullptr);
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self, Real("/proc/self/exe"));
  EXPECT_EQ(GetModulePath(&InThisProgram), self);

  // A function of the C library, taken from the library itself.
  void* lib = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  // RTLD_NOLOAD returns a handle only to a library already loaded, and dlclose drops just that
  // extra reference. The library stays mapped, so the address stays usable.
  const void* inLibc = dlsym(lib, "abort");
  dlclose(lib);
  Dl_info info{};
  ASSERT_NE(dladdr(inLibc, &info), 0);
  const std::string libc = GetModulePath(inLibc);
  EXPECT_EQ(libc, info.dli_fname);
  EXPECT_NE(libc.find("libc.so"), std::string::npos);

  int onTheStack = 0;
  EXPECT_EQ(GetModulePath(&onTheStack), "");
}

}  // namespace
