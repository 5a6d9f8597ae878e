// A failure inside a component (an exception out of a hook, a scheduled operation, a
// button's operation or a timed routine) ends the run as an internal failure that names the
// component and the operation; the program never aborts, and the trace ends with "error".
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/run_loop.h"
#include "platform/object/reflection.h"
#include "platform/store/preference_store.h"
#include "platform/time/routine.h"
#include "support/test_game.h"

namespace {

// Fails in exactly one place per test case. The scene's JSON sets where, and the hooks that don't
// match it do nothing.
class Thrower : public eng::Component {
 public:
  std::string where;  // the hook or path that fails
  // Seconds of game time. It isn't registered as a field, so each case runs with 0.1, well before
  // the run's 2-second limit.
  double after = 0.1;

  // Only "first_frame" throws from here. "invoke" and "routine" just arm a failure that comes
  // later, outside this hook, so the message has to name a different operation.
  void on_first_frame() override {
    if (where == "first_frame") throw std::runtime_error("boom at start");
    if (where == "invoke") invoke("Fail", after);
    if (where == "routine") start_routine(Failing());
  }
  void on_frame() override {
    if (where == "frame" && engine().time().time() >= after) throw std::out_of_range("boom in frame");
  }
  void Fail() { throw std::logic_error("boom in operation"); }

 private:
  // The throw comes after the wait, so it happens when the routine is resumed, not during the
  // start_routine call.
  eng::Routine Failing() {
    co_await eng::wait(after);
    throw std::runtime_error("boom in routine");
  }
};

struct FaultCase {
  const char* name;
  const char* where;
  const char* says;  // what the message names
};

class ComponentFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ComponentFault, EndsTheRunAsAnInternalFailureNamingComponentAndOperation) {
  const FaultCase& c = GetParam();
  test::FixtureAssets a;
  // The value of where is pasted into the JSON unescaped, so it must hold no quotes or
  // backslashes.
  a.write("scenes/00-x.json", std::string(R"({"objects":[{"name":"T","components":[{"type":"Thrower","where":")") +
                                  c.where + R"("}]}]})");
  app::CommonOptions o;
  o.assets_dir = a.root();
  o.seed = 1;
  auto session = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  // Must come before load_first_scene, since the scene names this type, its field and, through
  // invoke, the "Fail" operation.
  session->engine().registry().add<Thrower>("Thrower").field("where", &Thrower::where).op("Fail", &Thrower::Fail);
  std::vector<nlohmann::ordered_json> trace;
  session->engine().trace().listener = [&](const nlohmann::ordered_json& ev) { trace.push_back(ev); };

  app::RunOptions ro;
  ro.until = 2.0;
  app::RunLoop loop(ro);
  ASSERT_TRUE(loop.prepare());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(loop.open(std::move(session)));
  ASSERT_TRUE(loop.load_first_scene());
  int frames = 0;
  // Counts the frames that returned true. At 60 a second the 2-second limit falls at frame 120, so
  // fewer than 120 means the failure ended the run; 200 merely bounds the loop.
  for (uint64_t f = 0; f < 200; ++f, ++frames)
    if (!loop.frame(static_cast<double>(f) / 60.0, f == 0 ? 0.0 : 1.0 / 60.0)) break;
  int status = loop.finish();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(loop.reason(), "error");
  EXPECT_LT(frames, 120) << "the run went on after the failure";
  EXPECT_NE(err.find(std::string("internal failure: ") + c.says), std::string::npos) << err;
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back()["ev"], "end");
  EXPECT_EQ(trace.back()["reason"], "error");
}

// The first string becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentFault,
    ::testing::Values(FaultCase{"first_frame", "first_frame", "Thrower.on_first_frame: boom at start"},
                      FaultCase{"frame", "frame", "Thrower.on_frame: boom in frame"},
                      FaultCase{"scheduled_operation", "invoke", "Thrower.Fail: boom in operation"},
                      FaultCase{"routine", "routine", "Thrower.routine: boom in routine"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace
