/*
 * Carries the runner from target to target while the finger is down, launches it over gaps and
 * brings it back after a hit. Presses, marker contacts and timers set flags, which the physics
 * step, the frame update and the launches read. A launch clears grounded; a landing contact or the
 * timed Jumped sets it again. The one index picks the target, the waypoint and the zombie group,
 * so those three lists must run in parallel.
 */
#include "runner/player_mover.h"

#include "core/game_manager.h"
#include "core/saturating.h"
#include "platform/scene/engine.h"
#include "runner/course_check.h"
#include "runner/course_markers.h"

using eng::Animation;

// Published at creation through the game context, which is how the markers and Player reach the
// mover.
void PlayerMover::on_created() { instance = self_ref(this); }

void PlayerMover::on_first_frame() {
  if (eng::GameObject* p = scene().find_with_tag("Player")) player = p->ref();
  eng::Vec3 lp = object().local_position();
  object().set_local_position({-2.75f, lp.y, lp.z});
  if (player) rigidbody = player->get_ref<eng::RigidBody>();
  // A marker's number is its place in targets, whatever targetNo the scene loaded.
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i])
      if (auto* t = targets[i]->get_component<Target>()) t->targetNo = static_cast<int>(i);
}

// Two flags can stop the run: movePlayer follows the finger, while reachedToWaypoint holds the
// runner back for the 1 s of a flag hop, even if a press comes meanwhile. The distance to the goal
// is not tested here; the Target's trigger ends the segment.
void PlayerMover::on_physics_step() {
  if (!movePlayer || reachedToWaypoint) return;
  if (!player || !rigidbody || index >= static_cast<int>(targets.size()) || !targets[index]) return;
  eng::Vec3 me = player->position();
  eng::Vec3 goal = targets[index]->position();
  // Turn about the vertical axis only: the runner never tilts.
  player->look_at({goal.x, me.y, goal.z});
  // At speed 3 and a physics step of 0.02 s this is 0.06 units.
  float step = speed * static_cast<float>(engine().time().fixed_delta_time());
  rigidbody->move_position(me + player->forward() * step);
}

void PlayerMover::play(const char* clip, Animation::Mode mode) {
  if (!animation_ && player) animation_ = player->get_ref<Animation>();
  if (!animation_) return;
  // Once the level is completed the runner dances for good: a late landing's run (or an
  // idle) must not cut the dance short.
  if (GameHub* ui = game_context().hub.get(); ui && ui->completed_once()) {
    // The prefix is looked for among the clips playing now, so until Player::Dance starts, 1 s
    // after the finish, other clips still get through.
    for (const std::string& on : animation_->playing())
      if (on.rfind("dance", 0) == 0) return;
  }
  animation_->play(clip, mode);
}

// A launch takes over the landing state: the `Jumped` still pending from an earlier launch
// would zero this one's momentum in mid-flight (a leap pressed just after a flag hop touched
// down fell into the gap). Each launch keeps its own `Jumped`, 1 s after it.
void PlayerMover::schedule_landing() {
  cancel_invoke(&PlayerMover::Jumped);
  invoke(&PlayerMover::Jumped, 1);
}

// Called by a Target while a later segment remains, which keeps index inside targets. Raising
// index before the hop means that steering, once it resumes, heads for the new target. movePlayer
// is cleared, so the runner waits on the next platform for a new press.
void PlayerMover::Reached_To_Distination() {
  grounded = false;
  schedule_landing();
  reachedToWaypoint = true;
  ++index;
  invoke(&PlayerMover::Reset_Player_Move, 1);
  movePlayer = false;
  // By jump_reach, with mass 1 and a landing at the same height, the hop lasts 2 * 4 / 9.81 = 0.82
  // s and covers about 5.3 units.
  Jump(kFlagHop.forward, kFlagHop.up, 0);
}

void PlayerMover::Reset_Player_Move() { reachedToWaypoint = false; }

// One press can do both steps: start the run and, on a waypoint platform, leap off it at once. Off
// a platform it only runs.
void PlayerMover::Button_Down() {
  if (!GameManager::gameStart) return;
  if (grounded && !attcked) {
    play("running1", Animation::Mode::Exclusive);
    movePlayer = true;
  }
  // Jump clears jumping before it returns, so during the flight it is grounded that refuses a
  // second launch.
  if (isOnWayPoint && grounded && !jumping) {
    jumping = true;
    play("flip1", Animation::Mode::Layer);
    grounded = false;
    schedule_landing();
    // The run goes on in the air and adds to the leap: with mass 1, 6 + 3 = 9 units a second,
    // about 8.3 units on level ground. Lifting the finger in flight ends that share.
    movePlayer = true;
    Jump(kLeap.forward, kLeap.up, 0);
  }
}

