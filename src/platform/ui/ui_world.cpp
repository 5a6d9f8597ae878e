/*
 * Keeps a scene's list of canvases and answers two questions from their layouts: which raycast
 * node lies under a point, and which collider pairs began or stopped overlapping. Both start from
 * shown_canvases(), which fixes the bottom-to-top order. The trigger step turns colliders into
 * screen shapes, tests them in pairs and compares the result with the pairs left by the previous
 * step, so touching_ must survive from one step to the next. When objects move to another scene,
 * hand_over() passes their canvases on and drops those pairs.
 */
#include "platform/ui/ui_world.h"

#include "platform/object/fault.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/object/game_object.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_pointer.h"

namespace eng {

void mark_ui_changed(const Component& c) { c.object().host().ui().mark_changed(); }

// --- canvases ---------------------------------------------------------------------------

void UiWorld::add_canvas(Canvas* c) { canvases_.push_back(c->self_ref(c)); }

std::vector<Canvas*> UiWorld::shown_canvases() {
  // Canvases of destroyed objects drop out here.
  canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& r) { return !r; }),
                  canvases_.end());
  std::vector<Canvas*> out;
  for (const Ref<Canvas>& r : canvases_) {
    Canvas* c = r.get();
    GameObject& o = c->object();
    // A canvas whose object already belongs to another host stays listed until hand_over() moves
    // it, and is skipped meanwhile.
    if (&o.host() != &scene_ || !o.active_in_hierarchy() || o.destroyed()) continue;
    // A canvas inside another is laid out as part of the outer one.
    if (o.parent() && o.parent()->get_component_in_parent<Canvas>()) continue;
    out.push_back(c);
  }
  // The serial settles ties: (order 0, serial 9), (0, 4), (-1, 12) come out as serials 12, 4, 9.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->object().serial() < b->object().serial();
  });
  return out;
}

// Call this once the kept objects already belong to the next scene's host: that host is the only
// sign by which a canvas is moved.
void UiWorld::hand_over(UiWorld& next) {
  std::vector<Ref<Canvas>> stay;
  for (Ref<Canvas>& r : canvases_) {
    if (!r) continue;
    // Inserting at the front reverses several moved canvases, which is harmless because
    // shown_canvases() sorts its result.
    if (&r->object().host() == &next.scene_) next.canvases_.insert(next.canvases_.begin(), r);
    else stay.push_back(r);
  }
  canvases_.swap(stay);
  if (has_colliders_) next.has_colliders_ = true;  // a kept object may carry one
  // Pairs with a kept object end with this scene: the next one starts its own.
  touching_.clear();
  next.mark_changed();
}

UiHit UiWorld::hit_test(float x, float y) {
  auto canvases = shown_canvases();
  // Both walks run backwards because later canvases and later nodes lie on top. The hit points
  // into the canvas's own layout, so use it before that layout is redone.
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    const std::vector<UiNode>& nodes = (*c)->layout();
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
      if (nodes[i].raycast && nodes[i].contains(x, y)) return {&nodes, i};
  }
  return {};
}

// --- shapes -----------------------------------------------------------------------------

Shape2D UiWorld::shape_of(const Collider2D& col, const UiNode& n, float canvas_scale) {
  // Canvas units of the object → screen pixels along its own axes.
  const float kx = n.scale.x * canvas_scale, ky = n.scale.y * canvas_scale;
  Shape2D s;
  // An offset's y points up while screen y points down, hence the minus. With both factors 2, an
  // offset of (10, 20) moves the centre 20 pixels right and 40 up before to_screen() places it.
  const Vec2 centre = n.to_screen(n.rect.center_x() + col.offset.x * kx, n.rect.center_y() - col.offset.y * ky);
  s.cx = centre.x;
  s.cy = centre.y;
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(&col)) {
    s.circle = true;
    // A circle stays a circle under uneven scaling by taking the larger factor: radius 10 with
    // factors 2 and 3 gives 30.
    const float k = std::max(kx, ky);
    s.r = circle->radius > 0 ? circle->radius * k
                             : 0.5f * std::min(std::fabs(n.rect.width()), std::fabs(n.rect.height()));
    return s;
  }
  // Whatever is not a circle is taken for a box without a check, so a new collider type needs its
  // own branch above this cast.
  const auto& box = static_cast<const BoxCollider2D&>(col);
  // A set size is in canvas units and needs the factor; the rect is already in pixels. Size 100 at
  // factor 2 gives a half extent of 100, while size 0 on a rect 150 wide gives 75.
  s.hx = 0.5f * (box.size.x > 0 ? box.size.x * kx : std::fabs(n.rect.width()));
  s.hy = 0.5f * (box.size.y > 0 ? box.size.y * ky : std::fabs(n.rect.height()));
  s.c = n.rot_c;
  s.s = n.rot_s;
  return s;
}

