// The UI's pictures, drawn procedurally: anti-aliased signed-distance shapes (panels, round
// buttons, icons, level buttons, offer cards) and font glyphs (the count-down), painted into
// premultiplied RGBA at the pixel size they are shown at. No image files. Shapes that take
// the Image's colour are painted white; pictures with colours of their own (a red heart, a
// gold coin) show them under the default white tint.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// Premultiplied RGBA, rows from the top.
struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* px(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
  }
};

// How a sprite covers its rect.
struct SpriteStyle {
  enum Kind { Sliced, Picture };
  Kind kind = Picture;
  // Sliced: a rounded rect stretched by nine slices, so corners stay round at any size.
  float corner = 0;   // corner radius in canvas units; < 0: half the shorter side (round ends)
  float shadow = 0;   // softness of the shadow below, canvas units; 0: none
  bool lip = false;   // a darker band along the bottom edge, as on a pressable button
  float ring = 0;     // > 0: only the rounded outline, this many canvas units wide
  // Picture: painted for the rect's pixel size.
  bool round = false;  // fillAmount sweeps clockwise from the top instead of left to right
};

// The style of a sprite name; nullopt for a name no sprite has.
std::optional<SpriteStyle> sprite_style(std::string_view name);
// Every sprite name there is a painter for (the game's list, game/sprite_names.h, which scenes
// are checked by, names the same: a test holds them equal).
const std::vector<std::string>& sprite_names();

// Text as coverage masks (0–255) of one size: the glyphs, and a ring `outline` pixels wide
// around them.
struct GlyphMasks {
  int w = 0, h = 0;
  std::vector<uint8_t> fill, outline;
};
// Renders `text` in the bold UI font at `px` pixels with an outline `outline` pixels wide.
using GlyphSource = std::function<bool(const std::string& text, int px, int outline, GlyphMasks& out)>;

// A Picture sprite painted for a rect of w × h pixels. Glyph pictures (the count-down) use
// `glyphs`; without one they are left blank.
Bitmap paint_picture(std::string_view name, int w, int h, const GlyphSource& glyphs);

// The pixel sizes of a Sliced sprite drawn over a rect of w × h pixels with `scale` pixels
// per canvas unit: its corner radius, bottom lip, shadow blur and drop, and the margin around
// the rect that the shadow needs.
struct SliceSpec {
  int radius = 0, lip = 0, blur = 0, drop = 0, margin = 0, ring = 0;
  bool operator==(const SliceSpec&) const = default;
};
SliceSpec slice_spec(const SpriteStyle& style, float scale, float w, float h);

// A Sliced sprite's nine-slice source. The borders count texels from each edge to the
// stretchable middle (2 texels each way); of them, the outer `spec.margin` lie outside the
// rect. Drawn at one screen pixel per texel, the corners come out as painted.
struct SlicedSprite {
  Bitmap bitmap;
  SliceSpec spec;
  int left = 0, right = 0, top = 0, bottom = 0;
};
SlicedSprite paint_sliced(std::string_view name, const SliceSpec& spec);

}  // namespace backend
