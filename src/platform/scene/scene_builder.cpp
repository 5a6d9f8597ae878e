#include "platform/scene/scene_builder.h"

#include <cctype>
#include <charconv>
#include <deque>
#include <string_view>
#include <map>
#include <set>

#include "platform/assets/json_reader.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/template_params.h"

namespace eng {

namespace {

// Checks that every text in `j` names a sprite (or is empty); reports each that does not.
bool check_sprite_names(const json& j, const Registry& reg, LoadContext& ctx, const std::string& path) {
  if (j.is_array()) {
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) ok = check_sprite_names(j[i], reg, ctx, path + "/" + std::to_string(i)) && ok;
    return ok;
  }
  if (!j.is_string() || j.get_ref<const std::string&>().empty() || reg.is_sprite(j.get_ref<const std::string&>()))
    return true;
  ctx.error(path, "unknown sprite \"" + j.get<std::string>() + "\"");
  return false;
}

}  // namespace

namespace {

// Children of children: deeper than any course or screen needs, well inside the stack.
constexpr int kMaxChildDepth = 32;

// The names that references can use at one level: one scope for the root and one for each template
// copy. A lookup starts where the reference stands and goes outwards through `parent`, so names
// inside a template do not clash with those around it. A plain name leaves `ids` for `ambiguous`
// when a second object takes it.
struct Scope {
  Scope* parent = nullptr;
  std::map<std::string, GameObject*> ids;       // explicit ids, and names used once
  std::set<std::string> ambiguous;              // names used by several objects
  std::map<GameObject*, Scope*> copy_scopes;    // template copies made in this scope
};

class Builder : public LoadContext {
 public:
  Builder(Scene& scene, std::vector<LoadError>& errors, int depth = 0)
      : scene_(scene), engine_(scene.engine()), errors_(errors), depth_(depth), first_error_(errors.size()) {}

  void error(const std::string& path, const std::string& message) override {
    errors_.push_back({file_, path, message});
  }

  // The current scope and file are stored with the call, as both will have moved on by the time
  // finish() runs it.
  void defer(std::function<void()> fn) override {
    deferred_.push_back({scope_, file_, std::move(fn)});
  }

  GameObject* resolve(const std::string& ref, const std::string& path) override {
    size_t slash = ref.find('/');
    std::string head = ref.substr(0, slash);
    Scope* found_in = nullptr;
    GameObject* obj = nullptr;
    for (Scope* s = scope_; s; s = s->parent) {
      if (s->ambiguous.count(head) && !s->ids.count(head)) {
        error(path, "reference \"" + ref + "\" is ambiguous: several objects are named \"" + head +
                        "\"; give the one you mean an \"id\"");
        return nullptr;
      }
      auto it = s->ids.find(head);
      if (it != s->ids.end()) {
        obj = it->second;
        found_in = s;
        break;
      }
    }
    if (!obj) {
      // A template on its own: the name may be the scene's, where a copy of it finds it.
      if (outside_refs_unchecked_) return nullptr;
      error(path, "reference to nothing: no object with id or name \"" + head + "\"");
      return nullptr;
    }
    size_t start = slash;
    Scope* cur_scope = found_in;
    while (start != std::string::npos) {
      size_t next = ref.find('/', start + 1);
      std::string part = ref.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
      GameObject* child = nullptr;
      auto cs = cur_scope ? cur_scope->copy_scopes.find(obj) : decltype(cur_scope->copy_scopes)::iterator{};
      if (cur_scope && cs != cur_scope->copy_scopes.end()) {
        auto it = cs->second->ids.find(part);
        if (it != cs->second->ids.end()) {
          child = it->second;
          cur_scope = cs->second;
        }
      }
      if (!child) child = obj->find_child(part);
      if (!child) {
        error(path, "reference to nothing: \"" + ref + "\" (no \"" + part + "\" in \"" + obj->name() + "\")");
        return nullptr;
      }
      obj = child;
      start = next;
    }
    return obj;
  }

  void keep_alive(std::shared_ptr<void> p) override { graveyard_.push_back(std::move(p)); }

