/*
 * Converts operation arguments from text, checks the numbers in scene JSON, and looks up
 * registered component types with their fields and operations. A caller goes from Registry::find
 * to a TypeInfo, then through find_op to an OpInfo, whose argument kind tells parse_arg how to
 * read a text. Lookups answer null for an unknown name, and the tables keep ownership of what they
 * return.
 */
#include "platform/object/reflection.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/text/numbers.h"

namespace eng {

const char* arg_kind_name(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Int: return "an int";
    case ArgKind::Float: return "a float";
    case ArgKind::Bool: return "a bool";
    case ArgKind::Text: return "a text";
  }
  return "?";
}

// On failure `out` keeps its old value, except for None, which clears it first and then accepts
// only an empty text.
bool parse_arg(ArgKind kind, const std::string& text, Arg& out) {
  switch (kind) {
    case ArgKind::None:
      out = std::monostate{};
      return text.empty();
    case ArgKind::Int: {
      auto v = parse_int32(text);
      if (!v) return false;
      out = static_cast<int>(*v);
      return true;
    }
    case ArgKind::Float: {
      auto v = parse_finite(text);
      // The bound is tested before narrowing: 1e39 is a finite double but does not fit a float.
      if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) return false;
      out = static_cast<float>(*v);
      return true;
    }
    case ArgKind::Bool:
      if (text == "true" || text == "1") { out = true; return true; }
      if (text == "false" || text == "0") { out = false; return true; }
      return false;
    case ArgKind::Text:
      out = text;
      return true;
  }
  return false;
}

// Walks nested lists depth first and stops at the first bad number: with the default range, [1,
// [2, 5e6]] at path "p" reports "p/1/1". Values that are neither numbers nor lists pass.
bool check_range(const json& j, Range r, LoadContext& ctx, const std::string& path) {
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      const json& e = j[i];
      // An entry with nothing to report needs no path of its own.
      if (!e.is_array() && (!e.is_number() || (e.get<double>() >= r.lo && e.get<double>() <= r.hi))) continue;
      if (!check_range(e, r, ctx, path + "/" + std::to_string(i))) return false;
    }
    return true;
  }
  if (!j.is_number()) return true;
  double v = j.get<double>();
  if (v >= r.lo && v <= r.hi) return true;
  ctx.error(path, j.dump() + fmt::format(" is out of range ({} to {})", r.lo, r.hi));
  return false;
}

const FieldInfo* TypeInfo::find_field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::find_op(std::string_view n) const {
  auto it = ops.find(n);
  return it == ops.end() ? nullptr : &it->second;
}

const OpInfo* TypeInfo::find_op(std::string_view n, bool with_arg) const {
  const OpInfo* o = find_op(n);
  // In a name with both forms, the map entry is the one without argument and the other hangs from
  // it.
  if (o && with_arg && o->arg == ArgKind::None && o->with_arg) return o->with_arg.get();
  return o;
}

// Scans every operation, since the map is ordered by name and not by function.
const OpInfo* TypeInfo::find_op_calling(const std::string& key) const {
  for (auto& [name, op] : ops)
    if (op.arg == ArgKind::None && op.fn == key) return &op;
  return nullptr;
}

std::unique_ptr<Component> TypeInfo::create() const {
  auto c = make();
  c->type_ = this;
  return c;
}

bool Registry::is_sprite(std::string_view name) const {
  for (const std::string& s : sprites_)
    if (s == name) return true;
  return false;
}

const TypeInfo* Registry::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second.get();
}

// Matches the exact registered type; a base class does not find its derived types.
const TypeInfo* Registry::find(std::type_index type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : by_name_) out.push_back(n);
  return out;
}

}  // namespace eng
