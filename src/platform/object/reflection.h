// One registration table per component type: its name in scene files, its scene-settable
// fields and its operations by name (at most one int, float, bool or text argument).
// The scene loader, scheduled operations, button bindings and the script's `call` all use it.
#pragma once
#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/object/game_object.h"

namespace eng {

using json = nlohmann::json;

struct ParamSites;  // platform/scene/template_params.h

// A parsed object template (shared scene piece: the runner, the hub, an effect...).
struct Template {
  std::string name;
  std::string file;
  json data;
  // Where its body holds parameters, found when it is first copied with them.
  mutable std::shared_ptr<const ParamSites> param_sites;
};
using TemplateRef = std::shared_ptr<const Template>;

enum class ArgKind { None, Int, Float, Bool, Text };
using Arg = std::variant<std::monostate, int, float, bool, std::string>;
const char* arg_kind_name(ArgKind k);
// Converts a text argument (script line, scene binding) to the kind an operation takes.
bool parse_arg(ArgKind kind, const std::string& text, Arg& out);

// What a field reader needs from the loader: errors, and references resolved later.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual void error(const std::string& json_path, const std::string& message) = 0;
  // Runs after every object of the scene exists.
  virtual void defer(std::function<void()> fn) = 0;
  // The object a reference text names, or null after reporting the error.
  virtual GameObject* resolve(const std::string& ref, const std::string& json_path) = 0;
  // A template by name, or null after reporting the error.
  virtual TemplateRef find_template(const std::string& name, const std::string& json_path) = 0;
  // Keeps `p` alive until the references are resolved (see the list reader).
  virtual void keep_alive(std::shared_ptr<void> p) = 0;
};

// Names of an enumeration's members, for scene files (specialise per enum).
template <class E>
struct EnumNames;

template <class T, class = void>
struct FieldCodec;

#define ENG_SIMPLE_CODEC(T, CHECK, DESC)                                                   \
  template <>                                                                              \
  struct FieldCodec<T> {                                                                   \
    static constexpr const char* desc = DESC;                                              \
    static void read(const json& j, T& out, LoadContext& ctx, const std::string& path) {   \
      if (!(CHECK)) return ctx.error(path, std::string("expected ") + DESC);               \
      out = j.get<T>();                                                                    \
    }                                                                                      \
  };
ENG_SIMPLE_CODEC(int, j.is_number_integer(), "an integer")
ENG_SIMPLE_CODEC(float, j.is_number(), "a number")
ENG_SIMPLE_CODEC(bool, j.is_boolean(), "true or false")
ENG_SIMPLE_CODEC(std::string, j.is_string(), "a text")
#undef ENG_SIMPLE_CODEC

template <>
struct FieldCodec<Vec3> {
  static constexpr const char* desc = "a list of three numbers";
  static void read(const json& j, Vec3& out, LoadContext& ctx, const std::string& path) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
      return ctx.error(path, std::string("expected ") + desc);
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  }
};

template <>
struct FieldCodec<ObjectRef> {
  static void read(const json& j, ObjectRef& out, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) { out = {}; return; }
    if (!j.is_string()) return ctx.error(path, "expected an object reference (a text) or null");
    std::string ref = j.get<std::string>();
    ctx.defer([&out, ref, &ctx, path] {
      if (GameObject* o = ctx.resolve(ref, path)) out = o->ref();
    });
  }
};

template <class T>
struct FieldCodec<Ref<T>> {
  static void read(const json& j, Ref<T>& out, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) { out = {}; return; }
    if (!j.is_string()) return ctx.error(path, "expected an object reference (a text) or null");
    std::string ref = j.get<std::string>();
    ctx.defer([&out, ref, &ctx, path] {
      GameObject* o = ctx.resolve(ref, path);
      if (!o) return;
      out = o->get_ref<T>();
      if (!out) ctx.error(path, "object \"" + ref + "\" has no component of the kind this field needs");
    });
  }
};

