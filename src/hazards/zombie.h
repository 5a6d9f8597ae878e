// A zombie: waits hidden in its group, then runs straight ahead at a speed drawn for each
// showing and attacks a runner that comes within reach while a run is in progress.
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/anim/animation.h"
#include "platform/object/reflection.h"
#include "platform/physics/physics.h"

class Player;

class Zombie : public eng::Component {
 public:
  static inline eng::Ref<Zombie>& instance = game_context().zombie;  // the last zombie made; nothing reads it
  static Zombie* Instance() { return instance.get(); }

  // Scene data and state, in declaration order.
  eng::Ref<eng::Animation> animation;       // found when shown, in this object or its children
  std::vector<std::string> animationClips;  // [0] run, [1] attack, [2] idle after stopping, [3] stop at a target

 private:
  bool once = true;

 public:
  eng::Vec3 intatialLocalPos;
  bool zombieMove = true;  // advances on each physics step
  eng::ObjectRef player;   // the runner, found when shown
  float playerMoveSpeed = 0;
  float maxSpeed = 40;
  bool accelarate = false, deccelarate = false;

 private:
  eng::Ref<eng::RigidBody> rigidbody;
  float accSpeed = 50, decSpeed = 500;

 public:
  float playerDistanceCovered = 0;
  std::vector<eng::ObjectRef> targets;  // numbered when shown
  int index = 0;

 private:
  float speed = 1;

 public:
  float minSpeedTh = 1;    // the speed drawn when shown lies in [minSpeedTh, maxSpeedTh]
  float maxSpeedTh = 1.6f;

 private:
  float timer = 0;          // physics seconds since stopping
  float th = 2;             // seconds after stopping before the idle clip
  float minDistance = 1.5f; // attack reach
  bool asign = false;       // the after-stop clip has been chosen

 public:
  // Becomes the last zombie made (`instance`).
  void on_created() override;
  // The start of each showing: a new speed, the run clip, the runner found.
  void on_enabled() override;
  // Gone once it has fallen below the course.
  void on_frame() override;
  // The chase step: advance, attack or stop, and the idle clip after stopping.
  void on_physics_step() override;
  // A target marker stops it with its target clip.
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Target"; }

  // The drawn running speed and the after-stop state (tests, tools).
  float running_speed() const { return speed; }
  bool after_stop_clip_chosen() const { return asign; }
  float seconds_stopped() const { return timer; }

 private:
  void play(size_t clip);
  Player* runner() const;
};

void register_zombie(eng::Registry& r);
