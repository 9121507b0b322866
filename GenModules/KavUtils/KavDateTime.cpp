/*
 * Holds a calendar date and a time of day as two packed integers, date_ as
 * year*10000+month*100+day and time_ as hour*10000+minute*100+second, beside a leap-year flag set
 * with the date. Stored values are universal time; a true local flag makes setters and getters
 * convert through mktime, gmtime_r and localtime_r, and the setters do that work on a copy so a
 * refused conversion leaves the object as it was. Reads and writes are bracketed by the OnRead and
 * OnChange hooks. Arithmetic is split into Raw helpers that only carry between units and public
 * wrappers that check counts and ranges before calling them.
 */
#include "KavDateTime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KavExcept.h"

namespace {

constexpr int kInvalidData = 18;  // "Érvénytelen adat"
// Returned by the single-field getters when OnRead refuses; it lies outside every valid field
// range.
constexpr uint16_t kRefused = 65535;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days from 1970-01-01 to the given proleptic Gregorian date; exact for every year, so times
// before 1970 and after 2038 need neither mktime nor a sentinel.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // March-based years put February, and so the leap day, at the end of the year; January and
  // February count in the previous year. Traced for 1970-01-01: y = 1969, era = 4, yoe = 369, doy
  // = 306, doe = 135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  // Floor division, so years before 0 fall in the right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A broken-down time read as universal time.
time_t UniversalOf(const std::tm& tm) {
  // Plain arithmetic on the fields with no time zone involved; e.g. 1970-01-02 01:00:00 gives
  // 86400+3600 = 90000.
  return static_cast<time_t>(DaysFromCivil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * 86400 +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// A broken-down time read as local time: mktime with daylight saving off, one hour taken back
// when the zone has daylight saving in effect then. mktime's -1 is a real second (1969-12-31
// 23:59:59 UTC), so failure is told by the untouched week day instead.
bool LocalOf(std::tm tm, time_t& out) {
  // mktime is asked for standard time; the daylight-saving hour is handled below by hand.
  tm.tm_isdst = 0;
  tm.tm_wday = -1;
  const time_t t = std::mktime(&tm);
  if (tm.tm_wday == -1) return false;
  std::tm check{};
  // The zone is read at the computed moment itself, which decides whether daylight saving applied.
  if (!localtime_r(&t, &check)) return false;
  out = check.tm_isdst > 0 ? t - 3600 : t;
  return true;
}

// Month is taken 1-based and the year in full, then shifted to the tm conventions; the other tm
// fields stay zero.
std::tm BrokenDown(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

[[noreturn]] void RaiseInvalid(const char* procedure, int line, const StringVector& args) {
  throw KavExceptBaseArg(kInvalidData, KavErrPos("KavDateTime", procedure, line), args);
}

}  // namespace

// ---- Calendar facts ------------------------------------------------------------------------

bool KavDateTime::IsLeap(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// Gives 0 for a month outside 1..12, which the day-carrying loops below use to stop.
int KavDateTime::DaysOfMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

// Years are limited to 1..9999, so a packed date has at most eight digits.
bool KavDateTime::IsValidDate(int year, int month, int day) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysOfMonth(month, year);
}

bool KavDateTime::IsValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void KavDateTime::StoreDate(int year, int month, int day) {
  // E.g. 2024-03-05 packs to 20240305; because the year leads, comparing the integers orders dates
  // in time.
  date_ = year * 10000 + month * 100 + day;
  leap_ = IsLeap(year);
}

void KavDateTime::StoreTime(int hour, int minute, int second) {
  time_ = hour * 10000 + minute * 100 + second;
}

// ---- Construction --------------------------------------------------------------------------

KavDateTime::KavDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                         uint16_t minute, uint16_t second, bool local) {
  // A local moment goes through SetDateTime, which validates, converts to universal and stores;
  // its false result is not reported here.
  if (local) {
    SetDateTime(year, month, day, hour, minute, second, true);
    return;
  }
  // Universal parts are stored directly, each only when valid; an invalid date or time leaves that
  // part untouched.
  if (IsValidDate(year, month, day)) StoreDate(year, month, day);
  if (IsValidTime(hour, minute, second)) StoreTime(hour, minute, second);
}

KavDateTime::KavDateTime(time_t t, bool local) {
  if (local) {
    std::tm tm{};
    // With local set, t counts a local wall-clock time: gmtime_r splits it into fields without a
    // zone shift and LocalOf reads those fields as local, turning t into the universal moment that
    // is then stored.
    if (!gmtime_r(&t, &tm) || !LocalOf(tm, t))
      RaiseInvalid("KavDateTime::KavDateTime", __LINE__,
                   StringVector() << static_cast<long long>(t));
  }
  SetTime_t(t);
}

KavDateTime::KavDateTime(const KavDateTime& other) {
  // The source's read hook is called but its answer is ignored; the fields are copied as they
  // stand.
  other.OnRead();
  date_ = other.date_;
  time_ = other.time_;
  leap_ = other.leap_;
  OnChange();
}

KavDateTime& KavDateTime::operator=(const KavDateTime& other) {
  other.OnRead();
  date_ = other.date_;
  time_ = other.time_;
  leap_ = other.leap_;
  OnChange();
  return *this;
}

// As defined here both hooks accept; the callers still test their answers, so a refusal would
// reach the caller as false, -1 or kRefused.
bool KavDateTime::OnChange() { return true; }
bool KavDateTime::OnRead() const { return true; }

// ---- Conversions ---------------------------------------------------------------------------

bool KavDateTime::ToUniversal(time_t& t) const {
  // Fails when any field is outside its valid range, before any conversion.
  if (!IsValidDate(Year(), Month(), Day()) || !IsValidTime(Hour(), Minute(), Second()))
    return false;
  t = UniversalOf(BrokenDown(Year(), Month(), Day(), Hour(), Minute(), Second()));
  return true;
}

bool KavDateTime::LocalToUniversal(time_t& t) const {
  if (!IsValidDate(Year(), Month(), Day()) || !IsValidTime(Hour(), Minute(), Second()))
    return false;
  return LocalOf(BrokenDown(Year(), Month(), Day(), Hour(), Minute(), Second()), t);
}

// ---- Setters -------------------------------------------------------------------------------

bool KavDateTime::SetDate(uint16_t year, uint16_t month, uint16_t day, bool local) {
  if (!OnRead() || !IsValidDate(year, month, day)) return false;
  if (local) {
    // The new date is tried on a copy with the current time; only a successful local-to-universal
    // conversion reaches this object, through SetTime_t.
    KavDateTime copy(*this);
    copy.StoreDate(year, month, day);
    time_t t;
    return copy.LocalToUniversal(t) && SetTime_t(t);
  }
  StoreDate(year, month, day);
  return OnChange();
}

bool KavDateTime::SetTime(uint16_t hour, uint16_t minute, uint16_t second, bool local) {
  if (!OnRead() || !IsValidTime(hour, minute, second)) return false;
  if (local) {
    KavDateTime copy(*this);
    copy.StoreTime(hour, minute, second);
    time_t t;
    return copy.LocalToUniversal(t) && SetTime_t(t);
  }
  StoreTime(hour, minute, second);
  return OnChange();
}

bool KavDateTime::SetDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                              uint16_t minute, uint16_t second, bool local) {
  if (!OnRead()) return false;
  if (local) {
    if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second)) return false;
    KavDateTime copy;
    copy.StoreDate(year, month, day);
    copy.StoreTime(hour, minute, second);
    time_t t;
    return copy.LocalToUniversal(t) && SetTime_t(t);
  }
  // Date first, then time; a valid date is kept even when the time is then refused.
  return SetDate(year, month, day, false) && SetTime(hour, minute, second, false);
}

