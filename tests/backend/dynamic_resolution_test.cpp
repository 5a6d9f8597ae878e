// Dynamic resolution: a machine that cannot hold the rate gets fewer scene pixels, down to the
// limit and no further; one with room to spare gets more, up to the screen's count; a steady
// rate keeps the count; a stall (a hidden page) decides nothing.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include "backend/dynamic_resolution.h"

namespace {

constexpr double kMin = 360.0 * 640, kMax = 1170.0 * 2532, kStart = 540.0 * 960;

// Runs `seconds` of frames of `frame_s` each; returns the pixel counts after each change.
std::vector<double> run(backend::DynamicResolution& d, double frame_s, double seconds) {
  std::vector<double> changes;
  for (double t = 0; t < seconds; t += frame_s)
    if (d.frame(frame_s)) changes.push_back(d.pixels());
  return changes;
}

TEST(DynamicResolution, FollowsTheMeasuredRateWithinItsLimits) {
  struct Case {
    const char* what;
    double frame_s;
    double seconds;
    double expect;  // pixels at the end; 0: unchanged from the start
  } cases[] = {
      {"8 frames/s ends at the least pixels", 1 / 8.0, 20, kMin},
      {"60 frames/s grows to the screen's pixels", 1 / 60.0, 40, kMax},
      {"30 frames/s holds", 1 / 30.0, 20, 0},
      {"36 frames/s holds", 1 / 36.0, 20, 0},
      {"stalls of half a second decide nothing", 0.5, 20, 0},
  };
  for (const auto& c : cases) {
    backend::DynamicResolution d(30);
    d.set_limits(kMin, kMax, kStart);
    ASSERT_EQ(d.pixels(), kStart);
    run(d, c.frame_s, c.seconds);
    EXPECT_DOUBLE_EQ(d.pixels(), c.expect > 0 ? c.expect : kStart) << c.what;
  }
}

TEST(DynamicResolution, DecidesOncePerSecondAndCutsBySlownessWithinABound) {
  backend::DynamicResolution d(30);
  d.set_limits(kMin, kMax, kStart);
  // 24 frames/s: one cut a second, each in proportion (never more than to 55 %).
  auto changes = run(d, 1 / 24.0, 2.2);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NEAR(changes[0], kStart * 0.95 * 24 / 30, kStart * 0.02);
  EXPECT_NEAR(d.measured_fps(), 24, 0.5);
  // Very slow: the cut is bounded.
  backend::DynamicResolution e(30);
  e.set_limits(1, kMax, kStart);
  changes = run(e, 1 / 5.0, 1.1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NEAR(changes[0], kStart * 0.55, 1);
}

TEST(DynamicResolution, NewLimitsKeepTheCountInside) {
  backend::DynamicResolution d(30);
  d.set_limits(kMin, kMax, kStart);
  run(d, 1 / 60.0, 10);
  const double grown = d.pixels();
  ASSERT_GT(grown, kStart);
  // A rotation to a smaller screen: the count stays, within the new screen.
  d.set_limits(kMin, kStart, kStart);
  EXPECT_DOUBLE_EQ(d.pixels(), kStart);
  d.set_limits(kMin, kMax, kStart);
  EXPECT_DOUBLE_EQ(d.pixels(), kStart);
}

}  // namespace
#endif