  // Hands the template back even when its check added errors; they are in `errors_`, and the
  // functions that started the build refuse the result because of them.
  TemplateRef find_template(const std::string& name, const std::string& path) override {
    LoadError err;
    TemplateRef t = engine_.assets().find_template(name, err);
    if (!t) {
      if (err.file.empty()) error(path, err.message);
      else errors_.push_back(err);
      return nullptr;
    }
    check_template(t, path);
    return t;
  }

  // Builds a template once in a scratch scene, so a copy made later in the game cannot fail.
  void check_template(const TemplateRef& t, const std::string& path) {
    // A template already being checked further up is let through. If A's fields name B and B's
    // fields name A, the inner mention of A returns here instead of starting again; the nested
    // builder gets a copy of `checking_` for this.
    if (engine_.assets().template_checked(t->name) || checking_.count(t->name)) return;
    if (depth_ > 8) {
      error(path, "templates nest too deeply (a template that copies itself?)");
      return;
    }
    checking_.insert(t->name);
    // This scene never goes live, so the check runs no created or enabled hooks. It is declared
    // before the builder that refers to it and so outlives it.
    Scene scratch(engine_, -1, "check");
    std::vector<LoadError> errs;
    Builder b(scratch, errs, depth_ + 1);
    b.checking_ = checking_;
    b.build_copy_root(t, nullptr);
    b.finish();
    checking_.erase(t->name);
    // Only a check without errors is remembered; otherwise the next mention checks the template
    // again.
    if (errs.empty()) engine_.assets().mark_template_checked(t->name);
    errors_.insert(errors_.end(), errs.begin(), errs.end());
  }

  // --- building ---

  void build_scene(const json& root) {
    root_scope_ = std::make_unique<Scope>();
    scope_ = root_scope_.get();
    if (!root.is_object()) return error("", "a scene file holds one JSON object");
    static const std::set<std::string> keys{"scene", "doc", "theme", "include", "objects"};
    for (auto& [k, v] : root.items())
      if (!keys.count(k)) error("/" + k, "unknown key \"" + k + "\" (expected scene, doc, theme, include, objects)");
    if (root.contains("doc")) check_doc(root["doc"], "/doc");
    if (root.contains("theme")) read_theme(root["theme"]);
    if (root.contains("include")) {
      const json& inc = root["include"];
      if (!inc.is_array()) error("/include", "expected a list of template names");
      else
        for (size_t i = 0; i < inc.size(); ++i) {
          std::string p = "/include/" + std::to_string(i);
          if (!inc[i].is_string()) {
            error(p, "expected a template name");
            continue;
          }
          json as_obj = {{"template", inc[i]}};
          build_object(as_obj, p, nullptr);
        }
    }
    if (!root.contains("objects")) return error("/objects", "missing: the list of the scene's objects");
    const json& objs = root["objects"];
    if (!objs.is_array()) return error("/objects", "expected a list of objects");
    for (size_t i = 0; i < objs.size(); ++i) build_object(objs[i], "/objects/" + std::to_string(i), nullptr);
  }

  // "doc" is for the people who write the data (what a template is, what its parameters do):
  // a text, or a list of texts for a longer one, which the game never reads.
  void check_doc(const json& doc, const std::string& path) {
    bool ok = doc.is_string();
    if (doc.is_array()) {
      ok = true;
      for (const auto& line : doc) ok = ok && line.is_string();
    }
    if (!ok) error(path, "expected a text or a list of texts (a note for the reader; the game ignores it)");
  }

  // The scene's "theme": per template, values of its parameters that every copy of it in
  // the scene takes in place of the template's defaults (a copy's own "params" still win).
  // A level states its colours there once instead of on every piece.
  void read_theme(const json& theme) {
    if (!theme.is_object()) return error("/theme", "expected an object of template names and parameter values");
    theme_ = json::object();
    for (auto& [tname, values] : theme.items()) {
      const std::string at = "/theme/" + json_pointer_token(tname);
      LoadError err;
      TemplateRef t = engine_.assets().find_template(tname, err);
      if (!t) {
        error(at, "no template named \"" + tname + "\"");
        continue;
      }
      if (!values.is_object()) {
        error(at, "expected an object of the template's parameter names and values");
        continue;
      }
      const json declared = t->data.is_object() && t->data.contains("params") && t->data["params"].is_object()
                                ? t->data["params"]
                                : json::object();
      json kept = json::object();
      for (auto& [k, v] : values.items()) {
        if (!declared.contains(k)) {
          std::string known;
          for (auto& [name, d] : declared.items()) known += (known.empty() ? "" : ", ") + name;
          error(at + "/" + json_pointer_token(k),
                "unknown parameter \"" + k + "\" of \"" + tname + "\"" +
                    (known.empty() ? std::string(" (it takes none)") : " (expected one of " + known + ")"));
          continue;
        }
        kept[k] = v;
      }
      theme_[tname] = std::move(kept);
    }
  }

