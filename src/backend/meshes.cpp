#include "backend/meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace backend {

using eng::Vec3;

namespace {

// Triangles collected with shared corners, turned into flat-shaded vertices at the end:
// each triangle gets its own three vertices with the face's normal (the low-poly look).
struct Builder {
  std::vector<Vec3> pts;
  std::vector<uint32_t> tris;

  uint32_t add(const Vec3& p) {
    pts.push_back(p);
    return static_cast<uint32_t>(pts.size() - 1);
  }
  void tri(uint32_t a, uint32_t b, uint32_t c) {
    // Slivers from the poles of round shapes have no face to show.
    Vec3 n = cross(pts[b] - pts[a], pts[c] - pts[a]);
    if (n.length_sq() < 1e-14f) return;
    tris.insert(tris.end(), {a, b, c});
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d counter-clockwise
    tri(a, b, c);
    tri(a, c, d);
  }

  // Flat shading, then the shape mapped into the unit box by `inv_size` per axis (normals
  // mapped by the inverse transpose, i.e. multiplied by the size, and renormalised).
  MeshData finish(const Vec3& inv_size = {1, 1, 1}) const {
    MeshData m;
    m.vertices.reserve(tris.size());
    m.indices.reserve(tris.size());
    Vec3 size{1 / inv_size.x, 1 / inv_size.y, 1 / inv_size.z};
    for (size_t i = 0; i < tris.size(); i += 3) {
      const Vec3& a = pts[tris[i]];
      const Vec3& b = pts[tris[i + 1]];
      const Vec3& c = pts[tris[i + 2]];
      Vec3 n = mul(cross(b - a, c - a).normalized(), size).normalized();
      for (const Vec3* p : {&a, &b, &c}) {
        m.indices.push_back(static_cast<uint32_t>(m.vertices.size()));
        m.vertices.push_back({mul(*p, inv_size), n});
      }
    }
    return m;
  }
};

constexpr float kTau = 2.0f * eng::kPi;
// Round shapes use multiples of four sides, so that they reach the unit box on x and z too.

// A surface of revolution about y: rings of (radius, y) from bottom to top, `seg` sides.
// Rings of radius 0 become single points (poles); the first and last rings are closed
// with caps when they have a radius.
void revolve(Builder& b, const std::vector<std::pair<float, float>>& profile, int seg) {
  std::vector<std::vector<uint32_t>> rings;
  for (auto [r, y] : profile) {
    std::vector<uint32_t> ring;
    if (r <= 0) {
      ring.assign(static_cast<size_t>(seg), b.add({0, y, 0}));
    } else {
      for (int i = 0; i < seg; ++i) {
        float a = kTau * static_cast<float>(i) / static_cast<float>(seg);
        ring.push_back(b.add({r * std::cos(a), y, r * std::sin(a)}));
      }
    }
    rings.push_back(std::move(ring));
  }
  auto s = static_cast<size_t>(seg);
  for (size_t k = 0; k + 1 < rings.size(); ++k)
    for (size_t i = 0; i < s; ++i) {
      size_t j = (i + 1) % s;
      // Going round by +angle (x toward z) is clockwise seen from above in right-handed
      // terms, so lower i, upper i, upper j, lower j runs counter-clockwise seen from outside.
      b.quad(rings[k][i], rings[k + 1][i], rings[k + 1][j], rings[k][j]);
    }
  auto cap = [&](const std::vector<uint32_t>& ring, float y, bool top) {
    uint32_t c = b.add({0, y, 0});
    for (size_t i = 0; i < s; ++i) {
      size_t j = (i + 1) % s;
      if (top) b.tri(c, ring[j], ring[i]);
      else b.tri(c, ring[i], ring[j]);
    }
  };
  if (profile.front().first > 0) cap(rings.front(), profile.front().second, false);
  if (profile.back().first > 0) cap(rings.back(), profile.back().second, true);
}

void box(Builder& b) {
  // Corner (x, y, z) of the cube, each ±0.5.
  auto c = [&](int x, int y, int z) { return b.add({x * 0.5f, y * 0.5f, z * 0.5f}); };
  b.quad(c(1, -1, -1), c(1, 1, -1), c(1, 1, 1), c(1, -1, 1));        // +x
  b.quad(c(-1, -1, 1), c(-1, 1, 1), c(-1, 1, -1), c(-1, -1, -1));    // -x
  b.quad(c(-1, 1, -1), c(-1, 1, 1), c(1, 1, 1), c(1, 1, -1));        // +y
  b.quad(c(-1, -1, 1), c(-1, -1, -1), c(1, -1, -1), c(1, -1, 1));    // -y
  b.quad(c(1, -1, 1), c(1, 1, 1), c(-1, 1, 1), c(-1, -1, 1));        // +z
  b.quad(c(-1, -1, -1), c(-1, 1, -1), c(1, 1, -1), c(1, -1, -1));    // -z
}

void sphere(Builder& b, float radius, float half_straight, int seg, int rings) {
  // Lower hemisphere, an optional straight middle (capsules), upper hemisphere.
  std::vector<std::pair<float, float>> prof;
  int half = rings / 2;
  for (int k = 0; k <= half; ++k) {
    float a = -eng::kPi / 2 + eng::kPi / 2 * static_cast<float>(k) / static_cast<float>(half);
    prof.emplace_back(radius * std::cos(a), radius * std::sin(a) - half_straight);
  }
  for (int k = 0; k <= half; ++k) {
    float a = eng::kPi / 2 * static_cast<float>(k) / static_cast<float>(half);
    prof.emplace_back(radius * std::cos(a), radius * std::sin(a) + half_straight);
  }
  prof.front().first = 0;
  prof.back().first = 0;
  if (half_straight <= 0) prof.erase(prof.begin() + half);  // the equator only once
  revolve(b, prof, seg);
}

void torus(Builder& b, float ring, float tube, int seg, int sides) {
  auto s = static_cast<size_t>(seg), t = static_cast<size_t>(sides);
  std::vector<uint32_t> idx(s * t);
  for (size_t i = 0; i < s; ++i) {
    float u = kTau * static_cast<float>(i) / static_cast<float>(seg);
    for (size_t k = 0; k < t; ++k) {
      float v = kTau * static_cast<float>(k) / static_cast<float>(sides);
      float r = ring + tube * std::cos(v);
      idx[i * t + k] = b.add({r * std::cos(u), tube * std::sin(v), r * std::sin(u)});
    }
  }
  for (size_t i = 0; i < s; ++i)
    for (size_t k = 0; k < t; ++k) {
      size_t i2 = (i + 1) % s, k2 = (k + 1) % t;
      b.quad(idx[i * t + k], idx[i * t + k2], idx[i2 * t + k2], idx[i2 * t + k]);
    }
}

float safe(float v) { return std::max(std::fabs(v), 1e-4f); }

}  // namespace

