#include "platform/device/clock.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace eng {

namespace chr = std::chrono;

namespace {

chr::year_month_day ymd_of(const DateTime& t) {
  return chr::year{t.year} / chr::month{static_cast<unsigned>(t.month)} / chr::day{static_cast<unsigned>(t.day)};
}

// Microseconds since 1970-01-01T00:00:00 of the same frame.
int64_t micros_of(const DateTime& t) {
  const int64_t days = chr::sys_days{ymd_of(t)}.time_since_epoch().count();
  // 1970-01-02T01:00:00 gives 1 * 86400 + 3600 = 90000 seconds.
  const int64_t secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // Rounded, not cut: a fraction of 0.9999996 becomes 1,000,000 and carries into the next second
  // through the sum.
  return secs * 1'000'000 + std::llround(t.fraction * 1e6);
}

DateTime from_micros(int64_t us) {
  const chr::microseconds d{us};
  // Floor rather than truncation keeps the time of day non-negative before 1970: -1 µs falls on
  // day -1 with 86,399,999,999 µs left, which is 1969-12-31T23:59:59.999999.
  const auto day = chr::floor<chr::days>(d);
  const chr::year_month_day ymd{chr::sys_days{day}};
  const chr::hh_mm_ss<chr::microseconds> tod{d - day};
  DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(tod.hours().count());
  t.minute = static_cast<int>(tod.minutes().count());
  t.second = static_cast<int>(tod.seconds().count());
  t.fraction = static_cast<double>(tod.subseconds().count()) / 1e6;
  return t;
}

// The local reading of an instant under the time zone, the instant kept with it.
DateTime local_of(int64_t utc_us) {
  const int64_t secs = utc_us >= 0 ? utc_us / 1'000'000 : -((-utc_us + 999'999) / 1'000'000);
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm lt{};
  localtime_r(&t, &lt);
  DateTime d = from_micros(utc_us + static_cast<int64_t>(lt.tm_gmtoff) * 1'000'000);
  d.instant = utc_us;
  return d;
}

}  // namespace

int64_t instant_of(const DateTime& local) {
  if (local.instant) return *local.instant;
  const int64_t wall = micros_of(local);  // the local reading as if it were UTC
  // The offsets in force a day either side cover every zone's change; the earliest instant
  // whose local reading is this one is the first pass of a repeated hour.
  std::optional<int64_t> best;
  constexpr int64_t kDay = 86'400'000'000;
  for (int64_t probe : {wall - kDay, wall, wall + kDay}) {
    const int64_t secs = probe / 1'000'000;
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm lt{};
    localtime_r(&t, &lt);
    const int64_t candidate = wall - static_cast<int64_t>(lt.tm_gmtoff) * 1'000'000;
    const std::time_t ct = static_cast<std::time_t>(candidate / 1'000'000);
    std::tm check{};
    localtime_r(&ct, &check);
    if (wall - candidate != static_cast<int64_t>(check.tm_gmtoff) * 1'000'000) continue;  // not this reading
    if (!best || candidate < *best) best = candidate;
  }
  if (best) return *best;
  // Skipped by the clock (spring): read with the offset in force before the change.
  const std::time_t before = static_cast<std::time_t>(wall / 1'000'000 - 86'400);
  std::tm lt{};
  localtime_r(&before, &lt);
  return wall - static_cast<int64_t>(lt.tm_gmtoff) * 1'000'000;
}

TimeSpan elapsed(const DateTime& from, const DateTime& to) { return {instant_of(to) - instant_of(from)}; }

bool DateTime::valid() const {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  if (fraction < 0 || fraction >= 1) return false;
  // The ranges are checked first because the chrono month and day types hold only small unsigned
  // values; ok() then rejects days the month lacks, such as 30 February.
  return ymd_of(*this).ok();
}

double DateTime::to_seconds() const { return static_cast<double>(micros_of(*this)) / 1e6; }

DateTime DateTime::from_seconds(double s) { return from_micros(std::llround(s * 1e6)); }

TimeSpan operator-(const DateTime& a, const DateTime& b) { return {micros_of(a) - micros_of(b)}; }

DateTime operator+(const DateTime& t, const TimeSpan& d) { return from_micros(micros_of(t) + d.micros); }

std::string DateTime::iso() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

std::optional<DateTime> DateTime::parse_iso(const std::string& text) {
  DateTime t;
  char tail = 0;
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  // Exactly six conversions must succeed. A seventh means %c found a leftover character: seconds
  // of "4x" read as 4, then x lands in tail.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second, &tail) != 6)
    return std::nullopt;
  if (!t.valid()) return std::nullopt;
  return t;
}

// --- locale texts ------------------------------------------------------------------------

struct LocaleTimeText::Impl {
  locale_t loc = nullptr;
  std::string format;  // the locale's date format, a space, its time format (strftime form)
  bool two_digit_year = false;  // the date writes its year with two digits (%y, %D)
  ~Impl() {
    if (loc) freelocale(loc);
  }
};

LocaleTimeText LocaleTimeText::from_environment() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LocaleTimeText(v);
  }
  return LocaleTimeText("C");
}

LocaleTimeText::LocaleTimeText(const std::string& name) : impl_(std::make_unique<Impl>()), name_(name) {
  impl_->loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!impl_->loc) {
    error_ = "no locale \"" + name + "\" on this machine (" + std::strerror(errno) + "); dates are written as in C";
    name_ = "C";
    impl_->loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  impl_->format = std::string(nl_langinfo_l(D_FMT, impl_->loc)) + " " + nl_langinfo_l(T_FMT, impl_->loc);
  for (size_t i = 0; i + 1 < impl_->format.size(); ++i)
    if (impl_->format[i] == '%') {
      size_t k = i + 1;
      if (impl_->format[k] == 'E' || impl_->format[k] == 'O') ++k;
      if (k < impl_->format.size() && (impl_->format[k] == 'y' || impl_->format[k] == 'D')) impl_->two_digit_year = true;
      i = k;
    }
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
LocaleTimeText::~LocaleTimeText() = default;
// The source is left with a null impl_: it may be destroyed or assigned to, but not asked to
// format or parse.
LocaleTimeText::LocaleTimeText(LocaleTimeText&&) noexcept = default;
LocaleTimeText& LocaleTimeText::operator=(LocaleTimeText&&) noexcept = default;

std::string LocaleTimeText::format(const DateTime& t) const {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // strftime does not derive the weekday from the date, so it is set for formats that print a day
  // name.
  tm.tm_wday = static_cast<int>(chr::weekday{chr::sys_days{ymd_of(t)}}.c_encoding());
  char buf[128];
  // Returns 0 when the text and its terminator do not fit, which yields an empty string.
  const size_t n = strftime_l(buf, sizeof buf, impl_->format.c_str(), &tm, impl_->loc);
  return std::string(buf, n);
}

std::optional<DateTime> LocaleTimeText::parse(const std::string& text, const DateTime& near) const {
  std::tm tm{};
  tm.tm_mday = 0;
  tm.tm_hour = tm.tm_min = tm.tm_sec = -1;
  const char* end = nullptr;
  {
    // strptime reads month and day-period names in the thread's locale.
    const locale_t before = uselocale(impl_->loc);
    end = strptime(text.c_str(), impl_->format.c_str(), &tm);
    uselocale(before);
  }
  if (!end) return std::nullopt;
  while (*end == ' ') ++end;
  if (*end != '\0' || tm.tm_mday == 0 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0) return std::nullopt;
  DateTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0, std::nullopt};
  if (impl_->two_digit_year) {
    // strptime puts 69–99 in the 1900s and 00–68 in the 2000s whatever the date: take the
    // century that brings the year nearest to `near`.
    const int yy = t.year % 100;
    int year = near.year - near.year % 100 + yy;
    if (year > near.year + 49) year -= 100;
    if (year < near.year - 50) year += 100;
    t.year = year;
  }
  if (!t.valid()) return std::nullopt;
  return t;
}

// --- the clock ---------------------------------------------------------------------------

WallClock::WallClock() = default;

WallClock::WallClock(const DateTime& start) : injected_(true), start_(instant_of(start)) {}

DateTime WallClock::now(double unscaled_time) const {
  // Whole microseconds: sixty headless frames of 1/60 s make one second exactly.
  if (injected_) return local_of(start_ + std::llround(unscaled_time * 1e6));
  // The system clock, moved into local time by the offset the C library knows for then.
  const auto sys = chr::system_clock::now();
  return local_of(chr::duration_cast<chr::microseconds>(sys.time_since_epoch()).count());
}

}  // namespace eng
