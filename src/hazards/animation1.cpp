// The hurdles' motions (tweens and spins), the rewind of a restart, and the hit on contact.
#include "hazards/animation1.h"

#include "hazards/zombie.h"
#include "platform/anim/tween.h"
#include "platform/scene/engine.h"
#include "runner/player.h"
#include "runner/player_mover.h"

namespace {

// The types whose tween takes its axis from coardinate. The load check demands a valid axis name
// for these alone, because the spins have their axes fixed in on_frame.
bool tweened(HURDLE_TYPE t) {
  return t == HURDLE_TYPE::h1 || t == HURDLE_TYPE::h2 || t == HURDLE_TYPE::h4 || t == HURDLE_TYPE::h8;
}

eng::TweenOptions looping(float after) {
  eng::TweenOptions o;
  o.delay = after;
  o.ease = eng::Ease::InOutSine;
  o.pingPong = true;
  return o;
}

}  // namespace

// Besides the pose, this starts the spin's own angle triple from the same angles. pose_saved_ lets
// the callers take the pose once, so a later rewind returns to the first pose and not to wherever
// the motion has carried the hurdle.
void Animation1::save_start_pose() {
  inatialPos = object().position();
  inatialRot = object().euler();
  spin_angles_ = inatialRot;
  spin_written_ = false;
  pose_saved_ = true;
}

void Animation1::on_first_frame() {
  if (eng::GameObject* p = scene().find_with_tag("Player")) _player = p->ref();
  // A hurdle rewound while it was still hidden keeps the pose it had then.
  if (!pose_saved_) save_start_pose();
  Resume_Kinesa();
}

void Animation1::Resume_Kinesa() {
  if (!pose_saved_) save_start_pose();
  // Tweens are stopped before the pose is put back; one left running would go on moving the hurdle
  // away from it, alongside the tween started below.
  scene().tweens().stop_all(object());
  rotateObject = true;
  object().set_position(inatialPos);
  object().set_euler(inatialRot);
  spin_angles_ = inatialRot;
  // The rotation now comes from the saved pose and not from a spin step, so spin_rotation_ no
  // longer counts as the last one written.
  spin_written_ = false;
  // A start still pending from an earlier rewind is left to run.
  switch (hurdleType) {
    case HURDLE_TYPE::h1: invoke(&Animation1::Aniamte, movCallAfter); break;
    case HURDLE_TYPE::h2: Aniamte1(); break;
    case HURDLE_TYPE::h3:
    case HURDLE_TYPE::h5:
    case HURDLE_TYPE::h7:
      rotate = true;
      rotSpeed = roSpeed;
      break;
    case HURDLE_TYPE::h4: invoke(&Animation1::Aniamte4, movCallAfter); break;
    // h6 ignores roSpeed and turns at a fixed 20 degrees per second.
    case HURDLE_TYPE::h6:
      rotate = true;
      rotSpeed = 20;
      break;
    case HURDLE_TYPE::h8: invoke(&Animation1::Aniamte8, movCallAfter); break;
    case HURDLE_TYPE::h9: invoke(&Animation1::Aniamte9, movCallAfter); break;
    case HURDLE_TYPE::none: break;
  }
}

// Clearing rotateObject makes on_frame return early, while rotate and rotSpeed keep their values.
// Resume_Kinesa sets it again.
void Animation1::Stop_Kinesa() {
  scene().tweens().stop_all(object());
  rotateObject = false;
}

void Animation1::Aniamte() {
  auto axis = eng::axis_named(coardinate);
  if (!axis) {
    engine().log().warning("Animation1 on " + object().path() + ": coardinate \"" + coardinate +
                           "\" names no axis (x, y or z); the slide does not start");
    return;
  }
  // The tween's delay adds to the movCallAfter wait that came before this call: with movCallAfter
  // 2 and delay 1 the slide begins 3 seconds after the rewind. moveToZ is the goal on whichever
  // axis coardinate names, not just z.
  scene().tweens().move(object(), *axis, moveToZ, moveSpeed, looping(delay));
}

// Shared by all the swings. An unknown axis name logs a warning and leaves the hurdle without a
// tween, since these methods can also be run as ops with whatever coardinate holds.
void Animation1::swing(const char* axis_name, float goal, float seconds, float after) {
  auto axis = eng::axis_named(axis_name);
  if (!axis) {
    engine().log().warning("Animation1 on " + object().path() + ": coardinate \"" + std::string(axis_name) +
                           "\" names no axis (x, y or z); the swing does not start");
    return;
  }
  scene().tweens().rotate(object(), *axis, goal, seconds, looping(after));
}

