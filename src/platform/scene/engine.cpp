#include "platform/scene/engine.h"

#include <spdlog/spdlog.h>

#include "platform/anim/animation.h"
#include "platform/anim/particles.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_world.h"
#include "platform/scene/scene_builder.h"

namespace eng {

namespace {

ads::SimulationConfig ad_config(const EngineConfig& cfg) {
  ads::SimulationConfig c;
  c.outcome = cfg.ad_outcome;
  c.second_supported = cfg.platform != RuntimePlatform::Other;
  return c;
}

}  // namespace

Engine::Engine(EngineConfig cfg, PreferenceStore& store)
    : cfg_(std::move(cfg)),
      assets_(cfg_.assets_dir),
      trace_(time_),
      log_(&trace_),
      random_(cfg_.seed),
      network_(cfg_.offline, cfg_.force_online),
      clock_(cfg_.clock_start ? WallClock(*cfg_.clock_start) : WallClock()),
      time_text_(LocaleTimeText::from_environment()),
      store_(store),
      services_{registry_, assets_, clips_, time_, trace_, log_, random_, device_},
      ads_(ad_config(cfg_), network_, trace_, [](std::string_view network, std::string_view line) {
        spdlog::info("{} ad network: {}", network, line);
      }) {
  if (!time_text_.error().empty()) log_.warning("wall clock: " + time_text_.error());
  device_.platform = cfg_.platform;
  services_.ads = &ads_;
  ads_.on_screen_changed = [this](bool shown) {
    if (services_.audio) services_.audio->hold_all(shown);
  };
  time_.on_time_scale = [this](float s) {
    if (trace_.on()) trace_.emit("time_scale", {{"value", s}});
    if (s == 0) store_.sync_soon();  // a pause: the player may leave the game now
  };
  register_physics_types(registry_);
  register_audio_types(registry_);
  register_anim_types(registry_);
  register_particle_types(registry_);
  register_ui_types(registry_);
  register_render_types(registry_);
}

// Ends the scenes while every service is still alive, so teardown code that reaches the engine
// finds them.
Engine::~Engine() {
  pending_.reset();
  scene_.reset();
}

void Engine::leave_to_exit() {
  assets_.leave_to_exit();
#if !defined(__SANITIZE_ADDRESS__)
  // Still reachable through this pointer: no leak checker calls them lost.
  static std::vector<std::unique_ptr<Scene>>* left = new std::vector<std::unique_ptr<Scene>>;
  if (pending_) left->push_back(std::move(pending_));
  if (scene_) left->push_back(std::move(scene_));
#endif
}

void Engine::set_audio(AudioOutput* a) {
  services_.audio = a;
  if (a && ads_.on_screen()) a->hold_all(true);
  if (!a || !scene_) return;
  for (auto& o : scene_->objects())
    if (o->active_in_hierarchy())
      for (auto& c : o->components())
        if (auto* src = dynamic_cast<AudioSource*>(c.get()); src && src->is_playing())
          a->play(src, src->clip, src->loop, src->volume);
}

int Engine::scene_count() const {
  auto idx = assets_.scene_indices();
  // Gaps count: files for 0, 1 and 5 give 6. Indices come in ascending order, so the last is the
  // highest.
  return idx.empty() ? 0 : idx.back() + 1;
}

std::unique_ptr<Scene> Engine::build_scene(const std::string& file, int index, std::vector<LoadError>& errors) {
  return build_scene_file(*this, file, index, errors);
}

std::vector<LoadError> Engine::load_scene(int index) { return request_load(index, false); }

std::vector<LoadError> Engine::load_scene_background(int index) { return request_load(index, true); }

std::vector<LoadError> Engine::request_load(int index, bool background) {
  std::vector<LoadError> errors;
  auto file = assets_.scene_file(index);
  if (!file) {
    errors.push_back({assets_.root() + "/scenes", "", "no scene with build index " + std::to_string(index)});
    return errors;
  }
  // A clashing index still has a file in the map, so the lookup above succeeds and the clash needs
  // its own test before anything is built.
  if (auto clash = assets_.scene_conflict(index)) {
    log_.error("scene not loaded: " + clash->text());
    errors.push_back(*clash);
    return errors;
  }
  auto s = build_scene(*file, index, errors);
  if (!s) {
    for (auto& e : errors) log_.error("scene not loaded: " + e.text());
    return errors;
  }
  // A second successful load before the switch replaces the first, whose scene is dropped without
  // having gone live.
  pending_ = std::move(s);
  // In the background the current scene runs one more whole frame before the switch.
  pending_frames_ = background && in_frame_ ? 1 : 0;
  // A background load made between frames also waits: the next frame() runs the current scene once
  // and switches at its end.
  if (!in_frame_ && !background) switch_to_pending();
  return errors;
}

void Engine::switch_to_pending() {
  std::unique_ptr<Scene> next = std::move(pending_);
  if (scene_) {
    // Kept objects must move across before the reset, which would destroy them with the old scene.
    // While the old scene is being destroyed, scene() returns null.
    scene_->hand_over_kept(*next);
    scene_.reset();  // ends every object and everything pending of the old scene
  }
  // Set before go_live, so hooks that ask the engine for its scene or build index get the new one.
  scene_ = std::move(next);
  if (trace_.on()) trace_.emit("scene", {{"index", scene_->build_index()}});
  store_.sync_soon();
  scene_->go_live();
  if (on_scene_active) on_scene_active(*scene_);
}

void Engine::frame(double unscaled_dt) {
  in_frame_ = true;
  // A full-screen ad on screen when the frame starts covers the game, as on a phone: the
  // frame is held (see the frame order in engine.h).
  held_ = ads_.on_screen() != nullptr;
  time_.begin_frame(unscaled_dt, held_);
  ads_.set_now(time_.unscaled_time());
  if (on_frame_start) on_frame_start();
  Scene* s = scene_.get();
  if (held_) {
    ads_.deliver(time_.unscaled_time());  // 2: the outside events, and nothing else of the game
    input_.settle_focus();                 // the input waits; of its focus changes the last one counts
  } else if (s) {
    s->run_first_frames();                                 // 1
    input_.process(ui_dispatch, ui_key_dispatch, focus_dispatch, ui_pad_dispatch);  // 2
    ads_.deliver(time_.unscaled_time());                   // 2: the outside events
    for (int n = time_.take_physics_steps(); n > 0; --n) {  // 3
      time_.set_in_physics(true);
      s->run_physics_hooks();
      s->physics().step(static_cast<float>(Time::kPhysicsStep));
      s->physics().dispatch_contacts();
      s->ui().step_triggers();  // 3: the UI world's 2D trigger reports
      time_.set_in_physics(false);
    }
    s->run_frame_hooks();        // 4
    s->tweens().step(time_.delta_time());  // 4: value tweens, after the frame hooks
    s->scheduler().run_due();    // 5
    s->run_after_frame_hooks();  // 6
    s->flush_destroyed();        // 7
  } else {
    input_.process(ui_dispatch, ui_key_dispatch, focus_dispatch, ui_pad_dispatch);
    ads_.deliver(time_.unscaled_time());
  }
  // A scene waiting to become active waits out the hold too (its start is the game's).
  if (pending_ && !held_) {
    if (pending_frames_ > 0) --pending_frames_;
    else switch_to_pending();
  }
  input_.end_frame();
  store_.end_frame();  // 7: the frame's saved changes, as one transaction
  in_frame_ = false;
}

}  // namespace eng
