// Draws the UI over the 3D scene: every shown Canvas of the active scene, its objects in
// layout order. Images are procedural sprites (backend/sprites.h) tinted by their colour and
// alpha, fillAmount sweeping left to right (clockwise from the top on round sprites); Texts are
// labels rasterised at their final pixel size (backend/text_cache.h). Everything is painted
// once into one texture atlas and drawn as one batch of quads a frame. Needs a current GL 3.3
// core or ES 3.0 context. HOPRUSH_UI=off in the environment leaves the UI out (comparisons).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/ad_overlay.h"

namespace eng {
class Engine;
class Log;
}

namespace backend {

// Places rectangles in a square atlas in shelves, with a clear pixel between neighbours.
// Nothing is freed one by one: when it is full the owner clears it and places again.
class AtlasPacker {
 public:
  explicit AtlasPacker(int size) : size_(size) {}
  struct Spot {
    int x = 0, y = 0;  // top left of the w × h pixels (the clear border lies around them)
  };
  // A spot for w × h pixels; false when there is no room left.
  bool place(int w, int h, Spot& out);
  void clear();
  int size() const { return size_; }
  int used_height() const;

 private:
  struct Shelf {
    int y, h, x;
  };
  int size_;
  std::vector<Shelf> shelves_;
};

struct UiStats {
  int quads = 0;             // quads of the last frame
  int draw_calls = 0;        // GL draw calls of the last frame
  int uploads = 0;           // atlas uploads of the last frame
  int painted = 0;           // sprites painted so far
  int labels = 0;            // labels rasterised so far
  int repacks = 0;           // times the atlas filled up and was placed again
};

class UiRenderer {
 public:
  // Builds the program and the atlas; null with `err` (also logged) when the context
  // cannot. Without the UI font labels are left out and the reason is logged.
  // Problems are logged on `log` (the engine's, when there is one).
  static std::unique_ptr<UiRenderer> create(bool gles, std::string& err, eng::Log* log = nullptr);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Draws the UI of `engine`'s active scene over the viewport of w × h GL pixels. The layout
  // is in the engine's screen size (window pixels), scaled to the viewport.
  void draw(eng::Engine& engine, int width, int height);
  // Pieces drawn over everything else on every later draw (a message that stands in for the
  // game); empty: none.
  void set_notice(std::vector<OverlayPiece> pieces);
  const UiStats& stats() const { return stats_; }
  void set_enabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

 private:
  struct Impl;
  explicit UiRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  UiStats stats_;
  bool enabled_ = true;
};

}  // namespace backend