bool KavDateTime::SetDateInt(int32_t yyyymmdd) {
  if (!OnRead()) return false;
  // E.g. 20240305 splits into 2024, 3 and 5.
  const int y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
  if (!IsValidDate(y, m, d)) return false;
  StoreDate(y, m, d);
  return true;
}

bool KavDateTime::SetTime_t(time_t t) {
  std::tm tm{};
  // Checked before OnRead: a moment that gmtime_r cannot split, or whose year falls outside
  // 1..9999, throws KavExceptBaseArg code 18 with t as argument whatever the hooks would answer.
  if (!gmtime_r(&t, &tm) || !IsValidDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) ||
      !IsValidTime(tm.tm_hour, tm.tm_min, tm.tm_sec))
    RaiseInvalid("KavDateTime::SetTime_t", __LINE__, StringVector() << static_cast<long long>(t));
  if (!OnRead()) return false;
  StoreDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  StoreTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
  return OnChange();
}

bool KavDateTime::SetNow() { return SetTime_t(std::time(nullptr)); }

// Read as universal fields, raising on a well-formed number with impossible fields.
bool KavDateTime::SetDouble(double value) { return Parse(value, false, true); }

bool KavDateTime::ReadNumber(double value, bool raise) {
  // 14 significant digits; a runtime's trailing point, a fraction, a sign or an exponent leaves
  // something that is not a digit, and the reading fails.
  char buf[64] = {};
  // E.g. 20240305123000.0 prints as 20240305123000, while 0.5 prints as 0.5 and 1e20 as 1e+20,
  // both refused.
  std::snprintf(buf, sizeof buf, "%.14g", value);
  std::string digits = buf;
  bool ok = digits.size() <= 14 && digits.find_first_not_of("0123456789") == std::string::npos;
  if (ok) {
    // Shorter numbers are padded on the right, so 20240305 reads as 2024-03-05 00:00:00 and
    // 2024030512 as 12:00:00 that day.
    digits.append(14 - digits.size(), '0');
    const int date = std::atoi(digits.substr(0, 8).c_str());
    const int time = std::atoi(digits.substr(8, 6).c_str());
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    const int h = time / 10000, mi = time / 100 % 100, s = time % 100;
    ok = IsValidDate(y, m, d) && IsValidTime(h, mi, s);
    if (ok) {
      StoreDate(y, m, d);
      StoreTime(h, mi, s);
      return true;
    }
    // Only a well-formed number with impossible fields raises; a malformed one returns false even
    // with raise set.
    if (raise) RaiseInvalid("KavDateTime::Parse", __LINE__, StringVector() << value);
  }
  return false;
}

