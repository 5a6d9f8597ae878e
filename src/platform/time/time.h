// Frame time, unscaled time, time scale and the fixed physics step.
#pragma once
#include <cstdint>
#include <functional>

namespace eng {

class Time {
 public:
  static constexpr double kPhysicsStep = 0.02;  // game seconds per physics step
  static constexpr double kEpsilon = 1e-7;      // tolerance of due-time comparisons

  // Advances one frame by `unscaled_dt` real seconds. A held frame (a full-screen ad covers
  // the game) advances only the unscaled time: no game time passes, whatever the time scale.
  void begin_frame(double unscaled_dt, bool held = false);

  uint64_t frame() const { return frame_; }
  double unscaled_time() const { return unscaled_; }
  double time() const { return game_; }  // game time, scaled
  // The step length inside a physics step, the scaled frame time otherwise.
  double delta_time() const { return in_physics_ ? kPhysicsStep : dt_; }
  double unscaled_delta_time() const { return udt_; }
  double fixed_delta_time() const { return kPhysicsStep; }
  bool in_physics_step() const { return in_physics_; }

  float time_scale() const { return scale_; }
  // Sets the time scale; 0 holds every delay, routine and physics step.
  void set_time_scale(float s);

  // How many physics steps the accumulated game time holds; takes them off the account.
  int take_physics_steps();
  void set_in_physics(bool v) { in_physics_ = v; }

  std::function<void(float)> on_time_scale;  // the trace listens here

 private:
  uint64_t frame_ = 0;
  bool started_ = false;
  double unscaled_ = 0, game_ = 0, udt_ = 0, dt_ = 0, acc_ = 0;
  float scale_ = 1.0f;
  bool in_physics_ = false;
};

}  // namespace eng
