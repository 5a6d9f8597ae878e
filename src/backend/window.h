// The game window: an SDL2 window with an OpenGL 3.3 core context (OpenGL ES 3.0 where
// desktop GL is missing), its input turned into engine events, and the back buffer's pixels
// for screenshots. Nothing of SDL or GL shows through this header. HOPRUSH_GL=es in the
// environment asks for OpenGL ES alone (the phones' path, tried on a desktop).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace backend {

struct WindowConfig {
  int width = 540, height = 960;  // portrait, like a phone
  bool fullscreen = false;
  bool vsync = true;
  bool multisample = true;  // 4× antialiasing when the driver offers it
  std::string title = "Hop Rush";
};

// What the window reports from one poll, in the order it happened.
struct WindowEvent {
  enum Kind { Quit, Pointer, Key, Resized, FocusLost, FocusGained, Pad } kind = Quit;
  eng::PointerEvent pointer{eng::PointerEvent::Move, 0, 0};  // Pointer: window pixels, origin top left
  std::string key;                                          // Key: "Space", "Escape", "G", ...
  int width = 0, height = 0;                                // Resized: the new window size
  eng::PadEvent pad{eng::PadEvent::Added, "", 0};           // Pad: a button, an axis, plugged in or out
};


class Window {
 public:
  // Opens the window and its GL context. Null with `err` set when it cannot; `no_display`
  // tells that there is no display to open a window on at all.
  static std::unique_ptr<Window> open(const WindowConfig& cfg, std::string& err, bool& no_display);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Every event since the last poll. F11 switches full screen here and is not reported. Game
  // pads are opened as they are plugged in (those already there count as plugged in at the
  // first poll) and closed as they are pulled out; every pad's buttons and axes are reported
  // alike, and "removed" only when the last pad goes.
  std::vector<WindowEvent> poll();
  void swap();
  void set_fullscreen(bool on);
  bool fullscreen() const;
  // Asks for a window of w × h pixels (leaving full screen first).
  void set_size(int w, int h);

  int width() const;             // window size, the pointer's coordinates
  int height() const;
  int drawable_width() const;    // GL pixels (larger on high-density screens)
  int drawable_height() const;
  bool gles() const;             // the context is OpenGL ES
  std::string gl_description() const;  // version and renderer, for the log

  // The back buffer as RGBA rows from the top (call after drawing, before swap).
  void read_pixels(std::vector<uint8_t>& rgba, int& w, int& h) const;
  // Draws with `draw(w, h)` into an offscreen target of w × h pixels and reads it back as
  // RGBA rows from the top; false with `err` when the GL cannot make such a target.
  bool render_offscreen(int w, int h, const std::function<void(int, int)>& draw, std::vector<uint8_t>& rgba,
                        std::string& err) const;
  // Opens a web address in the system's browser.
  void open_url(const std::string& url) const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace backend