// Shared by Button_Up and the pointer check in on_frame. In the air the clip is left alone, so the
// flip is not cut off by the idle.
void PlayerMover::release() {
  if (grounded) play("idle1", Animation::Mode::Exclusive);
  movePlayer = false;
}

void PlayerMover::Button_Up() {
  if (!GameManager::gameStart) return;
  release();
}

void PlayerMover::on_frame() {
  if (engine().input().pointer_released_this_frame() && GameManager::gameStart) release();
  // Asked for again each frame, so the run clip returns after Jumped has put the idle on while the
  // finger is still down.
  if (movePlayer && grounded && GameManager::gameStart && !attcked) play("running1", Animation::Mode::Layer);
}

// The counterpart of the leap: it works only off the waypoint platforms, and it stops the run, so
// the impulse alone carries the runner.
void PlayerMover::Jump_Btn() {
  if (!grounded || jumping || isOnWayPoint) return;
  jumping = true;
  grounded = false;
  play("flip1", Animation::Mode::Layer);
  schedule_landing();
  movePlayer = false;
  Jump(kHop.forward, kHop.up, 0);
}

void PlayerMover::Jump(float force_x, float force_y, float force_z) {
  if (GameHub* ui = game_context().hub.get()) ui->Play_PlayerJump();
  grounded = false;
  invoke(&PlayerMover::Jumped, 1);
  play("flip1", Animation::Mode::Layer);
  if (rigidbody) rigidbody->add_impulse({force_x, force_y, force_z});
  jumping = false;
}

// Goes by time, not by contact: 1 s after a launch the runner counts as grounded even if no floor
// was touched. Zeroing the velocity also removes what is left of the forward impulse, which would
// otherwise slide the runner on.
void PlayerMover::Jumped() {
  if (rigidbody) rigidbody->set_velocity({0, 0, 0});
  grounded = true;
  play("idle1", Animation::Mode::Layer);
}

// The landing contact, often earlier than Jumped. grounded changes at once, so a new launch is
// possible before the old timer fires; the run clip follows 1 s later, and Run tests movePlayer
// again because the finger may have lifted by then.
void PlayerMover::Change_Animation_Type(bool isGrounded) {
  invoke(&PlayerMover::Run, 1);
  grounded = isGrounded;
}

void PlayerMover::Run() {
  if (movePlayer) play("running1", Animation::Mode::Layer);
}

// Without a hub the count is taken as 0, which ends the game. Otherwise the ragdoll has 5 s before
// the runner returns.
void PlayerMover::take_life() {
  GameHub* ui = game_context().hub.get();
  int n = ui ? ui->ReduceLife() : 0;
  if (n <= 0) {
    if (auto* gm = GameManager::Instance()) gm->Game_Over();
  } else {
    invoke(&PlayerMover::ReStart, 5);
  }
}

void PlayerMover::Herdle_Collided() {
  if (GameHub* ui = game_context().hub.get()) ui->Play_HurdleCollision();
  attcked = true;
  if (player) player->set_active(false);
  if (!ragDollPrefab.empty() && ragDollPrefab[0]) {
    // Parented to TPosParent, whose children ReStart destroys; without a prefab the life is still
    // taken.
    eng::ObjectRef doll = scene().instantiate(ragDollPrefab[0], TPosParent.get());
    if (doll && player) doll->set_position(player->position());
    ragDoll = doll;
  }
  take_life();
}

eng::Routine PlayerMover::Attackded(std::string, eng::Animation*) {
  attcked = true;
  co_await eng::wait(0.4);
  if (GameHub* ui = game_context().hub.get()) ui->Play_ZombieAttack();
  eng::ObjectRef doll;
  // This doll gets no parent, so clearing TPosParent does not reach it; ReStart hides it through
  // ragDoll.
  if (!ragDollPrefab.empty() && ragDollPrefab[0]) doll = scene().instantiate(ragDollPrefab[0]);
  ragDoll = doll;
  if (player) player->set_active(false);
  if (doll && player) {
    doll->set_position(player->position());
    // Thrown forward along the course.
    for (eng::GameObject* limb : doll->children())
      if (auto* rb = limb->get_component<eng::RigidBody>()) rb->add_impulse({60, 0, 0});
  }
}

void PlayerMover::Zombie_Attacked(const std::string& name, eng::Animation* anim) {
  start_routine(Attackded(name, anim));
  // The life goes at once, while the routine shows the ragdoll after its 0.4 s wait, well before
  // the ReStart due in 5 s.
  take_life();
}

