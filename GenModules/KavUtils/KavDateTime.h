// KavDateTime: a calendar date and time of day, exact to the second, for the years 1 to 9999.
// Date and time are kept as the decimal numbers yyyymmdd and hhmmss; the value carries no zone:
// operations with a `local` flag convert between local time (the process's TZ) and the stored
// value, which then holds universal time. Two virtual hooks let a derived class watch reads
// (OnRead: false refuses the operation) and changes (OnChange: its result is the operation's).
// Not thread-safe as an object; the conversions use only the reentrant C time functions.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

class KavDateTime {
 public:
  KavDateTime() = default;
  // Without `local` each of date and time is validated and set (an invalid part stays 0; no
  // OnChange); with it, as SetDateTime(..., true).
  KavDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second, bool local);
  // As SetTime_t (raises 18); with `local` the universal breakdown of t is first read back as
  // local time.
  KavDateTime(time_t t, bool local);
  KavDateTime(const KavDateTime& other);
  KavDateTime& operator=(const KavDateTime& other);
  virtual ~KavDateTime() = default;

  // Hooks: OnChange runs after a setter or arithmetic changed the value and gives its result;
  // OnRead runs before a read or change and refuses it with false.
  virtual bool OnChange();
  virtual bool OnRead() const;

  // Setters: true when the value was taken; false leaves it unchanged (but see SetDateTime).
  bool SetDate(uint16_t year, uint16_t month, uint16_t day, bool local);
  bool SetTime(uint16_t hour, uint16_t minute, uint16_t second, bool local);
  // Without `local` the date is set first and the time only when the date was valid, so a valid
  // date with an invalid time returns false with the new date set.
  bool SetDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                   uint16_t second, bool local);
  bool SetDateInt(int32_t yyyymmdd);  // no OnChange
  // The universal time of t; raises 18 (argument: t) when it is outside the years 1..9999.
  bool SetTime_t(time_t t);
  bool SetNow();
  // 0 empties the value; otherwise yyyymmddhhmmss, raising 18 when it is not a valid date-time.
  bool SetDouble(double value);
  // As SetDouble with the local flag and the error optional.
  bool Parse(double value, bool local, bool raise);
  void Clear();

  // Getters: true when the parts form a valid date (and time); false when OnRead refuses.
  bool GetDate(uint16_t& year, uint16_t& month, uint16_t& day, bool local) const;
  bool GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, bool local) const;
  bool GetDateTime(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& minute,
                   uint16_t& second, bool local) const;
  // The stored part, or 65535 when OnRead refuses.
  uint16_t GetYear() const;
  uint16_t GetMonth() const;
  uint16_t GetDay() const;
  uint16_t GetHour() const;
  uint16_t GetMinute() const;
  uint16_t GetSecond() const;
  int32_t GetDateInt() const { return date_; }
  int32_t GetTimeInt() const { return time_; }
  bool IsLeapYear() const { return leap_; }
  bool IsEmpty() const { return date_ == 0 && time_ == 0; }
  bool IsSet() const;
  bool IsValid() const;
  // The time value; with `local` one whose universal reading is the local time. -1 when OnRead
  // refuses or the value is not valid.
  time_t GetTime_t(bool local) const;
  // yyyymmddhhmmss; -1 when OnRead refuses.
  double GetDouble(bool local) const;

  // Texts; empty for an empty value or when OnRead refuses. AsString gives date, blank, time.
  std::string DateAsString(bool local) const;  // "%Y.%m.%d"
  std::string TimeAsString(bool local) const;  // "%H:%M:%S"
  std::string AsString(bool local) const;
  std::string Format(const char* format, bool local) const;  // strftime; no OnRead

  // Calendar arithmetic: a negative count turns an addition into a subtraction and back. False
  // when OnRead refuses or a limit is hit (the years would leave 1..9999); else OnChange's result.
  // Years and months lower the day to the month's last day when it no longer fits.
  bool AddYears(int n);
  bool AddMonths(int n);
  bool AddDays(int n);
  bool AddHours(int n);
  bool AddMinutes(int n);
  bool AddSeconds(int n);
  bool SubYears(int n);
  bool SubMonths(int n);
  bool SubDays(int n);
  bool SubHours(int n);
  bool SubMinutes(int n);
  bool SubSeconds(int n);

  // The other value taken as a span: its years, months, days, hours, minutes and seconds are
  // added (subtracted) in that order with carries, without lowering the day.
  KavDateTime& operator+=(const KavDateTime& span);
  KavDateTime& operator-=(const KavDateTime& span);

  // Date fields first, time fields when the dates are equal; OnRead of both is called.
  friend bool operator==(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) == 0; }
  friend bool operator!=(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) != 0; }
  friend bool operator<(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) < 0; }
  friend bool operator>(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) > 0; }
  friend bool operator<=(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) <= 0; }
  friend bool operator>=(const KavDateTime& a, const KavDateTime& b) { return Compare(a, b) >= 0; }

  static bool IsLeap(int year);
  static int DaysOfMonth(int month, int year);
  static bool IsValidDate(int year, int month, int day);
  static bool IsValidTime(int hour, int minute, int second);

 private:
  static int Compare(const KavDateTime& a, const KavDateTime& b);

  int Year() const { return date_ / 10000; }
  int Month() const { return date_ / 100 % 100; }
  int Day() const { return date_ % 100; }
  int Hour() const { return time_ / 10000; }
  int Minute() const { return time_ / 100 % 100; }
  int Second() const { return time_ % 100; }
  void StoreDate(int year, int month, int day);  // no checks; recomputes the leap flag
  void StoreTime(int hour, int minute, int second);

  // The stored fields as a universal time value; false when they are not valid.
  bool ToUniversal(time_t& t) const;
  // The stored fields read as local time; false when they are not valid or mktime refuses.
  bool LocalToUniversal(time_t& t) const;
  // Reads a 14-digit number into the fields without the local flag.
  bool ReadNumber(double value, bool raise);
  std::string Text(const char* format, bool local, bool callOnRead) const;
  void ClampDay();

  // Inner carries; no hooks, no limits.
  void AddYearsRaw(int n);
  void AddMonthsRaw(int n);
  void AddDaysRaw(int n);
  void AddHoursRaw(int n);
  void AddMinutesRaw(int n);
  void AddSecondsRaw(int n);
  void SubYearsRaw(int n);
  void SubMonthsRaw(int n);
  void SubDaysRaw(int n);
  void SubHoursRaw(int n);
  void SubMinutesRaw(int n);
  void SubSecondsRaw(int n);

  int32_t date_ = 0;   // yyyymmdd; 0 when no date is set
  int32_t time_ = 0;   // hhmmss; 0 at midnight and when no time is set
  bool leap_ = false;  // the date's year is a leap year
};

// A copy of the left operand with the span added or subtracted.
inline KavDateTime operator+(const KavDateTime& a, const KavDateTime& span) {
  KavDateTime r(a);
  return r += span;
}
inline KavDateTime operator-(const KavDateTime& a, const KavDateTime& span) {
  KavDateTime r(a);
  return r -= span;
}
