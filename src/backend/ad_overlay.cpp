/*
 * Turns the ad simulation's state, a saving problem or a start failure into flat lists of boxes
 * and centred labels, and turns pointer events into actions on the ads. Each layout derives a
 * scale `u` from a 1080 × 1920 reference and places its pieces in multiples of it, and list order
 * is drawing order. ad_overlay() also returns the rectangles that react to the pointer.
 * ad_overlay_command() rebuilds that layout for each event and hit-tests it, and
 * ad_overlay_pointer() carries out the resulting command. No layout is kept between calls, so hit
 * areas follow the engine's current state.
 */
#include "backend/ad_overlay.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/canvas.h"

namespace backend {

namespace {

// The hub's colours: its panels, dark text and muted grey.
const eng::Vec3 kPanel{0.98f, 0.97f, 0.95f};
const eng::Vec3 kInk{0.17f, 0.19f, 0.27f};
const eng::Vec3 kMuted{0.42f, 0.44f, 0.52f};
const eng::Vec3 kDim{0.07f, 0.09f, 0.16f};
const eng::Vec3 kOrange{0.98f, 0.6f, 0.2f};
const eng::Vec3 kClose{0.36f, 0.42f, 0.58f};
const eng::Vec3 kWhite{1, 1, 1};
const eng::Vec3 kNoticeDetail{0.80f, 0.83f, 0.90f};

// Converts a centre and size to corners: cx = 540 and w = 960 give x0 = 60 and x1 = 1020.
OverlayPiece box(float cx, float cy, float w, float h, const char* sprite, eng::Vec3 c, float alpha = 1) {
  OverlayPiece p;
  p.x0 = cx - w / 2;
  p.x1 = cx + w / 2;
  p.y0 = cy - h / 2;
  p.y1 = cy + h / 2;
  p.sprite = sprite;
  p.color = c;
  p.alpha = alpha;
  return p;
}

// Reuses box() for the rectangle but leaves the sprite empty, since a set sprite marks a piece as
// a box.
OverlayPiece label(float cx, float cy, float w, float h, std::string text, float px, eng::Vec3 c) {
  OverlayPiece p = box(cx, cy, w, h, "", c);
  p.sprite.clear();
  p.text = std::move(text);
  p.font_px = px;
  return p;
}

// Every name other than "primary" gets the second label, the empty one included.
std::string network_name(const std::string& n) { return n == "primary" ? "Primary network" : "Second network"; }

std::string kind_name(const std::string& k) {
  if (k == "interstitial") return "Interstitial";
  if (k == "rewarded video") return "Rewarded video";
  return "Video";
}

// Edges count as inside, so a point on a shared edge belongs to both pieces and the order of the
// tests decides.
bool inside(const OverlayPiece& p, float x, float y) { return x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1; }

}  // namespace

AdOverlay ad_overlay(eng::Engine& engine) {
  AdOverlay out;
  auto& sim = engine.ad_simulation();
  const float w = static_cast<float>(engine.device().screen_width);
  const float h = static_cast<float>(engine.device().screen_height);
  if (w <= 0 || h <= 0) return out;
  // Laid out inside the safe area, at the scale the game's UI has there.
  const eng::UiRect safe = eng::safe_screen_rect(engine);
  // The smaller ratio wins, so the reference layout fits both ways: a 540 × 1200 safe area gives
  // min(0.5, 0.625) = 0.5.
  const float u = std::min(safe.width() / 1080.0f, safe.height() / 1920.0f);  // pixels per layout unit
  const float sx0 = safe.x0, sw = safe.width();

  // Banners: strips across the top of the safe area, one under the other (the game's UI is
  // laid out below them); the strip's colour reaches the screen's edges.
  float top = safe.y0;
  for (const auto& b : sim.banners()) {
    const float bh = eng::banner_strip_height(engine);
    OverlayPiece strip = box(w / 2, top + bh / 2, w, bh, "panel_plain", kPanel);
    // Fills the gap above the safe area once, for the first banner, while `top` is still at its
    // starting value. This filler stays out of `banners`, so it takes no pointer events.
    if (top == safe.y0 && safe.y0 > 0) out.pieces.push_back(box(w / 2, safe.y0 / 2, w, safe.y0, "panel_plain", kPanel));
    out.pieces.push_back(strip);
    out.pieces.push_back(box(sx0 + 150 * u, top + bh / 2, 220 * u, 90 * u, "button_rounded", kOrange));
    out.pieces.push_back(label(sx0 + 150 * u, top + bh / 2, 220 * u, 90 * u, "Test ad", 40 * u, kWhite));
    // The centre offset and width put the text between sx0 + 260u, where the badge ends, and 40u
    // short of the safe area's right edge.
    out.pieces.push_back(label(sx0 + sw / 2 + 110 * u, top + bh / 2 - 24 * u, sw - 300 * u, 50 * u,
                               network_name(b.network) + " banner", 40 * u, kInk));
    out.pieces.push_back(
        label(sx0 + sw / 2 + 110 * u, top + bh / 2 + 28 * u, sw - 300 * u, 44 * u, b.placement, 32 * u, kMuted));
    out.banners.push_back(strip);
    top += bh;
  }

  const eng::ads::OnScreenAd* ad = sim.on_screen();
  // Without a full-screen ad, `card` and `close` stay empty rectangles, so callers must check
  // `covers_screen` before using them.
  if (!ad) return out;
  out.covers_screen = true;
  const float cx = safe.center_x(), cy = safe.center_y();
  // Added after the banners, so it dims them too, and it spans the whole screen rather than just
  // the safe area.
  out.pieces.push_back(box(w / 2, h / 2, w, h, "panel_plain", kDim, 0.97f));
  out.card = box(cx, cy, 960 * u, 1080 * u, "panel_rounded", kPanel);
  out.pieces.push_back(out.card);
  out.pieces.push_back(label(cx, cy - 410 * u, 800 * u, 130 * u, "Test ad", 104 * u, kInk));
  out.pieces.push_back(label(cx, cy - 290 * u, 800 * u, 80 * u, kind_name(ad->kind), 58 * u, kInk));
  out.pieces.push_back(label(cx, cy - 215 * u, 800 * u, 60 * u, network_name(ad->network), 44 * u, kMuted));
  out.pieces.push_back(label(cx, cy - 160 * u, 800 * u, 56 * u, ad->placement, 38 * u, kMuted));
  // Rounds up so that a started second still shows: 2.4 left reads 3. The small subtraction keeps
  // a float error such as 3.0000001 from reading 4.
  const int secs = static_cast<int>(std::ceil(sim.seconds_left() - 1e-6));
  out.pieces.push_back(box(cx, cy + 30 * u, 260 * u, 260 * u, "button_round", kOrange));
  out.pieces.push_back(label(cx, cy + 30 * u, 260 * u, 200 * u, std::to_string(std::max(secs, 0)), 130 * u, kWhite));
  out.close = box(cx, cy + 290 * u, 520 * u, 150 * u, "button_rounded", kClose);
  out.pieces.push_back(out.close);
  out.pieces.push_back(label(cx, cy + 290 * u, 520 * u, 150 * u, "Close", 62 * u, kWhite));
  // Only a rewarded video pays anything: the others name no reward.
  out.pieces.push_back(label(cx, cy + 420 * u, 880 * u, 60 * u,
                            ad->kind == "rewarded video" ? "Closing before the end skips the reward"
                                                         : "It closes by itself when the count-down ends",
                            32 * u, kMuted));
  return out;
}

std::vector<OverlayPiece> saving_notice(eng::Engine& engine) {
  std::vector<OverlayPiece> out;
  std::string problem = engine.prefs().saving_problem();
  // The preferences' own problem takes precedence; the device's is shown only when there is none.
  if (problem.empty()) problem = engine.device().storage_problem;
  const float w = static_cast<float>(engine.device().screen_width);
  const float h = static_cast<float>(engine.device().screen_height);
  if (problem.empty() || w <= 0 || h <= 0) return out;
  const eng::UiRect safe = eng::safe_screen_rect(engine);
  const float u = std::min(safe.width() / 1080.0f, safe.height() / 1920.0f);
  const size_t br = problem.find('\n');
  // The first line break splits heading from detail. Without one, `br` is npos and substr takes
  // the whole text as the heading.
  const std::string heading = problem.substr(0, br);
  const std::string detail = br == std::string::npos ? std::string() : problem.substr(br + 1);
  // Under the controls at the bottom, centred, clear of the corner where the page keeps its
  // button.
  const float sh = 100 * u, cy = safe.y1 - 12 * u - sh / 2;
  const float x0 = safe.x0 + 110 * u, x1 = safe.x1 - 110 * u;
  out.push_back(box((x0 + x1) / 2, cy, x1 - x0, sh, "panel_rounded", kInk, 0.92f));
  const float badge = 64 * u, bx = x0 + 14 * u + badge / 2;
  out.push_back(box(bx, cy, badge, badge, "button_round", kOrange));
  out.push_back(label(bx, cy, badge, badge, "!", 46 * u, kWhite));
  // Text fills what the badge leaves. With u = 1 and a safe area from 0 to 1080, the strip runs
  // 110 to 970, the badge ends at 188, and the text starts at 202 and is 754 wide.
  const float tx0 = bx + badge / 2 + 14 * u, tw = x1 - 14 * u - tx0;
  if (detail.empty()) {
    out.push_back(label(tx0 + tw / 2, cy, tw, sh, heading, 30 * u, kWhite));
  } else {
    out.push_back(label(tx0 + tw / 2, cy - 20 * u, tw, 40 * u, heading, 30 * u, kWhite));
    out.push_back(label(tx0 + tw / 2, cy + 22 * u, tw, 36 * u, detail, 26 * u, kNoticeDetail));
  }
  return out;
}

std::vector<OverlayPiece> start_refused_notice(float w, float h, const std::string& heading,
                                               const std::vector<std::string>& lines) {
  std::vector<OverlayPiece> out;
  if (w <= 0 || h <= 0) return out;
  // Scales by the full size passed in, as there is no engine here to ask for a safe area.
  const float u = std::min(w / 1080.0f, h / 1920.0f);
  const float cx = w / 2, cy = h / 2;
  const float line_h = 64 * u;
  // The panel grows by one row per line: two lines give 420u + 128u = 548u. The fixed 420u holds
  // the badge, the heading and the closing hint.
  const float ph = 420 * u + line_h * static_cast<float>(lines.size());
  out.push_back(box(cx, cy, w, h, "panel_plain", kDim, 0.97f));
  out.push_back(box(cx, cy, 960 * u, ph, "panel_rounded", kPanel));
  float y = cy - ph / 2 + 110 * u;
  out.push_back(box(cx, y, 120 * u, 120 * u, "button_round", kOrange));
  out.push_back(label(cx, y, 120 * u, 120 * u, "!", 84 * u, kWhite));
  y += 130 * u;
  out.push_back(label(cx, y, 900 * u, 80 * u, heading, 54 * u, kInk));
  y += 60 * u;
  for (const auto& line : lines) {
    // `y` is advanced first and the label centred half a row back, so the rows start 300u below
    // the panel's top and end 25u above the hint's box.
    y += line_h;
    out.push_back(label(cx, y - line_h / 2, 900 * u, line_h, line, 38 * u, kMuted));
  }
  out.push_back(label(cx, cy + ph / 2 - 70 * u, 900 * u, 50 * u, "Press any key or tap to close", 34 * u, kClose));
  return out;
}

std::string ad_overlay_command(eng::Engine& engine, const eng::PointerEvent& e) {
  AdOverlay o = ad_overlay(engine);
  if (o.covers_screen) {
    if (e.kind == eng::PointerEvent::Up) {
      // The close button lies within the card, so it must be tested first; otherwise its releases
      // would count as taps on the ad.
      if (inside(o.close, e.x, e.y)) return "ad close";
      if (inside(o.card, e.x, e.y)) return "ad tap";
    }
    // Presses, moves and releases outside the card are swallowed here, so they reach neither a
    // banner underneath nor the game.
    return "-";
  }
  for (const auto& b : o.banners)
    if (inside(b, e.x, e.y)) return e.kind == eng::PointerEvent::Up ? "ad banner" : "-";
  return "";
}

bool ad_overlay_pointer(eng::Engine& engine, const eng::PointerEvent& e) {
  // Decided before acting, because closing or tapping may change the state the layout is built
  // from.
  const std::string c = ad_overlay_command(engine, e);
  auto& ads = engine.ad_simulation();
  if (c == "ad close") ads.close_on_screen();
  else if (c == "ad tap") ads.tap_on_screen();
  else if (c == "ad banner") ads.tap_banner();
  // "-" matches no branch above yet is not empty, so the event is still reported as taken.
  return !c.empty();
}

}  // namespace backend
