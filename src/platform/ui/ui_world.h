// The UI world of a scene, beside its physics world: the scene's canvases, the change counter
// that keeps their cached layouts honest, hit testing over them, and the 2D trigger colliders
// (boxes and circles on UI objects) whose overlaps are checked after each physics step.
// Everything here belongs to one scene of one engine; nothing is shared between engines.
#pragma once
#include <functional>
#include <cstdint>
#include <vector>

#include "platform/object/component.h"
#include "platform/object/handle.h"
#include "platform/object/reflection.h"
#include "platform/ui/rect_transform.h"

namespace eng {

class Button;
class Canvas;
class ObjectHost;
struct UiHit;
struct UiNode;

// A 2D collider on a UI object, in canvas units of its object's rect (offset from the rect's
// centre, turned and scaled with the object). Only triggers report: enter when two colliders
// start to overlap (at least one a trigger), exit when they stop.
class Collider2D : public Component {
 public:
  Vec2 offset{};
  bool isTrigger = true;
};

// A box; a size of 0 on an axis takes the rect's size on that axis.
class BoxCollider2D : public Collider2D {
 public:
  Vec2 size{};
};

// A circle; a radius of 0 takes half the rect's shorter side.
class CircleCollider2D : public Collider2D {
 public:
  float radius = 0;
};

// One shape placed on screen (pixels, y down), for the overlap tests.
struct Shape2D {
  bool circle = false;
  float cx = 0, cy = 0;  // centre
  float hx = 0, hy = 0;  // box: half extents along its axes
  float r = 0;           // circle: radius
  float c = 1, s = 0;    // box: its axes' turn (cos, sin) on screen
};

// Do the two shapes overlap (touching counts)?
bool shapes_overlap(const Shape2D& a, const Shape2D& b);

class UiWorld {
 public:
  explicit UiWorld(ObjectHost& scene) : scene_(scene) {}

  // Bumped by every UI component whose shown state changes and by RectTransform's setters:
  // a cached layout older than this is redone before it is used.
  void mark_changed() { ++changes_; }
  uint64_t change_count() const { return changes_; }

  // Runs for every button click of the scene after the button's own bindings (the game's
  // click sound, which so follows a sound switch the click turned); unset for none.
  std::function<void(Button&)> on_click;

  // The focus that the arrows and the pad's d-pad move (platform/scene/ui_focus.h): the button
  // it rests on, and whether it is shown (a ring around the button) or hidden by the pointer.
  Ref<Button> focus;
  bool focus_shown = false;

  // A canvas of this scene (every Canvas component joins when its scene registers it).
  void add_canvas(Canvas* c);
  // A 2D collider joined the scene: from now on the trigger step places and tests shapes
  // (a scene that never had one skips laying its canvases out for it).
  void note_collider() { has_colliders_ = true; }
  // The shown root canvases, bottom first (by sortingOrder, then by creation).
  std::vector<Canvas*> shown_canvases();
  // Canvases whose objects move into `next` (objects kept across a load) go with them.
  void hand_over(UiWorld& next);

  // The top-most shown raycast target under screen point (x, y).
  UiHit hit_test(float x, float y);

  // The 2D trigger step: places every shown collider, tests the pairs and reports the pairs
  // that began or stopped overlapping since the last step to the components of both objects,
  // pairs ordered by their colliders' creation (the earlier object first within a pair).
  void step_triggers();
  // The shape of a laid-out collider on screen.
  static Shape2D shape_of(const Collider2D& col, const UiNode& node, float canvas_scale);

 private:
  struct Placed {
    uint64_t serial;  // of the object
    int index;        // of the collider among the object's components
    Ref<Collider2D> col;
    ObjectRef obj;
    Shape2D shape;
  };
  struct Pair {
    uint64_t sa, sb;
    int ia, ib;
    ObjectRef a, b;
    Ref<Collider2D> ca, cb;
    bool operator<(const Pair& o) const;
  };

  ObjectHost& scene_;
  uint64_t changes_ = 0;
  bool has_colliders_ = false;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<Placed> placed_;        // scratch of one step
  std::vector<Pair> touching_, now_;  // pairs overlapping at the last step, and at this one
};

// Marks the layout of `c`'s scene as changed.
void mark_ui_changed(const Component& c);

// Registers BoxCollider2D and CircleCollider2D (register_ui_types calls it).
void register_collider2d_types(Registry& r);

}  // namespace eng
