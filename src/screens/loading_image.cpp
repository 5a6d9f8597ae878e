// The loading bar's fill.
#include "screens/loading_image.h"

#include <algorithm>

#include "platform/scene/engine.h"

// Looks up the Image once at the first frame, then raises its fill every frame through the kept
// reference; from empty, the bar is full after 2.5 seconds.
void LoadingImage::on_first_frame() {
  if (auto* i = object().get_component<eng::Image>()) img = i->self_ref(i);
}

void LoadingImage::on_frame() {
  auto* i = img.get();
  if (!i) return;
  float f = i->fillAmount + static_cast<float>(engine().time().delta_time()) * 0.4f;
  // The cap matters on the last step: 0.99 plus 0.02 is stored as 1.
  i->set_fill_amount(std::min(f, 1.0f));
}

void register_loading_image(eng::Registry& r) {
  r.add<LoadingImage>("LoadingImage").check([](LoadingImage& l, const eng::TypeInfo::Report& report) {
    if (!l.object().get_component<eng::Image>()) report("", "a loading bar needs an Image on its own object");
  });
}
