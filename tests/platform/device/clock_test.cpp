// The wall clock: civil dates (the calendar's month lengths and leap years), time spans and
// their parts, the locale's date-time texts both ways under locales that write dates
// differently, the locale taken from the environment, and the injected clock's exact steps.
#include <gtest/gtest.h>

#include <ctime>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/device/clock.h"

namespace {

using eng::DateTime;
using eng::TimeSpan;

// The time of day defaults to midnight, and the last two members are left at zero and empty.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTime{y, mo, d, h, mi, s, 0, std::nullopt}; }
// The date two-digit years are read around.
const DateTime kNear{2026, 6, 1, 12, 0, 0, 0, std::nullopt};

TEST(Calendar, ParsesRealDatesAndRefusesTheOthers) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Century years are leap years only when divisible by 400, so 29 February exists in 2000 but not
  // in 2100. The last rows hold the format fixed: a T between date and time, two-digit months and
  // no zone suffix. A 60th second is refused too.
  const Case cases[] = {
      {"2026-01-01T00:00:00", true},  {"2026-01-31T23:59:59", true},  {"2026-01-15T12:00:00", true},
      {"2026-02-01T08:30:00", true},  {"2026-02-28T10:00:00", true},  {"2026-02-29T10:00:00", false},
      {"2024-02-29T10:00:00", true},  {"2000-02-29T00:00:00", true},  {"2100-02-29T00:00:00", false},
      {"2026-03-31T00:00:00", true},  {"2026-04-31T00:00:00", false}, {"2026-12-31T23:59:59", true},
      {"2026-13-01T00:00:00", false}, {"2026-00-10T00:00:00", false}, {"2026-01-00T00:00:00", false},
      {"2026-01-01T24:00:00", false}, {"2026-01-01T23:60:00", false}, {"2026-01-01T23:59:60", false},
      {"2026-01-01 00:00:00", false}, {"2026-1-01T00:00:00", false},  {"2026-01-01T00:00:00Z", false},
  };
  for (const Case& c : cases) {
    auto t = DateTime::parse_iso(c.text);
    EXPECT_EQ(t.has_value(), c.ok) << c.text;
    if (t) {
      // Writing the date back must restore the exact text, leading zeros included.
      EXPECT_EQ(t->iso(), c.text);
    }
  }
}

TEST(Calendar, SecondsCountFromTheEpochAcrossMonthsAndLeapDays) {
  struct Case {
    DateTime t;
    double seconds;
  };
  // Times before 1970 count downward, hence -1. From 2000-01-01 to noon on 29 February is 59.5
  // days, or 5140800 seconds, the difference between the two rows.
  const Case cases[] = {
      {at(1970, 1, 1), 0},
      {at(1969, 12, 31, 23, 59, 59), -1},
      {at(2000, 1, 1), 946684800},
      {at(2000, 2, 29, 12), 951825600},
      {at(2000, 3, 1), 951868800},
      {at(2024, 1, 31, 6, 7, 8), 1706681228},
      {at(2024, 2, 1), 1706745600},
      {at(2026, 12, 24, 13, 30, 5), 1798119005},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.t.to_seconds(), c.seconds) << c.t.iso();
    // The way back must restore the same civil date, also from a negative count.
    EXPECT_EQ(DateTime::from_seconds(c.seconds), c.t) << c.t.iso();
  }
  // A day past the end of each month is the first of the next one.
  const int lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // 2024
  // For m = 2, 29 February 2024 plus 24 hours must be 1 March. December has no month 13 to go to,
  // so it is checked against January 2025.
  for (int m = 1; m <= 12; ++m) {
    DateTime next = at(2024, m, lengths[m - 1]) + TimeSpan::from_hours(24);
    EXPECT_EQ(next, m == 12 ? at(2025, 1, 1) : at(2024, m + 1, 1)) << "month " << m;
  }
}

