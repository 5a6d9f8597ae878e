#include "backend/window.h"

#include "backend/framebuffer.h"
#include "backend/gl_info.h"

#include <SDL.h>
#include "backend/gl.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdlib>
#include <cstring>

namespace backend {

namespace {

// One set of context settings for open to try; samples 0 asks for no multisample buffer.
struct ContextTry {
  int profile, major, minor, samples;
};

}  // namespace

struct Window::Impl {
  SDL_Window* win = nullptr;
  SDL_GLContext ctx = nullptr;
  bool gles = false;
  bool fullscreen = false;
  SDL_Rect windowed{0, 0, 0, 0};  // place and size to return to from full screen
  SDL_FingerID finger = 0;
  bool finger_down = false;
  bool pads_ready = false;                     // the game-controller subsystem is up
  std::map<SDL_JoystickID, SDL_GameController*> pads;  // open pads by instance id

  ~Impl() {
    for (auto& [id, pad] : pads) SDL_GameControllerClose(pad);
    if (pads_ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (ctx) SDL_GL_DeleteContext(ctx);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const WindowConfig& cfg, std::string& err, bool& no_display) {
  no_display = false;
  // A finger also moves SDL's mouse; the window reads fingers itself.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL falls back to drawing off screen when it finds no display; a window nobody sees
  // is no game. A driver named in SDL_VIDEODRIVER (a console's kmsdrm, say) is taken as is.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  bool explicit_driver = chosen && *chosen;
#ifdef __linux__
  auto set = [](const char* v) { const char* e = std::getenv(v); return e && *e; };
  if (!explicit_driver && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    no_display = true;
    err = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    no_display = true;
    err = SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!explicit_driver && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    no_display = true;
    err = std::string("only SDL's \"") + driver + "\" video driver is available";
    return nullptr;
  }
  // A window no bigger than the display can take (its usable area), in the shape asked for:
  // a size beyond it would only cost memory for pixels nobody sees.
  int width = cfg.width, height = cfg.height;
  if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
                       (width > usable.w || height > usable.h)) {
    const double k = std::min(static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height);
    width = std::max(1, static_cast<int>(width * k));
    height = std::max(1, static_cast<int>(height * k));
  }
  auto impl = std::make_unique<Impl>();
  // Desktop GL 3.3 core first (with antialiasing, then without), OpenGL ES 3.0 last.
  // HOPRUSH_GL=es asks for ES alone: the phones' path, tried on a desktop.
  const char* want = std::getenv("HOPRUSH_GL");
  bool es_only = want && std::strcmp(want, "es") == 0;
#ifdef __EMSCRIPTEN__
  es_only = true;  // WebGL 2 is OpenGL ES 3.0
#endif
  // A software rasteriser pays dearly for a multisampled context (Mesa's: about 150 ms at start
  // and a fifth of the frame rate): where the GL will be a software one, draw without it.
  const bool multisample = cfg.multisample && !software_gl_expected();
  std::vector<ContextTry> tries;
  if (!es_only) {
    if (multisample) tries.push_back({SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, 4});
    tries.push_back({SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, 0});
  }
  if (multisample) tries.push_back({SDL_GL_CONTEXT_PROFILE_ES, 3, 0, 4});
  tries.push_back({SDL_GL_CONTEXT_PROFILE_ES, 3, 0, 0});
  std::string why;
  for (const auto& t : tries) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, t.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, t.samples);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    impl->win = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                 height, flags);
    if (!impl->win) {
      why = SDL_GetError();
      continue;
    }
    impl->ctx = SDL_GL_CreateContext(impl->win);
    if (impl->ctx) {
      impl->gles = t.profile == SDL_GL_CONTEXT_PROFILE_ES;
      break;
    }
    why = SDL_GetError();
    SDL_DestroyWindow(impl->win);
    impl->win = nullptr;
  }
  if (!impl->ctx) {
    err = "no OpenGL 3.3 or OpenGL ES 3.0 context could be made: " + why;
    return nullptr;
  }
  // Late swaps tear rather than halve the frame rate where adaptive sync exists.
  if (cfg.vsync) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  if (!impl->gles) glEnable(GL_MULTISAMPLE);
  // Game pads: plugged-in ones arrive as "device added" events at the first poll. A machine
  // without the subsystem plays on without pads.
  impl->pads_ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  std::unique_ptr<Window> window(new Window(std::move(impl)));
  if (cfg.fullscreen) window->set_fullscreen(true);
  return window;
}

