#include "backend/dynamic_resolution.h"

#include <algorithm>
#include <cmath>

namespace backend {

namespace {
constexpr double kStall = 0.25;       // seconds: a frame this long measures no drawing
constexpr double kWindow = 1.0;       // seconds of frames per decision
constexpr double kSlow = 0.93;        // below target × this the scene gets fewer pixels
constexpr double kRoomy = 1.4;        // above target × this it gets more
constexpr double kMostCut = 0.55;     // at most this much fewer pixels per second
constexpr double kGrowth = 1.12;      // more pixels per second with room to spare
}  // namespace

void DynamicResolution::set_limits(double min_pixels, double max_pixels, double start_pixels) {
  max_ = std::max(1.0, max_pixels);
  min_ = std::clamp(min_pixels, 1.0, max_);
  const bool fresh = pixels_ <= 0;
  pixels_ = std::clamp(fresh ? start_pixels : pixels_, min_, max_);
  elapsed_ = 0;
  frames_ = 0;
}

bool DynamicResolution::frame(double seconds) {
  if (max_ <= 0) return false;
  if (!(seconds > 0) || seconds > kStall) {
    elapsed_ = 0;
    frames_ = 0;
    return false;
  }
  elapsed_ += seconds;
  ++frames_;
  if (elapsed_ < kWindow) return false;
  fps_ = frames_ / elapsed_;
  elapsed_ = 0;
  frames_ = 0;
  const double before = pixels_;
  if (fps_ < target_fps_ * kSlow) {
    // The frame's time grows with the scene's pixels and more besides (the UI, the game):
    // cut in proportion, a little more, but never to less than kMostCut in one go.
    pixels_ *= std::max(kMostCut, 0.95 * fps_ / target_fps_);
  } else if (fps_ > target_fps_ * kRoomy) {
    pixels_ *= kGrowth;
  }
  pixels_ = std::clamp(pixels_, min_, max_);
  return std::abs(pixels_ - before) > 0.5;
}

}  // namespace backend
