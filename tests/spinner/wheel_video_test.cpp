// A whole headless run through the wheel's video offer: the free spin, a refused press that
// offers the video, the video watched through the ad manager (the simulated network finishes
// it), and the spin it pays for, which spends no energy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(WheelVideo, AWatchedVideoPaysForOneSpinAndSpendsNoEnergy) {
  test::TempDir tmp{"wheelvideo"};
  const fs::path dir = tmp.path();
  const std::string data = "--data-dir " + (dir / "data").string();
  test::run_hoprush("prefs set FirstTime 1 " + data, dir);
  const fs::path script = dir / "script.txt", trace = dir / "trace.jsonl";
  std::ofstream(script) << "0.2 click WheelButton\n"
                           "0.5 click SpinButton\n"    // the free spin
                           "14 click SpinButton\n"     // no energy: the video offer
                           "14.5 click WatchVideoButton\n"
                           "24 click SpinButton\n"     // the spin the video paid for
                           "40 quit\n";
  const test::ProgramRun run = test::run_hoprush("run --headless --scene 0 --seed 4 --ads finish --clock "
                                                 "2026-03-01T12:00:00 --script " + script.string() + " --trace " +
                                                     trace.string() + " " + data,
                                                 dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<double> prizes, energy_writes, offers;
  for (const auto& e : test::json_lines(test::read_text(trace))) {
    const double t = e["t"];
    if (e["ev"] == "pref" && (e["key"] == "Cash" || e["key"] == "QuillbarDiamond")) prizes.push_back(t);
    if (e["ev"] == "pref" && e["key"] == "EnergyBars") energy_writes.push_back(t);
    if (e["ev"] == "active" && e["object"] == "WatchVideoButton" && e["value"] == true) offers.push_back(t);
  }
  ASSERT_EQ(prizes.size(), 2u) << "one prize per spin";
  EXPECT_LT(prizes[0], 14);
  EXPECT_GT(prizes[1], 24);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_NEAR(offers[0], 14, 0.1);
  // The first run's fill and the free spin's spend; the paid spin leaves the store alone.
  ASSERT_EQ(energy_writes.size(), 2u);
  EXPECT_LT(energy_writes[1], 1);
}

}  // namespace