  // Wraps the template in a one-key object, so that build_object handles its file, scope and
  // parameters as for a copy inside a scene. The root scope then holds just the copy's own name.
  GameObject* build_copy_root(const TemplateRef& t, GameObject* parent) {
    root_scope_ = std::make_unique<Scope>();
    scope_ = root_scope_.get();
    json as_obj = {{"template", t->name}};
    return build_object(as_obj, "", parent);
  }

  // A value of the copy's parameters that the template's body turns into a bad field: said
  // once, in the copy's file, naming the object, the template and the parameter, in place of
  // a line for every field of the template it reaches.
  // `given` is the copy's "params", `name` its name (null: none given).
  void blame_params(const json& given, const json* name, const std::string& path, const Template& t, size_t from) {
    if (!given.is_object()) return;
    std::map<std::string, std::vector<size_t>> by_param;  // parameter -> its errors
    for (size_t i = from; i < errors_.size(); ++i) {
      const LoadError& e = errors_[i];
      if (e.file != t.file || e.path.empty()) continue;
      json::json_pointer at;
      try {
        at = json::json_pointer(e.path);
      } catch (const json::exception&) {
        continue;
      }
      if (!t.data.contains(at) || !t.data[at].is_string()) continue;
      const std::string expr = t.data[at].get<std::string>();
      if (expr.empty() || expr[0] != '$' || expr.rfind("$$", 0) == 0) continue;
      for (size_t k = 0; k < expr.size(); ++k) {
        if (expr[k] != '$') continue;
        size_t end = k + 1;
        while (end < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[end])) || expr[end] == '_')) ++end;
        const std::string name = expr.substr(k + 1, end - k - 1);
        if (given.contains(name)) {
          by_param[name].push_back(i);
          break;
        }
        k = end - 1;
      }
    }
    if (by_param.empty()) return;
    std::set<size_t> drop;
    std::vector<LoadError> said;
    const std::string object = name && name->is_string() ? name->get<std::string>() : t.name;
    for (auto& [name, list] : by_param) {
      const LoadError& first = errors_[list.front()];
      std::string message = "\"" + name + "\": " + given[name].dump() + " on " + object + " (a copy of the template \"" +
                            t.name + "\", " + t.file + ") makes its " + first.path + " wrong: " + first.message;
      if (list.size() > 1) message += " (and " + std::to_string(list.size() - 1) + " more of the template's fields)";
      said.push_back({file_, path + "/params/" + name, message});
      drop.insert(list.begin(), list.end());
    }
    std::vector<LoadError> kept(errors_.begin(), errors_.begin() + static_cast<std::ptrdiff_t>(from));
    for (size_t i = from; i < errors_.size(); ++i)
      if (!drop.count(i)) kept.push_back(errors_[i]);
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(from), said.begin(), said.end());
    errors_ = std::move(kept);
  }

  // The object at a file's JSON path, by its names from the root, so every error can say
  // which object it is in (a copy that failed is named from its data).
  void place(const std::string& path, const std::string& where) {
    if (!place_map_ || place_file_ != file_) {
      place_file_ = file_;
      place_map_ = &places_[file_];
    }
    (*place_map_)[path] = where;
  }
  static std::string where(GameObject* parent, const std::string& name) {
    return parent ? parent->path() + "/" + name : name;
  }

  // Names the object of each error from `from` on that has none: the nearest object at or
  // above the error's path in its file.
  void name_objects(size_t from) {
    for (size_t i = from; i < errors_.size(); ++i) {
      LoadError& e = errors_[i];
      if (!e.object.empty()) continue;
      auto f = places_.find(e.file);
      if (f == places_.end()) continue;
      std::string p = e.path;
      for (;;) {
        auto it = f->second.find(p);
        if (it != f->second.end()) {
          e.object = it->second;
          break;
        }
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos || p.empty()) break;
        p.resize(slash);
      }
    }
  }

  // --- reading a template's body in place ---
  // The value at a place of the body being built: its copy's value where the place holds a
  // parameter. `whole` is the same for a value handed on as a whole (a field's list, a
  // position): a copy with its parameters worked in, kept until the copy is built, where it
  // holds any.
  const json& at(const json& v) const { return params_ ? params_->at(v) : v; }
  const json& whole(const json& v) {
    if (!params_ || !params_->holds(v)) return at(v);
    resolved_.push_back(params_->resolved(v));
    return resolved_.back();
  }
  // Member `key` of object `j` as at() has it, or null.
  const json* member(const json& j, const char* key) const {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &at(*it);
  }
  // The JSON pointer of a list's item, made in one piece.
  static std::string item_path(const std::string& path, std::string_view list, size_t i) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, i);
    std::string p;
    p.reserve(path.size() + list.size() + static_cast<size_t>(r.ptr - digits));
    p += path;
    p += list;
    p.append(digits, r.ptr);
    return p;
  }

  GameObject* build_object(const json& j, const std::string& path, GameObject* parent) {
    if (!j.is_object()) {
      error(path, "expected an object");
      return nullptr;
    }
    // The object's members, in one pass (an unknown key is said as it is met).
    struct Members {
      const json *name = nullptr, *id = nullptr, *tag = nullptr, *active = nullptr, *keep = nullptr,
                 *position = nullptr, *rotation = nullptr, *scale = nullptr, *components = nullptr,
                 *children = nullptr, *tmpl = nullptr, *params = nullptr, *doc = nullptr, *frame = nullptr;
    } m;
    static constexpr std::pair<std::string_view, const json* Members::*> kKeys[] = {
        {"name", &Members::name},         {"id", &Members::id},
        {"tag", &Members::tag},           {"active", &Members::active},
        {"keep", &Members::keep},         {"position", &Members::position},
        {"rotation", &Members::rotation}, {"scale", &Members::scale},
        {"components", &Members::components}, {"children", &Members::children},
        {"template", &Members::tmpl},     {"params", &Members::params},
        {"doc", &Members::doc},           {"frame", &Members::frame}};
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      bool known = false;
      for (const auto& [key, field] : kKeys)
        if (k == key) {
          m.*field = &*it;
          known = true;
          break;
        }
      if (!known) error(path + "/" + k, "unknown key \"" + k + "\"");
    }
    // At the top of a template's body "params" are the template's own: its defaults.
    const bool body_root = body_root_;
    const json* name = m.name ? &at(*m.name) : nullptr;
    const json* tmpl = m.tmpl ? &at(*m.tmpl) : nullptr;
    const json* own_params = body_root || !m.params ? nullptr : &at(*m.params);
    // A copy is named for its errors now, in case it is not built; a plain object once made.
    if (tmpl) {
      if (name && name->is_string()) place(path, where(parent, name->get<std::string>()));
      else if (tmpl->is_string()) place(path, where(parent, "(a copy of " + tmpl->get<std::string>() + ")"));
    }
    if (m.doc) check_doc(whole(*m.doc), path + "/doc");

    GameObject* obj = nullptr;
    Scope* my_scope = scope_;
    json frame_spec;  // a template's "frame", for this copy (null: none)
    json frame_at;    // where the copy stands, as its data says
    std::string frame_file;
    if (m.frame && !body_root)
      error(path + "/frame", "a frame is declared by a template, at the top of its file");
    body_root_ = false;
    if (tmpl) {
      if (!tmpl->is_string()) {
        error(path + "/template", "expected a template name");
        return nullptr;
      }
      std::string tname = tmpl->get<std::string>();
      if (depth_ + copy_depth_ > 16) {
        error(path + "/template", "templates nest too deeply (does \"" + tname + "\" include itself?)");
        return nullptr;
      }
      LoadError err;
      TemplateRef t = engine_.assets().find_template(tname, err);
      if (!t) {
        if (err.file.empty()) error(path + "/template", err.message);
        else errors_.push_back(err);
        return nullptr;
      }
      // This copy's values for the places of the template's body that hold parameters.
      const size_t resolved_mark = resolved_.size();
      const json* given = own_params ? &whole(*own_params) : nullptr;
      ParamValues values;
      bool with_params = false;
      const json* themed = theme_.is_object() && theme_.contains(tname) ? &theme_[tname] : nullptr;
      if (template_has_params(t->data) || given) {
        std::vector<ParamError> perrs;
        const json* args = given;
        json merged;
        if (themed) {
          // The theme's values under the copy's own.
          merged = *themed;
          if (args && args->is_object())
            for (auto& [k, v] : args->items()) merged[k] = v;
          if (!args || args->is_object()) args = &merged;
        }
        values = work_in_params(t->data, param_sites(*t), args, perrs);
        bool template_broken = false;
        for (auto& e : perrs) {
          if (e.in_template) {
            errors_.push_back({t->file, e.path, e.message});
            template_broken = true;
          } else {
            error(path + "/params" + e.path, e.message + " on this copy of \"" + tname + "\"");
          }
        }
        if (template_broken) return nullptr;
        // A copy's own mistake (a misspelt parameter) is said once: the copy is still built
        // from the values it gave right and the defaults, so the scene's references to it and
        // the course's checks find it and say nothing more about it.
        with_params = true;
      }
      // The template's body, in its own file and id scope, read with this copy's values.
      auto inner = std::make_unique<Scope>();
      inner->parent = scope_;
      Scope* saved_scope = scope_;
      std::string saved_file = file_;
      const ParamValues* saved_params = params_;
      scope_ = inner.get();
      file_ = t->file;
      params_ = with_params ? &values : nullptr;
      ++copy_depth_;
      const size_t errors_before = errors_.size();
      const json& body = at(t->data);
      body_root_ = true;
      obj = build_object(body, "", parent);
      body_root_ = false;
      --copy_depth_;
      json body_frame, body_position;  // the body's, with this copy's values
      bool has_frame = false, has_position = false;
      if (obj && body.is_object()) {
        if (auto it = body.find("frame"); it != body.end()) {
          has_frame = true;
          body_frame = whole(*it);
          if (auto p = body.find("position"); p != body.end()) {
            has_position = true;
            body_position = whole(*p);
          }
        }
      }
      params_ = saved_params;
      scope_ = saved_scope;
      file_ = saved_file;
      if (given) blame_params(*given, name, path, *t, errors_before);
      resolved_.resize(resolved_mark);
      if (!obj) return nullptr;
      if (has_frame) {
        frame_spec = std::move(body_frame);
        frame_at = m.position ? whole(*m.position) : has_position ? std::move(body_position) : json::array({0, 0, 0});
      }
      frame_file = t->file;
      scope_->copy_scopes[obj] = inner.get();
      scopes_.push_back(std::move(inner));
    } else {
      if (own_params) error(path + "/params", "parameters are given to a template copy only (no \"template\" here)");
      if (!name || !name->is_string()) {
        error(path + "/name", "missing: every object needs a name (a text)");
        return nullptr;
      }
      obj = scene_.create_object(name->get<std::string>(), parent);
    }

    // Own properties (on a template copy: overrides).
    if (name) {
      if (name->is_string()) obj->set_name(name->get<std::string>());
      else error(path + "/name", "expected a text");
    }
    place(path, obj->path());
    if (const json* tag = m.tag ? &at(*m.tag) : nullptr) {
      if (tag->is_string()) obj->set_tag(tag->get<std::string>());
      else error(path + "/tag", "expected a text");
    }
    if (const json* active = m.active ? &at(*m.active) : nullptr) {
      if (active->is_boolean()) obj->set_active_unannounced(active->get<bool>());
      else error(path + "/active", "expected true or false");
    }
    if (const json* keep = m.keep ? &at(*m.keep) : nullptr) {
      if (keep->is_boolean()) obj->set_keep_across_loads(keep->get<bool>());
      else error(path + "/keep", "expected true or false");
    }
    Vec3 v;
    if (m.position && read_vec(whole(*m.position), path + "/position", v)) obj->set_local_position(v);
    if (m.rotation && read_vec(whole(*m.rotation), path + "/rotation", v)) obj->set_local_euler(v);
    if (m.scale && read_vec(whole(*m.scale), path + "/scale", v)) obj->set_local_scale(v);

    // Ids: explicit ids must be unique in their scope; plain names only when referenced.
    if (const json* idv = m.id ? &at(*m.id) : nullptr) {
      if (!idv->is_string() || idv->get_ref<const std::string&>().empty() ||
          idv->get_ref<const std::string&>().find('/') != std::string::npos) {
        error(path + "/id", "expected a text without '/'");
      } else {
        const std::string& id = idv->get_ref<const std::string&>();
        if (explicit_ids_[my_scope].count(id)) error(path + "/id", "duplicate id \"" + id + "\"");
        explicit_ids_[my_scope].insert(id);
        my_scope->ids[id] = obj;
        my_scope->ambiguous.erase(id);
      }
    }
    register_name(my_scope, obj);

    if (const json* cs = m.components ? &at(*m.components) : nullptr) {
      // Only components that came from a template can be set by an entry of their type;
      // two entries of one type on the same object are two components.
      const size_t inherited = obj->components().size();
      if (!cs->is_array()) error(path + "/components", "expected a list of components");
      else
        for (size_t i = 0; i < cs->size(); ++i)
          build_component(at((*cs)[i]), item_path(path, "/components/", i), obj, inherited);
    }
    if (const json* ch = m.children ? &at(*m.children) : nullptr) {
      if (!ch->is_array()) error(path + "/children", "expected a list of objects");
      else if (child_depth_ >= kMaxChildDepth)
        error(path + "/children", "objects nest more than " + std::to_string(kMaxChildDepth) + " levels deep");
      else {
        ++child_depth_;
        for (size_t i = 0; i < ch->size(); ++i) build_object(at((*ch)[i]), item_path(path, "/children/", i), obj);
        --child_depth_;
      }
    }
    if (!frame_spec.is_null()) queue_frame(frame_spec, frame_at, frame_file, parent, path);
    build_frames_of(obj, path);
    return obj;
  }

  // A template's "frame": a still object that goes with each copy but does not turn with it
  // (the beam a hammer swings from, a windmill's post): {"template": T, "offset": [x, y, z],
  // "group": G}. It is a copy of T at the copy's position plus the offset (in the parent's
  // axes, not turned by the copy's rotation), put in the group G, an object made beside the
  // copy's parent right after it; the frames of the parent's copies go there in their order.
  void queue_frame(const json& spec, const json& p, const std::string& tfile, GameObject* parent,
                   const std::string& path) {
    const std::string saved = file_;
    file_ = tfile;
    auto bad = [&](const std::string& at, const std::string& m) {
      error("/frame" + at, m);
      file_ = saved;
    };
    if (!spec.is_object()) return bad("", "expected {\"template\": NAME, \"offset\": [x, y, z], \"group\": NAME}");
    for (auto& [k, v] : spec.items())
      if (k != "template" && k != "offset" && k != "group") return bad("/" + k, "unknown key \"" + k + "\" (expected template, offset, group)");
    if (!spec.contains("template") || !spec["template"].is_string()) return bad("/template", "missing: the frame's template name");
    if (!spec.contains("group") || !spec["group"].is_string() || spec["group"].get<std::string>().empty())
      return bad("/group", "missing: the name of the group the frames go in");
    json offset = json::array({0, 0, 0});
    if (spec.contains("offset")) {
      const json& o = spec["offset"];
      if (!o.is_array() || o.size() != 3 || !o[0].is_number() || !o[1].is_number() || !o[2].is_number())
        return bad("/offset", "expected [x, y, z]");
      offset = o;
    }
    file_ = saved;
    // Worked out from the copy's numbers as written (its position was read from them already,
    // so they are three numbers), plus the offset.
    if (!p.is_array() || p.size() != 3) return;
    json at = json::array();
    for (size_t k = 0; k < 3; ++k) {
      if (!p[k].is_number()) return;
      at.push_back(p[k].get<double>() + offset[k].get<double>());
    }
    Frame f{spec["group"].get<std::string>(), json{{"template", spec["template"]}, {"position", at}}, path};
    if (parent) return frames_[parent].push_back(std::move(f));
    // A copy at the root (a template checked on its own): its frame in a group at the root.
    build_object(f.object, path + "/frame", scene_.create_object(f.group, nullptr));
  }

  // After `obj`'s children: the frames its copies brought, in their groups beside it.
  void build_frames_of(GameObject* obj, const std::string& path) {
    auto it = frames_.find(obj);
    if (it == frames_.end()) return;
    std::vector<Frame> list = std::move(it->second);
    frames_.erase(it);
    std::map<std::string, GameObject*> groups;
    for (const Frame& f : list) {
      GameObject*& g = groups[f.group];
      if (!g) {
        g = scene_.create_object(f.group, obj->parent());
        register_name(scope_, g);
        place(path + "/frames", g->path());
      }
      build_object(f.object, f.copy_path + "/frame", g);
    }
  }

  // Enters a plain name so that it can be used as a reference while only one object has it. The
  // first "lamp" goes into `ids`; the second takes it out and marks it ambiguous; a third finds
  // the mark and changes nothing. Without the mark the third would pass for the only one. A name
  // equal to an explicit id is left alone.
  void register_name(Scope* s, GameObject* obj) {
    const std::string& n = obj->name();
    if (explicit_ids_[s].count(n)) return;
    auto it = s->ids.find(n);
    if (it != s->ids.end() && it->second != obj) {
      s->ids.erase(it);
      s->ambiguous.insert(n);
    } else if (!s->ambiguous.count(n)) {
      s->ids[n] = obj;
    }
  }

  // Errors reach `errors_` through the context passed to the codec, so an unchanged count is the
  // sign that the read went well.
  bool read_vec(const json& j, const std::string& path, Vec3& out) {
    size_t before = errors_.size();
    if (!check_range(j, kDefaultRange, *this, path)) return false;
    FieldCodec<Vec3>::read(j, out, *this, path);
    return errors_.size() == before;
  }

  void build_component(const json& j, const std::string& path, GameObject* obj, size_t inherited) {
    if (!j.is_object()) return error(path, "expected a component object");
    const json* type = member(j, "type");
    if (!type || !type->is_string()) return error(path + "/type", "missing: every component needs a \"type\"");
    const std::string& tname = type->get_ref<const std::string&>();
    const TypeInfo* t = engine_.registry().find(tname);
    if (!t) return error(path + "/type", "unknown component type \"" + tname + "\"");
    // On a template copy an entry of a type the object already has sets that component's fields.
    Component* comp = nullptr;
    for (size_t k = 0; k < inherited && !comp; ++k)
      if (obj->components()[k]->type() == t) comp = obj->components()[k].get();
    if (!comp) comp = obj->add_component(t->create());
    std::string field_path;  // one text for the fields in turn
    for (auto& [k, raw] : j.items()) {
      if (k == "type") continue;
      const FieldInfo* f = t->find_field(k);
      if (!f) {
        error(path + "/" + k, "unknown field \"" + k + "\" of " + tname);
        continue;
      }
      field_path.assign(path);
      field_path += '/';
      field_path += k;
      const json& v = whole(raw);
      if (!check_range(v, f->range, *this, field_path)) continue;
      if (f->sprites && !check_sprite_names(v, engine_.registry(), *this, field_path)) continue;
      f->read(*comp, v, *this, field_path);
    }
    if (!t->checks.empty()) checks_.push_back({comp, t, path, file_});
  }

  // Resolves references and runs the types' own checks.
  void finish() {
    struct Named {
      Builder& b;
      ~Named() { b.name_objects(b.first_error_); }
    } named{*this};
    // Frames of copies whose parent this builder did not build (a template copied into a
    // live scene under an object of it): their groups beside that parent now.
    while (!frames_.empty()) build_frames_of(frames_.begin()->first, frames_.begin()->second.front().copy_path);
    for (size_t i = 0; i < deferred_.size(); ++i) {
      scope_ = deferred_[i].scope;
      file_ = deferred_[i].file;
      deferred_[i].fn();
    }
    for (auto& c : checks_) {
      file_ = c.file;
      for (auto& check : c.type->checks) check(*c.comp, [&](const std::string& field, const std::string& msg) {
          error(c.path + "/" + field, msg);
        });
    }
  }

  std::string file_;
  std::set<std::string> checking_;
  // Set when a template is built on its own: a reference to no object of the template is
  // left to the scenes that copy it (it may name one of theirs).
  bool outside_refs_unchecked_ = false;

 private:
  struct Deferred {
    Scope* scope;
    std::string file;
    std::function<void()> fn;
  };
  struct Check {
    Component* comp;
    const TypeInfo* type;
    std::string path;
    std::string file;
  };
  Scene& scene_;
  Engine& engine_;
  std::vector<LoadError>& errors_;
  int depth_;
  size_t first_error_;  // errors before this builder's are not its to name
  std::map<std::string, std::map<std::string, std::string>> places_;  // file -> JSON path -> object
  std::string place_file_;                                          // the file place() wrote to last
  std::map<std::string, std::string>* place_map_ = nullptr;         // and its entry of places_
  int copy_depth_ = 0;
  int child_depth_ = 0;  // "children" lists open above the object being built
  json theme_;  // the scene's "theme" (template -> parameter values), checked
  struct Frame {
    std::string group;
    json object;            // {"template": ..., "position": ...}
    std::string copy_path;  // the copy that brought it
  };
  std::map<GameObject*, std::vector<Frame>> frames_;  // by the copies' parent
  bool body_root_ = false;  // the object being built is a template's body
  const ParamValues* params_ = nullptr;  // the values of the copy whose body is being built
  std::deque<json> resolved_;            // whole(): values with parameters worked in
  std::unique_ptr<Scope> root_scope_;
  std::vector<std::unique_ptr<Scope>> scopes_;
  std::map<Scope*, std::set<std::string>> explicit_ids_;
  Scope* scope_ = nullptr;
  std::vector<Deferred> deferred_;
  std::vector<Check> checks_;
  std::vector<std::shared_ptr<void>> graveyard_;
};

}  // namespace

