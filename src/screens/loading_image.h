// A progress bar on the loading screen: the image on its own object fills by 0.4 a second
// of game time up to full, and never empties again.
#pragma once
#include "platform/object/reflection.h"
#include "platform/ui/image.h"

class LoadingImage : public eng::Component {
 public:
  void on_first_frame() override;
  void on_frame() override;

 private:
  eng::Ref<eng::Image> img;
};

void register_loading_image(eng::Registry& r);
