// The local wall clock: the real one, or one that starts at a given time and then advances
// with the run's unscaled time (so headless runs can cross hours in seconds).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace eng {

// A local date and time, without time zone.
struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of a second
  // Seconds since 1970-01-01T00:00:00 in the same (local) frame.
  double to_seconds() const;
  static DateTime from_seconds(double s);
  std::string iso() const;  // YYYY-MM-DDTHH:MM:SS
  // Parses YYYY-MM-DDTHH:MM:SS; empty when malformed or out of range.
  static std::optional<DateTime> parse_iso(const std::string& text);
};

class WallClock {
 public:
  // Real local time.
  WallClock();
  // Starts at `start` and advances with unscaled run time.
  explicit WallClock(const DateTime& start);
  // The current local time; `unscaled_time` is the run's unscaled seconds.
  DateTime now(double unscaled_time) const;
  bool injected() const { return injected_; }

 private:
  bool injected_ = false;
  double start_ = 0;
};

}  // namespace eng
