/*
 * Keeps a scene's objects in creation order, with flat lists of their components by hook, which
 * the engine's frame walks step by step. Objects made before the scene is live are only recorded;
 * go_live_from then settles which are shown and runs their creation hooks. Destroying hides and
 * marks an object and flush_destroyed frees it at the end of the frame, so the raw pointers in the
 * lists hold while hooks run. On a scene change, hand_over_kept runs before the next scene goes
 * live, so that kept objects stand ahead of its own.
 */
#include "platform/scene/scene.h"

#include "platform/object/fault.h"

#include <algorithm>

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_builder.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_world.h"

namespace eng {

Scene::Scene(Engine& engine, int build_index, std::string name)
    : ObjectHost(engine, engine.services()), build_index_(build_index), name_(std::move(name)), scheduler_(engine.time()) {
  physics_owned_ = std::make_unique<PhysicsWorld>(*this);
  physics_ = physics_owned_.get();
  ui_owned_ = std::make_unique<UiWorld>(*this);
  ui_ = ui_owned_.get();
}

Scene::~Scene() {
  // Objects go before the world they live in; routines before their components.
  live_ = false;
  tweens_.clear();
  scheduler_.clear();
  comps_.clear();
  // With comps_ empty this empties the hook lists too, so none of them points at a component that
  // objects_.clear() frees.
  rebuild_hook_lists();
  roots_.clear();
  models_.clear();
  objects_.clear();
  physics_ = nullptr;
  physics_owned_.reset();
  ui_ = nullptr;
  ui_owned_.reset();
}

// The counter lives in the engine, so serials go on rising across scenes and a kept object's
// serial is not given out again.
uint64_t Scene::next_serial() { return ++engine_->serial_; }

void Scene::on_body_moved(GameObject& obj) { physics_->note_moved(obj); }

void Scene::schedule(Component& c, const std::shared_ptr<Life>& life, const OpInfo& op, double delay, double interval) {
  scheduler_.invoke(c, life, op, delay, interval);
}

void Scene::cancel_scheduled(Component& c, std::string_view op) { scheduler_.cancel(c, op); }

bool Scene::is_scheduled(const Component& c, std::string_view op) const { return scheduler_.pending(c, op); }

void Scene::start_routine(Component& c, const std::shared_ptr<Life>& life, Routine&& r) {
  scheduler_.start(c, life, std::move(r));
}

void Scene::stop_routines(Component& c) { scheduler_.stop_routines(c); }

// Appending puts a parent ahead of the children created under it, an order that go_live_from and
// flush_destroyed rely on. Before the scene is live the shown state is left unsettled.
GameObject* Scene::create_object(const std::string& name, GameObject* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, *this, name));
  GameObject* o = objects_.back().get();
  o->parent_ = parent;
  if (parent) parent->children_.push_back(o);
  else roots_.push_back(o);
  if (live_) o->refresh_active(parent ? parent->active_h_ : true);
  return o;
}

void Scene::register_component(Component* c) {
  if (!c->type_) c->type_ = engine_->registry().find(typeid(*c));
  comps_.push_back(c);
  models_stale_ = true;
  if (auto* canvas = dynamic_cast<Canvas*>(c)) ui_->add_canvas(canvas);
  else if (dynamic_cast<Collider2D*>(c)) ui_->note_collider();
  // A type the registry does not know is entered for every hook, so that none it overrides is
  // missed.
  const unsigned hooks = c->type_ ? c->type_->hooks : kAllHooks;
  if (hooks & kHookPhysicsStep) physics_hooks_.push_back(c);
  if (hooks & kHookFrame) frame_hooks_.push_back(c);
  if (hooks & kHookAfterFrame) after_frame_hooks_.push_back(c);
  if (!c->started_) {
    unstarted_.push_back(c);
    first_frames_due_ = true;
  }
  if (live_ && c->object().active_in_hierarchy()) {
    // Added to a shown object of a running scene: its hooks start at once.
    c->created_ = true;
    guarded(*c, "on_created", [c] { c->on_created(); });
    guarded(*c, "on_enabled", [c] { c->on_enabled(); });
  }
}

