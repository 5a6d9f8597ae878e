/*
 * Draws the interface's sprites in code: shapes are signed distance functions, and a Painter turns
 * them into antialiased coverage, layer over layer, in a float image. A catalogue maps a sprite's
 * name to its style and to either a paint function or a face colour. Pictures are painted at the
 * size asked for by paint_picture. Stretchable sprites take two steps: slice_spec turns the style
 * into whole pixels for a target size, then paint_sliced draws the smallest bitmap with those
 * borders. The catalogue is built at first use and just read afterwards; a Painter lives for one
 * bitmap.
 */
#include "backend/sprites.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>

namespace backend {

namespace {

// ---------------------------------------------------------------- geometry

struct V2 {
  float x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float len(V2 a) { return std::sqrt(dot(a, a)); }

constexpr float kPi = 3.14159265f;

// Signed distances, negative inside. Icons are designed in a unit square, y down.
float circle(V2 p, V2 c, float r) { return len(p - c) - r; }

// A rounded box; `half` reaches to the outer edge, corners included. The box is shrunk by r and
// the distance then reduced by r, which rounds the corners without growing it. With half 0.23 and
// r 0.06, a point 0.23 right of the centre gives d.x = 0.06, so the result is 0.06 - 0.06 = 0, on
// the edge. Keep r within the smaller half, or the straight edges vanish.
float box(V2 p, V2 c, V2 half, float r) {
  V2 d{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
  V2 out{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
  return len(out) + std::min(std::max(d.x, d.y), 0.0f) - r;
}

// A thick line with round ends: h is how far along a to b the nearest point lies, held to 0..1 so
// that points past an end measure to that end. The ends must differ, since the squared length is a
// divisor; use circle for a dot.
float capsule(V2 p, V2 a, V2 b, float r) {
  V2 pa = p - a, ba = b - a;
  float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return len(pa - ba * h) - r;
}

// Any simple polygon (even-odd inside test).
float polygon(V2 p, std::initializer_list<V2> pts) {
  // Points may run in either direction, but neighbours must differ and the first must not be
  // repeated at the end: an edge of no length divides zero by zero below.
  const V2* v = pts.begin();
  const int n = static_cast<int>(pts.size());
  // Squared distances are compared through the loop, leaving one square root for the end.
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  for (int i = 0, j = n - 1; i < n; j = i, ++i) {
    V2 e = v[j] - v[i], w = p - v[i];
    V2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    // Tests whether this edge crosses the point's row on one particular side of it. The uneven >=
    // and < count a vertex lying exactly on the row once, not twice. An odd number of crossings
    // leaves s at -1, meaning inside.
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// A band `t` thick along the outline of a shape.
float outline(float d, float t) { return std::fabs(d) - t * 0.5f; }

// The part of a ring (radius r, thickness t) from angle a0 sweeping `sweep` degrees
// clockwise on screen (0 is +x), with round ends.
float arc(V2 p, V2 c, float r, float t, float a0, float sweep) {
  // Because y points down, angles from atan2 grow clockwise on screen: 90 is straight down and -90
  // straight up.
  float ang = std::atan2(p.y - c.y, p.x - c.x) * 180.0f / kPi;
  // Measures the angle from the start of the arc; adding 720 keeps fmod's argument positive for
  // the starts used here. For a0 = -40 and a sweep of 290, an angle of 30 gives 70 and lies on the
  // band, while -90 gives 310 and falls in the gap.
  float rel = std::fmod(ang - a0 + 720.0f, 360.0f);
  if (rel <= sweep) return std::fabs(len(p - c) - r) - t * 0.5f;
  auto end = [&](float a) {
    float rad = a * kPi / 180.0f;
    return c + V2{std::cos(rad), std::sin(rad)} * r;
  };
  // In the gap the nearest part is one of the two ends, and a circle of half the thickness there
  // gives the round cap.
  return std::min(len(p - end(a0)), len(p - end(a0 + sweep))) - t * 0.5f;
}

// A heart with its tip at `tip`, `height` tall.
float heart(V2 p, V2 tip, float height) {
  const float k = 1.1f / height;  // the shape below is 1.1 tall
  // Folds the left half onto the right and turns y upwards with the tip at the origin, so half a
  // heart has to be measured. Dividing by k at the end brings the distance back to the caller's
  // units, which the edge smoothing relies on.
  V2 q{std::fabs(p.x - tip.x) * k, (tip.y - p.y) * k};
  float d;
  if (q.y + q.x > 1.0f) {
    // Beyond the line x + y = 1 the outline is the round lobe, a circle about (0.25, 0.75).
    d = len(q - V2{0.25f, 0.75f}) - std::sqrt(2.0f) / 4.0f;
  } else {
    float m = 0.5f * std::max(q.x + q.y, 0.0f);
    // Here the nearest point is either the notch at (0, 1) or a point (m, m) on the straight side;
    // right of the diagonal is outside.
    d = std::sqrt(std::min(dot(q - V2{0, 1}, q - V2{0, 1}), dot(q - V2{m, m}, q - V2{m, m}))) *
        (q.x - q.y > 0 ? 1.0f : -1.0f);
  }
  return d / k;
}

// A five-pointed star, point up, outer radius r, inner points at r × rf.
float star(V2 p, V2 c, float r, float rf) {
  const V2 k1{0.809016994f, -0.587785252f}, k2{-k1.x, k1.y};
  V2 q{std::fabs(p.x - c.x), c.y - p.y};
  q = q - k1 * (2.0f * std::max(dot(k1, q), 0.0f));
  q = q - k2 * (2.0f * std::max(dot(k2, q), 0.0f));
  q.x = std::fabs(q.x);
  q.y -= r;
  // The edge from the tip to the inner corner, for a star of radius 1. That is why h below runs to
  // r and not to 1.
  V2 ba = V2{-k1.y, k1.x} * rf - V2{0, 1};
  float h = std::clamp(dot(q, ba) / dot(ba, ba), 0.0f, r);
  return len(q - ba * h) * (q.y * ba.x - q.x * ba.y > 0 ? 1.0f : -1.0f);
}

// ---------------------------------------------------------------- painting

struct Rgba {
  // Colour here is straight, not multiplied by alpha; Painter::over does the multiplying when it
  // stores a pixel.
  float r = 0, g = 0, b = 0, a = 1;
};
// Blends the four channels, alpha included. t is not clamped here, so callers keep it within 0..1.
Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Scales brightness and leaves alpha alone.
Rgba shade(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

const Rgba kWhite{1, 1, 1, 1};
const Rgba kIconShadow{0.04f, 0.07f, 0.18f, 0.32f};
const Rgba kDrop{0, 0, 0, 0.30f};
const Rgba kInk{0.10f, 0.10f, 0.24f, 1};  // outlines of glyphs

// A colour from the top of a span to its bottom (unit y).
struct VGrad {
  // y0 and y1 are in the units of the Painter's current frame: fractions for icons, pixels after
  // pixels(). They must differ, as their difference is a divisor. Points outside the span take the
  // nearer end's colour.
  Rgba top, bottom;
  float y0, y1;
  Rgba operator()(V2 p) const { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); }
};

// The canvas: rows from the top down, four floats a pixel, colour already multiplied by alpha.
// Shapes are given in the units of the current frame, which moves and scales them; changing the
// frame affects later drawing and not what is already painted. Layers go on in call order.
class Painter {
 public:
  // A size below 1 becomes 1, so the image has at least one pixel and scale() is not zero. The
  // buffer's size is computed from w_ and h_, so those two must stay declared before px_.
  Painter(int w, int h) : w_(std::max(w, 1)), h_(std::max(h, 1)), px_(static_cast<size_t>(w_) * h_ * 4, 0.0f) {
    square();
  }
  int w() const { return w_; }
  int h() const { return h_; }

  // Unit coordinates map onto the square of side `s` pixels with its corner at (ox, oy).
  void frame(float ox, float oy, float s) {
    // `s` must not be zero, since fill and erase divide by it. Drawing is not clipped to the
    // square: shapes may spill over it onto the rest of the image.
    ox_ = ox;
    oy_ = oy;
    s_ = s;
  }
  // The centred square of the shorter side.
  void square() {
    // For an image of 200 by 100 the side is 100 and the corner sits at (50, 0).
    float s = static_cast<float>(std::min(w_, h_));
    frame((static_cast<float>(w_) - s) * 0.5f, (static_cast<float>(h_) - s) * 0.5f, s);
  }
  // Unit coordinates are pixels.
  void pixels() { frame(0, 0, 1); }
  float scale() const { return s_; }

  // Paints a shape over what is there; `soft` (unit lengths) blurs its edge into a shadow.
  template <class D, class C>
  void fill(D dist, C color, float soft = 0) {
    // Visits the whole image for each call, whatever the shape's size, so the cost grows with the
    // pixel count times the number of layers.
    const float soft_px = soft * s_;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        // Samples at the pixel's centre, hence the half; without it shapes would sit half a pixel
        // off.
        V2 u{(static_cast<float>(x) + 0.5f - ox_) / s_, (static_cast<float>(y) + 0.5f - oy_) / s_};
        // Back to pixels, so that the edge is equally sharp at every scale. This holds as long as
        // `dist` is close to a true distance near the edge.
        float d = dist(u) * s_;
        float cov;
        if (soft_px > 0) {
          // A smooth step from full at soft_px inside the edge to nothing at soft_px outside, with
          // one half on the edge itself. With soft_px = 6, a point 3 pixels inside has t = 0.25
          // and coverage of about 0.84.
          float t = std::clamp((d + soft_px) / (2 * soft_px), 0.0f, 1.0f);
          cov = 1 - t * t * (3 - 2 * t);
        } else {
          // A ramp one pixel wide: d = -0.5 is full, 0 is half, 0.5 is empty.
          cov = std::clamp(0.5f - d, 0.0f, 1.0f);
        }
        if (cov <= 0) continue;
        Rgba c;
        // `color` may be a plain colour or a function of the position in frame units; the choice
        // is made at compile time.
        if constexpr (std::is_invocable_v<C, V2>) c = color(u);
        else c = color;
        over(x, y, c, c.a * cov);
      }
  }
  // Cuts a shape out of what is there.
  template <class D>
  void erase(D dist) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        V2 u{(static_cast<float>(x) + 0.5f - ox_) / s_, (static_cast<float>(y) + 0.5f - oy_) / s_};
        float cov = std::clamp(0.5f - dist(u) * s_, 0.0f, 1.0f);
        if (cov <= 0) continue;
        float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
        // Colour is stored multiplied by alpha, so the four channels shrink together; scaling
        // alpha alone would leave a bright fringe.
        for (int i = 0; i < 4; ++i) p[i] *= 1 - cov;
      }
  }
  // Paints a coverage mask with its corner at pixel (x0, y0).
  template <class C>
  void mask(const std::vector<uint8_t>& m, int mw, int mh, int x0, int y0, C color) {
    // Coordinates are whole pixels and ignore the frame. Parts that fall outside the image are
    // skipped, so x0 and y0 may be negative. `m` must hold mw × mh bytes, row after row.
    for (int y = 0; y < mh; ++y) {
      int ty = y0 + y;
      if (ty < 0 || ty >= h_) continue;
      for (int x = 0; x < mw; ++x) {
        int tx = x0 + x;
        if (tx < 0 || tx >= w_) continue;
        float cov = m[static_cast<size_t>(y) * mw + x] / 255.0f;
        if (cov <= 0) continue;
        Rgba c;
        // A function for `color` gets the row as 0 at the mask's top and 1 at its bottom; the max
        // keeps a one-row mask from dividing by zero.
        if constexpr (std::is_invocable_v<C, float>) c = color(static_cast<float>(y) / static_cast<float>(std::max(mh - 1, 1)));
        else c = color;
        over(tx, ty, c, c.a * cov);
      }
    }
  }

  // A white icon with a soft dark shadow below it, readable on bright and dark alike.
  template <class D>
  void icon(D dist, Rgba color = kWhite) {
    // Moving the sample point up by 0.028 moves the shape down by as much. The shadow has to go
    // first, as the icon is painted over it.
    fill([&](V2 p) { return dist(p - V2{0, 0.028f}); }, kIconShadow, 0.03f);
    fill(dist, color);
  }

  // Rounds to the nearest byte; the result stays multiplied by alpha, so it must be blended as
  // such. The clamp guards the conversion against small overshoots of 1.
  Bitmap finish() const {
    Bitmap b;
    b.w = w_;
    b.h = h_;
    b.rgba.resize(px_.size());
    for (size_t i = 0; i < px_.size(); ++i)
      b.rgba[i] = static_cast<uint8_t>(std::lround(std::clamp(px_[i], 0.0f, 1.0f) * 255.0f));
    return b;
  }

 private:
  // Source-over blending. `c` is straight colour and `a` its alpha times the coverage, so the
  // multiplication happens here. Half-covering a pixel that has alpha 0.5 gives 0.5 + 0.5 × 0.5 =
  // 0.75. x and y must lie inside the image; the callers see to that.
  void over(int x, int y, const Rgba& c, float a) {
    float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }
  int w_, h_;
  std::vector<float> px_;
  // Corner and scale of the current frame, in pixels; the constructor replaces these with the
  // centred square.
  float ox_ = 0, oy_ = 0, s_ = 1;
};

// ---------------------------------------------------------------- icons (unit square)

void heart_icon(Painter& p) {
  // Four layers: shadow, dark heart, a smaller gradient heart, gloss. Adding 0.035 to the distance
  // pulls the edge inwards, which leaves the dark one showing as a rim of that width.
  const V2 tip{0.5f, 0.86f};
  auto shape = [&](V2 q) { return heart(q, tip, 0.72f); };
  p.fill([&](V2 q) { return shape(q - V2{0, 0.03f}); }, kIconShadow, 0.03f);
  p.fill(shape, Rgba{0.62f, 0.06f, 0.16f, 1});
  p.fill([&](V2 q) { return shape(q) + 0.035f; }, VGrad{{1.0f, 0.42f, 0.48f, 1}, {0.90f, 0.14f, 0.26f, 1}, 0.15f, 0.8f});
  // Dividing the x offset by 1.3 stretches the circle sideways to a half-width of about 0.07. The
  // distance is slightly off for it, which matters little for so small a spot.
  p.fill([](V2 q) { return circle(V2{(q.x - 0.33f) / 1.3f + 0.33f, q.y}, {0.33f, 0.33f}, 0.055f); },
         Rgba{1, 1, 1, 0.75f});
}

// Discs of falling radius, each covering the middle of the one before, so their order makes the
// rim, face, groove and star.
void coin_icon(Painter& p) {
  const V2 c{0.5f, 0.5f};
  p.fill([&](V2 q) { return circle(q - V2{0, 0.03f}, c, 0.4f); }, kIconShadow, 0.03f);
  p.fill([&](V2 q) { return circle(q, c, 0.4f); }, Rgba{0.80f, 0.48f, 0.05f, 1});
  p.fill([&](V2 q) { return circle(q, c, 0.345f); }, VGrad{{1.0f, 0.88f, 0.35f, 1}, {0.98f, 0.66f, 0.12f, 1}, 0.15f, 0.85f});
  p.fill([&](V2 q) { return outline(circle(q, c, 0.27f), 0.03f); }, Rgba{0.86f, 0.56f, 0.08f, 1});
  p.fill([&](V2 q) { return star(q, {0.5f, 0.52f}, 0.17f, 0.45f); }, Rgba{1.0f, 0.96f, 0.70f, 1});
  // 200 to 250 degrees clockwise from the right lies at the upper left, where the glint sits.
  p.fill([](V2 q) { return arc(q, {0.5f, 0.5f}, 0.31f, 0.035f, 200, 50); }, Rgba{1, 1, 1, 0.7f});
}

void diamond_icon(Painter& p) {
  auto gem = [](V2 q) {
    return polygon(q, {{0.14f, 0.38f}, {0.31f, 0.17f}, {0.69f, 0.17f}, {0.86f, 0.38f}, {0.5f, 0.86f}});
  };
  p.fill([&](V2 q) { return gem(q - V2{0, 0.03f}); }, kIconShadow, 0.03f);
  // Subtracting from the distance grows the shape: a rim of 0.02 with rounded corners shows around
  // the gem painted next.
  p.fill([&](V2 q) { return gem(q) - 0.02f; }, Rgba{0.05f, 0.30f, 0.65f, 1});
  p.fill(gem, Rgba{0.22f, 0.66f, 0.98f, 1});
  // The facets are laid over the plain gem. Their corners reuse its outline points and the girdle
  // height 0.38, so moving one of those means moving it here too.
  p.fill([](V2 q) { return polygon(q, {{0.14f, 0.38f}, {0.31f, 0.17f}, {0.69f, 0.17f}, {0.86f, 0.38f}}); },
         Rgba{0.55f, 0.88f, 1.0f, 1});
  p.fill([](V2 q) { return polygon(q, {{0.33f, 0.17f}, {0.67f, 0.17f}, {0.5f, 0.38f}}); }, Rgba{0.80f, 0.97f, 1.0f, 1});
  p.fill([](V2 q) { return polygon(q, {{0.5f, 0.38f}, {0.86f, 0.38f}, {0.5f, 0.86f}}); }, Rgba{0.12f, 0.50f, 0.90f, 1});
  p.fill([](V2 q) { return polygon(q, {{0.30f, 0.38f}, {0.5f, 0.38f}, {0.5f, 0.86f}}); }, Rgba{0.30f, 0.74f, 1.0f, 1});
  p.fill([](V2 q) { return star(q, {0.30f, 0.29f}, 0.07f, 0.3f); }, Rgba{1, 1, 1, 0.9f});
}

// A padlock; its keyhole is cut out, or painted in `hole` when it sits on a face of that colour.
void lock_shape(Painter& p, Rgba color, bool shadow, const Rgba* hole = nullptr) {
  // The half ring runs from 180 over the top to 0 degrees. The legs start at its two ends, and
  // their radius 0.0375 is half its thickness, so the joints do not show.
  auto shackle = [](V2 q) { return std::min(arc(q, {0.5f, 0.38f}, 0.15f, 0.075f, 180, 180),
                                            std::min(capsule(q, {0.35f, 0.38f}, {0.35f, 0.5f}, 0.0375f),
                                                     capsule(q, {0.65f, 0.38f}, {0.65f, 0.5f}, 0.0375f))); };
  auto body = [](V2 q) { return box(q, {0.5f, 0.64f}, {0.23f, 0.18f}, 0.06f); };
  auto all = [&](V2 q) { return std::min(shackle(q), body(q)); };
  if (shadow) p.icon(all, color);
  else p.fill(all, color);
  auto keyhole = [](V2 q) { return std::min(circle(q, {0.5f, 0.61f}, 0.045f), capsule(q, {0.5f, 0.62f}, {0.5f, 0.72f}, 0.022f)); };
  // Erasing cuts through whatever was painted below, not just the lock. On a button that would
  // open a hole in the face, so the caller passes a colour instead.
  if (hole) p.fill(keyhole, *hole);
  else p.erase(keyhole);
}

// Box and cone are joined with min before painting, so they share one shadow; the 0.015 taken off
// rounds the cone's corners.
void speaker(Painter& p) {
  p.icon([](V2 q) {
    return std::min(box(q, {0.25f, 0.5f}, {0.075f, 0.105f}, 0.02f),
                    polygon(q, {{0.27f, 0.40f}, {0.47f, 0.23f}, {0.47f, 0.77f}, {0.27f, 0.60f}}) - 0.015f);
  });
}

void phone(Painter& p) {
  p.icon([](V2 q) { return outline(box(q, {0.5f, 0.5f}, {0.15f, 0.26f}, 0.06f), 0.06f); });
  p.icon([](V2 q) { return capsule(q, {0.46f, 0.66f}, {0.54f, 0.66f}, 0.02f); });
}

void arrow(Painter& p, bool right) {
  // Mirrors the sample point about x = 0.5 for the left arrow. The shadow is still offset
  // downwards for both, since icon shifts the point before this runs.
  auto m = [right](V2 q) { return right ? q : V2{1 - q.x, q.y}; };
  p.icon([m](V2 q) {
    q = m(q);
    return std::min(capsule(q, {0.22f, 0.5f}, {0.72f, 0.5f}, 0.065f),
                    std::min(capsule(q, {0.52f, 0.28f}, {0.76f, 0.5f}, 0.065f), capsule(q, {0.52f, 0.72f}, {0.76f, 0.5f}, 0.065f)));
  });
}

// ---------------------------------------------------------------- buttons and cards

// A pressable slab: a soft shadow, a darker lip below a face with a gentle gradient and a gloss.
void slab(Painter& p, V2 c, V2 half, float r, Rgba face, float lip) {
  // The face is shorter than the base by `lip` and raised by half of it, so the tops meet and the
  // base shows below. For the level button (centre 0.5, half 0.43, lip 0.07) the base spans 0.07
  // to 0.93 and the face 0.07 to 0.86. Works in whatever units the frame has, with lengths given
  // to match.
  auto base = [=](V2 q) { return box(q, c, half, r); };
  auto top = [=](V2 q) { return box(q, {c.x, c.y - lip * 0.5f}, {half.x, half.y - lip * 0.5f}, r); };
  p.fill([&](V2 q) { return base(q - V2{0, lip * 0.6f}); }, kDrop, lip * 0.7f);
  p.fill(base, shade(face, 0.72f));
  float y0 = c.y - half.y, y1 = c.y + half.y - lip;
  p.fill(top, VGrad{mix(face, kWhite, 0.18f), shade(face, 0.93f), y0, y1});
  // The gloss covers from 6 to 42 percent of the face's height and fades on the way down.
  const float gy0 = y0 + (y1 - y0) * 0.06f, gy1 = y0 + (y1 - y0) * 0.42f;
  p.fill([=](V2 q) { return box(q, {c.x, (gy0 + gy1) * 0.5f}, {half.x - r * 0.35f, (gy1 - gy0) * 0.5f}, r * 0.6f); },
         VGrad{{1, 1, 1, 0.24f}, {1, 1, 1, 0.04f}, gy0, gy1});
}

void level_button(Painter& p, bool open) {
  Rgba face = open ? Rgba{1.0f, 0.66f, 0.16f, 1} : Rgba{0.66f, 0.69f, 0.74f, 1};
  slab(p, {0.5f, 0.5f}, {0.44f, 0.43f}, 0.14f, face, 0.07f);
  if (!open) {
    // A small dark lock below where the level's number sits.
    const float s = p.scale(), side = 0.24f * s;
    // Centres the lock at 0.77 of the square's height, in a frame 24 percent of its side. The
    // numbers are taken before frame() is called, because that changes what scale() returns.
    const float cx = static_cast<float>(p.w()) * 0.5f, cy = static_cast<float>(p.h()) * 0.5f + 0.27f * s;
    p.frame(cx - side * 0.5f, cy - side * 0.5f, side);
    // The shade the slab's face gradient ends in, so the keyhole looks like an opening onto the
    // face.
    const Rgba hole = shade(face, 0.93f);
    lock_shape(p, Rgba{0.30f, 0.32f, 0.38f, 1}, false, &hole);
    // Puts the usual frame back for whatever is drawn next.
    p.square();
  }
}

// The same build as slab with circles: the base spans 0.06 to 0.94 and the face 0.06 to 0.88,
// leaving a crescent of lip at the bottom.
void round_button(Painter& p, Rgba face) {
  auto base = [](V2 q) { return circle(q, {0.5f, 0.5f}, 0.44f); };
  const float lip = 0.06f;
  p.fill([&](V2 q) { return base(q - V2{0, 0.04f}); }, kDrop, 0.04f);
  p.fill(base, shade(face, 0.72f));
  p.fill([&](V2 q) { return circle(q, {0.5f, 0.5f - lip * 0.5f}, 0.44f - lip * 0.5f); },
         VGrad{mix(face, kWhite, 0.2f), shade(face, 0.92f), 0.06f, 0.88f});
  // A gloss across the top, fading downwards.
  p.fill([](V2 q) { return circle(V2{q.x, 0.25f + (q.y - 0.25f) * 2.0f}, {0.5f, 0.25f}, 0.27f) / 2.0f; },
         VGrad{{1, 1, 1, 0.30f}, {1, 1, 1, 0.02f}, 0.13f, 0.37f});
}

// The prize wheel: ten wedges in turn of five bright colours, the first (index 0) centred at
// the top, the others anticlockwise as seen, every 36°; a gold rim with bulbs at the wedge
// borders and a hub. The scene's segments sit on the same angles.
void wheel_disc(Painter& p) {
  const V2 c{0.5f, 0.5f};
  const Rgba faces[5] = {{0.98f, 0.33f, 0.36f, 1}, {1.0f, 0.72f, 0.18f, 1}, {0.30f, 0.76f, 0.40f, 1},
                         {0.24f, 0.60f, 0.98f, 1}, {0.66f, 0.42f, 0.96f, 1}};
  // Painted from the outside in: the rim, then wedges over its middle, then borders, then the hub
  // over the point where the borders meet.
  p.fill([&](V2 q) { return circle(q - V2{0, 0.015f}, c, 0.49f); }, kDrop, 0.02f);
  p.fill([&](V2 q) { return circle(q, c, 0.49f); }, Rgba{0.80f, 0.50f, 0.08f, 1});
  p.fill([&](V2 q) { return circle(q, c, 0.475f); }, VGrad{{1.0f, 0.90f, 0.40f, 1}, {0.95f, 0.62f, 0.12f, 1}, 0.0f, 1.0f});
  // Wedges: the angle as the game counts it (anticlockwise from +x, y up) picks the colour.
  auto wedge_colour = [&](V2 q) {
    // Negated because y points down here, while the game counts angles with y up.
    const float deg = -std::atan2(q.y - c.y, q.x - c.x) * 180.0f / kPi;
    // Turns the angle so that wedge 0 starts 18 degrees before the top. At the top, 90 - 90 + 18 +
    // 720 = 738, which leaves 18 and gives k = 0; at 126 degrees it leaves 54 and gives k = 1. The
    // 720 keeps fmod positive, and the last remainder holds k within 0..9.
    const int k = static_cast<int>(std::floor(std::fmod(deg - 90.0f + 18.0f + 720.0f, 360.0f) / 36.0f)) % 10;
    // Five colours over ten wedges, so opposite wedges match.
    Rgba f = faces[k % 5];
    // The outer part of each wedge a little lighter.
    const float r = len(q - c) / 0.43f;
    return mix(shade(f, 0.9f), mix(f, kWhite, 0.18f), std::clamp(r, 0.0f, 1.0f));
  };
  p.fill([&](V2 q) { return circle(q, c, 0.43f); }, wedge_colour);
  // Light borders between the wedges.
  for (int k = 0; k < 10; ++k) {
    // Borders lie half a wedge past the centres: 108 degrees for k = 0, between the centres at 90
    // and 126. The sine is subtracted below to turn y down again.
    const float a = (90.0f + 18.0f + 36.0f * static_cast<float>(k)) * kPi / 180.0f;
    const V2 end{c.x + std::cos(a) * 0.43f, c.y - std::sin(a) * 0.43f};
    p.fill([&](V2 q) { return capsule(q, c, end, 0.006f); }, Rgba{1, 1, 1, 0.85f});
    // 0.452 is about the middle of the gold rim, which runs from 0.43 to 0.475.
    const V2 bulb{c.x + std::cos(a) * 0.452f, c.y - std::sin(a) * 0.452f};
    p.fill([&](V2 q) { return circle(q, bulb, 0.016f); }, Rgba{1.0f, 0.99f, 0.85f, 1});
  }
  p.fill([&](V2 q) { return circle(q, c, 0.085f); }, Rgba{0.80f, 0.50f, 0.08f, 1});
  p.fill([&](V2 q) { return circle(q, c, 0.07f); }, VGrad{{1.0f, 0.92f, 0.50f, 1}, {0.96f, 0.66f, 0.16f, 1}, 0.43f, 0.57f});
  p.fill([&](V2 q) { return star(q, {0.5f, 0.505f}, 0.045f, 0.45f); }, kWhite);
}

// The wheel's pointer: a red pin pointing down, with a white rim and a gold knob.
void wheel_pointer(Painter& p) {
  // The head is a circle and the point a triangle, joined with min so that shadow, white rim and
  // fill follow one outline.
  auto pin = [](V2 q) { return std::min(circle(q, {0.5f, 0.3f}, 0.24f), polygon(q, {{0.28f, 0.4f}, {0.72f, 0.4f}, {0.5f, 0.95f}})); };
  p.fill([&](V2 q) { return pin(q - V2{0, 0.03f}); }, kIconShadow, 0.03f);
  p.fill([&](V2 q) { return pin(q) - 0.035f; }, kWhite);
  p.fill(pin, VGrad{{1.0f, 0.38f, 0.36f, 1}, {0.80f, 0.12f, 0.16f, 1}, 0.05f, 0.95f});
  p.fill([](V2 q) { return circle(q, {0.5f, 0.3f}, 0.1f); }, VGrad{{1.0f, 0.92f, 0.50f, 1}, {0.95f, 0.62f, 0.12f, 1}, 0.2f, 0.4f});
}

// A burst of soft rays around the centre, fading outwards (drawn behind a prize).
void shine_rays(Painter& p) {
  const V2 c{0.5f, 0.5f};
  auto rays = [&](V2 q) {
    const V2 d = q - c;
    const float r = len(d);
    const float a = std::atan2(d.y, d.x);
    // Twelve rays, each a wedge narrowing to the centre.
    const float phase = std::fmod(a / (2 * kPi) * 12.0f + 12.0f, 1.0f);
    const float across = std::fabs(phase - 0.5f) * 2.0f;  // 0 in a ray's middle, 1 between rays
    // Not a true distance, but negative inside a ray and growing with the gap to its edge. A ray
    // fills 45 percent of its 30-degree share, so 13.5 degrees; the second term ends it at radius
    // 0.49.
    return std::max((across - 0.45f) * r * 1.2f, r - 0.49f);
  };
  // The fade is in the colour's alpha, from 0.85 at the centre to 0.05 at the rim.
  p.fill(rays, [&](V2 q) {
    const float r = len(q - c) / 0.49f;
    return Rgba{1.0f, 0.95f, 0.60f, std::clamp(0.85f - r * 0.8f, 0.0f, 1.0f)};
  });
  // A round glow over the rays' centre, where they come too close together to be told apart.
  p.fill([&](V2 q) { return circle(q, c, 0.2f); }, [&](V2 q) {
    const float r = len(q - c) / 0.2f;
    return Rgba{1.0f, 0.98f, 0.80f, std::clamp(0.9f - r * 0.9f, 0.0f, 1.0f)};
  });
}

// Energy: a yellow lightning bolt.
void energy_icon(Painter& p) {
  auto bolt = [](V2 q) {
    return polygon(q, {{0.58f, 0.08f}, {0.24f, 0.56f}, {0.47f, 0.56f}, {0.38f, 0.92f}, {0.76f, 0.40f}, {0.53f, 0.40f}});
  };
  p.fill([&](V2 q) { return bolt(q - V2{0, 0.03f}); }, kIconShadow, 0.03f);
  // The wider bolt goes under the bright one and shows as a dark gold edge.
  p.fill([&](V2 q) { return bolt(q) - 0.025f; }, Rgba{0.85f, 0.45f, 0.05f, 1});
  p.fill(bolt, VGrad{{1.0f, 0.96f, 0.45f, 1}, {1.0f, 0.72f, 0.12f, 1}, 0.08f, 0.92f});
}

// An offer card: a coloured slab filling the rect, a picture in its upper part, a badge text.
void offer_card(Painter& p, Rgba face, void (*icon)(Painter&), bool twice, const char* badge,
                const GlyphSource& glyphs) {
  const float w = static_cast<float>(p.w()), h = static_cast<float>(p.h()), m = std::min(w, h);
  // In pixels the slab can fill a rectangle of any proportion; in the square frame it would stay
  // square.
  p.pixels();
  const float lip = m * 0.06f, pad = m * 0.04f;
  slab(p, {w * 0.5f, h * 0.5f}, {w * 0.5f - pad, h * 0.5f - pad}, m * 0.13f, face, lip);
  const float side = m * 0.56f, cx = w * 0.5f, cy = h * 0.44f;
  if (twice) {
    // Two overlapping copies, the second lower to the right and on top. The icon functions draw in
    // the unit square, so setting the frame is enough to place them.
    p.frame(cx - side * 0.78f, cy - side * 0.62f, side);
    icon(p);
    p.frame(cx - side * 0.22f, cy - side * 0.38f, side);
    icon(p);
  } else {
    p.frame(cx - side * 0.5f, cy - side * 0.5f, side);
    icon(p);
  }
  GlyphMasks g;
  // At least 8 pixels for the letters and 1 for the outline, so tiny cards still ask for a usable
  // size.
  const int px = std::max(8, static_cast<int>(m * 0.26f)), ol = std::max(1, px / 9);
  // With no glyph source, or one that returns false, the card is finished without its badge.
  if (glyphs && glyphs(badge, px, ol, g)) {
    // Places the badge by its size from the lower right, above the lip. The outline mask goes down
    // first and the fill at the same spot over it.
    int x0 = static_cast<int>(w - pad * 2.2f) - g.w, y0 = static_cast<int>(h - pad - lip * 1.6f) - g.h;
    p.mask(g.outline, g.w, g.h, x0, y0, kInk);
    p.mask(g.fill, g.w, g.h, x0, y0, kWhite);
  }
  p.square();
}

// Count-down words: big bold glyphs with a dark outline, a drop and a gradient fill.
void countdown(Painter& p, const std::string& text, Rgba top, Rgba bottom, const GlyphSource& glyphs) {
  // Without glyphs the image stays fully transparent.
  if (!glyphs) return;
  const int w = p.w(), h = p.h();
  int px = std::max(8, static_cast<int>(h * 0.62f));
  GlyphMasks g;
  // Starts at 62 percent of the height and shrinks until the word fits. The outline's thickness is
  // worked out anew for each size, so it affects the fit; hence a few tries and not one. If the
  // last is still too large, mask() clips it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int ol = std::max(2, px / 11);
    if (!glyphs(text, px, ol, g)) return;
    if (g.w <= w * 0.97f && g.h <= h) break;
    // Aims at 95 percent of the width while 97 is accepted, which leaves room for rounding in the
    // glyphs' size.
    float k = std::min(w * 0.95f / static_cast<float>(g.w), static_cast<float>(h) / static_cast<float>(g.h));
    px = std::max(8, static_cast<int>(static_cast<float>(px) * k));
  }
  int x0 = (w - g.w) / 2, y0 = (h - g.h) / 2;
  int drop = std::max(1, px / 18);
  p.mask(g.outline, g.w, g.h, x0, y0 + drop, Rgba{0, 0, 0, 0.35f});
  p.mask(g.outline, g.w, g.h, x0, y0, kInk);
  // The fill's gradient runs over the glyphs' own rows.
  p.mask(g.fill, g.w, g.h, x0, y0, [&](float t) { return mix(top, bottom, std::clamp((t - 0.25f) / 0.55f, 0.0f, 1.0f)); });
}

// ---------------------------------------------------------------- the catalogue

using PaintFn = void (*)(Painter&, const GlyphSource&);

// One catalogue row. A row uses either `paint` or `face`; fields left out of its initialiser keep
// the defaults here.
struct Entry {
  SpriteStyle style;
  PaintFn paint = nullptr;  // Picture sprites
  Rgba face = kWhite;       // Sliced sprites
};

// Lengths are in design units, which slice_spec multiplies by the interface's scale. A negative
// corner asks for ends as round as the size allows.
SpriteStyle sliced(float corner, float shadow, bool lip) {
  SpriteStyle s;
  s.kind = SpriteStyle::Sliced;
  s.corner = corner;
  s.shadow = shadow;
  s.lip = lip;
  return s;
}
// A hollow sliced sprite: `width` is the band's thickness, with no shadow and no lip.
SpriteStyle ring(float corner, float width) {
  SpriteStyle s = sliced(corner, 0, false);
  s.ring = width;
  return s;
}
SpriteStyle picture(bool round = false) {
  SpriteStyle s;
  s.round = round;
  return s;
}

const Rgba kGreen{0.30f, 0.78f, 0.36f, 1}, kOrange{1.0f, 0.60f, 0.18f, 1};

// Built once, on the first call, and never changed, so references and iterators into it stay good.
// std::less<> lets find take a string_view without making a string. The map is ordered by name.
const std::map<std::string, Entry, std::less<>>& catalogue() {
  static const std::map<std::string, Entry, std::less<>> c = {
      {"panel_rounded", {sliced(34, 12, false)}},
      {"panel_plain", {sliced(0, 0, false)}},
      // The keys' focus around a button, and the calm outline of the screen's edge.
      {"ring_focus", {ring(46, 8)}},
      {"ring_edge", {ring(40, 22)}},
      {"button_rounded", {sliced(40, 8, true)}},
      {"button_round", {sliced(-1, 8, true)}},
      {"button_start", {sliced(48, 10, true), nullptr, kGreen}},
      {"button_next", {sliced(48, 10, true), nullptr, kOrange}},
      {"button_jump", {picture(true), [](Painter& p, const GlyphSource&) { round_button(p, Rgba{1.0f, 0.55f, 0.22f, 1}); }}},
      {"circle", {picture(true), [](Painter& p, const GlyphSource&) { p.fill([](V2 q) { return circle(q, {0.5f, 0.5f}, 0.5f); }, kWhite); }}},
      {"level_open", {picture(), [](Painter& p, const GlyphSource&) { level_button(p, true); }}},
      {"level_locked", {picture(), [](Painter& p, const GlyphSource&) { level_button(p, false); }}},
      {"icon_heart", {picture(), [](Painter& p, const GlyphSource&) { heart_icon(p); }}},
      {"icon_coin", {picture(true), [](Painter& p, const GlyphSource&) { coin_icon(p); }}},
      {"icon_diamond", {picture(), [](Painter& p, const GlyphSource&) { diamond_icon(p); }}},
      {"icon_lock", {picture(), [](Painter& p, const GlyphSource&) { lock_shape(p, kWhite, true); }}},
      {"icon_pause", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(box(q, {0.36f, 0.5f}, {0.085f, 0.27f}, 0.05f), box(q, {0.64f, 0.5f}, {0.085f, 0.27f}, 0.05f)); });
       }}},
      {"icon_play", {picture(), [](Painter& p, const GlyphSource&) {
         // The 0.05 taken off the distance rounds the triangle's corners and makes it that much
         // larger.
         p.icon([](V2 q) { return polygon(q, {{0.35f, 0.26f}, {0.35f, 0.74f}, {0.76f, 0.5f}}) - 0.05f; });
       }}},
      {"icon_sound_on", {picture(), [](Painter& p, const GlyphSource&) {
         speaker(p);
         p.icon([](V2 q) { return std::min(arc(q, {0.47f, 0.5f}, 0.14f, 0.06f, -50, 100), arc(q, {0.47f, 0.5f}, 0.27f, 0.06f, -50, 100)); });
       }}},
      {"icon_sound_off", {picture(), [](Painter& p, const GlyphSource&) {
         speaker(p);
         p.icon([](V2 q) { return std::min(capsule(q, {0.6f, 0.38f}, {0.84f, 0.62f}, 0.035f), capsule(q, {0.6f, 0.62f}, {0.84f, 0.38f}, 0.035f)); });
       }}},
      {"icon_vibration_on", {picture(), [](Painter& p, const GlyphSource&) {
         phone(p);
         p.icon([](V2 q) {
           V2 m{q.x < 0.5f ? q.x : 1 - q.x, q.y};  // the same zigzag on both sides
           return std::min(std::min(capsule(m, {0.25f, 0.36f}, {0.19f, 0.44f}, 0.025f), capsule(m, {0.19f, 0.44f}, {0.25f, 0.52f}, 0.025f)),
                           std::min(capsule(m, {0.25f, 0.52f}, {0.19f, 0.60f}, 0.025f), capsule(m, {0.19f, 0.60f}, {0.25f, 0.68f}, 0.025f)));
         });
       }}},
      {"icon_vibration_off", {picture(), [](Painter& p, const GlyphSource&) {
         phone(p);
         // The order matters: the wide cut clears a gap through the phone, then the thinner stroke
         // is drawn inside it. Without the cut, white would run into white.
         p.erase([](V2 q) { return capsule(q, {0.2f, 0.2f}, {0.8f, 0.8f}, 0.075f); });
         p.icon([](V2 q) { return capsule(q, {0.2f, 0.2f}, {0.8f, 0.8f}, 0.035f); });
       }}},
      {"icon_retry", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) {
           // The ring leaves 70 degrees open at the top, and the triangle at its start forms the
           // arrow's head.
           return std::min(arc(q, {0.5f, 0.53f}, 0.25f, 0.085f, -40, 290),
                           polygon(q, {{0.58f, 0.17f}, {0.80f, 0.35f}, {0.56f, 0.44f}}) - 0.015f);
         });
       }}},
      {"icon_home", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(polygon(q, {{0.12f, 0.50f}, {0.5f, 0.16f}, {0.88f, 0.50f}}) - 0.03f,
                                           box(q, {0.5f, 0.64f}, {0.25f, 0.2f}, 0.04f)); });
         // Cuts the door after the house is painted, so what lies behind the icon shows through
         // it.
         p.erase([](V2 q) { return box(q, {0.5f, 0.73f}, {0.075f, 0.12f}, 0.03f); });
       }}},
      {"icon_menu", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(capsule(q, {0.25f, 0.3f}, {0.75f, 0.3f}, 0.055f),
                                           std::min(capsule(q, {0.25f, 0.5f}, {0.75f, 0.5f}, 0.055f), capsule(q, {0.25f, 0.7f}, {0.75f, 0.7f}, 0.055f))); });
       }}},
      {"icon_next", {picture(), [](Painter& p, const GlyphSource&) { arrow(p, true); }}},
      {"icon_back", {picture(), [](Painter& p, const GlyphSource&) { arrow(p, false); }}},
      {"icon_exit", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(arc(q, {0.5f, 0.54f}, 0.27f, 0.085f, -55, 290), capsule(q, {0.5f, 0.18f}, {0.5f, 0.48f}, 0.045f)); });
       }}},
      {"icon_close", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(capsule(q, {0.28f, 0.28f}, {0.72f, 0.72f}, 0.065f), capsule(q, {0.28f, 0.72f}, {0.72f, 0.28f}, 0.065f)); });
       }}},
      {"icon_check", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(capsule(q, {0.24f, 0.52f}, {0.42f, 0.70f}, 0.07f), capsule(q, {0.42f, 0.70f}, {0.78f, 0.32f}, 0.07f)); });
       }}},
      {"icon_star", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return star(q, {0.5f, 0.53f}, 0.42f, 0.45f) - 0.02f; }, Rgba{1.0f, 0.80f, 0.20f, 1});
       }}},
      {"icon_loading", {picture(true), [](Painter& p, const GlyphSource&) {
         for (int i = 0; i < 8; ++i) {
           // Starts at the top and goes clockwise. The dots fade from alpha 1 for i = 0 to about
           // 0.39 for i = 7, which reads as a trail when the picture turns.
           float a = static_cast<float>(i) * kPi / 4 - kPi / 2;
           V2 c{0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a)};
           p.icon([c](V2 q) { return circle(q, c, 0.075f); }, Rgba{1, 1, 1, 0.3f + 0.7f * static_cast<float>(8 - i) / 8});
         }
       }}},
      {"wheel_disc", {picture(true), [](Painter& p, const GlyphSource&) { wheel_disc(p); }}},
      {"wheel_pointer", {picture(), [](Painter& p, const GlyphSource&) { wheel_pointer(p); }}},
      {"shine_rays", {picture(true), [](Painter& p, const GlyphSource&) { shine_rays(p); }}},
      {"icon_energy", {picture(), [](Painter& p, const GlyphSource&) { energy_icon(p); }}},
      {"icon_video", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return std::min(box(q, {0.42f, 0.5f}, {0.25f, 0.19f}, 0.06f),
                                           polygon(q, {{0.64f, 0.5f}, {0.87f, 0.33f}, {0.87f, 0.67f}}) - 0.02f); });
         p.erase([](V2 q) { return polygon(q, {{0.35f, 0.41f}, {0.35f, 0.59f}, {0.50f, 0.5f}}) - 0.01f; });
       }}},
      {"icon_hand_tap", {picture(), [](Painter& p, const GlyphSource&) {
         auto hand = [](V2 q) {
           return std::min(std::min(capsule(q, {0.48f, 0.30f}, {0.48f, 0.60f}, 0.07f), box(q, {0.56f, 0.70f}, {0.17f, 0.16f}, 0.09f)),
                           capsule(q, {0.36f, 0.66f}, {0.30f, 0.55f}, 0.055f));
         };
         auto ripple = [](V2 q) { return std::min(arc(q, {0.48f, 0.28f}, 0.15f, 0.035f, 200, 140), arc(q, {0.48f, 0.28f}, 0.24f, 0.03f, 210, 120)); };
         // Inked edges: the hand shows on a white panel as on the scene.
         p.fill([&](V2 q) { return std::min(hand(q), ripple(q)) - 0.03f; }, kInk);
         // Hand and ripple were both widened by 0.03 for the ink, so it shows around each of them
         // as an edge.
         p.fill(hand, kWhite);
         p.fill(ripple, kWhite);
       }}},
      {"tab_active", {sliced(40, 8, true), nullptr, kOrange}},
      {"tab_idle", {sliced(40, 8, true), nullptr, Rgba{0.60f, 0.65f, 0.76f, 1}}},
      {"page_dot", {picture(true), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return circle(q, {0.5f, 0.5f}, 0.36f); });
       }}},
      {"page_dot_off", {picture(true), [](Painter& p, const GlyphSource&) {
         p.fill([](V2 q) { return circle(q, {0.5f, 0.5f}, 0.34f); }, Rgba{1, 1, 1, 0.45f});
       }}},
      {"icon_dance", {picture(), [](Painter& p, const GlyphSource&) {
         // Two beamed notes.
         auto head = [](V2 q, V2 c) { V2 d = q - c; V2 r{d.x * 0.8f + d.y * 0.6f, -d.x * 0.6f + d.y * 0.8f};
                                      // Turns the offset so that the ellipse is tilted, then
                                      // squeezes x by 1.3, which makes the note's head longer than
                                      // it is high.
                                      return len(V2{r.x / 1.3f, r.y}) - 0.085f; };
         p.icon([&](V2 q) {
           float d = std::min(head(q, {0.30f, 0.72f}), head(q, {0.66f, 0.64f}));
           d = std::min(d, box(q, {0.385f, 0.47f}, {0.028f, 0.25f}, 0.01f));
           d = std::min(d, box(q, {0.745f, 0.39f}, {0.028f, 0.25f}, 0.01f));
           // The beam's lower corners overlap the stems' tops, so the joined shape has no gap.
           d = std::min(d, polygon(q, {{0.357f, 0.20f}, {0.773f, 0.12f}, {0.773f, 0.23f}, {0.357f, 0.31f}}));
           return d;
         });
       }}},
      {"icon_shop", {picture(), [](Painter& p, const GlyphSource&) {
         // A shopping bag with its handle.
         p.icon([](V2 q) { return std::min(box(q, {0.5f, 0.62f}, {0.27f, 0.23f}, 0.05f),
                                           arc(q, {0.5f, 0.38f}, 0.14f, 0.06f, 180, 180)); });
         p.erase([](V2 q) { return std::min(circle(q, {0.38f, 0.52f}, 0.035f), circle(q, {0.62f, 0.52f}, 0.035f)); });
       }}},
      {"icon_shirt", {picture(), [](Painter& p, const GlyphSource&) {
         p.icon([](V2 q) { return polygon(q, {{0.30f, 0.18f}, {0.42f, 0.18f}, {0.5f, 0.26f}, {0.58f, 0.18f}, {0.70f, 0.18f},
                                              {0.90f, 0.36f}, {0.80f, 0.48f}, {0.72f, 0.42f}, {0.72f, 0.84f}, {0.28f, 0.84f},
                                              {0.28f, 0.42f}, {0.20f, 0.48f}, {0.10f, 0.36f}}) - 0.02f; });
       }}},
      {"swatch_shirt", {picture(), [](Painter& p, const GlyphSource&) {
         // White, to be tinted by the image's colour: a shirt with an ink edge and a soft fold.
         auto shirt = [](V2 q) { return polygon(q, {{0.30f, 0.16f}, {0.42f, 0.16f}, {0.5f, 0.25f}, {0.58f, 0.16f}, {0.70f, 0.16f},
                                                    {0.92f, 0.36f}, {0.81f, 0.49f}, {0.73f, 0.43f}, {0.73f, 0.86f}, {0.27f, 0.86f},
                                                    {0.27f, 0.43f}, {0.19f, 0.49f}, {0.08f, 0.36f}}) - 0.015f; };
         p.fill([&](V2 q) { return shirt(q - V2{0, 0.03f}); }, kIconShadow, 0.03f);
         // A grey shirt first, then one 0.03 smaller in near-white: the grey left showing is the
         // edge. Staying without colour lets a tint decide the final one.
         p.fill(shirt, Rgba{0.55f, 0.55f, 0.58f, 1});
         p.fill([&](V2 q) { return shirt(q) + 0.03f; }, VGrad{kWhite, Rgba{0.86f, 0.86f, 0.88f, 1}, 0.2f, 0.86f});
         p.fill([](V2 q) { return arc(q, {0.5f, 0.16f}, 0.085f, 0.03f, 0, 180); }, Rgba{0.62f, 0.62f, 0.66f, 1});
       }}},
      {"offer_double_diamonds", {picture(), [](Painter& p, const GlyphSource& g) { offer_card(p, Rgba{0.56f, 0.38f, 0.96f, 1}, diamond_icon, true, "x2", g); }}},
      {"offer_double_cash", {picture(), [](Painter& p, const GlyphSource& g) { offer_card(p, Rgba{0.26f, 0.72f, 0.40f, 1}, coin_icon, true, "x2", g); }}},
      {"offer_extra_life", {picture(), [](Painter& p, const GlyphSource& g) { offer_card(p, Rgba{1.0f, 0.45f, 0.52f, 1}, heart_icon, false, "+1", g); }}},
      {"countdown_ready", {picture(), [](Painter& p, const GlyphSource& g) { countdown(p, "READY", kWhite, Rgba{0.62f, 0.86f, 1.0f, 1}, g); }}},
      {"countdown_3", {picture(), [](Painter& p, const GlyphSource& g) { countdown(p, "3", Rgba{1.0f, 0.93f, 0.35f, 1}, Rgba{1.0f, 0.55f, 0.12f, 1}, g); }}},
      {"countdown_2", {picture(), [](Painter& p, const GlyphSource& g) { countdown(p, "2", Rgba{1.0f, 0.93f, 0.35f, 1}, Rgba{1.0f, 0.55f, 0.12f, 1}, g); }}},
      {"countdown_1", {picture(), [](Painter& p, const GlyphSource& g) { countdown(p, "1", Rgba{1.0f, 0.93f, 0.35f, 1}, Rgba{1.0f, 0.55f, 0.12f, 1}, g); }}},
      {"countdown_go", {picture(), [](Painter& p, const GlyphSource& g) { countdown(p, "GO!", Rgba{0.70f, 1.0f, 0.40f, 1}, Rgba{0.20f, 0.78f, 0.25f, 1}, g); }}},
  };
  return c;
}

}  // namespace

