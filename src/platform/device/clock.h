// The local wall clock: the real one, or one that starts at a given time and then advances
// with the run's unscaled time (so headless runs can cross hours in seconds, exactly 1/60 s a
// frame). Dates are civil dates on <chrono>; the locale's short date and long time text of a
// date-time, both ways, under the locale the process environment names.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace eng {

// A span of time, as the difference of two local date-times.
struct TimeSpan {
  int64_t micros = 0;
  double total_seconds() const { return static_cast<double>(micros) / 1e6; }
  double total_hours() const { return total_seconds() / 3600.0; }
  // The parts of the span, each truncated toward zero (negative spans have parts ≤ 0):
  // whole days, then hours 0–23, minutes 0–59 and seconds 0–59 of what is left.
  int64_t days() const { return micros / 1'000'000 / 86400; }
  int hours() const { return static_cast<int>(micros / 1'000'000 / 3600 % 24); }
  int minutes() const { return static_cast<int>(micros / 1'000'000 / 60 % 60); }
  int seconds() const { return static_cast<int>(micros / 1'000'000 % 60); }
  static TimeSpan from_hours(double h) { return {static_cast<int64_t>(h * 3600e6)}; }
  bool operator==(const TimeSpan&) const = default;
  auto operator<=>(const TimeSpan&) const = default;
};

// A local date and time, without time zone.
struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of a second
  // The instant it stands for, in microseconds since 1970-01-01T00:00:00 UTC, when known (the
  // clock's readings); a time read from text has none and is placed by the time zone's rules.
  std::optional<int64_t> instant;
  // Seconds since 1970-01-01T00:00:00 in the same (local) frame.
  double to_seconds() const;
  static DateTime from_seconds(double s);
  // Is this a real calendar date with a time of day in range?
  bool valid() const;
  std::string iso() const;  // YYYY-MM-DDTHH:MM:SS
  // Parses YYYY-MM-DDTHH:MM:SS; empty when malformed or out of range.
  static std::optional<DateTime> parse_iso(const std::string& text);
  // The same local date and time (whether the instant is known or not).
  bool operator==(const DateTime& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second && fraction == o.fraction;
  }
};

// `a` − `b` as local times: the difference of the two readings of a clock on the wall, which
// jumps at a change of daylight saving time.
TimeSpan operator-(const DateTime& a, const DateTime& b);
// The time that really passed from `from` to `to`: the difference of the two instants in UTC,
// each placed by the time zone (TZ) when its instant is not known. A local time of the hour
// that comes twice in autumn reads as its first pass; one skipped in spring as the offset
// before the change.
TimeSpan elapsed(const DateTime& from, const DateTime& to);
// The instant (microseconds since the epoch, UTC) of a local time under the time zone.
int64_t instant_of(const DateTime& local);
DateTime operator+(const DateTime& t, const TimeSpan& d);

// The locale's text of a date-time: its short date, one space, its long time (hours,
// minutes and seconds), e.g. "12/24/2026 01:30:00 PM" in en_US, "24.12.2026 13:30:00" in
// de_DE, "12/24/26 13:30:00" in the C locale; and that text read back.
class LocaleTimeText {
 public:
  // The locale named by the environment for time texts: LC_ALL, else LC_TIME, else LANG
  // (the first one set and not empty); the C locale when none is. A name this machine has no
  // locale for falls back to C with the reason in error().
  static LocaleTimeText from_environment();
  // A locale by name ("C", "de_DE.UTF-8").
  explicit LocaleTimeText(const std::string& name);
  ~LocaleTimeText();
  LocaleTimeText(LocaleTimeText&&) noexcept;
  LocaleTimeText& operator=(LocaleTimeText&&) noexcept;

  std::string format(const DateTime& t) const;
  // Empty when the text is not a date and time in this locale's form. A year written with two
  // digits is read as the one of the century around `near`'s year (within 50 years either
  // way), so "06/01/69" is 2069 in 2069, not 1969.
  std::optional<DateTime> parse(const std::string& text, const DateTime& near) const;
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }  // empty when the locale was found

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_, error_;
};

class WallClock {
 public:
  // Real local time.
  WallClock();
  // Starts at the local time `start` and advances with unscaled run time, as the real clock
  // does (across a change of daylight saving time its local reading jumps).
  explicit WallClock(const DateTime& start);
  // The current local time; `unscaled_time` is the run's unscaled seconds.
  DateTime now(double unscaled_time) const;
  bool injected() const { return injected_; }

 private:
  bool injected_ = false;
  int64_t start_ = 0;  // the starting instant, microseconds since the epoch (UTC)
};

}  // namespace eng
