// The lucky wheel: `Spinner` turns its object about z under a fixed pointer when a spin is
// both mechanically ready (`isclickable`) and permitted (`clickable`: a free spin from the
// energy store or a watched video); the prize is read by the Detector at the stop. `SpinBtn`
// is its decorative twin that spins by itself in bursts.
#pragma once
#include "core/game_context.h"
#include "platform/object/reflection.h"

class Detector;
namespace eng {
class Random;
}

// The speed profile both wheels turn by, in degrees a frame: up by a random rate to a random
// top speed, then down by another random rate until it falls below 0.1.
struct SpinRamp {
  float accelarationSpeed = 0;
  float deccelarationSpeed = 0;
  float maxSpeed = 0;
  float rotSpeed = 5;
  float startRotSpeed = 0;
  bool accelarate = false;
  bool deccelarate = false;

  // Draws both rates from [rate_lo, rate_hi] and the top speed from [top_lo, top_hi], in that
  // order, and starts speeding up from the start speed.
  void start(eng::Random& rnd, float rate_lo, float rate_hi, float top_lo, float top_hi);
  // One frame of `dt` game seconds; true on the frame the wheel comes to rest.
  bool step(float dt);
};

class Spinner : public eng::Component {
 public:
  static inline eng::Ref<Spinner>& instance = game_context().wheel;
  static Spinner* Instance() { return instance.get(); }

  // --- scene data ---
  eng::ObjectRef spinBtn;  // carries the idle animation paused while a spin runs
  eng::ObjectRef watchBtn;
  eng::ObjectRef videoBtn;
  eng::ObjectRef ifClickAble;
  eng::Ref<Detector> aDetector;
  bool clickable = false;

  void on_created() override;
  void on_first_frame() override;
  void on_frame() override;

  void Spin_This();
  void isClickAble(bool clkable);
  void Video_Watched();
  void show_VideoBtn();
  void Hide_VideoBtn();
  void MakeEnable();

  // State, for tests and the screen.
  bool spinning() const { return spin; }
  bool ready() const { return isclickable; }
  float speed() const { return ramp.rotSpeed; }
  int watched_counter() const { return watchedCounter; }

 private:
  void set_button_animation(bool on);

  int watchedCounter = 1;
  SpinRamp ramp;
  bool spin = false;
  bool isclickable = true;
};

class SpinBtn : public eng::Component {
 public:
  void on_first_frame() override;
  void on_frame() override;
  void Spin_This();

 private:
  SpinRamp ramp;
};

void register_spinner(eng::Registry& r);