bool mesh_depends_on_size(MeshKind kind) { return kind == MeshKind::Capsule || kind == MeshKind::Torus; }

std::string mesh_key(MeshKind kind, const Vec3& size) {
  std::string k = std::to_string(static_cast<int>(kind));
  if (!mesh_depends_on_size(kind)) return k;
  // Proportions to 1 %: close sizes share a mesh.
  char buf[48];
  std::snprintf(buf, sizeof buf, ":%.2f", safe(size.y) / safe(size.x));
  return k + buf;
}

MeshData build_mesh(MeshKind kind, const Vec3& size) {
  Builder b;
  switch (kind) {
    case MeshKind::Box:
      box(b);
      return b.finish();
    case MeshKind::Plane: {
      b.quad(b.add({-0.5f, 0, -0.5f}), b.add({-0.5f, 0, 0.5f}), b.add({0.5f, 0, 0.5f}), b.add({0.5f, 0, -0.5f}));
      return b.finish();
    }
    case MeshKind::Sphere:
      sphere(b, 0.5f, 0, 16, 10);
      return b.finish();
    case MeshKind::Cylinder:
      revolve(b, {{0.5f, -0.5f}, {0.5f, 0.5f}}, 16);
      return b.finish();
    case MeshKind::Cone:
      revolve(b, {{0.5f, -0.5f}, {0.0f, 0.5f}}, 16);
      return b.finish();
    case MeshKind::Capsule: {
      // Built at diameter 1 and the size's height, then squeezed into the unit box.
      float h = std::max(safe(size.y) / safe(size.x), 1.0f);
      sphere(b, 0.5f, (h - 1) / 2, 16, 10);
      return b.finish({1, 1 / h, 1});
    }
    case MeshKind::Torus: {
      // Outer diameter 1 across x and z, tube as thick as the size's y says.
      float thick = std::clamp(safe(size.y) / safe(size.x), 0.02f, 0.5f);
      float tube = thick / 2;
      torus(b, 0.5f - tube, tube, 20, 8);
      return b.finish({1, 1 / thick, 1});
    }
  }
  return {};
}

MeshData unit_cube() { return build_mesh(MeshKind::Box, {1, 1, 1}); }

}  // namespace backend
