#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ads/simulated_networks.h"
#include "platform/device/device_services.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/time/time.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_world.h"

namespace eng {

struct Canvas::Types {
  const TypeInfo *rect, *image, *text, *button, *hold, *box, *circle;
  float canvas_scale;
};

// A 2D affine map from an object's layout frame (canvas units, y up) to screen pixels (y up):
// (x, y) → (a·x + b·y + tx, c·x + d·y + ty).
struct Canvas::Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  float x(float px, float py) const { return a * px + b * py + tx; }
  float y(float px, float py) const { return c * px + d * py + ty; }
};

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::on_enabled() { mark_ui_changed(*this); }
void Canvas::on_disabled() { mark_ui_changed(*this); }

Vec2 UiNode::to_screen(float x, float y) const {
  const float cx = rect.center_x(), cy = rect.center_y(), dx = x - cx, dy = y - cy;
  return {cx + rot_c * dx - rot_s * dy, cy + rot_s * dx + rot_c * dy};
}

Vec2 UiNode::to_unturned(float x, float y) const {
  const float cx = rect.center_x(), cy = rect.center_y(), dx = x - cx, dy = y - cy;
  return {cx + rot_c * dx + rot_s * dy, cy - rot_s * dx + rot_c * dy};
}

bool UiNode::contains(float x, float y) const {
  if (!turned()) return rect.contains(x, y);
  const Vec2 u = to_unturned(x, y);
  return rect.contains(u.x, u.y);
}

UiRect UiNode::bounds() const {
  if (!turned()) return rect;
  const Vec2 p[4] = {to_screen(rect.x0, rect.y0), to_screen(rect.x1, rect.y0), to_screen(rect.x0, rect.y1),
                     to_screen(rect.x1, rect.y1)};
  UiRect b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Vec2& q : p) {
    b.x0 = std::min(b.x0, q.x);
    b.y0 = std::min(b.y0, q.y);
    b.x1 = std::max(b.x1, q.x);
    b.y1 = std::max(b.y1, q.y);
  }
  return b;
}

UiRect safe_screen_rect(const DeviceServices& d) {
  const float w = static_cast<float>(std::max(d.screen_width, 0)), h = static_cast<float>(std::max(d.screen_height, 0));
  // An inset beyond reason (a bad setting) leaves the middle of the screen still usable.
  auto inset = [](int v, float size) { return std::clamp(static_cast<float>(v), 0.0f, size * 0.45f); };
  return {inset(d.safe_area.left, w), inset(d.safe_area.top, h), w - inset(d.safe_area.right, w),
          h - inset(d.safe_area.bottom, h)};
}

float banner_strip_height(const DeviceServices& d) {
  const UiRect s = safe_screen_rect(d);
  return 150.0f * std::min(s.width() / 1080.0f, s.height() / 1920.0f);
}

UiRect ui_rect_below_banners(const DeviceServices& d, size_t shown) {
  UiRect r = safe_screen_rect(d);
  // However many banners ask, the UI keeps the lower half of the screen.
  r.y0 = std::min(r.y0 + banner_strip_height(d) * static_cast<float>(shown), (r.y0 + r.y1) * 0.5f);
  return r;
}

UiRect Canvas::safe_rect() const {
  const EngineServices& e = services();
  return ui_rect_below_banners(e.device, e.ads ? e.ads->banner_count() : 0);
}

float Canvas::scale_factor() const {
  const UiRect safe = safe_rect();
  if (expand) return canvas_expand_factor(safe.width(), safe.height(), referenceResolution);
  return canvas_scale_factor(safe.width(), safe.height(), referenceResolution, matchWidthOrHeight);
}

const std::vector<UiNode>& Canvas::layout() {
  const EngineServices& e = services();
  const int w = e.device.screen_width, h = e.device.screen_height;
  const uint64_t frame = e.time.frame();
  const uint64_t changes = object().host().ui().change_count();
  const UiRect safe = safe_rect();
  if (!built_ || built_frame_ != frame || built_changes_ != changes || built_w_ != w || built_h_ != h ||
      !(built_safe_ == safe)) {
    rebuild(w, h);
    built_safe_ = safe;
    built_ = true;
    built_frame_ = frame;
    built_changes_ = changes;
    built_w_ = w;
    built_h_ = h;
  }
  return nodes_;
}

void Canvas::rebuild(int screen_w, int screen_h) {
  Registry& reg = services().registry;
  const float s = scale_factor();
  const Types types{reg.find(typeid(RectTransform)),    reg.find(typeid(Image)),
                    reg.find(typeid(Text)),             reg.find(typeid(Button)),
                    reg.find(typeid(HoldArea)),         reg.find(typeid(BoxCollider2D)),
                    reg.find(typeid(CircleCollider2D)), s};
  nodes_.clear();
  GameObject& root = object();
  if (!root.active_in_hierarchy() || root.destroyed()) return;
  const float sw = static_cast<float>(screen_w), sh = static_cast<float>(screen_h);
  // The canvas covers the screen; its frame in canvas units is the safe area over the scale,
  // with its origin at the safe area's bottom-left corner. The whole screen in those units is
  // what full-bleed objects are laid out against.
  const UiRect safe = safe_rect();
  const float left = safe.x0, bottom = sh - safe.y1;
  const UiRect frame{0, 0, safe.width() / s, safe.height() / s};
  const UiRect bleed{-left / s, -bottom / s, (sw - left) / s, (sh - bottom) / s};
  Affine m;
  m.a = m.d = s;
  m.tx = left;
  m.ty = bottom;
  visit(root, -1, frame, bleed, m, types, sh);
  // The canvas object itself ignores any RectTransform or scale of its own.
  if (!nodes_.empty()) nodes_[0].rect = {0, 0, sw, sh};
}

