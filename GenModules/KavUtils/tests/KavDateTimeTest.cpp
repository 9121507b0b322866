/*
 * Tests a calendar date-time value: validation, calendar arithmetic, the 14-digit numeric form,
 * text output, time_t conversion and a read hook that can refuse access. Values are built through
 * At as universal time (local = false), and the local variants are checked against a fixed
 * time-zone rule set by the fixture. Most checks are table driven: each row starts from At,
 * applies one operation and compares GetDateInt (yyyymmdd) and GetTimeInt (hhmmss, printed without
 * leading zeros). A failed operation is expected to return false and to leave the value unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "KavDateTime.h"
#include "KavExcept.h"

namespace {

// Every test runs in central European time with its daylight saving rule for every year.
class KavDateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // tzset must follow setenv, or the C library keeps its old zone. Every local expectation
    // relies on it: +1 hour in winter, +2 in summer, e.g. 2024-07-01 10:00 universal is 12:00
    // local.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
};

// EXPECT_TRUE reports an invalid date but does not stop the test, so the value is returned even
// then.
KavDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  KavDateTime v;
  EXPECT_TRUE(v.SetDateTime(y, m, d, h, mi, s, false)) << y << "-" << m << "-" << d;
  return v;
}

TEST_F(KavDateTimeTest, Validation) {
  struct Case {
    int y, m, d;
    bool ok;
  } dates[] = {
      {2023, 2, 29, false}, {2024, 2, 29, true},  {1900, 2, 29, false}, {2000, 2, 29, true},
      {0, 1, 1, false},     {1, 1, 1, true},      {9999, 12, 31, true}, {10000, 1, 1, false},
      {2024, 13, 1, false}, {2024, 4, 31, false}, {2024, 4, 0, false},
  };
  // A refused date leaves GetDateInt at 0, and an accepted one reads back as yyyymmdd, e.g.
  // 2024,2,29 gives 20240229. The rows cover the year range 1 to 9999 and leap years by century:
  // 1900 is not a leap year, 2000 is.
  for (const auto& c : dates) {
    KavDateTime v;
    EXPECT_EQ(v.SetDate(c.y, c.m, c.d, false), c.ok) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(v.GetDateInt(), c.ok ? c.y * 10000 + c.m * 100 + c.d : 0);
  }
  KavDateTime v;
  v.SetDate(2024, 2, 29, false);
  EXPECT_TRUE(v.IsLeapYear());
  // Hour 24 and minute 60 are refused; 23:59:59 is the highest accepted time.
  EXPECT_FALSE(v.SetTime(24, 0, 0, false));
  EXPECT_FALSE(v.SetTime(0, 60, 0, false));
  EXPECT_TRUE(v.SetTime(23, 59, 59, false));
  // A valid date with an invalid time: false, with the new date already set.
  EXPECT_FALSE(v.SetDateTime(2023, 3, 1, 25, 0, 0, false));
  EXPECT_EQ(v.GetDateInt(), 20230301);
  EXPECT_FALSE(v.IsLeapYear());
}

TEST_F(KavDateTimeTest, CalendarArithmetic) {
  enum Op { kYears, kMonths, kDays, kHours, kMinutes, kSeconds };
  struct Case {
    int y, m, d, h, mi, s;
    Op op;
    int n;
    int date, time;
    bool ok;
  } cases[] = {
      {2024, 1, 31, 0, 0, 0, kMonths, 1, 20240229, 0, true},
      {2024, 2, 29, 0, 0, 0, kYears, 1, 20250228, 0, true},
      {2024, 2, 29, 0, 0, 0, kYears, -1, 20230228, 0, true},
      {2023, 12, 15, 0, 0, 0, kMonths, 12, 20241215, 0, true},
      {2023, 12, 15, 0, 0, 0, kMonths, 13, 20250115, 0, true},
      {2024, 1, 15, 0, 0, 0, kMonths, -13, 20221215, 0, true},
      {2024, 3, 31, 0, 0, 0, kMonths, -1, 20240229, 0, true},
      {2024, 3, 5, 0, 0, 0, kDays, -5, 20240229, 0, true},
      {2024, 3, 5, 0, 0, 0, kDays, -34, 20240131, 0, true},
      {2024, 3, 5, 0, 0, 0, kDays, -40, 20240125, 0, true},
      {2024, 3, 5, 0, 0, 0, kDays, 0, 20240305, 0, true},
      {2023, 12, 31, 0, 0, 0, kDays, 366, 20241231, 0, true},
      {2024, 12, 31, 23, 59, 59, kSeconds, 1, 20250101, 0, true},
      {2024, 3, 1, 0, 0, 0, kSeconds, -1, 20240229, 235959, true},
      {2024, 3, 1, 0, 0, 0, kMinutes, -61, 20240229, 225900, true},
      {2024, 3, 1, 22, 30, 0, kHours, 50, 20240304, 3000, true},
      {2024, 3, 1, 1, 0, 0, kHours, -49, 20240228, 0, true},
      {2024, 1, 1, 0, 0, 0, kSeconds, 86400 * 2 + 61, 20240103, 101, true},
      {9999, 12, 1, 0, 0, 0, kMonths, 1, 99991201, 0, false},
      {9999, 1, 1, 0, 0, 0, kYears, 1, 99990101, 0, false},
      {1, 6, 1, 0, 0, 0, kMonths, -6, 10601, 0, false},
      {1, 6, 1, 0, 0, 0, kYears, -1, 10601, 0, false},
  };
  // Month and year steps clamp to the last day of the target month. For example, 2024-01-31 plus
  // one month is 2024-02-29, and 2024-03-31 minus one month is also 2024-02-29. The rows past year
  // 9999 or before year 1 expect false with the starting value kept.
  for (const auto& c : cases) {
    KavDateTime v = At(c.y, c.m, c.d, c.h, c.mi, c.s);
    bool ok = false;
    switch (c.op) {
      case kYears: ok = v.AddYears(c.n); break;
      case kMonths: ok = v.AddMonths(c.n); break;
      case kDays: ok = v.AddDays(c.n); break;
      case kHours: ok = v.AddHours(c.n); break;
      case kMinutes: ok = v.AddMinutes(c.n); break;
      case kSeconds: ok = v.AddSeconds(c.n); break;
    }
    const std::string label = std::to_string(c.y * 10000 + c.m * 100 + c.d) + " op " +
                              std::to_string(c.op) + " n " + std::to_string(c.n);
    EXPECT_EQ(ok, c.ok) << label;
    EXPECT_EQ(v.GetDateInt(), c.date) << label;
    // Times print without leading zeros: 2024-03-01 22:30 plus 50 hours is 2024-03-04 00:30:00,
    // read as 3000.
    EXPECT_EQ(v.GetTimeInt(), c.time) << label;
    // The leap flag has to follow the result's year. For example, 2024-02-29 plus one year lands
    // in 2025, which is not a leap year.
    EXPECT_EQ(v.IsLeapYear(), KavDateTime::IsLeap(c.date / 10000)) << label;
  }
  // Subtraction is the addition of the opposite count.
  KavDateTime v = At(2024, 3, 5);
  EXPECT_TRUE(v.SubDays(34));
  EXPECT_EQ(v.GetDateInt(), 20240131);
}

// Adding the span 0001-01-01 01:01:01 to 2024-01-30 10:00 gives 2025-03-03. One step ahead is
// 2025-02-30, which does not exist and runs on to 2025-03-02 instead of clamping to the 28th; the
// day then takes it to 03-03. Subtracting gives 2022-12-29 08:58:59.
TEST_F(KavDateTimeTest, SpansAddWithoutLoweringTheDay) {
  const KavDateTime start = At(2024, 1, 30, 10, 0, 0);
  const KavDateTime span = At(1, 1, 1, 1, 1, 1);
  const KavDateTime later = start + span;
  EXPECT_EQ(later.GetDateInt(), 20250303);
  EXPECT_EQ(later.GetTimeInt(), 110101);
  const KavDateTime earlier = start - span;
  EXPECT_EQ(earlier.GetDateInt(), 20221229);
  EXPECT_EQ(earlier.GetTimeInt(), 85859);
  EXPECT_TRUE(earlier < start);
  EXPECT_TRUE(At(2024, 1, 30, 10, 0, 1) > start);
  // Two default (empty) values compare equal.
  EXPECT_TRUE(KavDateTime() == KavDateTime());
}

TEST_F(KavDateTimeTest, FourteenDigitNumbers) {
  KavDateTime v;
  // The double holds yyyymmddhhmmss as a whole number. Its 14 digits fit exactly in a double, so
  // it reads back bit for bit.
  EXPECT_TRUE(v.SetDouble(20240229235959.0));
  EXPECT_EQ(v.GetDateInt(), 20240229);
  EXPECT_EQ(v.GetTimeInt(), 235959);
  EXPECT_EQ(v.GetDouble(false), 20240229235959.0);
  try {
    // SetDouble throws code 18 for an invalid date and passes the digits as the argument, while
    // Parse only returns false.
    v.SetDouble(20230229120000.0);
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 18);
    EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{"20230229120000"}));
  }
  EXPECT_EQ(v.GetDateInt(), 20240229);  // unchanged by the refused number
  // The refused numbers are a fraction, 15 digits, a negative number and month 13.
  const double refused[] = {2024022923595.5, 1e15, -20240229235959.0, 20241301000000.0};
  for (double d : refused) EXPECT_FALSE(v.Parse(d, false, false)) << d;
  EXPECT_TRUE(v.Parse(2024, false, false) == false);  // 2024 pads to 20240000000000
  EXPECT_TRUE(v.SetDouble(0));
  EXPECT_TRUE(v.IsEmpty());
  // Local reading: 12:00 in summer is 10:00 universal.
  EXPECT_TRUE(v.Parse(20240701120000.0, true, true));
  EXPECT_EQ(v.GetTimeInt(), 100000);
  EXPECT_EQ(v.GetDouble(true), 20240701120000.0);
}

// Text is yyyy.mm.dd hh:mm:ss. The local form applies the fixture's rule even to years before 1970
// and after 2038, such as 0001, 1901 and 2050.
TEST_F(KavDateTimeTest, TextsBefore1970AndAfter2038) {
  struct Case {
    int y, m, d, h, mi, s;
    const char* universal;
    const char* local;
  } cases[] = {
      {2024, 2, 29, 23, 59, 59, "2024.02.29 23:59:59", "2024.03.01 00:59:59"},
      {1969, 12, 31, 23, 59, 59, "1969.12.31 23:59:59", "1970.01.01 00:59:59"},
      {1901, 1, 3, 10, 20, 30, "1901.01.03 10:20:30", "1901.01.03 11:20:30"},
      {1960, 1, 1, 10, 0, 0, "1960.01.01 10:00:00", "1960.01.01 11:00:00"},
      {2024, 7, 1, 10, 0, 0, "2024.07.01 10:00:00", "2024.07.01 12:00:00"},
      {1, 1, 1, 0, 0, 0, "0001.01.01 00:00:00", "0001.01.01 01:00:00"},
      {2050, 1, 15, 10, 0, 0, "2050.01.15 10:00:00", "2050.01.15 11:00:00"},
      {9999, 12, 31, 23, 59, 59, "9999.12.31 23:59:59", nullptr},
  };
  for (const auto& c : cases) {
    const KavDateTime v = At(c.y, c.m, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(v.AsString(false), c.universal);
    // Setting from local parts stores the universal time back.
    if (c.local) {
      EXPECT_EQ(v.AsString(true), c.local) << c.universal;
      KavDateTime back;
      uint16_t y, m, d, h, mi, s;
      // Reading the value as local parts and setting them back as local must give the same
      // universal value.
      ASSERT_TRUE(v.GetDateTime(y, m, d, h, mi, s, true));
      ASSERT_TRUE(back.SetDateTime(y, m, d, h, mi, s, true)) << c.local;
      EXPECT_TRUE(back == v) << c.local << " -> " << back.AsString(false);
    }
  }
  EXPECT_EQ(At(2024, 2, 29).DateAsString(false), "2024.02.29");
  // An empty value prints as a single space from AsString and as "" from DateAsString.
  EXPECT_EQ(KavDateTime().AsString(false), " ");
  EXPECT_EQ(KavDateTime().DateAsString(true), "");
  EXPECT_EQ(At(2024, 2, 29, 8, 5, 0).Format("%d/%m/%Y %H.%M", false), "29/02/2024 08.05");
}

TEST_F(KavDateTimeTest, TimeValues) {
  // time_t counts seconds from 1970-01-01 universal. 2100-01-01 gives 4102444800, which does not
  // fit in 32 bits, and dates before 1970 go negative. An empty value gives -1.
  EXPECT_EQ(At(1970, 1, 1).GetTime_t(false), 0);
  EXPECT_EQ(At(2100, 1, 1).GetTime_t(false), 4102444800);
  EXPECT_EQ(At(1969, 12, 31, 23, 59, 58).GetTime_t(false), -2);
  // With the local flag, 10:00 universal in July yields the same count as 12:00 read as universal.
  EXPECT_EQ(At(2024, 7, 1, 10, 0, 0).GetTime_t(true), At(2024, 7, 1, 12, 0, 0).GetTime_t(false));
  EXPECT_EQ(KavDateTime().GetTime_t(false), -1);

  KavDateTime v;
  EXPECT_TRUE(v.SetTime_t(-86400));
  EXPECT_EQ(v.AsString(false), "1969.12.31 00:00:00");
  const KavDateTime fromLocal(static_cast<time_t>(0), true);  // 1970-01-01 00:00 read as local
  // time_t 0 read as a local clock of 1970-01-01 00:00 is one hour ahead of universal time, so
  // 1969-12-31 23:00 is stored.
  EXPECT_EQ(fromLocal.AsString(false), "1969.12.31 23:00:00");
  try {
    v.SetTime_t(static_cast<time_t>(300000000000LL));  // year 11476
    FAIL();
  } catch (const KavExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 18);
    EXPECT_EQ(e.GetPos().file, "KavDateTime");
  }
  // The refused time_t leaves the earlier value in place.
  EXPECT_EQ(v.AsString(false), "1969.12.31 00:00:00");
}

// A value whose reads are refused.
class Locked : public KavDateTime {
 public:
  bool OnRead() const override { return false; }
};

TEST_F(KavDateTimeTest, RefusedReadsFail) {
  Locked v;
  EXPECT_EQ(v.GetYear(), 65535);
  EXPECT_FALSE(v.SetDate(2024, 1, 1, false));
  EXPECT_FALSE(v.AddDays(1));
  EXPECT_EQ(v.DateAsString(false), "");
  EXPECT_EQ(v.GetTime_t(false), -1);
  EXPECT_EQ(v.GetDouble(false), -1);
}

}  // namespace
