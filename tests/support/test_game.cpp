/*
 * Sets up throwaway asset folders and whole game sessions on a memory store, and steps those
 * sessions by hand at 60 frames a second. Presses, timed runs and script lines all go through
 * frame(), whose counter is the test's only clock. Trace events reach events_ through a listener
 * set when the game is built, and the queries read that list.
 */
#include "support/test_game.h"

#include <fstream>
#include <random>

#include "platform/scene/active_ui.h"
#include "platform/ui/ui_pointer.h"

namespace fs = std::filesystem;

namespace test {

std::string real_assets() { return HOPRUSH_SOURCE_ASSETS; }

FixtureAssets::FixtureAssets() {
  std::random_device rd;
  root_ = (fs::temp_directory_path() / ("hoprush-assets-" + std::to_string(rd()))).string();
  fs::create_directories(fs::path(root_) / "scenes");
  fs::create_directories(fs::path(root_) / "templates");
  fs::create_directories(fs::path(root_) / "clips");
}

FixtureAssets::~FixtureAssets() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string FixtureAssets::write(const std::string& rel, const std::string& text) {
  fs::path p = fs::path(root_) / rel;
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is in the file before its
  // path is returned; an earlier file of that name is replaced.
  std::ofstream(p) << text;
  return p.string();
}

void FixtureAssets::copy_real(const std::string& rel) {
  fs::path to = fs::path(root_) / rel;
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(real_assets()) / rel, to, fs::copy_options::overwrite_existing);
}

void FixtureAssets::copy_course_kit(std::initializer_list<const char*> templates) {
  for (const char* t : templates) copy_real(std::string("templates/") + t + ".json");
  for (auto& e : fs::directory_iterator(fs::path(real_assets()) / "clips")) copy_real("clips/" + e.path().filename().string());
}

TestGame::TestGame(const std::string& assets, uint64_t seed) {
  app::CommonOptions o;
  o.assets_dir = assets;
  o.seed = seed;
  o.offline = true;
  session_ = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  session_->engine().trace().listener = [this](const Event& e) { events_.push_back(e); };
}

TestGame::TestGame(app::CommonOptions o) {
  if (o.assets_dir.empty()) o.assets_dir = real_assets();
  if (!o.seed) o.seed = 7;
  session_ = std::make_unique<app::GameSession>(o, eng::make_memory_store());
  session_->engine().trace().listener = [this](const Event& e) { events_.push_back(e); };
}

app::CommonOptions TestGame::online(const std::string& ads, const std::string& platform) {
  app::CommonOptions o;
  o.force_online = true;
  o.ads = ads;
  o.platform = platform;
  return o;
}

// events_ is declared after session_ and would be destroyed before it; ending the session first
// leaves the listener a live list for anything traced on the way down.
TestGame::~TestGame() { session_.reset(); }

void TestGame::load(int index) {
  auto errors = engine().load_scene(index);
  // Each error is reported by itself; the assertion below then leaves only this function, and the
  // calling test runs on.
  for (auto& e : errors) ADD_FAILURE() << e.text();
  ASSERT_TRUE(errors.empty());
}

void TestGame::frame() {
  if (script_) script_->run_due(engine(), now());
  engine().frame(frames_ == 0 ? 0.0 : 1.0 / 60.0);
  ++frames_;
}

double TestGame::play_solution(int level) {
  const std::string name = "level" + std::to_string(level) + "_solution.txt";
  std::vector<app::ScriptLine> lines;
  app::ScriptError err;
  EXPECT_TRUE(app::parse_script(std::string(HOPRUSH_SCENARIOS) + "/" + name, lines, err)) << err.message;
  // Taken before the lines are moved into the driver.
  const double last = lines.empty() ? 0 : lines.back().time;
  script_ = std::make_unique<app::ScriptDriver>(name, std::move(lines));
  EXPECT_TRUE(script_->attach(engine(), err)) << err.message;
  return last;
}

// Frame n stands at n/60 s, so run_until(0.5) on a new game plays frames 0 to 30. The small margin
// keeps rounding from losing the last one.
void TestGame::run_until(double t) {
  while (frames_ == 0 || static_cast<double>(frames_) / 60.0 <= t + 1e-9) frame();
}

void TestGame::press(const std::string& name) {
  auto at = eng::locate_ui(engine(), name);
  ASSERT_TRUE(at) << name << " is not shown";
  // Down and up go into separate frames, both at the point found before the press, even if the
  // object moves in between.
  engine().input().push_pointer({eng::PointerEvent::Down, at->first, at->second});
  frame();
  engine().input().push_pointer({eng::PointerEvent::Up, at->first, at->second});
  frame();
}

std::vector<Event> TestGame::events_of(const std::string& ev) const {
  std::vector<Event> out;
  for (auto& e : events_)
    if (e["ev"] == ev) out.push_back(e);
  return out;
}

eng::GameObject* TestGame::find(const std::string& path) const {
  eng::Scene* s = session_->engine().scene();
  return s ? s->find_path(path) : nullptr;
}

}  // namespace test