bool KavDateTime::Parse(double value, bool local, bool raise) {
  if (!OnRead()) return false;
  // Zero is the empty value: it clears without any reading.
  if (value == 0) {
    Clear();
    return OnChange();
  }
  if (local) {
    KavDateTime copy;
    time_t t;
    // The number is read as local wall-clock fields and stored as the matching universal moment.
    if (!copy.ReadNumber(value, raise) || !copy.LocalToUniversal(t)) return false;
    return SetTime_t(t);
  }
  KavDateTime copy;  // the value stays unchanged when the number is refused
  if (!copy.ReadNumber(value, raise)) return false;
  date_ = copy.date_;
  time_ = copy.time_;
  leap_ = copy.leap_;
  return OnChange();
}

void KavDateTime::Clear() {
  date_ = 0;
  time_ = 0;
  leap_ = false;
}

// ---- Getters -------------------------------------------------------------------------------

bool KavDateTime::GetDateTime(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour,
                              uint16_t& minute, uint16_t& second, bool local) const {
  if (!OnRead()) return false;
  int y = Year(), m = Month(), d = Day(), h = Hour(), mi = Minute(), s = Second();
  if (local) {
    time_t t;
    std::tm tm{};
    // Local fields come from the stored universal moment; a value that fails ToUniversal gives
    // false and leaves the outputs unwritten.
    if (!ToUniversal(t) || !localtime_r(&t, &tm)) return false;
    y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    h = tm.tm_hour, mi = tm.tm_min, s = tm.tm_sec;
  }
  year = static_cast<uint16_t>(y), month = static_cast<uint16_t>(m), day = static_cast<uint16_t>(d);
  hour = static_cast<uint16_t>(h), minute = static_cast<uint16_t>(mi),
  second = static_cast<uint16_t>(s);
  // The outputs are written even when invalid; the result tells whether they form a valid date and
  // time.
  return IsValidDate(y, m, d) && IsValidTime(h, mi, s);
}

bool KavDateTime::GetDate(uint16_t& year, uint16_t& month, uint16_t& day, bool local) const {
  if (!local) {
    if (!OnRead()) return false;
    year = static_cast<uint16_t>(Year()), month = static_cast<uint16_t>(Month()),
    day = static_cast<uint16_t>(Day());
    return IsValidDate(Year(), Month(), Day());
  }
  uint16_t h, mi, s;
  // The local date depends on the time too, so the full conversion runs and its time fields are
  // dropped.
  return GetDateTime(year, month, day, h, mi, s, true);
}

bool KavDateTime::GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, bool local) const {
  if (!local) {
    if (!OnRead()) return false;
    hour = static_cast<uint16_t>(Hour()), minute = static_cast<uint16_t>(Minute()),
    second = static_cast<uint16_t>(Second());
    return IsValidTime(Hour(), Minute(), Second());
  }
  uint16_t y, m, d;
  return GetDateTime(y, m, d, hour, minute, second, true);
}

// Each single-field getter gives kRefused when OnRead refuses.
uint16_t KavDateTime::GetYear() const {
  return OnRead() ? static_cast<uint16_t>(Year()) : kRefused;
}
uint16_t KavDateTime::GetMonth() const {
  return OnRead() ? static_cast<uint16_t>(Month()) : kRefused;
}
uint16_t KavDateTime::GetDay() const { return OnRead() ? static_cast<uint16_t>(Day()) : kRefused; }
uint16_t KavDateTime::GetHour() const {
  return OnRead() ? static_cast<uint16_t>(Hour()) : kRefused;
}
uint16_t KavDateTime::GetMinute() const {
  return OnRead() ? static_cast<uint16_t>(Minute()) : kRefused;
}
uint16_t KavDateTime::GetSecond() const {
  return OnRead() ? static_cast<uint16_t>(Second()) : kRefused;
}

bool KavDateTime::IsSet() const {
  // The hook's answer does not affect the result.
  OnRead();
  return !IsEmpty();
}

bool KavDateTime::IsValid() const {
  return OnRead() && IsValidDate(Year(), Month(), Day()) && IsValidTime(Hour(), Minute(), Second());
}

time_t KavDateTime::GetTime_t(bool local) const {
  time_t t;
  if (!OnRead() || !ToUniversal(t)) return -1;
  if (!local) return t;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return -1;
  // The local broken-down time is read back as if universal, giving the local wall clock as
  // seconds since 1970; e.g. in a zone one hour ahead, universal 0 gives 3600.
  return UniversalOf(tm);
}

double KavDateTime::GetDouble(bool local) const {
  uint16_t y = static_cast<uint16_t>(Year()), m = static_cast<uint16_t>(Month()),
           d = static_cast<uint16_t>(Day());
  uint16_t h = static_cast<uint16_t>(Hour()), mi = static_cast<uint16_t>(Minute()),
           s = static_cast<uint16_t>(Second());
  if (local) {
    // A local value that cannot be produced throws KavExceptBaseArg code 18 with the packed date
    // and time as arguments.
    if (!GetDateTime(y, m, d, h, mi, s, true))
      RaiseInvalid("KavDateTime::GetDouble", __LINE__, StringVector() << date_ << time_);
  } else if (!OnRead()) {
    return -1;
  }
  char buf[64] = {};
  // The fields are printed as one 14-digit number and read back, so 2024-03-05 12:30:00 gives
  // 20240305123000.0, the form ReadNumber accepts.
  std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d%.2d%.2d%.2d", y, m, d, h, mi, s);
  return std::strtod(buf, nullptr);
}

// ---- Texts ---------------------------------------------------------------------------------

