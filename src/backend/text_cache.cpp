/*
 * Turns UI text into premultiplied label bitmaps through SDL_ttf and keeps them for reuse. A label
 * request that misses the cache asks the font for masks, which wraps the text, renders each line
 * once plain and once outlined, and merges the lines into two coverage planes; the cache then
 * colours those into RGBA. Faces are shared by measuring and rendering through one map. The font
 * must outlive the cache, which holds a plain pointer to it, and trimming must use the same frame
 * counter as the requests.
 */
#include "backend/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

namespace backend {

namespace {

// Where Debian's fonts-dejavu-core puts the faces, then other common places.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
    "/usr/local/share/fonts/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

constexpr size_t kMaxFaces = 48;  // open sizes; a resize drag opens many, so old ones go

// The alpha of a rendered glyph surface at (x, y).
uint8_t alpha_at(const SDL_Surface* s, int x, int y) {
  // Rows are stepped by pitch in bytes, since SDL may pad them beyond the visible width.
  const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
  if (s->format->BytesPerPixel == 4) {
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return static_cast<uint8_t>((v & s->format->Amask) >> s->format->Ashift);
  }
  uint8_t r, g, b, a;
  SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);  // 8-bit surfaces
  return a;
}

// Merges by maximum rather than overwriting, so where the boxes of neighbouring lines overlap, the
// empty pixels of one cannot erase the ink of the other. Pixels outside dst are skipped.
void blit_alpha(const SDL_Surface* s, std::vector<uint8_t>& dst, int dw, int dh, int x0, int y0) {
  for (int y = 0; y < s->h; ++y) {
    int ty = y0 + y;
    if (ty < 0 || ty >= dh) continue;
    for (int x = 0; x < s->w; ++x) {
      int tx = x0 + x;
      if (tx < 0 || tx >= dw) continue;
      uint8_t& d = dst[static_cast<size_t>(ty) * static_cast<size_t>(dw) + static_cast<size_t>(tx)];
      d = std::max(d, alpha_at(s, x, y));
    }
  }
}

}  // namespace

// Create one only after TTF_Init has succeeded, because the destructor calls TTF_Quit. Faces are
// closed first, as they need the library still running.
struct Font::Impl {
  std::string file;
  std::map<std::pair<int, int>, TTF_Font*> faces;  // by (pixel size, outline)

