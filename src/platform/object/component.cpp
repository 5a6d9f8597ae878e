/*
 * Forwards a component's requests to its object and that object's host: scene and service lookups,
 * timed operations and routines. Operation names are resolved against the component's type here,
 * so scheduling an unknown one throws at the call and not when it would have run. The host calls
 * go through object_, which is null until GameObject::add_component sets it, so a component's
 * constructor must not make them.
 */
#include "platform/object/component.h"

#include <stdexcept>
#include <utility>

#include "platform/object/game_object.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"

namespace eng {

const std::string& Contact::tag() const {
  // Static because the caller gets a reference: a local string would be gone before it is read.
  static const std::string none;
  return other ? other->tag() : none;
}

Scene& Component::scene() const { return object_->scene(); }
Engine& Component::engine() const { return object_->host().engine(); }
const EngineServices& Component::services() const { return object_->host().services(); }
ObjectRef Component::object_ref() const { return object_->ref(); }
const std::shared_ptr<Life>& Component::life() const { return object_->life_; }

static const OpInfo& op_of(const Component& c, std::string_view op) {
  const OpInfo* info = c.type() ? c.type()->find_op(op) : nullptr;
  if (!info)
    throw std::logic_error("no operation \"" + std::string(op) + "\" on component " +
                           (c.type() ? c.type()->name : std::string("(unregistered)")));
  return *info;
}

const std::string& Component::op_name(const std::string& key) const {
  const OpInfo* info = type() ? type()->find_op_calling(key) : nullptr;
  if (!info)
    throw std::logic_error("no operation registered for the function scheduled on component " +
                           (type() ? type()->name : std::string("(unregistered)")));
  return info->name;
}

void Component::invoke(std::string_view op, double delay) {
  object_->host().schedule(*this, life(), op_of(*this, op), delay, 0);
}

void Component::invoke_repeating(std::string_view op, double delay, double interval) {
  // The one-shot invoke passes 0 in this place, so a repeat must stay above it: an interval of 0
  // or -2 becomes 0.001, while 0.5 stays 0.5.
  object_->host().schedule(*this, life(), op_of(*this, op), delay, interval > 0 ? interval : 1e-3);
}

// The name is not resolved through op_of as in invoke, since an empty one stands for every
// operation.
void Component::cancel_invoke(std::string_view op) { object_->host().cancel_scheduled(*this, op); }

bool Component::is_invoking(std::string_view op) const { return object_->host().is_scheduled(*this, op); }

void Component::start_routine(Routine&& r) { object_->host().start_routine(*this, life(), std::move(r)); }

void Component::stop_all_routines() { object_->host().stop_routines(*this); }

}  // namespace eng
