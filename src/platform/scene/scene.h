// A running scene: its objects in creation order, the hooks of its components, its scheduler,
// its physics world and its UI world. Built completely (and checked) before it becomes the active scene.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/tween.h"
#include "platform/object/game_object.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/time/scheduler.h"

namespace eng {

class Engine;
class MeshRenderer;
class PhysicsWorld;
class UiWorld;

class Scene final : public ObjectHost {
 public:
  Scene(Engine& engine, int build_index, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  int build_index() const { return build_index_; }
  const std::string& name() const { return name_; }
  Scheduler& scheduler() { return scheduler_; }
  // The scene's value tweens, stepped after the frame hooks.
  Tweens& tweens() { return tweens_; }
  // physics() and ui() (canvases, the layout's change counter, hit testing and 2D triggers)
  // come with ObjectHost, as do engine() and live().

  // A new empty object (under `parent` when given).
  GameObject* create_object(const std::string& name, GameObject* parent = nullptr);
  // Copies a template into the scene (under `parent` when given); its created and enabled
  // hooks run at once. Null, with an error in the log, if the template cannot be built.
  ObjectRef instantiate(const TemplateRef& tmpl, GameObject* parent = nullptr);
  // Marks the object and its children for destruction at the end of the frame.
  void destroy(GameObject* obj);

  // The first shown object with this tag, in creation order.
  GameObject* find_with_tag(const std::string& tag) const;
  std::vector<GameObject*> find_all_with_tag(const std::string& tag) const;
  // The first object (shown or not) at this path of names "A/B/C" from a root.
  GameObject* find_path(const std::string& path) const;
  // The first component of this reflected type name on a shown object.
  Component* find_component(const std::string& type_name) const;
  template <class T>
  T* find_component() const {
    for (auto* c : comps_)
      if (c->object().active_in_hierarchy() && !c->object().destroyed())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  const std::vector<GameObject*>& roots() const { return roots_; }
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  // The model of every object that has one (its first MeshRenderer), shown, hidden or marked
  // for destruction alike, in the order of objects(): what sight lines look through, gathered
  // again only after objects or components came or went.
  const std::vector<const MeshRenderer*>& models() const;

  // --- the engine's frame phases ---
  void go_live() { go_live_from(0); }  // created and enabled hooks of every shown object, in file order
  void go_live_from(size_t first_object);
  // While held, new objects and components of a live scene wait for go_live_from.
  struct HookHold {
    Scene* s;
    bool was;
    ~HookHold() { s->live_ = was; }
  };
  HookHold hold_hooks() {
    HookHold h{this, live_};
    live_ = false;
    return h;
  }
  void run_first_frames();
  void run_physics_hooks();
  void run_frame_hooks();
  void run_after_frame_hooks();
  void flush_destroyed();
  // Moves the objects kept across loads into `next`.
  void hand_over_kept(Scene& next);

  // --- ObjectHost: what objects and components report and ask for ---
  void register_component(Component* c) override;
  void on_active_changed(GameObject& obj, bool shown) override;
  void on_own_active_set(GameObject& obj) override;
  uint64_t next_serial() override;
  void on_body_moved(GameObject& obj) override;
  std::vector<GameObject*>& root_list() override { return roots_; }
  void schedule(Component& c, const std::shared_ptr<Life>& life, const OpInfo& op, double delay,
                double interval) override;
  void cancel_scheduled(Component& c, std::string_view op) override;
  bool is_scheduled(const Component& c, std::string_view op) const override;
  void start_routine(Component& c, const std::shared_ptr<Life>& life, Routine&& r) override;
  void stop_routines(Component& c) override;

 private:
  friend class GameObject;
  template <class F>
  void each_live(const std::vector<Component*>& list, F&& f);
  void destroy_now(GameObject* obj);
  // The hook lists again from comps_, after components left it.
  void rebuild_hook_lists();

  int build_index_;
  std::string name_;
  Scheduler scheduler_;
  Tweens tweens_;
  std::unique_ptr<PhysicsWorld> physics_owned_;
  std::unique_ptr<UiWorld> ui_owned_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> comps_;  // every component, in creation order
  // Per repeating hook, the components whose type overrides it, in creation order; and the
  // components that have not had their first frame yet.
  std::vector<Component*> physics_hooks_, frame_hooks_, after_frame_hooks_, unstarted_;
  // Whether a component of `unstarted_` may be due its first frame: set when one joins the
  // list or an object is shown, so a frame where neither happened skips the pass over the
  // hidden ones (a scene's hidden menus hold most of its components).
  bool first_frames_due_ = true;
  bool any_destroy_ = false;
  mutable std::vector<const MeshRenderer*> models_;
  mutable bool models_stale_ = true;  // objects or components came or went since models_
};

}  // namespace eng