void Scene::on_own_active_set(GameObject& obj) {
  Trace& t = engine_->trace();
  if (live_ && t.on()) t.emit("active", {{"object", obj.name()}, {"path", obj.path()}, {"value", obj.active_self()}});
}

void Scene::on_active_changed(GameObject& obj, bool shown) {
  // run_first_frames leaves hidden components waiting and lowers the flag, so showing an object
  // has to ask for another pass.
  if (shown) first_frames_due_ = true;
  if (!live_) return;
  for (size_t i = 0; i < obj.components_.size(); ++i) {
    Component* c = obj.components_[i].get();
    if (shown) {
      // on_created runs once, at the first showing; hiding and showing again brings only
      // on_disabled and on_enabled.
      if (!c->created_) {
        c->created_ = true;
        guarded(*c, "on_created", [c] { c->on_created(); });
      }
      guarded(*c, "on_enabled", [c] { c->on_enabled(); });
    } else {
      guarded(*c, "on_disabled", [c] { c->on_disabled(); });
      // A hidden object's routines end where they stand.
      scheduler_.stop_routines(*c);
    }
  }
}

// Starts the objects from index `first` on. The first pass settles every shown state before any
// hook runs, so a hook sees the final state of later objects too. It reads the parent's result, so
// parents must come first: under a hidden parent, a child whose own flag is on still ends up
// hidden.
void Scene::go_live_from(size_t first) {
  live_ = true;
  first_frames_due_ = true;
  // File order = creation order; each object's shown state is settled from the roots down.
  for (size_t i = first; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    bool parent_active = o->parent_ ? o->parent_->active_h_ : true;
    o->active_h_ = parent_active && o->active_self_ && !o->destroy_marked_;
  }
  for (size_t i = first; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (!o->active_h_ || o->destroy_marked_) continue;
    for (size_t k = 0; k < o->components_.size(); ++k) {
      Component* c = o->components_[k].get();
      // Components that have run on_created already, such as those of a tree kept from the last
      // scene, do not get it again.
      if (c->created_) continue;
      c->created_ = true;
      guarded(*c, "on_created", [c] { c->on_created(); });
      // on_created may have hidden or destroyed its own object, so the state is read again.
      if (o->active_h_) guarded(*c, "on_enabled", [c] { c->on_enabled(); });
    }
  }
}

// Calls `f` on the components whose object is shown and whose first frame has run. Nothing may
// shrink the list during the pass, which is why destroyed components stay listed until
// flush_destroyed.
template <class F>
void Scene::each_live(const std::vector<Component*>& list, F&& f) {
  // Components added during the pass wait for the next one; the list may grow meanwhile.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    GameObject& o = *c->object_;
    // Tested at each turn rather than up front, so an object hidden or destroyed by an earlier
    // hook gets no further calls in the same pass.
    if (!o.active_h_ || o.destroy_marked_ || !c->started_) continue;
    f(c);
  }
}

// Derives the hook lists from comps_, keeping its order. The tests must match those in
// register_component, and it must not run while one of the lists is being walked.
void Scene::rebuild_hook_lists() {
  physics_hooks_.clear();
  frame_hooks_.clear();
  after_frame_hooks_.clear();
  unstarted_.clear();
  for (Component* c : comps_) {
    const unsigned hooks = c->type_ ? c->type_->hooks : kAllHooks;
    if (hooks & kHookPhysicsStep) physics_hooks_.push_back(c);
    if (hooks & kHookFrame) frame_hooks_.push_back(c);
    if (hooks & kHookAfterFrame) after_frame_hooks_.push_back(c);
    if (!c->started_) unstarted_.push_back(c);
  }
  first_frames_due_ = true;
}