void Canvas::visit(GameObject& obj, int parent, const UiRect& frame, const UiRect& bleed, const Affine& m,
                   const Types& types, float screen_h) {
  if (!obj.active_in_hierarchy() || obj.destroyed()) return;
  UiNode n;
  n.object = &obj;
  n.parent = parent;
  RectTransform* rt = nullptr;
  for (auto& c : obj.components()) {
    const TypeInfo* t = c->type();
    if (!t) continue;
    if (t == types.rect) rt = static_cast<RectTransform*>(c.get());
    else if (t == types.image) n.image = static_cast<Image*>(c.get());
    else if (t == types.text) n.text = static_cast<Text*>(c.get());
    else if (t == types.button) n.button = static_cast<Button*>(c.get());
    else if (t == types.hold) n.hold = static_cast<HoldArea*>(c.get());
    else if ((t == types.box || t == types.circle) && !n.collider) n.collider = static_cast<Collider2D*>(c.get());
  }
  n.raycast = (n.image && n.image->raycastTarget) || n.button || n.hold;

  UiRect local = parent >= 0 && rt ? layout_rect(frame, *rt) : frame;
  if (parent >= 0 && rt && rt->fullBleed) {
    // Each edge laid on the safe area's edge reaches on to the screen's.
    const float e = 1e-3f;
    if (std::fabs(local.x0 - frame.x0) < e) local.x0 = bleed.x0;
    if (std::fabs(local.y0 - frame.y0) < e) local.y0 = bleed.y0;
    if (std::fabs(local.x1 - frame.x1) < e) local.x1 = bleed.x1;
    if (std::fabs(local.y1 - frame.y1) < e) local.y1 = bleed.y1;
  }
  // The object's own position (x, y) moves it further, in canvas units of its parent's frame,
  // so position tweens move UI objects as they move anything else.
  if (parent >= 0) {
    const Vec3& lp = obj.local_position();
    local = {local.x0 + lp.x, local.y0 + lp.y, local.x1 + lp.x, local.y1 + lp.y};
  }
  // The object's scale and turn about z act about its pivot and carry over to its children:
  // child map = parent map · T(pivot) · R(turn) · S(scale) · T(−pivot).
  Affine cm = m;
  if (parent >= 0) {
    const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
    const Vec3& sc = obj.local_scale();
    const Quat& q = obj.local_rotation();
    float cs = 1, sn = 0;
    if (q.x != 0 || q.y != 0 || q.z != 0) {
      // The turn about z is where the object's x axis points in the xy plane.
      const Vec3 ax = q * Vec3{1, 0, 0};
      const float len = std::hypot(ax.x, ax.y);
      if (len > 1e-6f) {
        cs = ax.x / len;
        sn = ax.y / len;
      }
    }
    const float la = cs * sc.x, lb = -sn * sc.y, lc = sn * sc.x, ld = cs * sc.y;
    const float px = local.x0 + local.width() * pivot.x, py = local.y0 + local.height() * pivot.y;
    const float ltx = px - (la * px + lb * py), lty = py - (lc * px + ld * py);
    cm.a = m.a * la + m.b * lc;
    cm.b = m.a * lb + m.b * ld;
    cm.c = m.c * la + m.d * lc;
    cm.d = m.c * lb + m.d * ld;
    cm.tx = m.a * ltx + m.b * lty + m.tx;
    cm.ty = m.c * ltx + m.d * lty + m.ty;
  }
  // Split the map into a turn and a scale along the object's axes (a mirror is drawn
  // unmirrored, as before turns existed): linear part = R(θ) · diag(kx, ky).
  float a = cm.a, c = cm.c;
  const float det = cm.a * cm.d - cm.b * cm.c;
  if (det < 0) {
    a = -a;
    c = -c;
  }
  float kx = std::hypot(a, c);
  float ky = 0, cs = 1, sn = 0;
  if (kx > 1e-12f) {
    cs = a / kx;
    sn = c / kx;
    ky = std::fabs(det) / kx;
  } else {
    kx = 0;
    ky = std::hypot(cm.b, cm.d);
  }
  const float ccx = local.center_x(), ccy = local.center_y();
  const float cx = cm.x(ccx, ccy), cy = screen_h - cm.y(ccx, ccy);  // y up → y down
  const float hw = local.width() * kx * 0.5f, hh = local.height() * ky * 0.5f;
  n.rect = {cx - hw, cy - hh, cx + hw, cy + hh};
  n.rot_c = cs;
  n.rot_s = -sn;
  if (parent >= 0) n.scale = {kx / types.canvas_scale, ky / types.canvas_scale};
  n.ref = obj.ref();
  const int self = static_cast<int>(nodes_.size());
  nodes_.push_back(std::move(n));
  // The whole screen, for full-bleed children, is known only through parents that fill
  // their own frame exactly (unmoved, unturned, unscaled): below any other it is their rect.
  const bool fills = local == frame && cm.a == m.a && cm.b == m.b && cm.c == m.c && cm.d == m.d &&
                     cm.tx == m.tx && cm.ty == m.ty;
  const UiRect& child_bleed = fills ? bleed : local;
  for (GameObject* ch : obj.children()) visit(*ch, self, local, child_bleed, cm, types, screen_h);
}

void register_canvas(Registry& r) {
  r.add<Canvas>("Canvas")
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("expand", &Canvas::expand)
      .check([](Canvas& c, const TypeInfo::Report& report) {
        if (c.referenceResolution.x <= 0 || c.referenceResolution.y <= 0)
          report("referenceResolution", "both sizes must be above 0");
        if (c.matchWidthOrHeight < 0 || c.matchWidthOrHeight > 1)
          report("matchWidthOrHeight", "must be between 0 (match the width) and 1 (match the height)");
      });
}

}  // namespace eng
