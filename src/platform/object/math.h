// Small 3D math for the engine and the game: vectors, quaternions, Euler degrees.
// Euler angles follow the y-up, left-handed convention the scenes are written in:
// applied z first, then x, then y (yaw on the outside), in degrees.
#pragma once
#include <cstdint>
#include <cmath>

#include "platform/object/trig.h"

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// Sine and cosine of `x` radians together (the game's own: the same on every platform).
inline void sin_cos(float x, float& s, float& c) { trig::sin_cos(x, s, c); }

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3& o) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float length_sq() const { return x * x + y * y + z * z; }
  Vec3 normalized() const {
    float l = length();
    return l > 1e-8f ? *this / l : Vec3{};
  }
  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 mul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// One of the three coordinate axes (tweens drive one, a capsule lies along one).
enum class Axis : uint8_t { X = 0, Y = 1, Z = 2 };
inline float& component(Vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }
inline float component(const Vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }
// The axis after `a`, cyclically (x, y, z, x ...).
constexpr Axis next_axis(Axis a, int steps = 1) { return static_cast<Axis>((static_cast<int>(a) + steps) % 3); }

constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
constexpr Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {}; }
  constexpr Quat operator*(const Quat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  constexpr Vec3 operator*(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
  constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 1e-8f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  constexpr bool operator==(const Quat& o) const = default;

  static Quat axis_angle(const Vec3& axis, float degrees) {
    Vec3 a = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s, c;
    sin_cos(h, s, c);
    return {a.x * s, a.y * s, a.z * s, c};
  }
  // Rotation by Euler degrees: z, then x, then y.
  // The product y * x * z of the three half-angle turns, written out.
  static Quat euler(const Vec3& deg) {
    // Most turns leave an axis or two at 0: those need no sine.
    const float hx = deg.x * kDeg2Rad * 0.5f, hy = deg.y * kDeg2Rad * 0.5f, hz = deg.z * kDeg2Rad * 0.5f;
    float sx = 0, cx = 1, sy = 0, cy = 1, sz = 0, cz = 1;
    if (hx != 0) sin_cos(hx, sx, cx);
    if (hy != 0) sin_cos(hy, sy, cy);
    if (hz != 0) sin_cos(hz, sz, cz);
    const float ax = cy * sx, ay = sy * cx, az = -sy * sx, aw = cy * cx;  // y * x
    return {ax * cz + ay * sz, ay * cz - ax * sz, aw * sz + az * cz, aw * cz - az * sz};
  }
  // Euler degrees of this rotation, each in [0, 360).
  Vec3 to_euler() const;
  // The rotation whose forward (+z) points along `forward`, with `up` as near up as possible.
  static Quat look_rotation(const Vec3& forward, const Vec3& up = {0, 1, 0});
};

inline float angle_between(const Quat& a, const Quat& b) {
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  if (d > 1.f) d = 1.f;
  return 2.0f * trig::acos(d) * kRad2Deg;
}

inline Quat slerp(const Quat& a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
  }
  float th = trig::acos(d), s = trig::sin(th);
  float wa = trig::sin((1 - t) * th) / s, wb = trig::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

}  // namespace eng
