// The engine: every service the game reaches, the active scene, and the frame in its order.
//
// One frame, in order:
//  1. first-frame hooks of components that have not had one, in creation order;
//  2. input: queued pointer events are hit-tested against the UI (buttons and hold areas run
//     their bindings), a key clicks the shown button it is the shortcut of, a change of the
//     window's focus reaches the game (losing it pauses a run), "pointer released this
//     frame" and key states are set; then the outside events: what the ad networks have to
//     report (a load done or failed, an ad opened, closed or rewarded, a show's result) is
//     raised here, in the order it arose, and nowhere else, on this thread;
//  3. physics steps, as many as the accumulated game time holds (0.02 s each): every
//     physics-step hook in creation order, one Bullet step, then the contact reports (trigger
//     enter and exit, collision enter), then the UI world's 2D trigger step: the shown 2D
//     colliders are placed from the layout as it stands (turns made by last frame's hooks
//     included) and the pairs that began or stopped overlapping report enter and exit, pairs
//     in the order their colliders were created;
//  4. frame hooks, in creation order, then the scene's value tweens;
//  5. scheduled operations and routine resumptions that are due, by due time, then by the
//     order of scheduling;
//  6. after-frame hooks (the camera);
//  7. destruction of objects marked for it; the switch to a scene whose load has finished;
//     the commit of the frame's saved changes (one transaction; its disk sync runs off the
//     frame);
//  8. render (window only, done by the caller after frame()).
// Frame time = unscaled frame time × time scale; with scale 0 no physics step runs and no
// game-time delay advances.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/simulated_networks.h"
#include "platform/device/clock.h"
#include "platform/device/network.h"
#include "platform/device/random.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/log/trace.h"
#include "platform/object/reflection.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene.h"
#include "platform/store/preference_store.h"
#include "platform/time/time.h"

namespace eng {

class AudioOutput;
class Button;

// The mobile platform the game believes it runs on (the desktop build stands in for a phone).
enum class RuntimePlatform { Android, IPhonePlayer, Other };
// "android", "ios", "other"; nullopt for anything else.
std::optional<RuntimePlatform> parse_runtime_platform(const std::string& text);

// Platform services that differ between the window and headless runs.
struct DeviceServices {
  RuntimePlatform platform = RuntimePlatform::Android;
  std::function<void(const std::string&)> open_link;  // opens a web address
  std::function<void()> quit;
  // Asks for a screen size in pixels (a window size on the desktop); unset where there is
  // no screen. The size the screen then has is in screen_width and screen_height.
  std::function<void(int w, int h, bool fullscreen)> set_resolution;
  // Renders what the screen shows at `scale` times its size in each direction into the file
  // `name` under DATA_DIR/screenshots/; false with `why` when it cannot (no screen headless).
  std::function<bool(const std::string& name, int scale, std::string& why)> capture_screen;
  int screen_width = 1080, screen_height = 1920;
  // The player asked for less motion (the desktop's --reduced-motion, the page's
  // prefers-reduced-motion): the cues calm down, the game plays the same.
  bool reduced_motion = false;
};

struct EngineConfig {
  std::string assets_dir;
  uint64_t seed = 1;
  bool offline = false;
  bool force_online = false;  // tests: the device always reports a network
  std::optional<DateTime> clock_start;
  RuntimePlatform platform = RuntimePlatform::Android;
  ads::AdOutcome ad_outcome = ads::AdOutcome::Finish;  // how every shown ad ends
};

class Engine {
 public:
  Engine(EngineConfig cfg, PreferenceStore& store);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- services ---
  Registry& registry() { return registry_; }
  Assets& assets() { return assets_; }
  Time& time() { return time_; }
  Input& input() { return input_; }
  Trace& trace() { return trace_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  const Network& network() const { return network_; }
  PreferenceStore& prefs() { return store_; }
  DateTime wall_clock() const { return clock_.now(time_.unscaled_time()); }
  // The process locale's date-time texts (LC_ALL / LC_TIME / LANG), for saved times.
  const LocaleTimeText& time_text() const { return time_text_; }
  DeviceServices& device() { return device_; }
  // The two ad networks (simulated on this machine).
  ads::PrimaryAdNetwork& primary_ads() { return ads_.primary(); }
  ads::SecondAdNetwork& second_ads() { return ads_.second(); }
  // The simulation behind them: what is on screen, the player's close (the window draws it).
  ads::AdSimulation& ad_simulation() { return ads_; }
  AudioOutput* audio() const { return audio_; }
  // Sets the audio output; sources already playing start on it (audio may come up late).
  void set_audio(AudioOutput* a);
  // The UI's hit testing, called at the input step for each pointer event; and its key
  // shortcuts, called there for each key.
  std::function<void(const PointerEvent&)> ui_dispatch;
  std::function<void(const std::string&)> ui_key_dispatch;
  // The UI's answer to a game pad, at the input step.
  std::function<void(const PadEvent&)> ui_pad_dispatch;
  // Does the button look locked (the game knows its locked look)? The keys' focus passes it by.
  std::function<bool(const Button&)> ui_looks_locked;
  // The game's answer to the window (or page) losing or regaining focus, at the input step.
  std::function<void(bool has_focus)> focus_dispatch;

  // --- scenes ---
  Scene* scene() const { return scene_.get(); }
  int active_build_index() const { return scene_ ? scene_->build_index() : -1; }
  // One past the highest build index with a scene file.
  int scene_count() const;
  // Builds and checks scene `index`; on success it replaces the active scene at the end of
  // this frame (at once when no frame is running). Returns the errors, empty on success.
  std::vector<LoadError> load_scene(int index);
  // As load_scene, but the current scene runs on for one more frame before the switch.
  std::vector<LoadError> load_scene_background(int index);
  // Builds a scene from a file without running it (checks, tests).
  std::unique_ptr<Scene> build_scene(const std::string& file, int index, std::vector<LoadError>& errors);

  // One whole frame of `unscaled_dt` real seconds (steps 1–7).
  void frame(double unscaled_dt);
  // Runs at the start of every frame, once its time is set and before step 1 (scripts feed
  // their input here, so their lines carry the frame's own time).
  std::function<void()> on_frame_start;
  // Called when a scene becomes active (after its hooks ran).
  std::function<void(Scene&)> on_scene_active;

 private:
  std::vector<LoadError> request_load(int index, bool background);
  void switch_to_pending();

  EngineConfig cfg_;
  Registry registry_;
  Assets assets_;
  Time time_;
  Input input_;
  Trace trace_;
  Log log_;
  Random random_;
  Network network_;
  WallClock clock_;
  LocaleTimeText time_text_;
  PreferenceStore& store_;
  DeviceServices device_;
  ads::AdSimulation ads_;  // after the services it reads; outlives the scenes
  AudioOutput* audio_ = nullptr;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> pending_;
  int pending_frames_ = 0;  // frames the current scene still runs before the switch
  bool in_frame_ = false;
  uint64_t serial_ = 0;
  friend class Scene;
};

}  // namespace eng
