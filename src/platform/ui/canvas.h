// The root of a UI: a Canvas object covers the whole screen and scales a portrait reference
// resolution to it. Everything below it is a UI object, laid out by RectTransforms (an
// object without one takes its parent's rect). Draw order: depth first, a parent before its
// children, earlier siblings before later ones; root canvases by sortingOrder, then by
// creation. A Canvas inside another canvas is an ordinary UI object of the outer one.
//
// An object's own position (x, y) shifts its rect in canvas units. Objects turn about z as
// well as scale: a node's rect is the rect as it would lie unturned
// (scaled, in screen pixels), and its turn is about that rect's centre, so drawing, hit testing
// and 2D colliders all place a point of it the same way.
//
// The layout is cached per canvas for one frame and redone sooner when a UI component is
// shown or hidden, a RectTransform setter runs or the screen size changes (the scene's UI
// world counts those changes).
#pragma once
#include <vector>

#include "platform/ui/rect_transform.h"

namespace eng {

class Engine;
struct DeviceServices;
class Button;
class Collider2D;
class HoldArea;
class Image;
class Text;

// One shown UI object, laid out.
struct UiNode {
  ObjectRef ref;                // reads null if the object went away since the layout
  GameObject* object = nullptr;
  UiRect rect;                  // screen pixels, origin top left, y down, before the turn
  int parent = -1;              // index in the same list; -1 for the canvas object
  Vec2 scale{1, 1};             // the size of the object's scale and its parents', below the canvas
  // The turn about the rect's centre on screen: a point u of the unturned rect is drawn at
  // centre + (c·dx − s·dy, s·dx + c·dy), d = u − centre (y down, so a positive z turn of the
  // object, anticlockwise as seen, has s < 0).
  float rot_c = 1, rot_s = 0;
  Collider2D* collider = nullptr;
  Image* image = nullptr;
  Text* text = nullptr;
  Button* button = nullptr;
  HoldArea* hold = nullptr;
  bool raycast = false;         // takes pointer events: a raycast-target Image, a Button or a HoldArea

  bool turned() const { return rot_s > 1e-6f || rot_s < -1e-6f || rot_c < 0; }
  // Screen point of unturned point (x, y), and the other way.
  Vec2 to_screen(float x, float y) const;
  Vec2 to_unturned(float x, float y) const;
  // Does the object's turned rect cover screen point (x, y)?
  bool contains(float x, float y) const;
  // Screen-space bounds of the turned rect.
  UiRect bounds() const;
};

class Canvas : public Component {
 public:
  Canvas();
  ~Canvas() override;

  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;  // 0 scales with the width, 1 with the height
  // When set the scale is the one at which the whole reference resolution fits the safe
  // area (matchWidthOrHeight is then not used): every phone shape keeps the reference
  // layout's margins.
  bool expand = false;
  int sortingOrder = 0;          // higher draws on top of lower

  // Screen pixels per canvas unit for the engine's current screen (and its safe area).
  float scale_factor() const;
  // The part of the screen the UI is laid out in: the screen less the safe-area insets (each
  // kept to at most 45 % of the screen) and the banner strips shown, in screen pixels, y down.
  UiRect safe_rect() const;
  // The shown UI objects of this canvas in draw order (the canvas object first).
  const std::vector<UiNode>& layout();

  void on_enabled() override;
  void on_disabled() override;

 private:
  void rebuild(int screen_w, int screen_h);
  struct Types;
  struct Affine;
  void visit(GameObject& obj, int parent, const UiRect& frame, const UiRect& bleed, const Affine& m,
             const Types& types, float screen_h);

  std::vector<UiNode> nodes_;
  bool built_ = false;
  uint64_t built_frame_ = 0, built_changes_ = 0;
  int built_w_ = 0, built_h_ = 0;
  UiRect built_safe_;
};

// The screen less its safe-area insets (each kept to at most 45 % of the screen), in screen
// pixels, y down: where every UI, the engine's own overlays included, is laid out.
UiRect safe_screen_rect(const DeviceServices& device);
// The height in screen pixels of one shown banner strip, which the banners stack from the
// top of the safe area; the canvases are laid out below the strips that show.
float banner_strip_height(const DeviceServices& device);
// The safe area less `banners_shown` banner strips.
UiRect ui_rect_below_banners(const DeviceServices& device, size_t banners_shown);

// Registers Canvas (register_ui_types calls it).
void register_canvas(Registry& r);

}  // namespace eng
