// The first course played through headless with a player's presses: it must stay solvable
// (this catches changes to physics, timing and the course alike).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include "support/skips.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the game as a separate process and turns the trace it writes, one JSON object per line,
// into the event list that the test judges the run by. The exit code goes out through status; a
// trace that cannot be opened gives an empty list, and a malformed line makes parse throw.
std::vector<nlohmann::json> run_trace(const std::string& args, const fs::path& dir, int& status) {
  std::string out = (dir / "trace.jsonl").string();
  std::string cmd = std::string(HOPRUSH_BINARY) + " " + args + " --data-dir " + (dir / "data").string() +
                    " --trace " + out + " 2>" + (dir / "err.txt").string();
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code; -1 marks an abnormal end, so it cannot
  // pass for 0.
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::vector<nlohmann::json> ev;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) ev.push_back(nlohmann::json::parse(line));
  return ev;
}

TEST(Level1, AScriptedPlayerReachesTheFinish) {
  HOPRUSH_NEEDS_PROCESSES();
  test::TempDir tmp{"level1"};
  const fs::path& dir = tmp.path();
  std::string bin = HOPRUSH_BINARY;
  // Must come before run_trace, which passes the same data directory to the game.
  ASSERT_EQ(std::system((bin + " prefs set FirstTime 1 --data-dir " + (dir / "data").string()).c_str()), 0);
  std::string script = std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt";
  int status = 0;
  // The seed is fixed because zombie speeds are drawn, and the exact counts below need a
  // repeatable run.
  auto ev = run_trace("run --headless --scene 1 --seed 11 --script " + script, dir, status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(ev.empty());

  // -1 means not seen, so a run without the finish sound fails the 15.5 check.
  double finish = -1, dance = -1;
  int hops = 0, hits = 0;
  std::vector<double> completed_writes;
  for (auto& e : ev) {
    // Writes are collected, not overwritten, so a repeat with the same value still breaks the
    // count of one.
    if (e["ev"] == "pref" && e["key"] == "CompletedLeves") {
      completed_writes.push_back(e["t"].get<double>());
      EXPECT_EQ(e["value"], 1);
    }
    if (e["ev"] == "sound" && e["clip"] == "level_completed") finish = e["t"].get<double>();
    if (e["ev"] == "anim" && e["clip"] == "dance1") dance = e["t"].get<double>();
    if (e["ev"] == "anim" && e["clip"] == "flip1") ++hops;
    if (e["ev"] == "sound" && (e["clip"] == "hurdle_hit1" || e["clip"] == "hurdle_hit2" ||
                               e["clip"] == "zombie_attack1" || e["clip"] == "zombie_attack2"))
      ++hits;
  }
  ASSERT_EQ(completed_writes.size(), 1u) << "the finish counts once";
  ASSERT_GT(finish, 15.5);
  EXPECT_NEAR(dance - finish, 1.0, 1e-6) << "the dance starts 1 s after the finish";
  EXPECT_EQ(hops, 5) << "three leaps off platforms and two hops from the flags";
  EXPECT_EQ(hits, 0) << "the scripted player gets past every hurdle and zombie";
  // back() needs the non-empty check above.
  auto& end = ev.back();
  EXPECT_EQ(end["reason"], "quit");
  EXPECT_EQ(end["game"]["gameStart"], false);
  EXPECT_EQ(end["game"]["index"], 2);
}

}  // namespace
