// The level designers' solver fails a course for what makes it unfair: a naive player who
// wins it, or no search that wins it at all. Each case is a copy of the real assets with one
// course changed, checked the way the level check checks the real ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program.h"
#include "support/skips.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#ifdef HOPRUSH_SOLVER
// Runs the solver with `args`, its output kept in `dir`.
test::ProgramRun solve(const std::string& args, const fs::path& dir) {
  const fs::path out = dir / "out.txt", err = dir / "err.txt";
  const std::string cmd = std::string(HOPRUSH_SOLVER) + " " + args + " --jobs 2 >" + out.string() + " 2>" + err.string();
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, test::read_text(out), test::read_text(err)};
}

TEST(Solver, TheCheckFailsACourseANaivePlayerWinsOrNoSearchWins) {
  HOPRUSH_NEEDS_PROCESSES();
  struct Case {
    const char* name;
    std::string from, to;  // a change to the first course, played as the third
    const char* extra;
    const char* failure;
  };
  const std::string solution = std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt";
  for (const Case& c : {
           // The first course is meant for holding and leaping: from level 3 on, the same course
           // is too kind (holding and hopping every 2 s wins it).
           Case{"the first course as the third", "", "", "", "FAIL: naive play wins: "},
           // The second platform 6 units further on: the flag hop lands in the gap, always.
           Case{"a gap nobody crosses", R"("id": "wp1", "position": [25.0)", R"("id": "wp1", "position": [31.0)",
                "--search --budget 400", "FAIL: no search wins it"},
       }) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp{"solver"};
    const fs::path assets = tmp.path() / "assets";
    fs::copy(HOPRUSH_SOURCE_ASSETS, assets, fs::copy_options::recursive);
    std::string course = test::read_text(assets / "scenes" / "01-level1.json");
    if (!c.from.empty()) {
      const size_t at = course.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.from;
      course.replace(at, c.from.size(), c.to);
    }
    fs::remove(assets / "scenes" / "03-level3.json");
    std::ofstream(assets / "scenes" / "03-level3.json") << course;
    auto r = solve("--scene 3 --assets " + assets.string() + " --script " + solution + " --check --quiet " + c.extra,
                   tmp.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("level 3: ") + c.failure), std::string::npos) << r.out << r.err;
  }
}

TEST(Solver, TheFirstCoursesSolutionPassesWithItsFigures) {
  HOPRUSH_NEEDS_PROCESSES();
  test::TempDir tmp{"solver"};
  auto r = solve("--scene 1 --script " + std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt --check --quiet", tmp.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("level 1: win "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("narrowest window"), std::string::npos) << r.out;
}
#endif

}  // namespace
