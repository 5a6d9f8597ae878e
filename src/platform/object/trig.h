// The game's own sine, cosine and their inverses, in float. The C libraries' sinf, cosf,
// asinf, acosf and atan2f differ by an ULP or a few between platforms (glibc, the browser
// build's libc), which moves a swinging hurdle or a turning arm by as much; these use only
// additions, multiplications, divisions and square roots, which IEEE arithmetic rounds the
// same everywhere, so a scripted run gives the same positions on every platform.
// (Nothing here may be compiled with fused multiply-adds or fast-math.)
#pragma once
#include <cmath>
#include <limits>

namespace eng::trig {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kHalfPi = 1.57079632679489661923f;

// Sine and cosine of `x` radians together. A polynomial on the quarter turn around the
// nearest multiple of pi/2 (absolute error under 3e-7 up to |x| = 1e9: the reduction is done
// in three float parts up to 1e4, in double beyond; past 1e9, where a float holds no fraction
// of a turn any more, the turn is taken off by an exact fmod with a double 2 pi, good to 1e-4).
inline void sin_cos(float x, float& s, float& c) {
  if (!std::isfinite(x)) {
    s = c = std::numeric_limits<float>::quiet_NaN();
    return;
  }
  int k;
  float r;
  if (std::fabs(x) < 1e4f) {
    k = static_cast<int>(x * 0.636619772f + (x >= 0 ? 0.5f : -0.5f));  // nearest quarter turn
    const float kf = static_cast<float>(k);
    r = ((x - kf * 1.5703125f) - kf * 4.837512969970703125e-4f) - kf * 7.54978995489188216e-8f;
  } else {
    double xd = static_cast<double>(x);
    if (std::fabs(xd) >= 1e9) xd = std::fmod(xd, 6.283185307179586476925286766559);  // exact
    const double kd = std::nearbyint(xd * 0.63661977236758134308);
    k = static_cast<int>(static_cast<long long>(kd) & 3);
    r = static_cast<float>((xd - kd * 1.5707963267341256) - kd * 6.077100506506192e-11);
  }
  const float z = r * r;
  const float sp = r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
  const float cp =
      1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
  switch (k & 3) {
    case 0: s = sp; c = cp; break;
    case 1: s = cp; c = -sp; break;
    case 2: s = -sp; c = -cp; break;
    default: s = -cp; c = sp; break;
  }
}

inline float sin(float x) {
  float s, c;
  sin_cos(x, s, c);
  return s;
}

inline float cos(float x) {
  float s, c;
  sin_cos(x, s, c);
  return c;
}

// Arc sine, in [-pi/2, pi/2]; NaN outside [-1, 1].
inline float asin(float x) {
  if (!(std::fabs(x) <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
  float a = std::fabs(x), z, t;
  const bool far = a > 0.5f;
  if (far) {
    z = 0.5f * (1.0f - a);
    t = std::sqrt(z);
  } else {
    z = a * a;
    t = a;
  }
  float p = ((((4.2163199048e-2f * z + 2.4181311049e-2f) * z + 4.5470025998e-2f) * z + 7.4953002686e-2f) * z +
             1.6666752422e-1f) * z * t + t;
  if (far) p = kHalfPi - (p + p);
  return x < 0 ? -p : p;
}

// Arc cosine, in [0, pi]; NaN outside [-1, 1].
inline float acos(float x) {
  if (!(std::fabs(x) <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
  if (x < -0.5f) return kPi - 2.0f * asin(std::sqrt(0.5f * (1.0f + x)));
  if (x > 0.5f) return 2.0f * asin(std::sqrt(0.5f * (1.0f - x)));
  return kHalfPi - asin(x);
}

// Arc tangent, in (-pi/2, pi/2).
inline float atan(float x) {
  if (std::isnan(x)) return x;
  const bool neg = std::signbit(x);
  float a = std::fabs(x), base = 0;
  if (a > 2.414213562373095f) {
    base = kHalfPi;
    a = -1.0f / a;
  } else if (a > 0.4142135623730950f) {
    base = 0.25f * kPi;
    a = (a - 1.0f) / (a + 1.0f);
  }
  const float z = a * a;
  const float r =
      base + ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * a + a);
  return neg ? -r : r;
}

// The angle of the point (x, y), in [-pi, pi].
inline float atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<float>::quiet_NaN();
  if (x == 0) {
    if (y == 0) return std::signbit(x) ? std::copysign(kPi, y) : std::copysign(0.0f, y);
    return y > 0 ? kHalfPi : -kHalfPi;
  }
  if (std::isinf(x) || std::isinf(y)) {
    if (std::isinf(x) && std::isinf(y)) return std::copysign(x > 0 ? 0.25f * kPi : 0.75f * kPi, y);
    if (std::isinf(y)) return y > 0 ? kHalfPi : -kHalfPi;
    return x > 0 ? std::copysign(0.0f, y) : std::copysign(kPi, y);
  }
  const float t = atan(y / x);
  if (x > 0) return t;
  return std::signbit(y) ? t - kPi : t + kPi;
}

}  // namespace eng::trig
