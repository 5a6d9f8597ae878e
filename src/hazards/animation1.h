// Animated hurdles: sliding, swinging and spinning obstacles that knock the runner down.
// Slides and swings are the scene's value tweens (sine ease, ping-pong, without end); spins
// are stepped here every frame. Moving hurdles carry a kinematic body, so that physics sees
// them where they are at every step.
#pragma once
#include <array>
#include <string>

#include "core/game_calls.h"
#include "platform/object/reflection.h"

// The motion of a hurdle (see Animation1::Resume_Kinesa).
enum class HURDLE_TYPE { h1 = 0, h2 = 1, h3 = 2, h4 = 3, h5 = 4, h6 = 5, h7 = 6, h8 = 7, h9 = 8, none = 9 };

template <>
struct eng::EnumNames<HURDLE_TYPE> {
  static constexpr std::array<const char*, 10> names{"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "none"};
};

class Player;

class Animation1 : public eng::Component, public RestartRewinds, public eng::TurnWriter {
  // Scene data and state, in declaration order.
  eng::ObjectRef _player;  // the runner, found at the first frame

 public:
  float timeOPend = 4;        // h4 swing: seconds
  float rotateToAngle = 170;  // h2, h8 swing: goal angle, degrees
  float rotTime = 6;          // h2, h8 swing: seconds
  float roSpeed = 50;         // h3, h5, h7, h9 spin: degrees per second
  float moveSpeed = 2;        // h1 slide: seconds (a time, despite its name)
  std::string coardinate;     // the axis the tweens drive: "x", "y" or "z"
  bool rotateObject = true;   // spins may run

 private:
  eng::Vec3 inatialPos;  // world position at the first frame
  eng::Vec3 inatialRot;  // world Euler angles at the first frame

 public:
  float moveToZ = 2;       // h1 slide: goal coordinate
  float delay = 1;         // h1 slide and h8 swing: tween delay
  float movCallAfter = 0;  // h1, h4, h8, h9: seconds before the motion begins

 private:
  float rotSpeed = 20;
  bool rotate = false;  // a spin has been started; nothing clears it

 public:
  HURDLE_TYPE hurdleType = HURDLE_TYPE::none;

  // Finds the runner, saves the starting pose and starts the motion.
  void on_first_frame() override;
  // The spin step (h3, h5, h6, h7, h9), in game time. Far from everything and unseen, the
  // spin keeps its turn until someone looks (write_turn).
  void on_frame() override;
  void write_turn(eng::GameObject& obj) override;
  // A solid contact or a collider entering the trigger: the runner's hit.
  void on_collision_enter(const eng::Contact& c) override;
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Player" || tag == "PlayerParts"; }

  // Back to the starting pose, then the motion starts again (restarts call this).
  void Resume_Kinesa() override;
  // Stops every tween of the hurdle and holds its spin.
  void Stop_Kinesa();
  // h1: the slide of `coardinate` to `moveToZ`.
  void Aniamte();
  // h2: the swing of angle `coardinate` to `rotateToAngle`, after 0.7 s.
  void Aniamte1();
  // A swing no type starts: angle y to 150 over 4 s, after 0.7 s.
  void Aniamte2();
  // h4: the swing of angle `coardinate` to 50 over `timeOPend`.
  void Aniamte4();
  // h8: the swing of angle `coardinate` to `rotateToAngle`, after `delay`.
  void Aniamte8();
  // h9: the spin starts.
  void Aniamte9();

  // The pose the hurdle returns to, and the spin state (tests, tools).
  const eng::Vec3& start_position() const { return inatialPos; }
  const eng::Vec3& start_angles() const { return inatialRot; }
  bool spinning() const { return rotate && rotateObject; }
  float spin_rate() const { return rotSpeed; }

 private:
  void contact(const eng::Contact& c);
  void save_start_pose();
  void swing(const char* axis_name, float goal, float seconds, float after);
  Player* runner();

  bool pose_saved_ = false;
  eng::Vec3 spin_angles_;  // the Euler triple the spin last wrote, kept continuous
  eng::Quat spin_rotation_;  // its rotation, as written (valid after the spin's first write)
  bool spin_written_ = false;
  eng::Quat spin_local_;  // h6, h7, h9: the local rotation the waiting turn writes
  eng::Vec3 step_turn_{};  // the last step's turn and its rotation (the same every frame)
  eng::Quat step_rotation_;
};

void register_animation1(eng::Registry& r);
