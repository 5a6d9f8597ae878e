// Bindings: an operation of a component on some object, with its argument, that a UI
// control runs (a button's onClick, a hold area's onPress...). In a scene file:
//   {"target": "object ref", "type": "ComponentType", "op": "Operation", "arg": value}
// "arg" is a JSON value of the kind the operation takes (int, number, true/false, text) and
// is left out for an operation without argument. Everything is checked when the scene loads.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/object/reflection.h"

namespace eng {

struct BoundCall {
  ObjectRef target;
  const TypeInfo* type = nullptr;
  const OpInfo* op = nullptr;
  Arg arg;
  std::string ref;  // the reference as written, for messages
};

struct Binding {
  // Shared so that a reference resolved after the loader re-read the list (a template
  // copy's override) lands in a call nobody uses rather than in freed memory.
  std::shared_ptr<BoundCall> call;
  // Runs the operation on the target's component of the bound type; false (with the reason
  // in `why`) when the target or its component is gone.
  bool run(std::string& why) const;
};

template <>
struct FieldCodec<Binding> {
  static void read(const json& j, Binding& out, LoadContext& ctx, const std::string& path);
};

// Runs every binding of `list` in order; a binding that cannot run is logged as a warning
// naming `owner` and `field`, and the others still run.
void run_bindings(const std::vector<Binding>& list, Component& owner, const char* field);

// The argument an operation of kind `kind` takes from a scene file's JSON (`j` null when
// there is none); false with the reason in `why`.
bool arg_from_json(ArgKind kind, const json* j, Arg& out, std::string& why);

}  // namespace eng
