// A zombie's start when shown, its chase step in the physics step, the stop at a target
// marker and the fall below the course.
#include "hazards/zombie.h"

#include <algorithm>
#include <limits>

#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "runner/course_markers.h"
#include "runner/player.h"
#include "runner/player_mover.h"

namespace {
constexpr float kFallLimit = -20.0f;  // below the course: gone
constexpr float kRunClipSpeed = 0.7f;
constexpr float kAttackClipSpeed = 3.0f;
}  // namespace

void Zombie::on_created() { instance = self_ref(this); }

// Runs at each showing, so a zombie hidden by a group reset or a fall starts afresh: the stop
// timer, the clip choice and the speed are all set again here. Components and the runner are
// looked up anew, which replaces any animation or player reference from the scene data.
void Zombie::on_enabled() {
  asign = false;
  speed = engine().random().range(minSpeedTh, maxSpeedTh);
  eng::Animation* a = object().get_component_in_children<eng::Animation>();
  animation = a ? a->self_ref(a) : eng::Ref<eng::Animation>();
  timer = 0;
  // The run clip keeps one pace whatever the drawn speed.
  play(0);
  if (animation && !animationClips.empty()) animation->set_speed(animationClips[0], kRunClipSpeed);
  once = true;
  intatialLocalPos = object().local_position();
  eng::RigidBody* rb = object().get_component<eng::RigidBody>();
  rigidbody = rb ? rb->self_ref(rb) : eng::Ref<eng::RigidBody>();
  // Kinematic, because the chase places the body itself with move_position instead of being pushed
  // by forces.
  if (rb) rb->set_kinematic(true);
  // Each marker gets its index in the list. An empty entry is skipped but still uses up its
  // number, so a list of marker, empty, marker gives 0 and 2.
  for (size_t i = 0; i < targets.size(); ++i)
    if (targets[i])
      if (auto* t = targets[i]->get_component<Target>()) t->targetNo = static_cast<int>(i);
  eng::GameObject* p = scene().find_with_tag("Player");
  player = p ? p->ref() : eng::ObjectRef();
  zombieMove = true;
}

void Zombie::on_frame() {
  if (object().position().y < kFallLimit) object().set_active(false);
}

Player* Zombie::runner() const { return player ? player->get_component<Player>() : nullptr; }

// Does nothing without an Animation or when the index is past the list, so callers need not test
// either.
void Zombie::play(size_t clip) {
  if (animation && clip < animationClips.size()) animation->play(animationClips[clip], eng::Animation::Mode::Layer);
}

// One step runs in this order: halt if the level is won, advance, test the distance to the runner,
// then count the time since stopping. A zombie that is still running returns before the count.
void Zombie::on_physics_step() {
  const float dt = static_cast<float>(engine().time().fixed_delta_time());
  eng::GameObject& me = object();
  const eng::Vec3 at = me.position();
  // The chase ends with the level: a won level's zombies halt where they are, so that they
  // stay out of the dance at the finish.
  if (zombieMove) {
    // Tested only while moving, so the halt and its clip happen once per showing. Setting asign
    // keeps the idle clip from later replacing clip 3.
    if (GameHub* ui = game_context().hub.get(); ui && ui->completed_once()) {
      zombieMove = false;
      if (animation) animation->stop_all();
      play(3);
      asign = true;
      return;
    }
  }
  // At speed 1.5 and a physics step of 0.02 seconds the zombie advances 0.03 units. It keeps to
  // its own forward direction and does not steer towards the runner.
  if (zombieMove && rigidbody) rigidbody->move_position(at + me.forward() * (speed * dt));
  // Without a runner the distance is infinite, so neither branch for a runner within reach can be
  // taken. The distance is measured from the position held before this step's move.
  const float d = player ? eng::distance(at, player->position()) : std::numeric_limits<float>::infinity();
  Player* p = d < minDistance ? runner() : nullptr;  // only a runner within reach matters
  // An attack needs a game in progress and a runner not yet hit. The shared playerAttacked flag,
  // set below, stops other zombies and hurdles from hitting the same runner again.
  if (GameManager::gameStart && d < minDistance && p && !p->playerAttacked) {
    play(1);
    if (animation && animationClips.size() > 1) animation->set_speed(animationClips[1], kAttackClipSpeed);
    p->playerAttacked = true;
    once = false;
    zombieMove = false;
    if (auto* m = PlayerMover::Instance())
      m->Zombie_Attacked(animationClips.size() > 1 ? animationClips[1] : std::string(), animation.get());
  } else if (d < minDistance && p && p->playerAttacked) {
    zombieMove = false;  // next to a runner already down: nothing more to do
  } else if (zombieMove) {
    return;
  }
  // Reached once the zombie no longer moves, including when a hurdle's hit cleared zombieMove from
  // outside.
  if (asign) return;
  timer += dt;
  // With th at 2, the idle clip starts on the first step that takes the stopped time above 2
  // seconds, and asign then keeps it from being started again on each step.
  if (timer > th) {
    asign = true;
    play(2);
  }
}

