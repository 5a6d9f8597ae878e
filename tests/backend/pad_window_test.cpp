// The window's game pads, on SDL's virtual pad: plugged in while the window is open it is
// reported (and opened), its buttons and axes come by their game-controller names, and pulled
// out it is reported gone. Needs a display (the CI runs it under xvfb-run).
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "backend/window.h"
#include "support/program.h"

namespace {

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// The window opens on an X server of the test's own (the test runs again in a child under
// xvfb-run): mapped on a shared one it could take the focus from another test's window,
// which would pause that one's run.
bool in_own_display() { return std::getenv("HOPRUSH_TEST_OWN_DISPLAY") != nullptr; }

// Polls until `want` events of the pad have come (or `ms` have gone).
std::vector<eng::PadEvent> pad_events(backend::Window& w, size_t want, int ms = 1000) {
  std::vector<eng::PadEvent> out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < want && std::chrono::steady_clock::now() < until) {
    for (auto& e : w.poll())
      if (e.kind == backend::WindowEvent::Pad) out.push_back(e.pad);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

TEST(PadWindow, APadPluggedInMidRunIsReadAndOnePulledOutIsReported) {
  if (!in_own_display()) {
    if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
    const std::string cmd =
        "HOPRUSH_TEST_OWN_DISPLAY=1 LIBGL_ALWAYS_SOFTWARE=1 " + test::own_x_server() + " /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter=PadWindow.* >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the test failed on its own display: run " << cmd;
    return;
  }
  ASSERT_TRUE(have_display());
  std::string err;
  bool no_display = false;
  backend::WindowConfig cfg;
  cfg.width = 270;
  cfg.height = 480;
  auto w = backend::Window::open(cfg, err, no_display);
  ASSERT_TRUE(w) << err;
  pad_events(*w, 1, 50);  // whatever was there at start

  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "test pad";
  const int index = SDL_JoystickAttachVirtualEx(&d);
  ASSERT_GE(index, 0) << SDL_GetError();
  auto added = pad_events(*w, 1);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].kind, eng::PadEvent::Added);

  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr) << "the window did not open the pad";
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  auto moved = pad_events(*w, 3);
  ASSERT_EQ(moved.size(), 3u);
  bool a = false, shoulder = false, trigger = false;
  for (auto& e : moved) {
    if (e.kind == eng::PadEvent::ButtonDown && e.name == "a") a = true;
    if (e.kind == eng::PadEvent::ButtonDown && e.name == "leftshoulder") shoulder = true;
    if (e.kind == eng::PadEvent::Axis && e.name == "righttrigger" && e.value > 0.99f) trigger = true;
  }
  EXPECT_TRUE(a);
  EXPECT_TRUE(shoulder);
  EXPECT_TRUE(trigger);

  SDL_JoystickDetachVirtual(index);
  auto removed = pad_events(*w, 1);
  ASSERT_FALSE(removed.empty());
  EXPECT_EQ(removed.back().kind, eng::PadEvent::Removed);
}

}  // namespace
#endif