namespace {

// A circle against a turned box: the box's closest point to the centre, in the box's axes.
bool circle_box(const Shape2D& c, const Shape2D& b) {
  const float dx = c.cx - b.cx, dy = c.cy - b.cy;
  const float u = b.c * dx + b.s * dy, v = -b.s * dx + b.c * dy;
  // Clamping needs half extents of 0 or more. For half extents 10 and 5, a centre at (13, 9) has
  // its closest point at (10, 5), a gap of (3, 4), so a radius of 5 just touches. A centre inside
  // the box leaves no gap and overlaps.
  const float qu = std::clamp(u, -b.hx, b.hx), qv = std::clamp(v, -b.hy, b.hy);
  const float ex = u - qu, ey = v - qv;
  return ex * ex + ey * ey <= c.r * c.r;
}

// Two turned boxes: separated when some axis of either box parts their projections.
bool box_box(const Shape2D& a, const Shape2D& b) {
  const float dx = b.cx - a.cx, dy = b.cy - a.cy;
  const float axes[4][2] = {{a.c, a.s}, {-a.s, a.c}, {b.c, b.s}, {-b.s, b.c}};
  for (const auto& ax : axes) {
    // ra and rb are half the lengths of the boxes' shadows on the axis. Unturned boxes with half
    // widths 10 and 5 part when their centres are 16 apart in x, but touch at 15.
    const float ra = a.hx * std::fabs(a.c * ax[0] + a.s * ax[1]) + a.hy * std::fabs(-a.s * ax[0] + a.c * ax[1]);
    const float rb = b.hx * std::fabs(b.c * ax[0] + b.s * ax[1]) + b.hy * std::fabs(-b.s * ax[0] + b.c * ax[1]);
    if (std::fabs(dx * ax[0] + dy * ax[1]) > ra + rb) return false;
  }
  return true;
}

}  // namespace

bool shapes_overlap(const Shape2D& a, const Shape2D& b) {
  if (a.circle && b.circle) {
    const float dx = a.cx - b.cx, dy = a.cy - b.cy, r = a.r + b.r;
    return dx * dx + dy * dy <= r * r;
  }
  if (a.circle) return circle_box(a, b);
  if (b.circle) return circle_box(b, a);
  return box_box(a, b);
}

// --- the trigger step -------------------------------------------------------------------

bool UiWorld::Pair::operator<(const Pair& o) const {
  // This key order must match the sort of placed_ and the nested pair loop: together they leave
  // now_ sorted without a sort of its own.
  return std::tie(sa, ia, sb, ib) < std::tie(o.sa, o.ia, o.sb, o.ib);
}

