// The simulated ad networks on screen: a shown interstitial or video covers the screen as a
// plainly labelled test ad (which network and placement, its count-down, a close button),
// and a shown banner is a strip at the top. The pieces are laid out here, in the engine's
// screen pixels, for the UI renderer to draw after the game's UI and for the window to route
// the pointer to while they are shown. Draws nothing itself; reads the engine's simulation.
#pragma once
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/object/math.h"

namespace eng {
class Engine;
}

namespace backend {

struct OverlayPiece {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // screen pixels, origin top left
  std::string sprite;                    // a box when set
  eng::Vec3 color{1, 1, 1};
  float alpha = 1;
  std::string text;                      // a centred label when set
  float font_px = 0;
};

struct AdOverlay {
  std::vector<OverlayPiece> pieces;  // in drawing order
  bool covers_screen = false;        // a full-screen ad is shown
  OverlayPiece card;                 // the ad itself (when covers_screen): a tap opens it
  OverlayPiece close;                // its close button
  std::vector<OverlayPiece> banners; // the banner strips, top down
};

// What the ads put on a screen of `engine`'s size now.
AdOverlay ad_overlay(eng::Engine& engine);

// Drawn the same way, over the game and under the ads: while progress cannot be saved (a full
// disk, a store of a newer game, a browser's storage that refuses), a strip along the bottom
// of the screen that says so. It takes no input. Empty while progress saves.
std::vector<OverlayPiece> saving_notice(eng::Engine& engine);

// A message that stands in for the game (it cannot start): a panel in the middle of a dimmed
// screen of w × h pixels, its heading, its lines, and how to close it.
std::vector<OverlayPiece> start_refused_notice(float w, float h, const std::string& heading,
                                               const std::vector<std::string>& lines);

// The pointer while the ads are shown: true when the event is theirs (a full-screen ad takes
// every event, a release on its close button closes it, one on the ad opens it; a banner takes the events on its
// strip, a release there taps it). False: the game's.
bool ad_overlay_pointer(eng::Engine& engine, const eng::PointerEvent& e);
// The same decision without acting on it: "" for the game's event, else the script command
// that does what the event does to the ads ("ad close", "ad tap", "ad banner"), or "-" for an
// event the ads take without doing anything.
std::string ad_overlay_command(eng::Engine& engine, const eng::PointerEvent& e);

}  // namespace backend
