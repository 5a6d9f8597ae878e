/*
 * Passes one registry through five widget registration functions, so that a single call makes all
 * of them known.
 */
#include "screens/widgets.h"

#include "screens/feedback.h"

#include "screens/loading_dots.h"
#include "screens/loading_image.h"
#include "screens/take_screenshot.h"
#include "screens/ui_slide_in.h"

void register_screen_widgets(eng::Registry& r) {
  register_loading_dots(r);
  register_loading_image(r);
  register_ui_slide_in(r);
  register_take_screenshot(r);
  register_feedback(r);
}
