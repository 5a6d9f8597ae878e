// Text labels for the UI, drawn with SDL_ttf in the bold DejaVu face: laid out in lines
// (wrapped at a width, each line aligned left, centred or right), white glyphs with an
// optional dark outline, as premultiplied RGBA at the pixel size they are shown at. The
// label's colour tints them when drawn, so a recoloured label is not drawn again; light
// colours get the outline, which keeps them readable over the bright 3D scene.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/sprites.h"

namespace backend {

// The UI font, opened at each pixel size on first use.
class Font {
 public:
  // The bold face, else the regular one; null with `err` naming the files tried.
  static std::unique_ptr<Font> open(std::string& err);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& file() const;
  // `text` broken into lines no wider than `max_width` pixels at `px` (0: only at line
  // breaks); a word wider than that keeps a line of its own.
  std::vector<std::string> wrap(const std::string& text, int px, int max_width);
  // Coverage masks of `text` in lines aligned by `align` (0 left, 1 centre, 2 right), with
  // an outline `outline` pixels wide. False for text with nothing to draw.
  bool masks(const std::string& text, int px, int outline, int max_width, int align, GlyphMasks& out);
  // The sizes of one line: advance from one line to the next and the height of one.
  int line_skip(int px);
  int line_height(int px);

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What makes a label look the way it does (its colour apart).
struct LabelKey {
  std::string text;
  int px = 0;         // font size in pixels
  int wrap = 0;       // line width in pixels; 0: no wrapping
  int align = 0;      // 0 left, 1 centre, 2 right
  bool outline = false;
  bool operator==(const LabelKey&) const = default;
};

struct LabelKeyHash {
  size_t operator()(const LabelKey& k) const;
};

// The outline width for a label of `px` pixels.
int label_outline(int px);
// Does text of this colour (0–1 each) get a dark outline?
bool label_wants_outline(float r, float g, float b);

// Labels as drawn, kept by what they show.
class TextCache {
 public:
  explicit TextCache(Font* font) : font_(font) {}  // without a font labels come out empty
  // The label's pixels, rasterised on first request; marks it used in `frame`.
  const Bitmap& label(const LabelKey& key, uint64_t frame);
  // Forgets labels not used in the last `keep` frames before `frame`.
  void trim(uint64_t frame, uint64_t keep);
  int rasterised() const { return rasterised_; }  // labels drawn so far
  size_t size() const { return labels_.size(); }

 private:
  struct Entry {
    Bitmap bitmap;
    uint64_t used = 0;
  };
  Font* font_;
  std::unordered_map<LabelKey, Entry, LabelKeyHash> labels_;
  int rasterised_ = 0;
};

}  // namespace backend
