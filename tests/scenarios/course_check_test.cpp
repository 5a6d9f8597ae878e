// `hoprush check` holds a course to its rules: every segment the runner can be in has its
// waypoint and its zombie group, and every course reference names a real object; a broken
// level file is reported with its file and JSON path.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Writes a small level file for each case, the three course lists set into an otherwise fixed
// scene, runs the built program's `check` on it through a shell, and judges the outcome by exit
// status and printed text. A case with an empty expected path is a sound course and must give
// status 0 and an ok line; the others must give status 2, the file name with the JSON path, and
// the problem. The expected paths depend on the order of the fixed objects: PlayerRoot comes last
// of ten, hence /objects/9.
struct CourseCase {
  const char* name;
  const char* waypoints;  // JSON lists of the PlayerMover
  const char* groups;
  const char* targets;
  const char* path;     // expected in the message ("" when the course is sound)
  const char* problem;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const CourseCase& c, std::ostream* os) { *os << c.name; }

class CourseCheck : public ::testing::TestWithParam<CourseCase> {};

TEST_P(CourseCheck, NamesTheFileThePathAndWhatIsMissing) {
  const CourseCase& c = GetParam();
  test::TempDir tmp{"coursecheck"};
  fs::path file = tmp.path() / "05-course.json";
  // The unnamed stream closes at the end of this statement, so the file is complete on disk before
  // the program reads it.
  std::ofstream(file) << R"({"objects":[
    {"name":"W0"},{"name":"W1"},{"name":"W2"},{"name":"Z0"},{"name":"Z1"},{"name":"Z2"},
    {"name":"T0","tag":"Target","components":[{"type":"Target"}]},
    {"name":"T1","tag":"Target","components":[{"type":"Target"}]},
    {"name":"T2","tag":"Target","components":[{"type":"Target"}]},
    {"name":"PlayerRoot","components":[{"type":"PlayerMover","wayPoints":)"
                      << c.waypoints << R"(,"zomiesPoint":)" << c.groups << R"(,"targets":)" << c.targets << "}]}]}";
  // popen hands over standard output alone, so standard error is joined to it to catch the
  // messages on either stream.
  std::string cmd = std::string(HOPRUSH_BINARY) + " check " + file.string() + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  // pclose waits for the program and returns its packed wait status. An abnormal end becomes -1,
  // which passes neither as sound (0) nor as a reported fault (2).
  int rc = pclose(p);
  int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (std::string(c.path).empty()) {
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("05-course.json: ok"), std::string::npos) << out;
    return;
  }
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("05-course.json: " + std::string(c.path)), std::string::npos) << out;
  EXPECT_NE(out.find(c.problem), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CourseCheck,
    ::testing::Values(
        CourseCase{"sound", R"(["W0","W1","W2"])", R"(["Z0","Z1","Z2"])", R"(["T0","T1","T2"])", "", ""},
        // A waypoint past the last target has no segment: the runner would stand there for good.
        CourseCase{"more_waypoints_than_targets", R"(["W0","W1","W2"])", R"(["Z0","Z1","Z2"])", R"(["T0","T1"])",
                   "/objects/9/components/0/wayPoints/2", "W2 has no target"},
        // The second course's old fault: three segments, two zombie groups.
        CourseCase{"a_zombie_group_short", R"(["W0","W1","W2"])", R"(["Z0","Z1"])", R"(["T0","T1","T2"])",
                   "/objects/9/components/0/zomiesPoint", "needs a zombie group for every target (3), has 2"},
        CourseCase{"a_waypoint_short", R"(["W0"])", R"(["Z0","Z1","Z2"])", R"(["T0","T1","T2"])",
                   "/objects/9/components/0/wayPoints", "needs a waypoint for every target (3), has 1"},
        CourseCase{"a_null_group", R"(["W0","W1","W2"])", R"(["Z0",null,"Z2"])", R"(["T0","T1","T2"])",
                   "/objects/9/components/0/zomiesPoint/1", "segment 1 has no zombie group"},
        CourseCase{"a_null_target", R"(["W0","W1","W2"])", R"(["Z0","Z1","Z2"])", R"(["T0",null,"T2"])",
                   "/objects/9/components/0/targets/1", "segment 1 has no target"},
        CourseCase{"a_reference_to_nothing", R"(["W0","W9","W2"])", R"(["Z0","Z1","Z2"])", R"(["T0","T1","T2"])",
                   "/objects/9/components/0/wayPoints/1", "reference to nothing"},
        CourseCase{"a_target_that_is_no_marker", R"(["W0","W1","W2"])", R"(["Z0","Z1","Z2"])", R"(["T0","W1","T2"])",
                   "/objects/9/components/0/targets/1", "needs a Target component"}),
    [](const ::testing::TestParamInfo<CourseCase>& i) { return std::string(i.param.name); });

}  // namespace