std::vector<WindowEvent> Window::poll() {
  std::vector<WindowEvent> out;
  SDL_Event e;
  auto pointer = [&](eng::PointerEvent::Kind k, float x, float y) {
    WindowEvent w;
    w.kind = WindowEvent::Pointer;
    w.pointer = {k, x, y};
    out.push_back(w);
  };
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.push_back({});
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          WindowEvent w;
          w.kind = WindowEvent::Resized;
          w.width = e.window.data1;
          w.height = e.window.data2;
          out.push_back(w);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                   e.window.event == SDL_WINDOWEVENT_HIDDEN) {
          WindowEvent w;
          w.kind = WindowEvent::FocusLost;
          out.push_back(w);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
                   e.window.event == SDL_WINDOWEVENT_SHOWN) {
          WindowEvent w;
          w.kind = WindowEvent::FocusGained;
          out.push_back(w);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.type == SDL_MOUSEBUTTONDOWN ? eng::PointerEvent::Down : eng::PointerEvent::Up,
                static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer(eng::PointerEvent::Move, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // The first finger down is the pointer until it lifts; other fingers are ignored.
        auto& t = e.tfinger;
        float x = t.x * static_cast<float>(width()), y = t.y * static_cast<float>(height());
        if (e.type == SDL_FINGERDOWN && !impl_->finger_down) {
          impl_->finger_down = true;
          impl_->finger = t.fingerId;
          pointer(eng::PointerEvent::Down, x, y);
        } else if (impl_->finger_down && t.fingerId == impl_->finger) {
          if (e.type == SDL_FINGERMOTION) pointer(eng::PointerEvent::Move, x, y);
          if (e.type == SDL_FINGERUP) {
            impl_->finger_down = false;
            pointer(eng::PointerEvent::Up, x, y);
          }
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);  // a device index here
        if (!pad) break;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (impl_->pads.count(id)) {
          SDL_GameControllerClose(pad);  // already open (reported twice at start)
          break;
        }
        impl_->pads[id] = pad;
        WindowEvent w;
        w.kind = WindowEvent::Pad;
        w.pad = {eng::PadEvent::Added, "", 0};
        out.push_back(w);
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = impl_->pads.find(e.cdevice.which);  // an instance id here
        if (it == impl_->pads.end()) break;
        SDL_GameControllerClose(it->second);
        impl_->pads.erase(it);
        if (!impl_->pads.empty()) break;  // another pad still plays
        WindowEvent w;
        w.kind = WindowEvent::Pad;
        w.pad = {eng::PadEvent::Removed, "", 0};
        out.push_back(w);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
        if (!name || !eng::is_pad_button(name)) break;
        WindowEvent w;
        w.kind = WindowEvent::Pad;
        w.pad = {e.type == SDL_CONTROLLERBUTTONDOWN ? eng::PadEvent::ButtonDown : eng::PadEvent::ButtonUp, name, 0};
        out.push_back(w);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
        if (!name || !eng::is_pad_axis(name)) break;
        WindowEvent w;
        w.kind = WindowEvent::Pad;
        w.pad = {eng::PadEvent::Axis, name, std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f)};
        out.push_back(w);
        break;
      }
      case SDL_KEYDOWN: {
        if (e.key.repeat) break;
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_F11) {
          set_fullscreen(!impl_->fullscreen);
          break;
        }
        const char* name = SDL_GetKeyName(k);  // "Space", "Escape", "G", "Return", ...
        if (!name || !*name) break;
        WindowEvent w;
        w.kind = WindowEvent::Key;
        w.key = name;
        out.push_back(w);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

