// Every course is proven winnable by a person: its scripted solution finishes it under many
// seeds (the zombies' speeds are drawn) and still finishes with every press and release 0.05 s
// earlier or later; from the third course on, holding all the way and leaping at each platform
// does not finish it (the hazards matter).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/level_runs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The sanitizer build runs the game many times slower: it plays each course with a few seeds
// (memory and undefined-behaviour faults show in any run); the full check is the normal build's.
#if defined(__SANITIZE_ADDRESS__)
#define HOPRUSH_LEVELCHECK_SHORT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOPRUSH_LEVELCHECK_SHORT 1
#endif
#endif
#ifdef HOPRUSH_LEVELCHECK_SHORT
constexpr int kSeeds = 3;
constexpr int kNaiveSeeds = 1;
#else
constexpr int kSeeds = 20;
constexpr int kNaiveSeeds = 5;
#endif
constexpr double kShifts[] = {-0.05, 0.0, 0.05};

fs::path scenes_dir() { return fs::path(HOPRUSH_SCENARIOS).parent_path().parent_path() / "assets" / "scenes"; }

bool level_exists(int n) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02d-", n);
  for (auto& e : fs::directory_iterator(scenes_dir()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

class LevelCheck : public ::testing::TestWithParam<int> {};

TEST_P(LevelCheck, TheSolutionFinishesWithSlackAndTheNaiveWayDoesNot) {
  const int level = GetParam();
  if (!level_exists(level)) GTEST_SKIP() << "no scene file for level " << level;
  fs::path solution = fs::path(HOPRUSH_SCENARIOS) / ("level" + std::to_string(level) + "_solution.txt");
  ASSERT_TRUE(fs::exists(solution)) << "every level has its scripted solution: " << solution;

  test::TempDir tmp{"levelcheck"};
  const fs::path base = tmp.path() / "base";
  levelruns::make_base_data(HOPRUSH_BINARY, base);
  auto lines = levelruns::read_script(solution);
  ASSERT_FALSE(lines.empty());

  std::vector<levelruns::Job> jobs;
  for (double shift : kShifts) {
    fs::path f = tmp.path() / ("shift" + std::to_string(static_cast<int>(shift * 100)) + ".txt");
    levelruns::write_script(lines, shift, f);
    for (int s = 1; s <= kSeeds; ++s) jobs.push_back({level, static_cast<unsigned>(s), f, 0});
  }
  const size_t solution_jobs = jobs.size();
  if (level >= 3) {
    fs::path f = tmp.path() / "naive.txt";
    levelruns::write_script(levelruns::naive_script(150), 0, f);
    for (int s = 1; s <= kNaiveSeeds; ++s) jobs.push_back({level, static_cast<unsigned>(100 + s), f, 0});
  }
  auto out = levelruns::run_all(HOPRUSH_BINARY, base, tmp.path(), jobs, 4);

  for (size_t i = 0; i < solution_jobs; ++i) {
    const double shift = kShifts[i / kSeeds];
    EXPECT_TRUE(out[i].finished()) << "level " << level << ", seed " << jobs[i].seed << ", script shifted by " << shift
                                   << " s: status " << out[i].status << ", " << out[i].what;
  }
  for (size_t i = solution_jobs; i < jobs.size(); ++i)
    EXPECT_EQ(out[i].completed_writes, 0) << "level " << level << ": holding and leaping finished it (seed "
                                          << jobs[i].seed << ")";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCheck, ::testing::Range(1, 13),
                         [](const ::testing::TestParamInfo<int>& i) { return "level" + std::to_string(i.param); });

}  // namespace
