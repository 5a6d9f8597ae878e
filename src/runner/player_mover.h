// Drives the runner along the course: the motion toward the current target, the hop to the
// next waypoint, the touch input, the jumps and the runner's animation state.
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/anim/animation.h"
#include "platform/object/reflection.h"
#include "platform/physics/physics.h"
#include "platform/time/routine.h"
#include "runner/runner_types.h"

class PlayerMover : public eng::Component {
 public:
  static inline eng::Ref<PlayerMover>& instance = game_context().mover;
  static PlayerMover* Instance() { return instance.get(); }

  // Scene data and runner state, in declaration order.
  eng::Ref<eng::RigidBody> forceRigidBody;
  bool jumping = false;
  eng::ObjectRef hurdles;
  bool attcked = false;
  eng::ObjectRef TPosParent;
  bool grounded = false;
  std::vector<eng::TemplateRef> ragDollPrefab;
  std::vector<std::string> clips;
  std::vector<eng::ObjectRef> zomiesPoint;
  eng::ObjectRef ragDoll;
  bool isOnWayPoint = true;
  bool reachedToWaypoint = false;
  std::vector<eng::ObjectRef> wayPoints;
  PLAYER_TYPE player_Type = PLAYER_TYPE::player1;
  bool movePlayer = false;
  eng::ObjectRef player;
  float playerMoveSpeed = 0;
  float maxSpeed = 40;
  bool accelarate = false, deccelarate = false;
  float playerDistanceCovered = 0;
  std::vector<eng::ObjectRef> targets;
  int index = 0;

  void on_created() override;
  void on_first_frame() override;
  void on_physics_step() override;
  void on_frame() override;

  // Course.
  void Reached_To_Distination();
  void Reset_Player_Move();
  // Touch input and jumps.
  void Button_Down();
  void Button_Up();
  void Jump_Btn();
  void Jump(float force_x, float force_y, float force_z);
  void Jumped();
  void Change_Animation_Type(bool isGrounded);
  void Run();
  // Hits, lives and restart.
  void Herdle_Collided();
  void Zombie_Attacked(const std::string& name, eng::Animation* anim);
  void ReStart();
  void Get_Life();

  eng::RigidBody* body() const { return rigidbody.get(); }
  float running_speed() const { return speed; }

  // The runner's three jumps, as impulses along the course (+x) and up. The course check
  // (runner/course_check.h) works out from them how far a jump can carry the runner.
  struct Launch {
    float forward, up;
    bool running;  // the runner keeps running toward its target in the air
  };
  static constexpr Launch kLeap{6, 4.5f, true};        // off a platform (the press)
  static constexpr Launch kFlagHop{6.5f, 4, false};    // at a segment's flag, onto the next platform
  static constexpr Launch kHop{5, 4, false};           // on a runway (the jump button)
  static constexpr float kRunSpeed = 3;                // `speed`'s value

 private:
  eng::Routine Attackded(std::string name, eng::Animation* anim);
  void take_life();
  void release();
  void schedule_landing();
  void play(const char* clip, eng::Animation::Mode mode);
  eng::Ref<eng::RigidBody> rigidbody;
  eng::Ref<eng::Animation> animation_;  // the runner's, found on first use (played every frame)
  float accSpeed = 50, decSpeed = 500;
  float speed = kRunSpeed;
};

void register_player_mover(eng::Registry& r);
