#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"

namespace eng {

namespace {

// Every Canvas that exists, in any scene of any engine (scratch scenes included): few, and
// filtered by scene when asked.
std::vector<Canvas*>& all_canvases() {
  static std::vector<Canvas*> list;
  return list;
}

}  // namespace

struct Canvas::Types {
  const TypeInfo *rect, *image, *text, *button, *hold;
};

Canvas::Canvas() { all_canvases().push_back(this); }

Canvas::~Canvas() {
  auto& l = all_canvases();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void Canvas::on_enabled() { mark_ui_changed(); }
void Canvas::on_disabled() { mark_ui_changed(); }

float Canvas::scale_factor() const {
  const DeviceServices& d = engine().device();
  return canvas_scale_factor(static_cast<float>(d.screen_width), static_cast<float>(d.screen_height),
                             referenceResolution, matchWidthOrHeight);
}

const std::vector<UiNode>& Canvas::layout() {
  Engine& e = engine();
  const int w = e.device().screen_width, h = e.device().screen_height;
  const uint64_t frame = e.time().frame();
  if (!built_ || built_frame_ != frame || built_changes_ != ui_change_count() || built_w_ != w || built_h_ != h) {
    rebuild(w, h);
    built_ = true;
    built_frame_ = frame;
    built_changes_ = ui_change_count();
    built_w_ = w;
    built_h_ = h;
  }
  return nodes_;
}

void Canvas::rebuild(int screen_w, int screen_h) {
  Registry& reg = engine().registry();
  const Types types{reg.find(typeid(RectTransform)), reg.find(typeid(Image)), reg.find(typeid(Text)),
                    reg.find(typeid(Button)), reg.find(typeid(HoldArea))};
  nodes_.clear();
  GameObject& root = object();
  if (!root.active_in_hierarchy() || root.destroyed()) return;
  const float sw = static_cast<float>(screen_w), sh = static_cast<float>(screen_h);
  const float s = scale_factor();
  // The canvas covers the screen; its frame in canvas units is the screen over the scale.
  const UiRect frame{0, 0, sw / s, sh / s};
  visit(root, -1, frame, s, 0, s, 0, types, sh);
  // The canvas object itself ignores any RectTransform or scale of its own.
  if (!nodes_.empty()) nodes_[0].rect = {0, 0, sw, sh};
}

void Canvas::visit(GameObject& obj, int parent, const UiRect& frame, float ax, float bx, float ay, float by,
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
  }
  n.raycast = (n.image && n.image->raycastTarget) || n.button || n.hold;

  UiRect local = parent >= 0 && rt ? layout_rect(frame, *rt) : frame;
  // The object's scale acts about its pivot and carries over to its children.
  const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
  const Vec3& sc = parent >= 0 ? obj.local_scale() : Vec3::one();
  const float pvx = local.x0 + local.width() * pivot.x, pvy = local.y0 + local.height() * pivot.y;
  const float nax = ax * sc.x, nbx = ax * pvx * (1 - sc.x) + bx;
  const float nay = ay * sc.y, nby = ay * pvy * (1 - sc.y) + by;

  float x0 = nax * local.x0 + nbx, x1 = nax * local.x1 + nbx;
  float y0 = nay * local.y0 + nby, y1 = nay * local.y1 + nby;
  if (nax < 0) std::swap(x0, x1);
  if (nay < 0) std::swap(y0, y1);
  n.rect = {x0, screen_h - y1, x1, screen_h - y0};  // y up → y down
  if (parent >= 0) {
    const Vec2& ps = nodes_[static_cast<size_t>(parent)].scale;
    n.scale = {ps.x * std::fabs(sc.x), ps.y * std::fabs(sc.y)};
  }
  n.ref = obj.ref();
  const int self = static_cast<int>(nodes_.size());
  nodes_.push_back(std::move(n));
  for (GameObject* ch : obj.children()) visit(*ch, self, local, nax, nbx, nay, nby, types, screen_h);
}

std::vector<Canvas*> shown_canvases(Engine& engine) {
  std::vector<Canvas*> out;
  Scene* s = engine.scene();
  if (!s) return out;
  for (Canvas* c : all_canvases()) {
    GameObject& o = c->object();
    if (&o.scene() != s || !o.active_in_hierarchy() || o.destroyed()) continue;
    // A canvas inside another is laid out as part of the outer one.
    if (o.parent() && o.parent()->get_component_in_parent<Canvas>()) continue;
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->object().serial() < b->object().serial();
  });
  return out;
}

void register_canvas(Registry& r) {
  r.add<Canvas>("Canvas")
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("sortingOrder", &Canvas::sortingOrder)
      .check([](Canvas& c, const TypeInfo::Report& report) {
        if (c.referenceResolution.x <= 0 || c.referenceResolution.y <= 0)
          report("referenceResolution", "both sizes must be above 0");
        if (c.matchWidthOrHeight < 0 || c.matchWidthOrHeight > 1)
          report("matchWidthOrHeight", "must be between 0 (match the width) and 1 (match the height)");
      });
}

}  // namespace eng
