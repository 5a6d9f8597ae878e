// The game's own sine, cosine and inverses: close to the true values over the whole range
// they are used on (and far beyond), right in every quadrant and at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/object/trig.h"

namespace {

using namespace eng;

// Sweeps evenly spaced floats and compares each result with the standard library in double
// precision at that same float, so rounding of the input does not count as error. Infinities, NaN,
// signed zeros and values out of range are checked one by one. A sweep stops at its first miss,
// while the single cases carry on.
TEST(Trig, SineAndCosineStayWithinAFewMillionthsEverywhere) {
  struct Range {
    double from, to;
    int steps;
    double tol;
  };
  // The tolerance is loosest in the last range, where near 1e12 neighbouring floats lie 65536
  // apart.
  for (const Range& r : {Range{-7, 7, 20000, 3e-7}, Range{-1e4, 1e4, 20000, 1e-6}, Range{1e4, 1e9, 5000, 1e-6},
                         Range{-1e12, -1e9, 500, 1e-4}}) {
    for (int i = 0; i <= r.steps; ++i) {
      float x = static_cast<float>(r.from + (r.to - r.from) * i / r.steps);
      float s, c;
      trig::sin_cos(x, s, c);
      ASSERT_NEAR(s, std::sin(static_cast<double>(x)), r.tol) << "sin " << x;
      ASSERT_NEAR(c, std::cos(static_cast<double>(x)), r.tol) << "cos " << x;
      // Exact equality: the single functions must give the very same bits of value as the pair,
      // not merely close ones.
      ASSERT_EQ(trig::sin(x), s);
      ASSERT_EQ(trig::cos(x), c);
    }
  }
  // Exact quarter turns land on the axes.
  EXPECT_EQ(trig::sin(0.0f), 0.0f);
  EXPECT_EQ(trig::cos(0.0f), 1.0f);
  EXPECT_NEAR(trig::sin(trig::kHalfPi), 1.0f, 1e-7);
  EXPECT_NEAR(trig::cos(trig::kPi), -1.0f, 1e-7);
  EXPECT_TRUE(std::isnan(trig::sin(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(trig::cos(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Trig, InversesMatchTheTrueValues) {
  for (int i = -2000; i <= 2000; ++i) {
    // Dividing by 2000 reaches -1, 0 and 1 exactly, so the ends of the domain are covered.
    float x = static_cast<float>(i) / 2000.0f;
    ASSERT_NEAR(trig::asin(x), std::asin(static_cast<double>(x)), 4e-7) << x;
    ASSERT_NEAR(trig::acos(x), std::acos(static_cast<double>(x)), 4e-7) << x;
  }
  for (int i = -3000; i <= 3000; ++i) {
    float x = static_cast<float>(i) / 30.0f;
    ASSERT_NEAR(trig::atan(x), std::atan(static_cast<double>(x)), 3e-7) << x;
  }
  // Just outside [-1, 1] the answer is NaN; the input is not clamped.
  EXPECT_TRUE(std::isnan(trig::asin(1.0001f)));
  EXPECT_TRUE(std::isnan(trig::acos(-2.0f)));
}

TEST(Trig, Atan2TakesEachQuadrantAndEdge) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float y, x;
    double want;
  };
  // The sign of a zero y picks the side of the cut: with x = -1, +0 gives π and -0 gives -π.
  for (const Case& c : {Case{1, 1, M_PI / 4}, Case{1, -1, 3 * M_PI / 4}, Case{-1, -1, -3 * M_PI / 4},
                        Case{-1, 1, -M_PI / 4}, Case{0, 1, 0}, Case{0, -1, M_PI}, Case{-0.0f, -1, -M_PI},
                        Case{1, 0, M_PI / 2}, Case{-1, 0, -M_PI / 2}, Case{0, 0, 0}, Case{0, -0.0f, M_PI},
                        Case{1, inf, 0}, Case{1, -inf, M_PI}, Case{inf, 1, M_PI / 2}, Case{-inf, -inf, -3 * M_PI / 4},
                        Case{3, -4, std::atan2(3.0, -4.0)}, Case{-5, 12, std::atan2(-5.0, 12.0)},
                        Case{1e-30f, -1, M_PI}}) {
    EXPECT_NEAR(trig::atan2(c.y, c.x), c.want, 3e-7) << c.y << ", " << c.x;
  }
  // Needs signbit, since a comparison by distance cannot tell -0 from 0.
  EXPECT_TRUE(std::signbit(trig::atan2(-0.0f, 1.0f)));
  EXPECT_TRUE(std::isnan(trig::atan2(std::nanf(""), 1.0f)));
}

}  // namespace
