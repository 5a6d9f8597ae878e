// The screenshot key.
#include "screens/take_screenshot.h"

#include "core/keys.h"
#include "platform/scene/engine.h"

// On a press of G, asks the device for a 640 by 1136 window, builds a file name from the screen
// size and the stored counter, and has the device write the picture. The device functions are
// optional, so each is tested before its call.
void takeScreenShot::on_frame() {
  auto& e = engine();
  if (!e.input().key_pressed("G")) return;
  e.log().info("DDDDDDDDDDDDDD");
  auto& dev = e.device();
  if (dev.set_resolution) dev.set_resolution(640, 1136, false);
  // Read after the resolution request, so the name carries the size the device reports then.
  resolution = std::to_string(dev.screen_width) + "X" + std::to_string(dev.screen_height);
  const int number = e.prefs().get_int(keys::number, 0);
  const std::string name = "ScreenShot-" + resolution + "-" + std::to_string(number) + ".png";
  std::string why;
  bool written = false;
  if (dev.capture_screen)
    written = dev.capture_screen(name, 2, why);
  else
    why = "there is no screen to capture";
  // The counter names the next file: it moves on only when this one exists.
  if (written)
    e.prefs().set_int(keys::number, number + 1);
  else
    e.log().warning("screenshot " + name + " not saved: " + why);
}

void register_take_screenshot(eng::Registry& r) { r.add<takeScreenShot>("takeScreenShot"); }
