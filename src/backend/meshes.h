// The built-in meshes, made in code: flat-shaded low-poly shapes that fill the box
// [-0.5, 0.5]³ (the plane: its y = 0 square). The renderer scales them by the MeshRenderer's
// size; capsules and tori keep their round parts round by being built for the size's
// proportions. No GL here: the renderer uploads what these return.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/math.h"
#include "platform/render/render.h"

namespace backend {

// The kinds and their names are the engine's (platform/render/render.h).
using eng::MeshKind;
using eng::mesh_kind;

struct MeshVertex {
  eng::Vec3 pos;     // in the unit box
  eng::Vec3 normal;  // unit length, in the unit box's space
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside (right-handed sense)
};

// Does the shape depend on the size's proportions (and so need its own mesh per proportion)?
bool mesh_depends_on_size(MeshKind kind);

// The cache key of the mesh for `size`: the kind, plus the proportions where they matter.
std::string mesh_key(MeshKind kind, const eng::Vec3& size);

// Builds the mesh of `kind` for a MeshRenderer of `size` (only its proportions are used).
MeshData build_mesh(MeshKind kind, const eng::Vec3& size);

// A unit cube (for particles and markers), the same as build_mesh(Box).
MeshData unit_cube();

}  // namespace backend