void Zombie::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() != "Target") return;
  if (animation) animation->stop_all();
  play(3);
  // Marks the after-stop clip as chosen, so the timer does not replace the target clip with the
  // idle one.
  asign = true;
  zombieMove = false;
}

// At least four clips are required because the code plays indices 0 to 3, and play would silently
// skip a missing one.
void register_zombie(eng::Registry& r) {
  r.add<Zombie>("Zombie")
      .field("animation", &Zombie::animation)
      .field("animationClips", &Zombie::animationClips)
      .field("intatialLocalPos", &Zombie::intatialLocalPos)
      .field("zombieMove", &Zombie::zombieMove)
      .field("player", &Zombie::player)
      .field("playerMoveSpeed", &Zombie::playerMoveSpeed)
      .field("maxSpeed", &Zombie::maxSpeed)
      .field("accelarate", &Zombie::accelarate)
      .field("deccelarate", &Zombie::deccelarate)
      .field("playerDistanceCovered", &Zombie::playerDistanceCovered)
      .field("targets", &Zombie::targets)
      .field("index", &Zombie::index)
      .field("minSpeedTh", &Zombie::minSpeedTh)
      .field("maxSpeedTh", &Zombie::maxSpeedTh)
      .min_entries("animationClips", &Zombie::animationClips, 4)
      .check([](Zombie& z, const eng::TypeInfo::Report& report) {
        if (!z.object().get_component<eng::RigidBody>())
          report("rigidbody", "a zombie needs a RigidBody on its own object (it is moved as a kinematic body)");
        // The negated comparison also reports a NaN bound; equal bounds pass and give a fixed
        // speed.
        if (!(z.minSpeedTh <= z.maxSpeedTh))
          report("maxSpeedTh", "must not be below minSpeedTh (" + std::to_string(z.minSpeedTh) + "), got " +
                                   std::to_string(z.maxSpeedTh));
        auto* anim = z.object().get_component_in_children<eng::Animation>(true);
        if (!anim) {
          report("animation", "a zombie needs an Animation on its object or a child, to play its clips");
        } else {
          for (size_t i = 0; i < z.animationClips.size(); ++i)
            if (std::find(anim->clips.begin(), anim->clips.end(), z.animationClips[i]) == anim->clips.end())
              report("animationClips/" + std::to_string(i),
                     "\"" + z.animationClips[i] + "\" is not a clip of the zombie's Animation");
        }
        // Empty entries pass, as on_enabled skips them too.
        for (size_t i = 0; i < z.targets.size(); ++i)
          if (z.targets[i] && !z.targets[i]->get_component<Target>())
            report("targets/" + std::to_string(i), "a target marker needs a Target component");
      });
}
