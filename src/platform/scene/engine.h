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
//
// A full-screen ad (an interstitial, either network's video, the rewarded video) holds the
// game as a phone's ad covers the app. A frame that starts with such an ad on screen is a
// held frame: only unscaled time advances (no game time, whatever the time scale), and of
// the steps above only the outside-event point of step 2 runs, then step 7's commit. So the
// ad's own count-down and the networks' loads go on (they run on unscaled time and report at
// that point), while first frames, input, physics, frame hooks, tweens, scheduled operations,
// routines and the switch to a loaded scene all wait; queued pointer events and keys wait in
// their queues, and of the focus changes only the last one waits. The ad closes at that same point (its close, reward and show
// result are raised there, in order, and their handlers run then, as at any outside event);
// the next frame is the game's first frame after the ad, one ordinary frame of game time
// later than the last one before it. An ad put up during a frame (by the game's own code at
// any step) leaves the rest of that frame to run; the hold starts with the next frame. The
// run's driver (the script, the page, the window's drawing) goes on: the window keeps
// drawing the still game under the test ad.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/simulated_networks.h"
#include "platform/anim/clip.h"
#include "platform/device/clock.h"
#include "platform/device/device_services.h"
#include "platform/device/network.h"
#include "platform/device/random.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/log/trace.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/render/render.h"
#include "platform/assets/assets.h"
#include "platform/scene/scene.h"
#include "platform/store/preference_store.h"
#include "platform/time/time.h"

namespace eng {

class AudioOutput;
class Button;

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
  // The animation clips read from the assets, and their sampled poses.
  ClipLibrary& clips() { return clips_; }
  // The services above, as one set handed to every scene (and through it to components).
  const EngineServices& services() const { return services_; }
  Time& time() { return time_; }
  Input& input() { return input_; }
  Trace& trace() { return trace_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  // Whether anything looks at the poses of body parts that physics does not see (the window
  // draws them, a positions file writes them out): without that, clips pose only what
  // physics sees and keep time for the rest.
  bool poses_shown() const { return services_.poses_shown; }
  void set_poses_shown(bool shown) { services_.poses_shown = shown; }
  const Network& network() const { return network_; }
  PreferenceStore& prefs() { return store_; }
  DateTime wall_clock() const { return clock_.now(time_.unscaled_time()); }
  // The process locale's date-time texts (LC_ALL / LC_TIME / LANG), for saved times.
  const LocaleTimeText& time_text() const { return time_text_; }
  DeviceServices& device() { return device_; }
  // How the window draws the game's scenes (the game sets it up once).
  RenderView& render_view() { return render_view_; }
  const RenderView& render_view() const { return render_view_; }
  // The two ad networks (simulated on this machine).
  ads::PrimaryAdNetwork& primary_ads() { return ads_.primary(); }
  ads::SecondAdNetwork& second_ads() { return ads_.second(); }
  // The simulation behind them: what is on screen, the player's close (the window draws it).
  ads::AdSimulation& ad_simulation() { return ads_; }
  AudioOutput* audio() const { return services_.audio; }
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

  // For a process about to end, after everything it shows or saves is out (trace, summary,
  // store): the scenes and the parsed files are handed to the exit, which frees the memory
  // at once, instead of being taken down object by object. Their components' destructors let
  // go only of memory (and of the Bullet world and the sound output, which the headless run
  // has not). Taken down as always in a sanitizer build.
  void leave_to_exit();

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

  // One whole frame of `unscaled_dt` real seconds (steps 1–7, or a held frame).
  void frame(double unscaled_dt);
  // The frame running (or the last one) was held by a full-screen ad.
  bool held() const { return held_; }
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
  ClipLibrary clips_;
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
  RenderView render_view_;
  EngineServices services_;  // after every service it names
  ads::AdSimulation ads_;  // after the services it reads; outlives the scenes
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> pending_;
  int pending_frames_ = 0;  // frames the current scene still runs before the switch
  bool in_frame_ = false;
  bool held_ = false;
  uint64_t serial_ = 0;
  friend class Scene;
};

}  // namespace eng