// h2 is started directly by Resume_Kinesa, so its whole wait is the fixed 0.7 seconds and
// movCallAfter plays no part. h4 is the reverse, with no tween delay, and h8 waits for
// movCallAfter and then delay.
void Animation1::Aniamte1() { swing(coardinate.c_str(), rotateToAngle, rotTime, 0.7f); }
void Animation1::Aniamte2() { swing("y", 150, 4, 0.7f); }
void Animation1::Aniamte4() { swing(coardinate.c_str(), 50, timeOPend, 0); }
void Animation1::Aniamte8() { swing(coardinate.c_str(), rotateToAngle, rotTime, delay); }

// Moves nothing itself: it sets the state that on_frame reads, and the turning begins with the
// next frame that finds rotateObject true.
void Animation1::Aniamte9() {
  rotate = true;
  rotSpeed = roSpeed;
}

void Animation1::on_frame() {
  if (!rotate || !rotateObject) return;
  // Degrees for this frame: at 50 degrees per second a frame of 0.02 seconds turns the hurdle by 1
  // degree.
  const float step = rotSpeed * static_cast<float>(engine().time().delta_time());
  eng::GameObject& o = object();
  // A waiting turn means nothing wrote the hurdle's rotation since: the spin goes on from its
  // own state. Seen again, the turn of the last step is written first.
  const bool waits = o.turn_waits_for(*this);
  const bool unwatched = o.turn_unwatched();
  // This must come before the steps below, which build on the object's current rotation; without
  // it the turns kept while unseen would be lost. For h3 and h5 it also refreshes spin_rotation_
  // through write_turn, so the comparison below recognises the spin's own rotation.
  if (waits && !unwatched) o.write_waiting_turns();
  switch (hurdleType) {
    case HURDLE_TYPE::h3:
    case HURDLE_TYPE::h5: {
      eng::Vec3 e = spin_angles_;
      if (!(waits && unwatched)) {
        // Left alone since the last step, the hurdle still has the rotation written then: the
        // triple goes on from there without a conversion.
        const eng::Quat now = o.rotation();
        // Many Euler triples describe one rotation, so when something else has turned the hurdle
        // the new triple is taken near the old one, which keeps the angles from jumping.
        if (!(spin_written_ && eng::same_rotation(now, spin_rotation_))) e = eng::euler_near(now, spin_angles_);
      }
      // The angle is not wrapped: y at -359 less a step of 2 becomes -361. h3 and h5 step one
      // Euler angle, unlike the types below, which turn about the hurdle's own axes.
      if (hurdleType == HURDLE_TYPE::h3) e.y -= step;
      else e.z -= step;
      spin_angles_ = e;
      // While unseen, only the angles advance; the quaternion is built in write_turn when it is
      // needed.
      if (unwatched) {
        o.defer_turn(*this);
        break;
      }
      spin_rotation_ = eng::Quat::euler(e);
      spin_written_ = true;
      o.set_rotation(spin_rotation_);
      break;
    }
    case HURDLE_TYPE::h6:
    case HURDLE_TYPE::h7:
    case HURDLE_TYPE::h9: {
      const eng::Vec3 turn = hurdleType == HURDLE_TYPE::h6 ? eng::Vec3{0, step, 0} : eng::Vec3{step, 0, 0};
      if (!unwatched) {
        o.rotate_self(turn);
        break;
      }
      // rotate_self's own product, kept here until someone looks.
      const eng::Quat from = waits ? spin_local_ : o.local_rotation();
      // The step's quaternion is rebuilt only when the turn differs from the last one, which saves
      // the conversion while the frame time stays the same.
      if (!(turn == step_turn_)) {
        step_turn_ = turn;
        step_rotation_ = eng::Quat::euler(turn);
      }
      // The step is multiplied on the right, so it turns about the hurdle's own axes. Normalizing
      // each time keeps rounding errors from building up over a long unseen spin, and write_turn
      // hands the result over as a unit rotation.
      spin_local_ = (from * step_rotation_).normalized();
      o.defer_turn(*this);
      break;
    }
    default: break;
  }
}

