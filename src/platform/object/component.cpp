/*
 * Gives a component its way to the scene, the engine and the scene's scheduler, all through the
 * owning object. Operations are asked for by name and resolved to their reflected record before
 * they are queued. None of this works until GameObject::add_component has set object_, so a
 * component's constructor must not call it.
 */
#include "platform/object/component.h"

#include <stdexcept>

#include "platform/object/game_object.h"
#include "platform/object/reflection.h"
#include "platform/scene/scene.h"

namespace eng {

const std::string& Contact::tag() const {
  static const std::string none;
  return other ? other->tag() : none;
}

Scene& Component::scene() const { return object_->scene(); }
Engine& Component::engine() const { return object_->scene().engine(); }
ObjectRef Component::object_ref() const { return object_->ref(); }
const std::shared_ptr<Life>& Component::life() const { return object_->life_; }

static const OpInfo& op_of(const Component& c, std::string_view op) {
  // A component that did not come from TypeInfo::create may have no type; it ends in the same
  // logic_error as an unknown name.
  const OpInfo* info = c.type() ? c.type()->find_op(op) : nullptr;
  if (!info)
    throw std::logic_error("no operation \"" + std::string(op) + "\" on component " +
                           (c.type() ? c.type()->name : std::string("(unregistered)")));
  return *info;
}

void Component::invoke(std::string_view op, double delay) {
  scene().scheduler().invoke(*this, life(), op_of(*this, op), delay, 0);
}

void Component::invoke_repeating(std::string_view op, double delay, double interval) {
  // An interval of 0 is what invoke passes for a single run, so zero or less becomes 0.001 s here.
  scene().scheduler().invoke(*this, life(), op_of(*this, op), delay, interval > 0 ? interval : 1e-3);
}

void Component::cancel_invoke(std::string_view op) { scene().scheduler().cancel(*this, op); }

bool Component::is_invoking(std::string_view op) const { return object_->scene().scheduler().pending(*this, op); }

void Component::start_routine(Routine&& r) { scene().scheduler().start(*this, life(), std::move(r)); }

void Component::stop_all_routines() { scene().scheduler().stop_routines(*this); }

}  // namespace eng