// Runs the waiting first frames and closes up the list in place. With A hidden, B shown and C
// hidden, n is 3: A and C move to slots 0 and 1, kept becomes 2, and slot 2 is erased. A component
// D added meanwhile sits at slot 3 and survives, leaving A, C, D.
void Scene::run_first_frames() {
  if (!first_frames_due_) return;
  first_frames_due_ = false;  // set again by what the pass itself adds or shows
  // Components added during the pass wait for the next one.
  const size_t n = unstarted_.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    Component* c = unstarted_[i];
    GameObject& o = *c->object_;
    if (c->started_) continue;
    if (!o.active_h_ || o.destroy_marked_) {
      unstarted_[kept++] = c;  // hidden: its first frame comes when it is shown
      continue;
    }
    // each_live passes over components without this mark, so on_first_frame comes before a
    // component's first per-frame hook.
    c->started_ = true;
    guarded(*c, "on_first_frame", [c] { c->on_first_frame(); });
  }
  unstarted_.erase(unstarted_.begin() + static_cast<std::ptrdiff_t>(kept),
                   unstarted_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Scene::run_physics_hooks() {
  each_live(physics_hooks_, [](Component* c) { guarded(*c, "on_physics_step", [c] { c->on_physics_step(); }); });
}

void Scene::run_frame_hooks() {
  each_live(frame_hooks_, [](Component* c) { guarded(*c, "on_frame", [c] { c->on_frame(); }); });
}

void Scene::run_after_frame_hooks() {
  each_live(after_frame_hooks_, [](Component* c) { guarded(*c, "on_after_frame", [c] { c->on_after_frame(); }); });
}

// A failure goes to the log and gives back an empty reference, not an exception.
ObjectRef Scene::instantiate(const TemplateRef& tmpl, GameObject* parent) {
  if (!tmpl) {
    engine_->log().error("instantiate: no template");
    return {};
  }
  std::vector<LoadError> errors;
  GameObject* root = build_template_instance(*this, tmpl, parent, errors);
  if (!root) {
    for (auto& e : errors) engine_->log().error(e.text());
    return {};
  }
  return root->ref();
}

void Scene::destroy(GameObject* obj) {
  if (!obj || obj->destroy_marked_) return;
  // Turns still waiting are written while every parent is there to count them off.
  obj->write_waiting_turns();
  // Hidden at once (hooks and physics let go of it), freed at the end of the frame.
  bool was = obj->active_h_;
  // Marked before on_disabled runs, so a hook that destroys the same object again returns at the
  // first test.
  obj->destroy_marked_ = true;
  if (was) {
    obj->active_h_ = false;
    on_active_changed(*obj, false);
  }
  // The whole subtree needs the mark, because flush_destroyed goes by each object's own mark and
  // does not follow children.
  for (auto* c : obj->children_) destroy(c);
  any_destroy_ = true;
}

void Scene::flush_destroyed() {
  if (!any_destroy_) return;
  any_destroy_ = false;
  models_stale_ = true;
  // Only the top of a destroyed tree is unlinked, from a parent that lives on; links inside the
  // tree go with it.
  for (auto& o : objects_)
    if (o->destroy_marked_ && o->parent_ && !o->parent_->destroy_marked_) {
      auto& sib = o->parent_->children_;
      sib.erase(std::remove(sib.begin(), sib.end(), o.get()), sib.end());
    }
  roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [](GameObject* g) { return g->destroy_marked_; }),
               roots_.end());
  for (auto& c : comps_)
    if (c && c->object().destroy_marked_) {
      scheduler_.cancel(*c, {});
      scheduler_.stop_routines(*c);
      c = nullptr;
    }
  comps_.erase(std::remove(comps_.begin(), comps_.end(), nullptr), comps_.end());
  rebuild_hook_lists();
  // Children are destroyed before parents would be touched: free leaves first.
  std::vector<std::unique_ptr<GameObject>> doomed;
  // The stable split keeps creation order on both sides. From A, B, C, D with B and its child D
  // marked, A and C stay and B, D are doomed; the reverse loop below then frees D before B.
  auto keep_end = std::stable_partition(objects_.begin(), objects_.end(),
                                        [](const std::unique_ptr<GameObject>& o) { return !o->destroy_marked_; });
  for (auto it = keep_end; it != objects_.end(); ++it) doomed.push_back(std::move(*it));
  objects_.erase(keep_end, objects_.end());
  for (auto& d : doomed) d->children_.clear();
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) it->reset();
}