TEST(TimeSpans, PartsAreTruncatedTowardZero) {
  struct Case {
    DateTime later, earlier;
    int64_t days;
    int hours, minutes, seconds;
    double total_hours;
  };
  // The second row swaps the first, giving -3005 seconds: truncation yields 0 hours, -50 minutes
  // and -5 seconds, where rounding down would yield -1, 9 and 55.
  const Case cases[] = {
      {at(2026, 1, 1, 0, 50, 5), at(2026, 1, 1), 0, 0, 50, 5, 0.834722},
      {at(2026, 1, 1), at(2026, 1, 1, 0, 50, 5), 0, 0, -50, -5, -0.834722},
      {at(2026, 3, 2, 2, 3, 4), at(2026, 2, 28), 2, 2, 3, 4, 50.051111},  // across the end of February
      {at(2026, 1, 1, 9), at(2026, 1, 1), 0, 9, 0, 0, 9},
      {at(2026, 1, 1), at(2025, 12, 31, 21), 0, 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    TimeSpan d = c.later - c.earlier;
    EXPECT_EQ(d.days(), c.days) << c.later.iso();
    EXPECT_EQ(d.hours(), c.hours) << c.later.iso();
    EXPECT_EQ(d.minutes(), c.minutes) << c.later.iso();
    EXPECT_EQ(d.seconds(), c.seconds) << c.later.iso();
    // total_hours() is the whole span, days included: 2 days and 2:03:04 make 50.051111, while
    // hours() gives 2. The tolerance covers the six decimals of the expected values.
    EXPECT_NEAR(d.total_hours(), c.total_hours, 1e-6) << c.later.iso();
  }
}

// ---------------------------------------------------------------- locale texts

struct TextCase {
  const char* locale;
  DateTime t;
  // Serves both ways: the text format() must produce and the input parse() must turn back into t.
  const char* text;
};

class LocaleTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LocaleTexts, WriteTheShortDateAndLongTimeAndReadThemBack) {
  const TextCase& c = GetParam();
  eng::LocaleTimeText lt(c.locale);
  // Stops here if the locale could not be loaded, since the texts below would then say nothing
  // about it.
  ASSERT_EQ(lt.error(), "") << "scripts/install-deps.sh generates the test locales";
  EXPECT_EQ(lt.format(c.t), c.text);
  // kNear matters for the C locale, whose "26" names no century; the other locales here write four
  // digits.
  auto back = lt.parse(c.text, kNear);
  ASSERT_TRUE(back) << c.text;
  EXPECT_EQ(*back, c.t);
}

// The en_US rows cover the twelve-hour clock: 00:05:09 must be written as 12:05:09 AM and read
// back as hour 0, not 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTexts,
    ::testing::Values(TextCase{"C", at(2026, 12, 24, 13, 30, 5), "12/24/26 13:30:05"},
                      TextCase{"C", at(2026, 1, 2, 0, 0, 0), "01/02/26 00:00:00"},
                      TextCase{"en_US.UTF-8", at(2026, 12, 24, 13, 30, 5), "12/24/2026 01:30:05 PM"},
                      TextCase{"en_US.UTF-8", at(2026, 1, 2, 0, 5, 9), "01/02/2026 12:05:09 AM"},
                      TextCase{"de_DE.UTF-8", at(2026, 12, 24, 13, 30, 5), "24.12.2026 13:30:05"},
                      TextCase{"de_DE.UTF-8", at(2024, 2, 29, 23, 59, 59), "29.02.2024 23:59:59"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores. "en_US.UTF-8" at index 2 becomes
      // "en_US_2"; the index keeps rows of the same locale apart.
      std::string n = std::string(info.param.locale).substr(0, 5) + "_" + std::to_string(info.index);
      for (char& ch : n)
        if (ch == '.' || ch == '-') ch = '_';
      return n;
    });