  ~Impl() {
    close_all();
    TTF_Quit();
  }
  void close_all() {
    for (auto& [k, f] : faces) TTF_CloseFont(f);
    faces.clear();
  }
  TTF_Font* face(int px, int outline) {
    px = std::clamp(px, 1, 2048);
    auto key = std::make_pair(px, outline);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    if (faces.size() >= kMaxFaces) close_all();
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // The outline is set once per opened face and is part of the key, so plain and outlined text
    // of one size never switch a shared face back and forth.
    if (outline > 0) TTF_SetFontOutline(f, outline);
    faces.emplace(key, f);
    return f;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::open(std::string& err) {
  std::string file;
  for (const char* f : kFontFiles) {
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(f, ec)) {
      file = f;
      break;
    }
  }
  if (file.empty()) {
    // Index 4 is the first regular face, so reordering kFontFiles changes what this message names.
    err = "no UI font: none of " + std::string(kFontFiles[0]) + " or " + kFontFiles[4] +
          " (and the like) exists; install fonts-dejavu-core";
    return nullptr;
  }
  if (TTF_Init() != 0) {
    err = std::string("SDL_ttf cannot start: ") + TTF_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->file = file;
  // A trial opening shows that the file really loads as a font; the face stays in the map for
  // later use.
  if (!impl->face(32, 0)) {
    err = "the UI font " + file + " cannot be opened: " + TTF_GetError();
    return nullptr;  // Impl's destructor balances TTF_Init
  }
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

const std::string& Font::file() const { return impl_->file; }

int Font::line_skip(int px) {
  TTF_Font* f = impl_->face(px, 0);
  return f ? TTF_FontLineSkip(f) : px;
}

int Font::line_height(int px) {
  TTF_Font* f = impl_->face(px, 0);
  return f ? TTF_FontHeight(f) : px;
}

std::vector<std::string> Font::wrap(const std::string& text, int px, int max_width) {
  std::vector<std::string> lines;
  TTF_Font* f = impl_->face(px, 0);
  // Failure measures as 0, which counts as fitting, so without a face the text is split at line
  // breaks only.
  auto width = [f](const std::string& s) {
    int w = 0, h = 0;
    if (!f || s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
  };
  // Each pass handles one paragraph. Empty text gives one empty line and "a\n" gives "a" and "",
  // so the result always has at least one line, which the height sum in masks relies on.
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (max_width <= 0 || width(para) <= max_width) {
      lines.push_back(para);
    } else {
      // Greedy: as many words as fit, breaking at spaces.
      std::string line;
      size_t i = 0;
      while (i <= para.size()) {
        size_t sp = para.find(' ', i);
        std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
        std::string tryline = line.empty() ? word : line + " " + word;
        // The check for an empty line lets an overlong word stand alone. With a limit of 100,
        // words of 60, 30 and 20 and spaces of 5: 95 fits, 120 does not, so the third word starts
        // a new line.
        if (!line.empty() && width(tryline) > max_width) {
          lines.push_back(line);
          line = word;
        } else {
          line = tryline;
        }
        if (sp == std::string::npos) break;
        i = sp + 1;
      }
      lines.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

bool Font::masks(const std::string& text, int px, int outline, int max_width, int align, GlyphMasks& out) {
  out = {};
  TTF_Font* fill = impl_->face(px, 0);
  TTF_Font* ring = outline > 0 ? impl_->face(px, outline) : nullptr;
  if (!fill) return false;
  std::vector<std::string> lines = wrap(text, px, max_width);
  const SDL_Color white{255, 255, 255, 255};
  struct Line {
    SDL_Surface* fill = nullptr;
    SDL_Surface* ring = nullptr;
  };
  std::vector<Line> rendered(lines.size());
  int widest = 0;
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    rendered[i].fill = TTF_RenderUTF8_Blended(fill, lines[i].c_str(), white);
    if (ring) rendered[i].ring = TTF_RenderUTF8_Blended(ring, lines[i].c_str(), white);
    if (rendered[i].fill) {
      widest = std::max(widest, rendered[i].fill->w);
      any = true;
    }
  }
  if (any) {
    const int skip = TTF_FontLineSkip(fill), height = TTF_FontHeight(fill);
    out.w = widest + 2 * outline;
    // Empty lines render nothing but still take their advance. Two lines with skip 30, height 28
    // and outline 2 give 30 + 28 + 4 = 62.
    out.h = static_cast<int>(lines.size() - 1) * skip + height + 2 * outline;
    out.fill.assign(static_cast<size_t>(out.w) * static_cast<size_t>(out.h), 0);
    // Allocated even without a ring, so callers can index both planes alike.
    out.outline.assign(out.fill.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = rendered[i];
      if (!l.fill) continue;
      // With 40 pixels to spare, align 0, 1 and 2 give offsets of 0, 20 and 40.
      const int x = (widest - l.fill->w) * std::clamp(align, 0, 2) / 2;
      const int y = static_cast<int>(i) * skip;
      // SDL_ttf's outlined surface already includes the outline's margin on each side, so only the
      // fill is shifted by it to sit centred in its ring.
      blit_alpha(l.fill, out.fill, out.w, out.h, x + outline, y + outline);
      if (l.ring) blit_alpha(l.ring, out.outline, out.w, out.h, x, y);
    }
  }
  for (Line& l : rendered) {
    if (l.fill) SDL_FreeSurface(l.fill);
    if (l.ring) SDL_FreeSurface(l.ring);
  }
  return any;
}

size_t LabelKeyHash::operator()(const LabelKey& k) const {
  size_t h = std::hash<std::string>()(k.text);
  // Mixes in the remaining fields that equality compares; unsigned overflow simply wraps.
  for (int v : {k.px, k.wrap, k.align, k.outline ? 1 : 0}) h = h * 1000003u ^ static_cast<size_t>(v);
  return h;
}

// The minimum of 1 keeps small text outlined: 32 px gives 2.24, so 2, while 5 px gives 0.35, which
// rounds to 0 and is raised to 1.
int label_outline(int px) { return std::max(1, static_cast<int>(std::lround(px * 0.07f))); }

// Weighted brightness, with green counting most: pure green (0.7152) gets an outline, pure red
// (0.2126) does not.
bool label_wants_outline(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b > 0.55f; }

// The reference stays valid while other labels are added, since unordered_map does not move its
// elements, but ends when trim erases the entry. A label that cannot be drawn is cached as an
// empty bitmap, so it is not tried again on each request.
const Bitmap& TextCache::label(const LabelKey& key, uint64_t frame) {
  auto it = labels_.find(key);
  if (it == labels_.end()) {
    Entry e;
    GlyphMasks m;
    const int ol = key.outline ? label_outline(key.px) : 0;
    if (font_ && font_->masks(key.text, key.px, ol, key.wrap, key.align, m)) {
      // White glyphs over a dark ring, premultiplied; the label's colour tints both.
      const float ink[3] = {0.08f, 0.09f, 0.20f};
      const float ink_alpha = 0.92f;
      e.bitmap.w = m.w;
      e.bitmap.h = m.h;
      e.bitmap.rgba.resize(m.fill.size() * 4);
      for (size_t i = 0; i < m.fill.size(); ++i) {
        // The ring only fills what the glyph leaves uncovered, so f + g never exceeds 1 and the
        // bytes cannot overflow. Half glyph cover over full ring gives g = 0.46 and alpha 0.96,
        // stored as 245.
        float f = m.fill[i] / 255.0f, g = m.outline[i] / 255.0f * ink_alpha * (1 - f);
        uint8_t* p = &e.bitmap.rgba[i * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround((f + ink[c] * g) * 255.0f));
        p[3] = static_cast<uint8_t>(std::lround((f + g) * 255.0f));
      }
    }
    ++rasterised_;
    it = labels_.emplace(key, std::move(e)).first;
  }
  it->second.used = frame;
  return it->second.bitmap;
}

void TextCache::trim(uint64_t frame, uint64_t keep) {
  for (auto it = labels_.begin(); it != labels_.end();) {
    // Adding keep to used, instead of subtracting it from frame, avoids unsigned wrap-around in
    // the early frames. With keep 600, a label last used in frame 100 survives frame 700 and goes
    // at 701.
    if (it->second.used + keep < frame) it = labels_.erase(it);
    else ++it;
  }
}

}  // namespace backend
