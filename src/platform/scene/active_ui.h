// The active scene's UI as the engine's input step, the scripts and the window reach it:
// its shown canvases, hit testing, finding a UI object by name, and the input wiring.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/ui_pointer.h"

namespace eng {

class Engine;

// The active scene's shown root canvases, bottom first (its UI world's list).
std::vector<Canvas*> shown_canvases(Engine& engine);

// The screen less its safe-area insets, and that less the banner strips shown now (screen
// pixels, y down): where the engine's own overlays and the canvases are laid out.
UiRect safe_screen_rect(Engine& engine);
float banner_strip_height(Engine& engine);
UiRect ui_rect_below_banners(Engine& engine);

// The top-most shown raycast target at screen point (x, y) in the active scene.
UiHit ui_hit_test(Engine& engine, float x, float y);

// The centre (screen pixels) of the top-most shown UI object called `name`: an object's name,
// or a path "A/B/C" of names matching the end of the object's path.
std::optional<std::pair<float, float>> locate_ui(Engine& engine, const std::string& name);

// A key at the input step: clicks the top-most shown, interactable button whose key it is.
// True when one was clicked.
bool press_ui_key(Engine& engine, const std::string& key);

// Sets engine.ui_dispatch and ui_key_dispatch so that the frame's input step runs the UI
// controls.
void install_ui(Engine& engine);

}  // namespace eng
