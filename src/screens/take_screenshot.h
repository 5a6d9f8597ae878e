// The screenshot key: G saves what the screen shows, at twice its size, as
// "ScreenShot-<W>X<H>-<number>.png", and counts the saved "number" up.
#pragma once
#include <string>

#include "platform/object/reflection.h"

class takeScreenShot : public eng::Component {
 public:
  void on_frame() override;

 private:
  std::string resolution;  // the last screenshot's size, "640X1136"
};

void register_take_screenshot(eng::Registry& r);
