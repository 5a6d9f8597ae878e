// What the device offers the game beyond input: the runtime platform it believes it runs on,
// links, quitting, the screen's size and its capture. Filled by the window or the headless
// program; the engine hands it to the game.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace eng {

// The mobile platform the game believes it runs on (the desktop build stands in for a phone).
enum class RuntimePlatform { Android, IPhonePlayer, Other };
// "android", "ios", "other"; nullopt for anything else.
std::optional<RuntimePlatform> parse_runtime_platform(const std::string& text);

// Platform services that differ between the window and headless runs.
struct DeviceServices {
  RuntimePlatform platform = RuntimePlatform::Android;
  std::function<void(const std::string&)> open_link;  // opens a web address
  std::function<void()> quit;
  // Asks for a screen size in pixels (a window size on the desktop); unset where there is
  // no screen. The size the screen then has is in screen_width and screen_height.
  std::function<void(int w, int h, bool fullscreen)> set_resolution;
  // Renders what the screen shows at `scale` times its size in each direction into the file
  // `name` under DATA_DIR/screenshots/; false with `why` when it cannot (no screen headless).
  std::function<bool(const std::string& name, int scale, std::string& why)> capture_screen;
  int screen_width = 1080, screen_height = 1920;
  // The edges of the screen that a notch, rounded corners or a system bar cover, in pixels of
  // the screen: the UI is laid out inside what they leave (backdrops marked fullBleed still
  // reach the screen's edges).
  struct SafeArea {
    int top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const SafeArea&) const = default;
  } safe_area;
  // The player asked for less motion (the desktop's --reduced-motion, the page's
  // prefers-reduced-motion): the cues calm down, the game plays the same.
  bool reduced_motion = false;
  // What keeps the device's own storage from keeping the game's files, in the store's
  // saving_problem() form (a heading, a line break, what it means); "" while it keeps them.
  // The page sets it when the browser's IndexedDB refuses or loses the saved progress.
  std::string storage_problem;
};

}  // namespace eng
