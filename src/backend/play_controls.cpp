/*
 * Calls PlayerMover operations by name through the type registry, for key presses too.
 */
#include "backend/play_controls.h"

#include "platform/scene/engine.h"

namespace backend {

bool run_player_op(eng::Engine& engine, const std::string& op) {
  const eng::TypeInfo* t = engine.registry().find("PlayerMover");
  if (!t) return false;
  const eng::OpInfo* o = t->find_op(op);
  // The call below passes an empty Arg, so operations that take one are refused.
  if (!o || o->arg != eng::ArgKind::None) return false;
  eng::Scene* s = engine.scene();
  eng::Component* c = s ? s->find_component("PlayerMover") : nullptr;
  if (!c) return false;
  o->call(*c, eng::Arg{});
  return true;
}

void press_key(eng::Engine& engine, const std::string& key) {
  engine.input().push_key(key);
  // A false result is dropped: without a runner, Space is just queued.
  if (key == "Space") run_player_op(engine, "Jump_Btn");
}

}  // namespace backend
