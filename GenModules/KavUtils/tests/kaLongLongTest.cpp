/*
 * Checks a 64-bit unsigned number held as two 32-bit halves: carries and borrows between them,
 * range errors and unsigned comparison. The two-argument constructor takes the low half first and
 * the high half second. A result outside 0 to 2^64 - 1, a negative start value or a narrowing that
 * does not fit raises code 12, which CodeOf reports.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KavExcept.h"
#include "KavUtilsTestSupport.h"
#include "kaLongLong.h"

namespace {

using kavtest::CodeOf;

TEST(kaLongLong, CarryAndBorrowBetweenTheHalves) {
  kaLongLong a(4294967295u);
  a += 1u;
  EXPECT_EQ(a.High(), 1u);
  EXPECT_EQ(a.Low(), 0u);
  a -= 1u;
  EXPECT_EQ(a.High(), 0u);
  EXPECT_EQ(a.Low(), 4294967295u);

  // The high halves sum to 5 and the low halves to 4500000000, which carries, so the sum is 5 *
  // 2^32 + 4500000000.
  kaLongLong b(4000000000u, 2u);
  b += kaLongLong(500000000u, 3u);
  EXPECT_EQ(b.ToU64(), 0x500000000ULL + 4500000000ULL);
  b -= kaLongLong(4294967295u, 1u);
  EXPECT_EQ(b.ToU64(), 0x500000000ULL + 4500000000ULL - 0x1FFFFFFFFULL);

  // Adding a negative int32_t subtracts; subtracting one adds.
  EXPECT_EQ((kaLongLong(10u) + static_cast<int32_t>(-5)).ToU64(), 5u);
  EXPECT_EQ((kaLongLong(10u) - static_cast<int32_t>(-5)).ToU64(), 15u);
  EXPECT_EQ((kaLongLong(10u) + kaLongLong(0u, 1u)).ToU64(), 0x10000000AULL);
}

TEST(kaLongLong, RangeErrorsRaise12) {
  const kaLongLong max(4294967295u, 4294967295u);
  struct Case {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"0 - 1",
       [] {
         kaLongLong z;
         z -= 1u;
       }},
      {"0 - (1,0) as pair",
       [] {
         kaLongLong z;
         z -= kaLongLong(1u, 0u);
       }},
      {"max + 1",
       [&] {
         kaLongLong m(max);
         m += 1u;
       }},
      {"max + pair 1",
       [&] {
         kaLongLong m(max);
         m += kaLongLong(1u);
       }},
      {"high overflow",
       [] {
         kaLongLong m(0u, 4294967295u);
         m += kaLongLong(0u, 1u);
       }},
      {"negative long", [] { kaLongLong n(static_cast<int32_t>(-1)); }},
      {"ToULong of 2^32", [] { kaLongLong(0u, 1u).ToULong(); }},
      {"ToLong of 2^31", [] { kaLongLong(2147483648u).ToLong(); }},
      {"max - INT_MIN adds past the top",
       [] {
         // Subtracting INT32_MIN adds 2^31, which runs past the top.
         kaLongLong m(4294967295u, 4294967295u);
         m -= static_cast<int32_t>(INT32_MIN);
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.op), 12) << c.what;

  EXPECT_EQ(kaLongLong(2147483647u).ToLong(), 2147483647);
  EXPECT_EQ(kaLongLong(4294967295u).ToULong(), 4294967295u);

  // A failure found before the halves are touched leaves the value as it was.
  kaLongLong z;
  EXPECT_EQ(CodeOf([&] { z -= kaLongLong(0u, 1u); }), 12);
  EXPECT_EQ(z.ToU64(), 0u);
  try {
    kaLongLong(0u, 3u).ToULong();
  } catch (const KavExceptBaseArg& e) {
    // The argument is the high half, 3, written as text.
    EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{"3"}));
    EXPECT_EQ(e.GetPos().file, "kaLongLong");
  }
}

TEST(kaLongLong, ComparesAsUnsigned64) {
  const kaLongLong big(0u, 1u);
  EXPECT_TRUE(big > 4294967295u);
  EXPECT_TRUE(4294967295u < big);
  EXPECT_TRUE(big != 0u);
  EXPECT_FALSE(big == 0u);
  EXPECT_TRUE(kaLongLong(5u, 1u) > kaLongLong(4294967295u, 0u));
  // The high half decides first: (5, 1) is below (4, 2) even though its low half is larger.
  EXPECT_TRUE(kaLongLong(5u, 1u) < kaLongLong(4u, 2u));
  EXPECT_TRUE(kaLongLong(7u) == 7u);
  EXPECT_TRUE(kaLongLong(7u) <= kaLongLong(7u));
}

}  // namespace