std::string KavDateTime::Text(const char* format, bool local, bool callOnRead) const {
  // Empty text for a refused read, an empty value, a null format or fields outside their ranges;
  // Format passes false and skips the hook.
  if ((callOnRead && !OnRead()) || IsEmpty() || !format) return {};
  time_t t;
  if (!ToUniversal(t)) return {};
  std::tm tm{};
  if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return {};
  char buf[260] = {};
  // strftime gives 0 when the text does not fit in 260 bytes or comes out empty, and an empty
  // string then results.
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string KavDateTime::DateAsString(bool local) const {
  return Text("%04Y.%m.%d", local, true);
}  // years below 1000 keep four digits
std::string KavDateTime::TimeAsString(bool local) const { return Text("%H:%M:%S", local, true); }
std::string KavDateTime::AsString(bool local) const {
  return DateAsString(local) + " " + TimeAsString(local);
}
std::string KavDateTime::Format(const char* format, bool local) const {
  return Text(format, local, false);
}

// ---- Arithmetic ----------------------------------------------------------------------------

void KavDateTime::ClampDay() {
  // Keeps the day within the new month after a year or month step, e.g. 2023-01-31 plus one month
  // gives February 31, clamped to 28.
  const int last = DaysOfMonth(Month(), Year());
  if (Day() > last) StoreDate(Year(), Month(), last);
}

void KavDateTime::AddYearsRaw(int n) { StoreDate(Year() + n, Month(), Day()); }

void KavDateTime::AddMonthsRaw(int n) {
  // Carry into years: e.g. November plus 3 gives m = 14, so one more year and month (14-1)%12+1 =
  // 2.
  const int64_t m = static_cast<int64_t>(Month()) + n;
  if (m <= 12) {
    StoreDate(Year(), static_cast<int>(m), Day());
  } else {
    StoreDate(Year() + static_cast<int>((m - 1) / 12), static_cast<int>((m - 1) % 12 + 1), Day());
  }
}

void KavDateTime::AddDaysRaw(int n) {
  int64_t d = static_cast<int64_t>(Day()) + n;
  // Walks month by month, subtracting each month's length while the day overshoots; e.g. January
  // 30 plus 5 gives d = 35, and taking January's 31 leaves February 4.
  for (int days = DaysOfMonth(Month(), Year()); days > 0 && d > days;
       days = DaysOfMonth(Month(), Year())) {
    d -= days;
    AddMonthsRaw(1);
  }
  StoreDate(Year(), Month(), static_cast<int>(d));
}

void KavDateTime::AddHoursRaw(int n) {
  const int64_t h = static_cast<int64_t>(Hour()) + n;
  // E.g. hour 22 plus 5 gives h = 27: one day carried and hour 3; minutes and seconds carry the
  // same way below.
  if (h >= 24) AddDaysRaw(static_cast<int>(h / 24));
  StoreTime(static_cast<int>(h % 24), Minute(), Second());
}

void KavDateTime::AddMinutesRaw(int n) {
  const int64_t m = static_cast<int64_t>(Minute()) + n;
  if (m >= 60) AddHoursRaw(static_cast<int>(m / 60));
  StoreTime(Hour(), static_cast<int>(m % 60), Second());
}

void KavDateTime::AddSecondsRaw(int n) {
  const int64_t s = static_cast<int64_t>(Second()) + n;
  if (s >= 60) AddMinutesRaw(static_cast<int>(s / 60));
  StoreTime(Hour(), Minute(), static_cast<int>(s % 60));
}

void KavDateTime::SubYearsRaw(int n) { StoreDate(Year() - n, Month(), Day()); }

void KavDateTime::SubMonthsRaw(int n) {
  int year = Year(), month = Month();
  // Whole years are taken off first, then a year is borrowed when the remaining count reaches the
  // month: e.g. March minus 5 gives month 15-5 = 10 of the previous year, and March minus 3 gives
  // its December.
  if (n >= 12) {
    year -= n / 12;
    n %= 12;
  }
  if (n >= month) {
    year -= 1;
    month += 12;
  }
  StoreDate(year, month - n, Day());
}

void KavDateTime::SubDaysRaw(int n) {
  // Within the month no borrow is needed; past here n is at least the current day.
  if (n < Day()) {
    StoreDate(Year(), Month(), Day() - n);
    return;
  }
  const int oldDay = Day();
  SubMonthsRaw(1);
  n -= oldDay;
  for (int days = DaysOfMonth(Month(), Year()); days > 0 && n > days;
       days = DaysOfMonth(Month(), Year())) {
    n -= days;
    SubMonthsRaw(1);
  }
  // Example in 2023: March 5 minus 33 steps back to February with n = 28, equal to February's
  // length, so one more step gives January 31; March 5 minus 5 leaves n = 0 and gives February 28.
  if (n == DaysOfMonth(Month(), Year())) {
    SubMonthsRaw(1);
    StoreDate(Year(), Month(), DaysOfMonth(Month(), Year()));
  } else {
    StoreDate(Year(), Month(), DaysOfMonth(Month(), Year()) - n);
  }
}

void KavDateTime::SubHoursRaw(int n) {
  // Whole days first, then at most one borrowed day: e.g. 02:00 minus 5 hours borrows a day and
  // gives 26-5 = 21; minutes and seconds borrow the same way below.
  if (n > 23) {
    SubDaysRaw(n / 24);
    n %= 24;
  }
  int hour = Hour();
  if (hour < n) {
    SubDaysRaw(1);
    hour += 24;
  }
  StoreTime(hour - n, Minute(), Second());
}

void KavDateTime::SubMinutesRaw(int n) {
  if (n >= 60) {
    SubHoursRaw(n / 60);
    n %= 60;
  }
  int minute = Minute();
  if (minute < n) {
    SubHoursRaw(1);
    minute += 60;
  }
  StoreTime(Hour(), minute - n, Second());
}

void KavDateTime::SubSecondsRaw(int n) {
  if (n >= 60) {
    SubMinutesRaw(n / 60);
    n %= 60;
  }
  int second = Second();
  if (second < n) {
    SubMinutesRaw(1);
    second += 60;
  }
  StoreTime(Hour(), Minute(), second - n);
}

namespace {
// A negative count's magnitude; INT_MIN's cannot be represented and is refused.
bool Magnitude(int n, int& out) {
  // Negating INT32_MIN would overflow int, so that count is refused and the callers return false.
  if (n == INT32_MIN) return false;
  out = n < 0 ? -n : n;
  return true;
}
}  // namespace

bool KavDateTime::AddYears(int n) {
  int k;
  if (!OnRead() || !Magnitude(n, k)) return false;
  const int64_t year = static_cast<int64_t>(Year()) + n;
  // The year is checked in 64 bits before any change, so a refused count leaves the value
  // untouched.
  if (year < kMinYear || year > kMaxYear) return false;
  if (n < 0)
    SubYearsRaw(k);
  else
    AddYearsRaw(k);
  // A leap day can land in a common year: 2024-02-29 plus one year becomes 2025-02-28.
  ClampDay();
  return OnChange();
}

bool KavDateTime::SubYears(int n) { return n == INT32_MIN ? false : AddYears(-n); }

bool KavDateTime::AddMonths(int n) {
  int k;
  if (!OnRead() || !Magnitude(n, k)) return false;
  // The year the carry lands in must stay within 1..9999.
  const int64_t months = static_cast<int64_t>(Year()) * 12 + (Month() - 1) + n;
  // months counts from January of year 0: e.g. 9999-12 plus one month gives 9999*12+11+1 = 120000,
  // whose year 10000 is refused.
  if (months < kMinYear * 12LL || months / 12 > kMaxYear) return false;
  if (n < 0)
    SubMonthsRaw(k);
  else
    AddMonthsRaw(k);
  ClampDay();
  return OnChange();
}

bool KavDateTime::SubMonths(int n) { return n == INT32_MIN ? false : AddMonths(-n); }

// The day, hour, minute and second steps share one wrapper: refuse through OnRead or INT32_MIN,
// then call the Raw helper that matches the sign; Sub negates and reuses Add.
#define KAV_DATETIME_CARRY(Add, Sub, AddRaw, SubRaw) \
  bool KavDateTime::Add(int n) {                     \
    int k;                                           \
    if (!OnRead() || !Magnitude(n, k)) return false; \
    if (n < 0)                                       \
      SubRaw(k);                                     \
    else                                             \
      AddRaw(k);                                     \
    return OnChange();                               \
  }                                                  \
  bool KavDateTime::Sub(int n) { return n == INT32_MIN ? false : Add(-n); }

KAV_DATETIME_CARRY(AddDays, SubDays, AddDaysRaw, SubDaysRaw)
KAV_DATETIME_CARRY(AddHours, SubHours, AddHoursRaw, SubHoursRaw)
KAV_DATETIME_CARRY(AddMinutes, SubMinutes, AddMinutesRaw, SubMinutesRaw)
KAV_DATETIME_CARRY(AddSeconds, SubSeconds, AddSecondsRaw, SubSecondsRaw)
#undef KAV_DATETIME_CARRY

KavDateTime& KavDateTime::operator+=(const KavDateTime& span) {
  if (!OnRead() || !span.OnRead()) return *this;
  // The span's fields are taken as counts and added from years down to seconds; a carry from a
  // smaller unit moves the larger fields through the Raw helpers, and OnChange's answer is not
  // reported.
  AddYearsRaw(span.Year());
  AddMonthsRaw(span.Month());
  AddDaysRaw(span.Day());
  AddHoursRaw(span.Hour());
  AddMinutesRaw(span.Minute());
  AddSecondsRaw(span.Second());
  OnChange();
  return *this;
}

KavDateTime& KavDateTime::operator-=(const KavDateTime& span) {
  if (!OnRead() || !span.OnRead()) return *this;
  // The same field order as for addition, each step borrowing from larger units as needed.
  SubYearsRaw(span.Year());
  SubMonthsRaw(span.Month());
  SubDaysRaw(span.Day());
  SubHoursRaw(span.Hour());
  SubMinutesRaw(span.Minute());
  SubSecondsRaw(span.Second());
  OnChange();
  return *this;
}

int KavDateTime::Compare(const KavDateTime& a, const KavDateTime& b) {
  a.OnRead();
  b.OnRead();
  // Because the packed integers lead with the larger unit, comparing date_ and then time_ orders
  // values in time; the hooks' answers are ignored.
  if (a.date_ != b.date_) return a.date_ < b.date_ ? -1 : 1;
  if (a.time_ != b.time_) return a.time_ < b.time_ ? -1 : 1;
  return 0;
}
