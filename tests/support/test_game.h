// A whole game in a test: the real assets (or a fixture folder), a store in memory, the
// trace captured as JSON, and frames advanced exactly as headless runs do.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "app/script_driver.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"

namespace test {

using Event = nlohmann::ordered_json;

// A folder of scene, template and clip files written by a test.
class FixtureAssets {
 public:
  FixtureAssets();
  ~FixtureAssets();
  // Writes `text` at `rel` (e.g. "scenes/01-level.json") and returns the full path.
  std::string write(const std::string& rel, const std::string& text);
  // Copies a file of the real assets (e.g. "templates/runner.json").
  void copy_real(const std::string& rel);
  // Copies these templates of the real assets (by name: "runner", "waypoint", ...) and every
  // animation clip, what a small course with the runner on it needs.
  void copy_course_kit(std::initializer_list<const char*> templates);
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

std::string real_assets();

class TestGame {
 public:
  explicit TestGame(const std::string& assets = real_assets(), uint64_t seed = 7);
  // A game with these options (assets, seed and store as above unless set): e.g. online().
  explicit TestGame(app::CommonOptions options);
  // Options of a device that reports a network, the simulated ads ending as `ads` says.
  static app::CommonOptions online(const std::string& ads = "finish", const std::string& platform = "android");
  ~TestGame();

  eng::Engine& engine() { return session_->engine(); }
  eng::Scene& scene() { return *engine().scene(); }
  eng::PreferenceStore& prefs() { return session_->store(); }

  // Loads scene `index` (fails the test on errors).
  void load(int index);
  // Advances one headless frame (the first one at t = 0), the lines of a script being played
  // that are due first.
  void frame();
  // Plays the course's scripted solution (tests/scenarios/levelN_solution.txt) from now on, as
  // `run --script` does (fails the test on a script error); returns the time of its last line.
  double play_solution(int level);
  // Advances frames until the unscaled time reaches `t` seconds.
  void run_until(double t);
  // Presses and releases the shown UI object `name` (a name or a path) where it is drawn, a
  // frame each (fails the test when it is not shown).
  void press(const std::string& name);
  double now() const { return frames_ == 0 ? 0.0 : static_cast<double>(frames_ - 1) / 60.0; }

  // Every trace event so far; those of one kind; the times of those matching a predicate.
  const std::vector<Event>& events() const { return events_; }
  std::vector<Event> events_of(const std::string& ev) const;
  void clear_events() { events_.clear(); }

  eng::GameObject* find(const std::string& path) const;
  template <class T>
  T* component() const {
    return session_->engine().scene()->find_component<T>();
  }

 private:
  std::unique_ptr<app::GameSession> session_;
  std::unique_ptr<app::ScriptDriver> script_;
  std::vector<Event> events_;
  uint64_t frames_ = 0;
};

}  // namespace test
