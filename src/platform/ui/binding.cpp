/*
 * Turns a binding written as JSON into an operation that can be run later. Reading checks the
 * shape at once and leaves an unresolved BoundCall in the binding; a deferred step then looks up
 * target, type, operation and argument and fills in that same call. Running a binding finds the
 * component again, so a target that went away since loading gives a reason instead of a call.
 */
#include "platform/ui/binding.h"

#include <climits>
#include <set>

#include "platform/object/fault.h"
#include "platform/log/log.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"

namespace eng {

namespace {

// Compares type pointers, so a component of a derived type does not match; with several of the
// type, the first wins.
Component* component_of(GameObject& o, const TypeInfo* t) {
  for (auto& c : o.components())
    if (c->type() == t) return c.get();
  return nullptr;
}

std::string op_list(const TypeInfo& t) {
  std::string all;
  for (auto& [name, _] : t.ops) all += (all.empty() ? "" : ", ") + name;
  return all.empty() ? "it has none" : "it has: " + all;
}

}  // namespace

bool arg_from_json(ArgKind kind, const json* j, Arg& out, std::string& why) {
  if (kind == ArgKind::None) {
    // A JSON null counts as no argument: it is accepted here and refused below for the other
    // kinds.
    if (j && !j->is_null()) return why = "takes no argument", false;
    out = std::monostate{};
    return true;
  }
  if (!j || j->is_null()) return why = std::string("takes ") + arg_kind_name(kind) + ": give \"arg\"", false;
  bool ok = false;
  switch (kind) {
    case ArgKind::Int:
      // 2.0 is a float to the JSON library and is refused here, while Float takes both 2 and 2.0.
      // 2147483648 is one above INT_MAX, so `ok` stays false.
      if (j->is_number_integer()) {
        long long v = j->get<long long>();
        if (v >= INT_MIN && v <= INT_MAX) out = static_cast<int>(v), ok = true;
      }
      break;
    case ArgKind::Float:
      if (j->is_number()) out = j->get<float>(), ok = true;
      break;
    case ArgKind::Bool:
      if (j->is_boolean()) out = j->get<bool>(), ok = true;
      break;
    case ArgKind::Text:
      if (j->is_string()) out = j->get<std::string>(), ok = true;
      break;
    case ArgKind::None:
      break;
  }
  if (!ok) why = std::string("takes ") + arg_kind_name(kind) + ", not " + j->dump();
  return ok;
}

void FieldCodec<Binding>::read(const json& j, Binding& out, LoadContext& ctx, const std::string& path) {
  // Emptied first, so a binding that fails the shape checks holds no call and run() refuses it.
  out.call.reset();
  if (!j.is_object()) return ctx.error(path, "expected a binding {\"target\", \"type\", \"op\", \"arg\"}");
  static const std::set<std::string> keys{"target", "type", "op", "arg"};
  // Collects the result instead of returning at the first error, so one read reports each unknown
  // key and missing text.
  bool shape_ok = true;
  for (auto& [k, v] : j.items())
    if (!keys.count(k)) {
      ctx.error(path + "/" + k, "unknown key \"" + k + "\" of a binding (expected target, type, op, arg)");
      shape_ok = false;
    }
  auto text = [&](const char* key, const char* what) -> std::string {
    if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty()) {
      ctx.error(path + "/" + key, std::string("missing: ") + what + " (a text)");
      shape_ok = false;
      return {};
    }
    return j[key].get<std::string>();
  };
  std::string ref = text("target", "the object whose component runs the operation");
  std::string type = text("type", "the component type");
  std::string op = text("op", "the operation's name");
  if (!shape_ok) return;
  // The deferred step gets its own copy of the argument, as `j` may be gone by then; `ctx` is
  // captured by reference and must still exist.
  std::shared_ptr<const json> arg = j.contains("arg") ? std::make_shared<const json>(j["arg"]) : nullptr;
  auto call = std::make_shared<BoundCall>();
  call->ref = ref;
  out.call = call;
  // The registry is reached through the target, so the target is resolved first.
  ctx.defer([call, ref, type, op, arg, &ctx, path] {
    GameObject* o = ctx.resolve(ref, path + "/target");
    if (!o) return;
    const TypeInfo* t = o->host().services().registry.find(type);
    if (!t) return ctx.error(path + "/type", "unknown component type \"" + type + "\"");
    const OpInfo* info = t->find_op(op, arg && !arg->is_null());
    if (!info) return ctx.error(path + "/op", type + " has no operation \"" + op + "\" (" + op_list(*t) + ")");
    std::string why;
    Arg a;
    if (!arg_from_json(info->arg, arg.get(), a, why))
      return ctx.error(arg ? path + "/arg" : path, type + "." + op + " " + why);
    if (!component_of(*o, t))
      return ctx.error(path + "/target", "object \"" + ref + "\" has no " + type + " component");
    // Filled in only after every check has passed: an earlier return leaves `op` null, which run()
    // takes as unresolved.
    call->target = o->ref();
    call->type = t;
    call->op = info;
    call->arg = std::move(a);
  });
}

bool Binding::run(std::string& why) const {
  if (!call || !call->op) return why = "it was not resolved when the scene loaded", false;
  GameObject* o = call->target.get();
  if (!o || o->destroyed()) return why = "its target \"" + call->ref + "\" is gone", false;
  Component* c = component_of(*o, call->type);
  if (!c) return why = "\"" + call->ref + "\" has no " + call->type->name + " component", false;
  // The result tells only that the operation was handed to guarded(), not how it went.
  guarded(*c, call->op->name.c_str(), [&] { call->op->call(*c, call->arg); });
  return true;
}

void run_bindings(const std::vector<Binding>& list, Component& owner, const char* field) {
  // A copy: an operation may change the owner (or drop it) while the list runs.
  std::vector<Binding> calls = list;
  // Log and path are fetched before the loop, because the first operation may already drop the
  // owner; the loop must not touch `owner`.
  Log& log = owner.services().log;
  const std::string who = owner.object().path();
  for (size_t i = 0; i < calls.size(); ++i) {
    std::string why;
    if (!calls[i].run(why)) log.warning(who + ": " + field + "/" + std::to_string(i) + " not run: " + why);
  }
}

}  // namespace eng
