// The energy store across program runs: one data dir, headless runs of the main menu at
// wall-clock times given by --clock, each checked on the saved count, the saved fill time and
// the labels; the first run, spends, a short and a long absence, exactly one period, the clock
// set back, and a fill time written under another locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What `hoprush prefs get KEY` prints for the data dir, without its line end.
std::string saved_value(const char* key, const std::string& data, const fs::path& dir) {
  std::string v = test::run_hoprush(std::string("prefs get ") + key + " --data-dir " + data, dir).out;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

struct EnergyRun {
  const char* name;
  const char* locale;
  const char* clock;
  const char* script;  // empty: just open the menu
  const char* until;
  int count;                // saved "EnergyBars" after the run
  const char* fill;         // saved "LastEnergyFillTime" after the run
  const char* label;        // the energy label at the end
  const char* countdown;    // the last count-down written ("" when none was; the refill's frame writes one first)
  const char* log = "";     // a text the run's log must hold
};

TEST(EnergyAcrossRuns, RefillsOnTheWallClockWhileTheGameIsClosed) {
  test::TempDir tmp{"energy"};
  const fs::path dir = tmp.path();
  const std::string data = (dir / "data").string();
  const std::string spend = "0.2 click WheelButton\n0.5 click SpinButton\n";
  const EnergyRun runs[] = {
      {"first run", "C", "2026-01-10T10:00:00", "", "0.1", 1, "01/10/26 10:00:00", "1/9", ""},
      {"spend the only energy", "C", "2026-01-10T10:05:00", spend.c_str(), "1", 0, "01/10/26 10:05:00", "0/9", "0:59:59"},
      // Three hours later: too short for the start-up refill (it needs totalEne hours); the
      // first frame refills one and restarts the clock.
      {"reopen three hours later", "C", "2026-01-10T13:05:00", "", "0.1", 1, "01/10/26 13:05:00", "1/9", "-3:59:59"},
      {"spend again", "C", "2026-01-10T13:10:00", spend.c_str(), "1", 0, "01/10/26 13:10:00", "0/9", "0:59:59"},
      // Nine hours: the start-up refill fills the store and leaves the fill time as it was.
      {"reopen nine hours later", "C", "2026-01-10T22:10:00", "", "0.1", 1, "01/10/26 13:10:00", "1/9", ""},
      {"spend before the hour test", "C", "2026-01-10T22:20:00", spend.c_str(), "1", 0, "01/10/26 22:20:00", "0/9", "0:59:59"},
      // Exactly one period at the first frame: no refill yet (only past the hour).
      {"exactly one period", "C", "2026-01-10T23:20:00", "", "0", 0, "01/10/26 22:20:00", "0/9", "-1:59:59"},
      {"the frame after it", "C", "2026-01-10T23:20:00", "", "0.02", 1, "01/10/26 23:20:00", "1/9", "-1:59:59"},
      {"spend before the clock goes back", "C", "2026-01-10T23:30:00", spend.c_str(), "1", 0, "01/10/26 23:30:00", "0/9", "0:59:59"},
      // The device clock set back three and a half hours: no refill, the count-down reads
      // above the period.
      {"clock set back", "C", "2026-01-10T20:00:00", "", "0", 0, "01/10/26 23:30:00", "0/9", "3:89:59"},
      // The locale changed: the saved text no longer reads; the count stays and the period
      // starts now, written the new locale's way.
      {"locale changed", "de_DE.UTF-8", "2026-01-11T08:00:00", "", "0.1", 0, "11.01.2026 08:00:00", "0/9", "0:59:59",
       "LastEnergyFillTime \"01/10/26 23:30:00\" is not a date and time"},
      {"an hour later in that locale", "de_DE.UTF-8", "2026-01-11T09:00:01", "", "0.1", 1, "11.01.2026 09:00:01", "1/9", "-1:59:58"},
  };
  for (const EnergyRun& r : runs) {
    SCOPED_TRACE(r.name);
    const fs::path script = dir / "script.txt", trace = dir / "trace.jsonl";
    std::ofstream(script) << r.script << r.until << " quit\n";
    const test::ProgramRun run = test::run_hoprush(
        std::string("run --headless --scene 0 --seed 3 --clock ") + r.clock + " --until " + r.until + " --script " +
            script.string() + " --trace " + trace.string() + " --data-dir " + data,
        dir, std::string("env -u LANG -u LC_TIME LC_ALL=") + r.locale);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string label, countdown, logs;
    for (const auto& e : test::json_lines(test::read_text(trace))) {
      if (e["ev"] == "text" && e["object"] == "EnergyLabel") label = e["value"];
      if (e["ev"] == "text" && e["object"] == "NextEnergyLabel") countdown = e["value"];
      if (e["ev"] == "log") logs += e["text"].get<std::string>() + "\n";
    }
    EXPECT_EQ(label, r.label);
    EXPECT_EQ(countdown, r.countdown);
    if (*r.log) {
      EXPECT_NE(logs.find(r.log), std::string::npos) << logs;
    }
    auto get = [&](const char* key) { return saved_value(key, data, dir); };
    EXPECT_EQ(get("EnergyBars"), std::to_string(r.count));
    EXPECT_EQ(get("LastEnergyFillTime"), r.fill);
  }
}


struct ZoneRun {
  const char* name;
  const char* clock;
  bool spend;
  int count;         // saved "EnergyBars" after the run
  const char* fill;  // saved "LastEnergyFillTime" after the run
};

// Runs the menu at each wall-clock time in Europe/Berlin under the C locale, checking the count
// and the saved text after each.
void run_in_berlin(const std::vector<ZoneRun>& runs) {
  test::TempDir tmp{"energy-zone"};
  const fs::path dir = tmp.path();
  const std::string data = (dir / "data").string();
  for (const ZoneRun& r : runs) {
    SCOPED_TRACE(r.name);
    const fs::path script = dir / "script.txt";
    std::ofstream(script) << (r.spend ? "0.2 click WheelButton\n0.5 click SpinButton\n1 quit\n" : "0.1 quit\n");
    const test::ProgramRun run = test::run_hoprush(std::string("run --headless --scene 0 --seed 3 --clock ") + r.clock +
                                                       " --script " + script.string() + " --data-dir " + data,
                                                   dir, "env -u LANG -u LC_TIME LC_ALL=C TZ=Europe/Berlin");
    ASSERT_EQ(run.status, 0) << run.err;
    auto get = [&](const char* key) { return saved_value(key, data, dir); };
    EXPECT_EQ(get("EnergyBars"), std::to_string(r.count));
    EXPECT_EQ(get("LastEnergyFillTime"), r.fill);
  }
}

// The refill period is an hour of real time across a change of daylight saving time; the
// saved text stays the locale's local date and time.
TEST(EnergyAcrossRuns, TheRefillPeriodIsAnHourOfRealTimeAcrossDaylightSavingChanges) {
  run_in_berlin({
      {"spring: first run", "2027-03-28T01:30:00", false, 1, "03/28/27 01:30:00"},
      {"spring: spend", "2027-03-28T01:40:00", true, 0, "03/28/27 01:40:00"},
      // 03:05 on the wall, but only 25 minutes later: no refill yet.
      {"spring: 25 minutes later", "2027-03-28T03:05:00", false, 0, "03/28/27 01:40:00"},
      {"spring: an hour and a minute later", "2027-03-28T03:41:00", false, 1, "03/28/27 03:41:00"},
      {"autumn: spend in the hour that comes twice", "2027-10-31T02:40:00", true, 0, "10/31/27 02:40:00"},
      // 03:00 after the clocks went back: an hour and twenty minutes have passed.
      {"autumn: after the repeated hour", "2027-10-31T03:00:00", false, 1, "10/31/27 03:00:00"},
  });
}

// From 2069 on a two-digit year read back as 1969 would refill at every start.
TEST(EnergyAcrossRuns, ASavedTwoDigitYearIsReadInTheCurrentCentury) {
  run_in_berlin({
      {"first run in 2069", "2069-06-01T12:00:00", false, 1, "06/01/69 12:00:00"},
      {"spend", "2069-06-01T12:05:00", true, 0, "06/01/69 12:05:00"},
      {"25 minutes later: no refill", "2069-06-01T12:30:00", false, 0, "06/01/69 12:05:00"},
  });
}

}  // namespace