// Writes the state that on_frame has already advanced and adds no step of its own. h3 and h5 keep
// world angles, while h6, h7 and h9 keep a local rotation, hence the different setters.
void Animation1::write_turn(eng::GameObject& obj) {
  switch (hurdleType) {
    case HURDLE_TYPE::h3:
    case HURDLE_TYPE::h5:
      spin_rotation_ = eng::Quat::euler(spin_angles_);
      spin_written_ = true;
      obj.set_rotation(spin_rotation_);
      break;
    case HURDLE_TYPE::h6:
    case HURDLE_TYPE::h7:
    case HURDLE_TYPE::h9: obj.set_local_rotation_unit(spin_local_); break;
    default: break;
  }
}

// Searches again while no runner is held, so one missing at the first frame can still be found at
// a contact. Returns null when there is no tagged object or it has no Player component.
Player* Animation1::runner() {
  if (!_player)
    if (eng::GameObject* p = scene().find_with_tag("Player")) _player = p->ref();
  return _player ? _player->get_component<Player>() : nullptr;
}

void Animation1::contact(const eng::Contact& c) {
  if (c.tag() != "Player" && c.tag() != "PlayerParts") return;
  Player* p = runner();
  // One hit is counted once, however often the doll or the runner's parts touch again.
  if (!p || p->playerAttacked) return;
  // Every zombie found by the tag is halted, not just those nearby. Their physics step then counts
  // the time since stopping and goes on to the idle clip.
  for (eng::GameObject* z : scene().find_all_with_tag("Zombie"))
    if (auto* zombie = z->get_component<Zombie>()) zombie->zombieMove = false;
  if (auto* m = PlayerMover::Instance()) m->Herdle_Collided();
  // Zombie::on_physics_step tests the same flag, so a runner felled by a hurdle is not attacked
  // afterwards, and a runner already attacked does not set off this hit.
  p->playerAttacked = true;
}

// Solid and trigger colliders lead to the same hit, so a hurdle may use either.
void Animation1::on_collision_enter(const eng::Contact& c) { contact(c); }
void Animation1::on_trigger_enter(const eng::Contact& c) { contact(c); }

void register_animation1(eng::Registry& r) {
  r.add<Animation1>("Animation1")
      .field("timeOPend", &Animation1::timeOPend)
      .field("rotateToAngle", &Animation1::rotateToAngle)
      .field("rotTime", &Animation1::rotTime)
      .field("roSpeed", &Animation1::roSpeed)
      .field("moveSpeed", &Animation1::moveSpeed)
      .field("coardinate", &Animation1::coardinate)
      .field("rotateObject", &Animation1::rotateObject)
      .field("moveToZ", &Animation1::moveToZ)
      .field("delay", &Animation1::delay)
      .field("movCallAfter", &Animation1::movCallAfter)
      .field("hurdleType", &Animation1::hurdleType)
      .check([](Animation1& a, const eng::TypeInfo::Report& report) {
        // The names are indexed by the enum's value, so the array in the header must stay in the
        // enum's order.
        const char* type = eng::EnumNames<HURDLE_TYPE>::names[static_cast<size_t>(a.hurdleType)];
        if (tweened(a.hurdleType) && !eng::axis_named(a.coardinate))
          report("coardinate", std::string("hurdleType ") + type + " drives the axis named here: expected \"x\", \"y\" or \"z\", got \"" +
                                   a.coardinate + "\"");
        auto positive = [&](const char* field, float v) {
          // Written as a negated comparison so that NaN is rejected along with zero and negative
          // values.
          if (!(v > 0)) report(field, std::string("hurdleType ") + type + " needs a duration above 0, got " + std::to_string(v));
        };
        if (a.hurdleType == HURDLE_TYPE::h1) positive("moveSpeed", a.moveSpeed);
        if (a.hurdleType == HURDLE_TYPE::h2 || a.hurdleType == HURDLE_TYPE::h8) positive("rotTime", a.rotTime);
        if (a.hurdleType == HURDLE_TYPE::h4) positive("timeOPend", a.timeOPend);
        if (a.movCallAfter < 0) report("movCallAfter", "a delay cannot be negative, got " + std::to_string(a.movCallAfter));
      })
      .op("Resume_Kinesa", &Animation1::Resume_Kinesa)
      .op("Stop_Kinesa", &Animation1::Stop_Kinesa)
      .op("Aniamte", &Animation1::Aniamte)
      .op("Aniamte1", &Animation1::Aniamte1)
      .op("Aniamte2", &Animation1::Aniamte2)
      .op("Aniamte4", &Animation1::Aniamte4)
      .op("Aniamte8", &Animation1::Aniamte8)
      .op("Aniamte9", &Animation1::Aniamte9);
}
