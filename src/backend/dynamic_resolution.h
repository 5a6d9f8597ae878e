// Dynamic resolution of the 3D scene: from the frames' measured wall time, once a second, the
// number of pixels the scene is drawn at (and stretched to the screen, the UI staying at full
// size) so that the game holds its frame rate where the machine allows, within limits.
#pragma once

namespace backend {

class DynamicResolution {
 public:
  // `target_fps`: the rate to hold. Pixel counts are of the whole scene image.
  explicit DynamicResolution(double target_fps = 30) : target_fps_(target_fps) {}

  // The screen changed (or the first frame): the scene may be drawn between `min_pixels` and
  // `max_pixels` (the screen's own count); `start_pixels` is where it starts when the limits
  // are new, else the current count is kept inside them. The measurement starts over.
  void set_limits(double min_pixels, double max_pixels, double start_pixels);

  // One frame that took `seconds` of wall time since the one before. A stall (a hidden page,
  // a dragged window: over a quarter of a second) is no measure of drawing and starts the
  // second over. True when the pixel count changed.
  bool frame(double seconds);

  double pixels() const { return pixels_; }
  // Frames per second over the last full second measured (0 before the first).
  double measured_fps() const { return fps_; }

 private:
  double target_fps_;
  double min_ = 0, max_ = 0, pixels_ = 0;
  double elapsed_ = 0, fps_ = 0;
  int frames_ = 0;
};

}  // namespace backend
