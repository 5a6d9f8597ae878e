// A whole headless run through the wheel's video offer: the free spin, a refused press that
// offers the video, the video watched through the ad manager (the simulated network finishes
// it), and the spin it pays for, which spends no energy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(WheelVideo, AWatchedVideoPaysForOneSpinAndSpendsNoEnergy) {
  test::TempDir tmp{"wheelvideo"};
  const fs::path dir = tmp.path();
  const std::string data = "--data-dir " + (dir / "data").string();
  std::system((std::string(HOPRUSH_BINARY) + " prefs set FirstTime 1 " + data + " >/dev/null 2>&1").c_str());
  const fs::path script = dir / "script.txt", trace = dir / "trace.jsonl";
  std::ofstream(script) << "0.2 click WheelButton\n"
                           "0.5 click SpinButton\n"    // the free spin
                           "14 click SpinButton\n"     // no energy: the video offer
                           "14.5 click WatchVideoButton\n"
                           "24 click SpinButton\n"     // the spin the video paid for
                           "40 quit\n";
  const std::string cmd = std::string(HOPRUSH_BINARY) + " run --headless --scene 0 --seed 4 --ads finish --clock " +
                          "2026-03-01T12:00:00 --script " + script.string() + " --trace " + trace.string() + " " +
                          data + " >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  std::ifstream in(trace);
  std::vector<double> prizes, energy_writes, offers;
  for (std::string line; std::getline(in, line);) {
    auto e = nlohmann::json::parse(line);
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