void Window::swap() { SDL_GL_SwapWindow(impl_->win); }

void Window::set_fullscreen(bool on) {
  // Full screen is a borderless window the size of its display, placed over it: that needs no
  // window manager (the window system's own full-screen state does nothing without one), and
  // a window manager treats such a window as full screen too. Off again, the window gets its
  // place, size and border back.
  if (on == impl_->fullscreen) return;
  SDL_Window* w = impl_->win;
  if (on) {
    int display = SDL_GetWindowDisplayIndex(w);
    SDL_Rect bounds;
    // Without a display to fill, the window and the flag stay as they were, so a later call can
    // try again.
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    // Saved before the border, place and size change, or there would be nothing to return to.
    SDL_GetWindowPosition(w, &impl_->windowed.x, &impl_->windowed.y);
    SDL_GetWindowSize(w, &impl_->windowed.w, &impl_->windowed.h);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, bounds.x, bounds.y);
    SDL_SetWindowSize(w, bounds.w, bounds.h);
    SDL_RaiseWindow(w);
  } else {
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, impl_->windowed.w, impl_->windowed.h);
    SDL_SetWindowPosition(w, impl_->windowed.x, impl_->windowed.y);
  }
  impl_->fullscreen = on;
}

bool Window::fullscreen() const { return impl_->fullscreen; }

void Window::set_size(int w, int h) {
  // Leaving full screen restores the saved size, so it has to come before the new size is set, not
  // after.
  if (impl_->fullscreen) set_fullscreen(false);
  SDL_SetWindowSize(impl_->win, w, h);
}

// Asked of SDL on each call, so no stored size can go stale after a resize.
int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->win, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->win, &w, &h);
  return h;
}

// On a display with a scale of 2, a window 540 wide can have 1080 GL pixels here. Use this for GL
// work and width() for pointer positions.
int Window::drawable_width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->win, &w, &h);
  return w;
}

int Window::drawable_height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->win, &w, &h);
  return h;
}

bool Window::gles() const { return impl_->gles; }

std::string Window::gl_description() const {
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    // glGetString returns null on an error, and a std::string must not be built from null.
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  int samples = 0;
  // Asks for the sample count the context really has, which may differ from the one requested.
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  const char* driver = SDL_GetCurrentVideoDriver();
  return str(GL_VERSION) + " on " + gl_renderer_name() + ", " + std::to_string(samples) + "x antialiasing, SDL video " +
         (driver ? driver : "?");
}

// w and h come back in GL pixels, so the picture can be larger than the window size.
void Window::read_pixels(std::vector<uint8_t>& rgba, int& w, int& h) const {
  w = drawable_width();
  h = drawable_height();
  read_rgba(w, h, rgba);
}

bool Window::render_offscreen(int w, int h, const std::function<void(int, int)>& draw, std::vector<uint8_t>& rgba,
                              std::string& err) const {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  // If the query fails, max_size stays 0 and every size is refused.
  if (w <= 0 || h <= 0 || w > max_size || h > max_size) {
    err = "an offscreen picture of " + std::to_string(w) + "x" + std::to_string(h) + " is beyond this GL's limit of " +
          std::to_string(max_size);
    return false;
  }
  Framebuffer target;
  if (!target.resize(w, h)) {
    // Puts the window's own framebuffer back, whatever the failed resize left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    err = "the offscreen framebuffer is incomplete";
    return false;
  }
  draw(w, h);
  // The callback may have bound another framebuffer, so the target is bound again before its
  // pixels are read.
  target.bind();
  read_rgba(w, h, rgba);
  // Later drawing goes to the window again. A caller that had another framebuffer bound must bind
  // it anew.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void Window::open_url(const std::string& url) const { SDL_OpenURL(url.c_str()); }

}  // namespace backend