template <>
struct FieldCodec<TemplateRef> {
  static void read(const json& j, TemplateRef& out, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) { out = {}; return; }
    if (!j.is_string()) return ctx.error(path, "expected a template name (a text) or null");
    out = ctx.find_template(j.get<std::string>(), path);
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void read(const json& j, E& out, LoadContext& ctx, const std::string& path) {
    const auto& names = EnumNames<E>::names;
    if (j.is_number_integer()) {
      int v = j.get<int>();
      if (v < 0 || v >= static_cast<int>(names.size())) return ctx.error(path, "enumeration value out of range");
      out = static_cast<E>(v);
      return;
    }
    if (j.is_string()) {
      for (size_t i = 0; i < names.size(); ++i)
        if (j.get<std::string>() == names[i]) { out = static_cast<E>(i); return; }
    }
    std::string all;
    for (auto* n : names) all += std::string(all.empty() ? "" : ", ") + n;
    ctx.error(path, "expected one of: " + all);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void read(const json& j, std::vector<T>& out, LoadContext& ctx, const std::string& path) {
    if (!j.is_array()) return ctx.error(path, "expected a list");
    // A template copy may set a list its template already set: references still waiting to
    // be resolved point into the old entries, so the old buffer lives on until they are.
    if (!out.empty()) ctx.keep_alive(std::make_shared<std::vector<T>>(std::move(out)));
    out = std::vector<T>(j.size());  // sized once: deferred references point into it
    for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::read(j[i], out[i], ctx, path + "/" + std::to_string(i));
  }
};

// The values a numeric field takes from a scene file: every number given to the field (a
// list's entries, a vector's axes included) must lie in [lo, hi]. A field with no range of
// its own gets the default, which keeps positions, speeds and counts where the game's
// floats and loops stay sound.
struct Range {
  double lo, hi;
};
inline constexpr Range kDefaultRange{-1e6, 1e6};
// Checks every number in `j` against `r`; reports the first one outside and returns false.
bool check_range(const json& j, Range r, LoadContext& ctx, const std::string& path);

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const json&, LoadContext&, const std::string&)> read;
  Range range = kDefaultRange;
  bool sprites = false;  // its texts (one, or a list) name sprites
};

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Arg&)> call;
  // The same name taking one argument, beside the one taking none (`Purchase_Btn()` and
  // `Purchase_Btn(btnNo)`): callers pick it by whether they give an argument.
  std::shared_ptr<const OpInfo> with_arg;
  // The member function it calls (member_key), so that C++ finds it by the function.
  std::string fn;
};

// The repeating hooks a component type overrides; the scene walks each hook's own list.
enum HookBits : unsigned {
  kHookPhysicsStep = 1u << 0,
  kHookFrame = 1u << 1,
  kHookAfterFrame = 1u << 2,
  kHookContact = 1u << 3,  // any of the 3D contact hooks (trigger enter/exit, collision enter)
  kAllHooks = kHookPhysicsStep | kHookFrame | kHookAfterFrame | kHookContact,
};

// Which repeating hooks C overrides: a hook C inherits untouched still names Component's.
template <class C>
constexpr unsigned hooks_of() {
  unsigned h = 0;
  if (!std::is_same_v<decltype(&C::on_physics_step), void (Component::*)()>) h |= kHookPhysicsStep;
  if (!std::is_same_v<decltype(&C::on_frame), void (Component::*)()>) h |= kHookFrame;
  if (!std::is_same_v<decltype(&C::on_after_frame), void (Component::*)()>) h |= kHookAfterFrame;
  using ContactHook = void (Component::*)(const Contact&);
  if (!std::is_same_v<decltype(&C::on_trigger_enter), ContactHook> || !std::is_same_v<decltype(&C::on_trigger_exit), ContactHook> ||
      !std::is_same_v<decltype(&C::on_collision_enter), ContactHook>)
    h |= kHookContact;
  return h;
}

struct TypeInfo {
  std::string name;
  unsigned hooks = kAllHooks;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> make;
  std::vector<FieldInfo> fields;
  std::map<std::string, OpInfo, std::less<>> ops;
  // Whole-component checks run after references are resolved: report(field, message).
  using Report = std::function<void(const std::string&, const std::string&)>;
  std::vector<std::function<void(Component&, const Report&)>> checks;

  const FieldInfo* find_field(std::string_view n) const;
  const OpInfo* find_op(std::string_view n) const;
  // The operation `n` as called with an argument or without one: where the name has both
  // forms, the one that fits; otherwise the only one (the caller then checks the argument).
  const OpInfo* find_op(std::string_view n, bool with_arg) const;
  // The operation without argument that calls member function `fn` of this type.
  template <class T>
  const OpInfo* find_op(void (T::*fn)()) const {
    return find_op_calling(member_key(fn));
  }
  const OpInfo* find_op_calling(const std::string& key) const;
  // A new component with its type set.
  std::unique_ptr<Component> create() const;
};

