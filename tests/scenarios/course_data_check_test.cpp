// `hoprush check` on small courses (tests/data/courses), each one change away from a sound
// one: what it refuses without playing (a gap in the floor no jump carries the runner over,
// targets out of order along +x or a waypoint past its target, a waypoint without its
// target), a misspelt parameter said once, and every message naming the object it is in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DataCase {
  const char* file;  // under tests/data/courses
  std::vector<const char*> want;  // all in the one message ("" file: the course is sound)
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.file; }

class CourseData : public ::testing::TestWithParam<DataCase> {};

TEST_P(CourseData, RefusesWhatNoRunnerCanFinishInOneMessageNamingTheObject) {
  const DataCase& c = GetParam();
  const std::string file = std::string(HOPRUSH_TEST_DATA) + "/courses/" + c.file;
  std::string cmd = std::string(HOPRUSH_BINARY) + " check " + file + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::array<char, 1024> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int rc = pclose(p);
  const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (c.want.empty()) {
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, file + ": ok\n");
    return;
  }
  EXPECT_EQ(status, 2) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // One fault, one message: nothing that follows from it.
  ASSERT_EQ(lines.size(), 1u) << out;
  EXPECT_EQ(lines[0].rfind(file + ": /", 0), 0u) << out;
  for (const char* w : c.want) EXPECT_NE(lines[0].find(w), std::string::npos) << "wanted: " << w << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Courses, CourseData,
    ::testing::Values(
        DataCase{"sound.json", {}},
        // Runway1 moved 9 on: 11 of open sea after WayPoint1, where a running leap carries 8.86.
        DataCase{"gap.json",
                 {"/objects/1/components/0/wayPoints:", "a gap of 11 in the floor between WayPoint1 (ends at x 27.5)",
                  "Runway1 (begins at x 38.5)", "farther than 8.86", "(in PlayerRoot)"}},
        DataCase{"order.json",
                 {"/objects/1/components/0/targets/1:", "Target1 (x 17) lies behind Target0 (x 19.5)", "(in PlayerRoot)"}},
        DataCase{"behind.json",
                 {"/objects/1/components/0/wayPoints/1:", "WayPoint1 (x 25) lies past its target Target1 (x 24)",
                  "(in PlayerRoot)"}},
        DataCase{"orphan.json",
                 {"/objects/1/components/0/wayPoints/1:", "WayPoint1 has no target", "(in PlayerRoot)"}},
        // Before: the unknown name, then "reference to nothing" and "segment 1 has no waypoint".
        DataCase{"misspelt.json",
                 {"/objects/0/children/3/params/lenght:", "unknown parameter \"lenght\"", "on this copy of \"waypoint\"",
                  "(in Course/WayPoint1)"}},
        DataCase{"dangling.json",
                 {"/objects/1/components/0/hurdles:", "no object with id or name \"Hurdels\"", "(in PlayerRoot)"}}),
    [](const ::testing::TestParamInfo<DataCase>& i) {
      std::string n = i.param.file;
      return n.substr(0, n.find('.'));
    });

}  // namespace