void UiWorld::step_triggers() {
  if (!has_colliders_) return;
  placed_.clear();
  for (Canvas* canvas : shown_canvases()) {
    const float k = canvas->scale_factor();
    for (const UiNode& n : canvas->layout()) {
      if (!n.collider || !n.ref) continue;
      GameObject& o = *n.object;
      // Every collider of the object takes part, not only the one the layout noted.
      const auto& comps = o.components();
      for (size_t i = 0; i < comps.size(); ++i) {
        auto* col = dynamic_cast<Collider2D*>(comps[i].get());
        if (!col) continue;
        // Serial and component index identify a collider across steps, so a collider whose index
        // changes counts as a different one.
        placed_.push_back({o.serial(), static_cast<int>(i), col->self_ref(col), o.ref(), shape_of(*col, n, k)});
      }
    }
  }
  std::sort(placed_.begin(), placed_.end(),
            [](const Placed& a, const Placed& b) { return std::tie(a.serial, a.index) < std::tie(b.serial, b.index); });
  now_.clear();
  for (size_t i = 0; i < placed_.size(); ++i)
    for (size_t j = i + 1; j < placed_.size(); ++j) {
      const Placed& a = placed_[i];
      const Placed& b = placed_[j];
      if (a.serial == b.serial) continue;  // an object's own colliders never meet
      if (!a.col->isTrigger && !b.col->isTrigger) continue;
      if (!shapes_overlap(a.shape, b.shape)) continue;
      now_.push_back({a.serial, b.serial, a.index, b.index, a.obj, b.obj, a.col, b.col});
    }
  // Both lists are sorted: walk them side by side for what began and what ended.
  struct Event {
    const Pair* p;
    bool enter;
  };
  std::vector<Event> events;
  size_t i = 0, j = 0;
  // With A and B touching before and B and C now, A yields an exit, C an enter, and B advances
  // both sides silently.
  while (i < touching_.size() || j < now_.size()) {
    if (j == now_.size() || (i < touching_.size() && touching_[i] < now_[j])) {
      events.push_back({&touching_[i++], false});
    } else if (i == touching_.size() || now_[j] < touching_[i]) {
      events.push_back({&now_[j++], true});
    } else {
      ++i;
      ++j;
    }
  }
  // Hooks may hide, destroy or create objects: everything is reached through handles.
  auto deliver = [](bool enter, const ObjectRef& to, const ObjectRef& from, const Ref<Collider2D>& from_col) {
    each_contact_hook(to, from, [&](Component& target, GameObject& o) {
      Contact c{&o, from_col.get()};
      if (enter) guarded(target, "on_trigger_enter_2d", [&] { target.on_trigger_enter_2d(c); });
      else guarded(target, "on_trigger_exit_2d", [&] { target.on_trigger_exit_2d(c); });
    });
  };
  std::vector<Pair> ended;  // exits refer into touching_, which is replaced below
  for (const Event& e : events)
    if (!e.enter) ended.push_back(*e.p);
  // Swapping vectors keeps pointers to their elements valid, so enter events now point into
  // touching_, which must stay unchanged until the loop below ends.
  touching_.swap(now_);
  size_t next_exit = 0;
  for (const Event& e : events) {
    // Exits were copied in event order, so a running index finds the right one.
    const Pair& p = e.enter ? *e.p : ended[next_exit++];
    deliver(e.enter, p.a, p.b, p.cb);
    deliver(e.enter, p.b, p.a, p.ca);
  }
}

// --- registration -----------------------------------------------------------------------

void register_collider2d_types(Registry& r) {
  r.add<BoxCollider2D>("BoxCollider2D")
      .field("offset", &Collider2D::offset)
      .field("isTrigger", &Collider2D::isTrigger)
      .field("size", &BoxCollider2D::size)
      .check([](BoxCollider2D& b, const TypeInfo::Report& report) {
        // A negative size is reported here, since shape_of() would treat it just like 0.
        if (b.size.x < 0 || b.size.y < 0) report("size", "sizes must be 0 (the rect's own) or above");
      });
  r.add<CircleCollider2D>("CircleCollider2D")
      .field("offset", &Collider2D::offset)
      .field("isTrigger", &Collider2D::isTrigger)
      .field("radius", &CircleCollider2D::radius)
      .check([](CircleCollider2D& c, const TypeInfo::Report& report) {
        if (c.radius < 0) report("radius", "must be 0 (half the rect's shorter side) or above");
      });
}

}  // namespace eng