template <class T>
constexpr ArgKind arg_kind_of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, int>) return ArgKind::Int;
  else if constexpr (std::is_same_v<U, float>) return ArgKind::Float;
  else if constexpr (std::is_same_v<U, bool>) return ArgKind::Bool;
  else if constexpr (std::is_same_v<U, std::string>) return ArgKind::Text;
  else static_assert(sizeof(U) == 0, "operations take int, float, bool or text");
}

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& t) : t_(t) {}

  // A scene-settable field (of C or of a base class of C).
  template <class M, class B>
    requires std::is_base_of_v<B, C>
  TypeBuilder& field(const char* name, M B::*member) {
    t_.fields.push_back({name, [member](Component& c, const json& j, LoadContext& ctx, const std::string& path) {
                           FieldCodec<M>::read(j, static_cast<C&>(c).*member, ctx, path);
                         }});
    return *this;
  }
  // A game-wide (static) value that a scene may set.
  template <class M>
  TypeBuilder& static_field(const char* name, M* var) {
    t_.fields.push_back({name, [var](Component&, const json& j, LoadContext& ctx, const std::string& path) {
                           FieldCodec<M>::read(j, *var, ctx, path);
                         }});
    return *this;
  }
  // The range of the field registered last (instead of the default).
  TypeBuilder& range(double lo, double hi) {
    t_.fields.back().range = {lo, hi};
    return *this;
  }
  // The field registered last holds sprite names: each must be a known sprite (or empty).
  TypeBuilder& sprites() {
    t_.fields.back().sprites = true;
    return *this;
  }
  // The scene must give list `name` at least `n` entries.
  template <class M>
  TypeBuilder& min_entries(const char* name, std::vector<M> C::*member, size_t n) {
    t_.checks.push_back([name, member, n](Component& c, const TypeInfo::Report& report) {
      size_t have = (static_cast<C&>(c).*member).size();
      if (have < n)
        report(name, "needs at least " + std::to_string(n) + " entries, has " + std::to_string(have));
    });
    return *this;
  }
  // Any other check of a whole component.
  TypeBuilder& check(std::function<void(C&, const TypeInfo::Report&)> fn) {
    t_.checks.push_back([fn](Component& c, const TypeInfo::Report& r) { fn(static_cast<C&>(c), r); });
    return *this;
  }
  // An operation without argument.
  template <class B>
    requires std::is_base_of_v<B, C>
  TypeBuilder& op(const char* name, void (B::*fn)()) {
    void (C::*own)() = fn;
    add_op(OpInfo{name, ArgKind::None, [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); }, nullptr,
                  member_key(own)});
    return *this;
  }
  // An operation with one argument. A name given both with and without an argument keeps
  // both forms.
  template <class A, class B>
    requires std::is_base_of_v<B, C>
  TypeBuilder& op(const char* name, void (B::*fn)(A)) {
    using U = std::remove_cvref_t<A>;
    add_op(OpInfo{name, arg_kind_of<A>(), [fn](Component& c, const Arg& a) {
                    (static_cast<C&>(c).*fn)(std::get<U>(a));
                  }, nullptr});
    return *this;
  }

 private:
  void add_op(OpInfo info) {
    auto it = t_.ops.find(info.name);
    if (it != t_.ops.end() && (it->second.arg == ArgKind::None) != (info.arg == ArgKind::None)) {
      OpInfo& none = it->second.arg == ArgKind::None ? it->second : info;
      OpInfo& one = it->second.arg == ArgKind::None ? info : it->second;
      one.with_arg.reset();
      none.with_arg = std::make_shared<const OpInfo>(std::move(one));
      if (&none == &info) it->second = std::move(info);
      return;
    }
    t_.ops[info.name] = std::move(info);
  }
  TypeInfo& t_;
};

class Registry {
 public:
  // Registers type C under its scene name; `describe` fills its fields and operations.
  template <class C>
  TypeBuilder<C> add(const std::string& name) {
    auto t = std::make_unique<TypeInfo>();
    t->name = name;
    t->type = typeid(C);
    t->hooks = hooks_of<C>();
    t->make = [] { return std::unique_ptr<Component>(new C()); };
    TypeInfo* raw = t.get();
    by_name_[name] = std::move(t);
    by_type_[typeid(C)] = raw;
    return TypeBuilder<C>(*raw);
  }
  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  std::vector<std::string> names() const;

  // The pictures scene files may name (the game hands its list over with its types).
  void add_sprites(const std::vector<std::string_view>& names) { sprites_.insert(sprites_.end(), names.begin(), names.end()); }
  bool is_sprite(std::string_view name) const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> by_name_;
  std::vector<std::string> sprites_;
  std::map<std::type_index, TypeInfo*> by_type_;
};

}  // namespace eng