TEST(LocaleTexts, TextsOfAnotherLocaleOrDamagedOnesAreNotRead) {
  eng::LocaleTimeText de("de_DE.UTF-8"), en("en_US.UTF-8");
  ASSERT_EQ(de.error(), "");
  ASSERT_EQ(en.error(), "");
  // In turn: another locale's order, a day February lacks, a missing time, an empty text, an hour
  // out of range, and text left over after a complete date-time.
  const char* bad_for_de[] = {"12/24/2026 01:30:05 PM", "31.02.2026 10:00:00", "24.12.2026", "", "24.12.2026 25:00:00",
                              "24.12.2026 13:30:05 trailing"};
  for (const char* t : bad_for_de) EXPECT_FALSE(de.parse(t, kNear)) << t;
  EXPECT_FALSE(en.parse("24.12.2026 13:30:05", kNear));
  // This one fits the en_US pattern, so it must be refused by the calendar.
  EXPECT_FALSE(en.parse("02/30/2026 01:00:00 AM", kNear));
}

// Sets (or with null unsets) an environment variable for the scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* v = std::getenv(name)) old_ = v;
    // An empty value sets the variable to an empty text, which is not the same as unsetting it;
    // the cases below use both.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  // Empty when the variable was not set before, in which case the destructor unsets it again.
  std::optional<std::string> old_;
};

TEST(LocaleTexts, TheEnvironmentNamesTheLocale) {
  struct Case {
    const char *lc_all, *lc_time, *lang;
    const char* want;
  };
  // LC_ALL wins over LC_TIME, and LC_TIME over LANG. An empty value counts as unset, and a locale
  // that cannot be loaded falls back to "C".
  const Case cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
      {nullptr, "en_US.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"},
      {"", "", "de_DE.UTF-8", "de_DE.UTF-8"},
      {nullptr, nullptr, nullptr, "C"},
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", "C"},
  };
  for (const Case& c : cases) {
    // Set before from_environment() reads them and restored at the end of each pass, so no case
    // leaks into the next.
    EnvVar a("LC_ALL", c.lc_all), b("LC_TIME", c.lc_time), l("LANG", c.lang);
    eng::LocaleTimeText lt = eng::LocaleTimeText::from_environment();
    EXPECT_EQ(lt.name(), c.want);
    // Compares a formatted text as well, so that a right name on a wrong locale would show.
    EXPECT_EQ(lt.format(at(2026, 12, 24, 13, 30, 5)), eng::LocaleTimeText(c.want).format(at(2026, 12, 24, 13, 30, 5)));
    // rfind from position 0 is a prefix test. The fallback to "C" must still report which locale
    // was asked for.
    if (c.lang && std::string(c.lang).rfind("xx_", 0) == 0) {
      EXPECT_NE(lt.error().find("xx_NOWHERE"), std::string::npos);
    }
  }
}