// Moves the trees whose root is marked to be kept into `next`; the mark on a child has no effect
// here. Physics lets go of them while they still belong to this scene, and takes them up again
// only once they and their components are listed in the next.
void Scene::hand_over_kept(Scene& next) {
  std::vector<GameObject*> kept_roots;
  for (auto* r : roots_)
    if (r->keep_ && !r->destroy_marked_) kept_roots.push_back(r);
  if (kept_roots.empty()) return;
  // A turn waiting with this scene's writers is written before the tree leaves them.
  for (auto* r : kept_roots) r->write_waiting_turns();
  models_stale_ = next.models_stale_ = true;
  // Every object of a kept tree moves, in creation order, with its components.
  auto in_kept = [&](GameObject* o) {
    while (o->parent_) o = o->parent_;
    return std::find(kept_roots.begin(), kept_roots.end(), o) != kept_roots.end();
  };
  for (auto* o : kept_roots) physics_->detach(*o);
  std::vector<std::unique_ptr<GameObject>> moving;
  // Moving the owners leaves the objects at their addresses, so in_kept can still follow parent
  // links afterwards; the emptied slots are dropped just below.
  for (auto& o : objects_)
    if (in_kept(o.get())) moving.push_back(std::move(o));
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (auto& c : comps_)
    if (c && in_kept(&c->object())) {
      scheduler_.cancel(*c, {});
      // A kept component's routines end here; nothing passes them on to the next scene's
      // scheduler.
      scheduler_.stop_routines(*c);
      c = nullptr;
    }
  comps_.erase(std::remove(comps_.begin(), comps_.end(), nullptr), comps_.end());
  rebuild_hook_lists();
  roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [&](GameObject* g) { return in_kept(g); }), roots_.end());
  // Kept objects come first in the new scene: they were created before it.
  std::vector<Component*> kept_comps;
  for (auto& o : moving) {
    o->scene_ = &next;
    o->host_ = &next;
    for (auto& c : o->components_) kept_comps.push_back(c.get());
  }
  // With K and L kept and X and Y already in `next`, the order becomes K, L, X, Y.
  next.objects_.insert(next.objects_.begin(), std::make_move_iterator(moving.begin()),
                       std::make_move_iterator(moving.end()));
  next.roots_.insert(next.roots_.begin(), kept_roots.begin(), kept_roots.end());
  next.comps_.insert(next.comps_.begin(), kept_comps.begin(), kept_comps.end());
  // The next scene's hook lists were filled without the kept components, so they are derived again
  // to put those first.
  next.rebuild_hook_lists();
  for (auto* o : kept_roots) next.physics_->attach(*o);
  ui_->hand_over(*next.ui_);
}

// Rebuilt only after objects or components changed. Hidden objects are included, so the caller has
// to test for them, and the reference should not be held across a change of the scene.
const std::vector<const MeshRenderer*>& Scene::models() const {
  if (models_stale_) {
    models_.clear();
    for (const auto& o : objects_)
      if (auto* mr = o->get_component<MeshRenderer>()) models_.push_back(mr);
    models_stale_ = false;
  }
  return models_;
}

// The first match in creation order wins, so an object kept from an earlier scene comes before the
// scene's own.
GameObject* Scene::find_with_tag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->active_h_ && !o->destroy_marked_ && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<GameObject*> Scene::find_all_with_tag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o->active_h_ && !o->destroy_marked_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

// For "A/B/C" the root must be called A, and "B/C" is looked up below it. If that fails, the
// search goes on to the next root called A. Hidden objects are not ruled out here, unlike in the
// tag lookups.
GameObject* Scene::find_path(const std::string& path) const {
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  for (auto* r : roots_) {
    if (r->name_ != first || r->destroy_marked_) continue;
    if (slash == std::string::npos) return r;
    if (GameObject* g = r->find_path(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

// Matches the exact registered type name, so a base type's name does not find a derived component.
Component* Scene::find_component(const std::string& type_name) const {
  for (auto* c : comps_)
    if (c->type_ && c->type_->name == type_name && c->object().active_h_ && !c->object().destroy_marked_) return c;
  return nullptr;
}

}  // namespace eng