// Puts the current segment back to its start: hurdles resume, ragdolls go, and only the zombie
// group at index is reset. Also called directly by Get_Life, without the 5 s wait.
void PlayerMover::ReStart() {
  if (rigidbody) rigidbody->set_velocity({0, 0, 0});
  if (hurdles)
    for (eng::GameObject* h : hurdles->children())
      if (auto* a = h->get_component<RestartRewinds>()) a->Resume_Kinesa();
  // Feedback watches this flag fall to bring up its tap cue.
  attcked = false;
  if (TPosParent)
    for (eng::GameObject* c : TPosParent->children()) scene().destroy(c);
  if (index >= 0 && index < static_cast<int>(zomiesPoint.size()) && zomiesPoint[index])
    if (auto* zp = zomiesPoint[index]->get_component<RestartResets>()) zp->Reset();
  movePlayer = false;
  // Set by hand, without waiting for a platform contact, so that the next press leaps.
  isOnWayPoint = true;
  if (player) player->set_active(true);
  if (ragDoll) ragDoll->set_active(false);
  if (player && index >= 0 && index < static_cast<int>(wayPoints.size()) && wayPoints[index]) {
    eng::Vec3 p = player->position();
    // Only x comes from the waypoint; height and depth stay as they were at the hit.
    player->set_position({wayPoints[index]->position().x, p.y, p.z});
  }
}

void PlayerMover::Get_Life() {
  if (GameHub* ui = game_context().hub.get()) {
    // Added before ReduceLife runs, so that call works on the raised count.
    ui->lives_left() = saturating_add(ui->lives_left(), 2);
    ui->ReduceLife();
  }
  ReStart();
  GameManager::gameStart = true;
}

void register_player_mover(eng::Registry& r) {
  r.add<PlayerMover>("PlayerMover")
      .field("forceRigidBody", &PlayerMover::forceRigidBody)
      .field("jumping", &PlayerMover::jumping)
      .field("hurdles", &PlayerMover::hurdles)
      .field("attcked", &PlayerMover::attcked)
      .field("TPosParent", &PlayerMover::TPosParent)
      .field("grounded", &PlayerMover::grounded)
      .field("ragDollPrefab", &PlayerMover::ragDollPrefab)
      .field("clips", &PlayerMover::clips)
      .field("zomiesPoint", &PlayerMover::zomiesPoint)
      .field("isOnWayPoint", &PlayerMover::isOnWayPoint)
      .field("wayPoints", &PlayerMover::wayPoints)
      .field("player_Type", &PlayerMover::player_Type)
      .field("movePlayer", &PlayerMover::movePlayer)
      .field("playerMoveSpeed", &PlayerMover::playerMoveSpeed)
      .field("maxSpeed", &PlayerMover::maxSpeed)
      .field("accelarate", &PlayerMover::accelarate)
      .field("deccelarate", &PlayerMover::deccelarate)
      .field("playerDistanceCovered", &PlayerMover::playerDistanceCovered)
      .field("targets", &PlayerMover::targets)
      .check([](PlayerMover& m, const eng::TypeInfo::Report& report) {
        // Every segment the runner can be in needs its waypoint (a restart puts the runner there)
        // and its zombie group (a restart puts that segment's zombies back), all of them real objects.
        const size_t segments = m.targets.size();
        // Reports a short list once, then each null entry within the segments: with 3 targets and
        // waypoints {A, null}, that is one report on "wayPoints" and one on "wayPoints/1".
        auto per_segment = [&](const auto& list, const char* field, const char* what) {
          if (list.size() < segments)
            report(field, std::string("needs a ") + what + " for every target (" + std::to_string(segments) + "), has " +
                              std::to_string(list.size()));
          for (size_t i = 0; i < list.size() && i < segments; ++i)
            if (!list[i]) report(std::string(field) + "/" + std::to_string(i), std::string("segment ") + std::to_string(i) +
                                                                                 " has no " + what + " (null)");
        };
        per_segment(m.wayPoints, "wayPoints", "waypoint");
        per_segment(m.zomiesPoint, "zomiesPoint", "zombie group");
        for (size_t i = 0; i < segments; ++i) {
          if (!m.targets[i]) report("targets/" + std::to_string(i), "segment " + std::to_string(i) + " has no target (null)");
          else if (!m.targets[i]->get_component<Target>())
            report("targets/" + std::to_string(i), "a target marker needs a Target component");
        }
        // Runs even after the reports above, so it has to cope with null entries and short lists
        // itself.
        check_course_can_be_run(m, report);
      })
      .op("Reached_To_Distination", &PlayerMover::Reached_To_Distination)
      .op("Reset_Player_Move", &PlayerMover::Reset_Player_Move)
      .op("Button_Down", &PlayerMover::Button_Down)
      .op("Button_Up", &PlayerMover::Button_Up)
      .op("Jump_Btn", &PlayerMover::Jump_Btn)
      .op("Jumped", &PlayerMover::Jumped)
      .op("Change_Animation_Type", &PlayerMover::Change_Animation_Type)
      .op("Run", &PlayerMover::Run)
      .op("Herdle_Collided", &PlayerMover::Herdle_Collided)
      .op("ReStart", &PlayerMover::ReStart)
      .op("Get_Life", &PlayerMover::Get_Life);
}
