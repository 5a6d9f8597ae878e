// What a game object needs of the scene that owns it, and what its components reach through
// it: the engine's services and the scene's physics and UI worlds. The scene
// (platform/scene) implements ObjectHost; this layer knows those services and worlds by
// name only, so objects sit below every service and the scene above them all.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace eng {

class GameObject;
class Component;
class Routine;
struct OpInfo;
struct Life;
class Engine;
class Registry;
class Assets;
class ClipLibrary;
namespace ads {
class AdSimulation;
}
class Time;
class Trace;
class Log;
class Random;
struct DeviceServices;
class AudioOutput;
class PhysicsWorld;
class UiWorld;

// The engine's services, set up once by the engine and shared by all its scenes.
struct EngineServices {
  Registry& registry;
  Assets& assets;
  ClipLibrary& clips;
  Time& time;
  Trace& trace;
  Log& log;
  Random& random;
  DeviceServices& device;
  AudioOutput* audio = nullptr;  // the sound output, once there is one (a window's comes up late)
  // Does anything draw or write out the objects' poses? (Headless runs without --positions do
  // not: clips then pose only what physics sees.)
  bool poses_shown = true;
  // The simulated ad networks, whose banners take the top of the screen from the UI.
  ads::AdSimulation* ads = nullptr;
};

class ObjectHost {
 public:
  ObjectHost(const ObjectHost&) = delete;
  ObjectHost& operator=(const ObjectHost&) = delete;

  Engine& engine() const { return *engine_; }
  const EngineServices& services() const { return *services_; }
  // The scene's physics world and UI world.
  PhysicsWorld& physics() const { return *physics_; }
  UiWorld& ui() const { return *ui_; }
  // Do hooks run for new objects and components (false while the scene is being built)?
  bool live() const { return live_; }

  // --- what objects report as they change ---
  virtual uint64_t next_serial() = 0;
  virtual void register_component(Component* c) = 0;
  virtual void on_own_active_set(GameObject& obj) = 0;
  virtual void on_active_changed(GameObject& obj, bool shown) = 0;
  // An object with a body moved outside the physics step.
  virtual void on_body_moved(GameObject& obj) = 0;
  // The list of root objects, in order (an object reparented to or from the root).
  virtual std::vector<GameObject*>& root_list() = 0;

  // --- components' scheduled operations and routines, in game time ---
  virtual void schedule(Component& c, const std::shared_ptr<Life>& life, const OpInfo& op, double delay,
                        double interval) = 0;
  virtual void cancel_scheduled(Component& c, std::string_view op) = 0;
  virtual bool is_scheduled(const Component& c, std::string_view op) const = 0;
  virtual void start_routine(Component& c, const std::shared_ptr<Life>& life, Routine&& r) = 0;
  virtual void stop_routines(Component& c) = 0;

 protected:
  ObjectHost(Engine& engine, const EngineServices& services) : engine_(&engine), services_(&services) {}
  ~ObjectHost() = default;

  Engine* engine_;
  const EngineServices* services_;
  PhysicsWorld* physics_ = nullptr;
  UiWorld* ui_ = nullptr;
  bool live_ = false;
};

}  // namespace eng