std::unique_ptr<Scene> build_scene_file(Engine& engine, const std::string& file, int build_index,
                                        std::vector<LoadError>& errors) {
  LoadError err;
  auto j = engine.assets().load_json(file, err);
  if (!j) {
    errors.push_back(err);
    return nullptr;
  }
  // Taken before the structure is checked: a root that is not an object gets the name "scene" here
  // and is reported by build_scene.
  std::string name = j->is_object() && j->contains("scene") && (*j)["scene"].is_string()
                         ? (*j)["scene"].get<std::string>()
                         : std::string("scene");
  auto scene = std::make_unique<Scene>(engine, build_index, name);
  size_t before = errors.size();
  {
    Builder b(*scene, errors);
    b.file_ = file;
    b.build_scene(*j);
    b.finish();
  }
  // One new error is enough to drop the whole scene, so the caller does not get a partly built
  // one.
  if (errors.size() != before) return nullptr;
  return scene;
}

std::vector<LoadError> check_template_on_its_own(Engine& engine, const std::string& name) {
  std::vector<LoadError> errors;
  LoadError err;
  TemplateRef t = engine.assets().find_template(name, err);
  if (!t) {
    if (err.file.empty()) err.file = engine.assets().template_file(name);
    errors.push_back(err);
    return errors;
  }
  Scene scratch(engine, -1, "check");
  Builder b(scratch, errors);
  b.file_ = t->file;
  b.outside_refs_unchecked_ = true;
  b.build_copy_root(t, nullptr);
  b.finish();
  return errors;
}

// Copies a template into a scene that may be running. New objects are added at the end of the
// scene's list, so the count taken first marks where the copy begins: with 40 objects and a
// template of 3, go_live_from(40) handles indexes 40 to 42.
GameObject* build_template_instance(Scene& scene, const TemplateRef& tmpl, GameObject* parent,
                                    std::vector<LoadError>& errors) {
  size_t first_new = scene.objects().size();
  size_t before = errors.size();
  GameObject* root = nullptr;
  {
    // Held so that no created or enabled hook sees fields half read or references not yet
    // resolved. The hold ends with the block, before go_live_from below.
    auto hold = scene.hold_hooks();
    Builder b(scene, errors);
    b.file_ = tmpl->file;
    root = b.build_copy_root(tmpl, parent);
    b.finish();
  }
  if (errors.size() != before || !root) {
    if (root) {
      // The failed copy is marked and freed here instead of staying in the scene until the end of
      // the frame.
      scene.destroy(root);
      scene.flush_destroyed();
    }
    return nullptr;
  }
  scene.go_live_from(first_new);
  return root;
}

}  // namespace eng