TEST(WallClock, TheInjectedClockAdvancesExactlyWithTheRunsTime) {
  eng::WallClock clock(at(2026, 2, 28, 23, 59, 0));
  EXPECT_EQ(clock.now(0), at(2026, 2, 28, 23, 59, 0));
  // An hour of headless frames, summed as the engine sums them.
  double t = 0;
  // 1/60 has no exact binary form, so 216000 additions need not sum to exactly 3600; the clock
  // must still land on the exact second.
  for (int f = 0; f < 216000; ++f) t += 1.0 / 60.0;
  EXPECT_EQ(clock.now(t), at(2026, 3, 1, 0, 59, 0));
  // The span is in microseconds: 3600 seconds are 3,600,000,000.
  EXPECT_EQ(clock.now(t) - clock.now(0), TimeSpan{3'600'000'000});
  EXPECT_FALSE(eng::WallClock().injected());
  // The real clock is a valid local date-time of this century.
  DateTime real = eng::WallClock().now(0);
  EXPECT_TRUE(real.valid());
  EXPECT_GE(real.year, 2000);
}


// Berlin's clocks in 2027: forward an hour at 02:00 on 28 March, back an hour at 03:00 on
// 31 October. The time that passed is the difference of the instants, not of the readings.
TEST(WallClock, ElapsedTimeIsMeasuredBetweenInstantsAcrossDaylightSavingChanges) {
  EnvVar tz("TZ", "Europe/Berlin");
  // localtime_r need not look at TZ again by itself, so each change of it here is followed by
  // tzset().
  tzset();
  {
    const std::time_t summer = 1814400000;  // 2027-07-01, daylight saving time in Berlin
    std::tm lt{};
    localtime_r(&summer, &lt);
    // Berlin's summer time is two hours ahead of UTC, 7200 seconds. Another offset means the zone
    // was not applied, and the cases below would fail for that reason alone.
    if (lt.tm_gmtoff != 7200) {
      unsetenv("TZ");
      tzset();
      GTEST_SKIP() << "this C library has no time zone Europe/Berlin (the browser's follows the host)";
    }
  }
  struct Case {
    const char* name;
    DateTime from, to;
    int64_t minutes;
  };
  // In spring the readings differ by 85 minutes, less the skipped hour: 25. In autumn they differ
  // by 20, plus the repeated hour: 80, as a bare 02:40 is taken as the first pass.
  const Case cases[] = {
      {"spring forward", at(2027, 3, 28, 1, 40), at(2027, 3, 28, 3, 5), 25},
      {"autumn back, from the hour's first pass", at(2027, 10, 31, 2, 40), at(2027, 10, 31, 3, 0), 80},
      {"an ordinary day", at(2027, 6, 1, 10, 0), at(2027, 6, 1, 11, 30), 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eng::elapsed(c.from, c.to).micros, c.minutes * 60'000'000);
  }
  // The clock started before the spring change reads an hour later after an hour, as a real one.
  eng::WallClock clock(at(2027, 3, 28, 1, 30));
  // An hour after 01:30 would read 02:30, a time that does not exist on this day.
  EXPECT_EQ(clock.now(3600), at(2027, 3, 28, 3, 30));
  EXPECT_EQ(eng::elapsed(clock.now(0), clock.now(3600)).micros, 3'600'000'000);
  // Through autumn's repeated hour: the readings of the two passes are told apart.
  eng::WallClock autumn(at(2027, 10, 31, 2, 30));
  // The second pass shows the same reading and compares equal to it, yet the elapsed time below
  // must still be an hour.
  EXPECT_EQ(autumn.now(3600), at(2027, 10, 31, 2, 30));
  EXPECT_EQ(eng::elapsed(autumn.now(0), autumn.now(3600)).micros, 3'600'000'000);
  unsetenv("TZ");
  tzset();
}

TEST(LocaleTexts, TwoDigitYearsAreReadInTheCenturyAroundTheDate) {
  eng::LocaleTimeText c("C");
  struct Case {
    const char* text;
    int near_year, want;
  };
  // The year chosen is the one closest to the near date: around 2069, "12" means 2112 (43 years
  // ahead) and not 2012 (57 years back).
  for (const Case& k : {Case{"06/01/69 12:00:00", 2069, 2069}, Case{"06/01/69 12:00:00", 2026, 2069},
                        Case{"12/31/68 23:59:59", 2069, 2068}, Case{"01/01/12 00:00:00", 2069, 2112},
                        Case{"06/01/99 12:00:00", 2101, 2099}, Case{"06/01/26 12:00:00", 2026, 2026}}) {
    SCOPED_TRACE(k.text);
    auto t = c.parse(k.text, at(k.near_year, 6, 1));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->year, k.want);
  }
  // A four-digit year is read as written.
  eng::LocaleTimeText de("de_DE.UTF-8");
  // Without the German locale this last check is passed over, not failed.
  if (de.error().empty()) {
    auto t = de.parse("01.06.1969 12:00:00", at(2069, 6, 1));
    ASSERT_TRUE(t);
    // Stays 1969 although the near date is a century later.
    EXPECT_EQ(t->year, 1969);
  }
}

}  // namespace
