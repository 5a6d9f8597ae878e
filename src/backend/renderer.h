// Draws the active scene into the current GL context: the sky from the camera's colours,
// every shown MeshRenderer lit by the scene's directional light with a shadow map, and the
// live particles. Needs a current GL 3.3 core or ES 3.0 context; game code never sees GL.
#pragma once
#include <memory>
#include <string>

#include "platform/object/math.h"

namespace eng {
class Scene;
class GameObject;
}  // namespace eng

namespace backend {

struct RenderStats {
  int draws = 0;      // mesh draws of the main pass
  int particles = 0;  // particles drawn
  int triangles = 0;  // triangles of the main pass
};

class Renderer {
 public:
  // Builds the programs, meshes and the shadow map; null with `err` when the context cannot.
  static std::unique_ptr<Renderer> create(bool gles, std::string& err);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws one frame of `scene` (the sky alone when null) into a viewport of w × h pixels.
  // On a software GL a large viewport gets the scene drawn smaller and stretched, unless
  // `exact` asks for every pixel (screenshots).
  void draw(const eng::Scene* scene, int width, int height, bool exact = false);
  const RenderStats& stats() const { return stats_; }
  // Draws the scene at most at this many pixels, stretched to the viewport (dynamic
  // resolution); 0 goes back to the rule above.
  void set_scene_pixels(double pixels) { scene_pixels_ = pixels; }
  // Whether the GL is a software one (the rule above applies).
  bool software_gl() const;
  // Reduced motion: a quarter of the confetti is drawn (the rest still falls, unseen).
  void set_reduced_motion(bool on);

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  RenderStats stats_;
  double scene_pixels_ = 0;
};

}  // namespace backend