// An unknown name gives nullopt. The style is returned by value, so callers do not hold on to the
// catalogue.
std::optional<SpriteStyle> sprite_style(std::string_view name) {
  auto it = catalogue().find(name);
  if (it == catalogue().end()) return std::nullopt;
  return it->second.style;
}

// Collected once from the map, so the names come in sorted order.
const std::vector<std::string>& sprite_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (auto& [k, e] : catalogue()) v.push_back(k);
    return v;
  }();
  return names;
}

// An unknown name, or a sliced sprite, which has no paint function, yields a transparent bitmap of
// the size asked for, at least 1 by 1.
Bitmap paint_picture(std::string_view name, int w, int h, const GlyphSource& glyphs) {
  Painter p(w, h);
  auto it = catalogue().find(name);
  if (it != catalogue().end() && it->second.paint) it->second.paint(p, glyphs);
  return p.finish();
}

// Turns a style into whole pixels for a target of w by h. For a corner of 40, a shadow of 8 and a
// lip, at scale 1 on 300 by 100: lip 7, room 46.5, radius 40, blur 8, drop 4, margin 13.
SliceSpec slice_spec(const SpriteStyle& style, float scale, float w, float h) {
  SliceSpec s;
  const float shorter = std::max(0.0f, std::min(w, h));
  // The lip follows the element's shorter side and not `scale`: 7 percent of it, held to 1..24
  // pixels.
  s.lip = style.lip ? std::clamp(static_cast<int>(std::lround(shorter * 0.07f)), 1, 24) : 0;
  // The largest radius that fits: half the width, or half the height left above the lip. It stays
  // at zero for an empty or negative size.
  const float room = std::max(0.0f, std::min(w, h - static_cast<float>(s.lip)) * 0.5f);
  const float want = style.corner < 0 ? room : style.corner * scale;
  // Rounded down, so that two opposite corners together do not exceed the size.
  s.radius = static_cast<int>(std::floor(std::min(want, room)));
  // A shadow in the style keeps at least one pixel of blur and of drop, however small the scale.
  s.blur = style.shadow > 0 ? std::max(1, static_cast<int>(std::lround(style.shadow * scale))) : 0;
  s.drop = style.shadow > 0 ? std::max(1, static_cast<int>(std::lround(s.blur * 0.45f))) : 0;
  // Room around the shape for the shadow, which reaches blur + drop below it, plus one clear
  // pixel. The same margin is used on the four sides.
  s.margin = s.blur > 0 ? s.blur + s.drop + 1 : 0;
  if (style.ring > 0) s.ring = std::max(1, static_cast<int>(std::lround(style.ring * scale)));
  return s;
}

