/*
 * Hands the platform's whole travel to the scene's tweens on the first frame, so the component
 * does no work per frame. The check registered with the fields reports an unknown axis, unusable
 * times or a missing kinematic body.
 */
#include "runner/moving_platform.h"

#include "platform/anim/tween.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

void MovingPlatform::on_first_frame() {
  auto a = eng::axis_named(axis);
  if (!a) return;  // refused at load
  eng::TweenOptions o;
  o.delay = delay;
  o.ease = eng::Ease::InOutSine;
  o.pingPong = true;
  scene().tweens().move(object(), *a, moveTo, duration, o);
}

void register_moving_platform(eng::Registry& r) {
  r.add<MovingPlatform>("MovingPlatform")
      .field("axis", &MovingPlatform::axis)
      .field("moveTo", &MovingPlatform::moveTo)
      .field("duration", &MovingPlatform::duration)
      .field("delay", &MovingPlatform::delay)
      .check([](MovingPlatform& m, const eng::TypeInfo::Report& report) {
        if (!eng::axis_named(m.axis)) report("axis", "\"" + m.axis + "\" names no axis (x, y or z)");
        // Negated, the comparison also refuses NaN, which a plain duration <= 0 would let through;
        // the delay test works the same way but admits 0.
        if (!(m.duration > 0)) report("duration", "must be above 0, got " + std::to_string(m.duration));
        if (!(m.delay >= 0)) report("delay", "must not be negative, got " + std::to_string(m.delay));
        auto* body = m.object().get_component<eng::RigidBody>();
        if (!body || !body->isKinematic) report("type", "a moving platform needs a kinematic RigidBody on its object");
      });
}
