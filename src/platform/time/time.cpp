#include "platform/time/time.h"

namespace eng {

void Time::begin_frame(double unscaled_dt, bool held) {
  // The very first frame has no elapsed time: it runs at t = 0.
  if (!started_) {
    started_ = true;
    unscaled_dt = 0;
  } else {
    ++frame_;
  }
  udt_ = unscaled_dt;
  dt_ = held ? 0.0 : unscaled_dt * scale_;
  unscaled_ += udt_;
  game_ += dt_;
  acc_ += dt_;
}

void Time::set_time_scale(float s) {
  if (s < 0) s = 0;
  if (s == scale_) return;
  scale_ = s;
  if (on_time_scale) on_time_scale(s);
}

int Time::take_physics_steps() {
  int n = 0;
  while (acc_ + kEpsilon >= kPhysicsStep) {
    acc_ -= kPhysicsStep;
    ++n;
  }
  if (acc_ < 0) acc_ = 0;
  return n;
}

}  // namespace eng