// Draws a bitmap that is borders plus a middle two pixels wide and high. The middle can be
// stretched to any size while corners, shadow and lip keep their shape.
SlicedSprite paint_sliced(std::string_view name, const SliceSpec& spec) {
  SlicedSprite out;
  out.spec = spec;
  const int m = spec.margin, r = spec.radius, lip = spec.lip;
  // A ring's borders hold all of its width (the stretched middle stays clear).
  out.left = out.right = out.top = m + std::max(r, spec.ring);
  // The lip lies under the lower corners, so the bottom border is taller by it.
  out.bottom = m + std::max(r, spec.ring) + lip;
  // With margin 13, radius 40 and lip 7, the borders are 53 on three sides and 60 below, so the
  // bitmap is 108 by 115.
  const int w = out.left + 2 + out.right, h = out.top + 2 + out.bottom;
  // White serves for a name that is not in the catalogue and for entries that set no face.
  Rgba face = kWhite;
  auto it = catalogue().find(name);
  if (it != catalogue().end()) face = it->second.face;
  Painter p(w, h);
  p.pixels();
  const float fm = static_cast<float>(m), fr = static_cast<float>(r), fl = static_cast<float>(lip);
  // The shape's own edges, with the margin outside them left to the shadow.
  const float x0 = fm, x1 = static_cast<float>(w) - fm, y0 = fm, y1 = static_cast<float>(h) - fm;
  const V2 half{(x1 - x0) * 0.5f, (y1 - y0) * 0.5f};
  const V2 c{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
  auto whole = [=](V2 q) { return box(q, c, half, fr); };
  if (spec.blur > 0)
    p.fill([&](V2 q) { return whole(q - V2{0, static_cast<float>(spec.drop)}); }, kDrop, static_cast<float>(spec.blur));
  if (spec.ring > 0) {
    const float fw = static_cast<float>(spec.ring);
    const V2 inner{std::max(0.0f, half.x - fw), std::max(0.0f, half.y - fw)};
    // The larger of the outer distance and the negated inner one keeps what is inside the first
    // and outside the second: a band. The inner corner radius is smaller by the band's width, so
    // the width stays even around the corners; it stops at zero for a band thicker than the
    // radius.
    p.fill([=](V2 q) { return std::max(whole(q), -box(q, c, inner, std::max(0.0f, fr - fw))); }, face);
  } else if (lip > 0) {
    p.fill(whole, shade(face, 0.74f));
    // Shortened by the lip and raised by half of it, so its top meets the darker shape's top. The
    // face is still two pixels taller than twice the radius, so its corners fit.
    p.fill([=](V2 q) { return box(q, {c.x, c.y - fl * 0.5f}, {half.x, half.y - fl * 0.5f}, fr); }, face);
  } else {
    p.fill(whole, face);
  }
  out.bitmap = p.finish();
  return out;
}

}  // namespace backend
