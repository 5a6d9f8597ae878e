#include "backend/ui_renderer.h"
#include "platform/scene/ui_focus.h"

#include "platform/scene/active_ui.h"
#include "platform/ui/button.h"

#include "backend/gl.h"
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "backend/shaders.h"
#include "backend/sprites.h"
#include "backend/ad_overlay.h"
#include "backend/text_cache.h"
#include "platform/scene/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace backend {

// ---------------------------------------------------------------- packing

bool AtlasPacker::place(int w, int h, Spot& out) {
  const int pw = w + 2, ph = h + 2;  // a clear pixel all round keeps neighbours from bleeding
  if (w <= 0 || h <= 0 || pw > size_ || ph > size_) return false;
  // The lowest shelf that takes it without wasting much height, else a new shelf.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_)
    if (ph <= s.h && ph * 4 >= s.h * 3 - 8 && s.x + pw <= size_ && (!best || s.h < best->h)) best = &s;
  if (!best) {
    int y = used_height();
    if (y + ph > size_) return false;
    shelves_.push_back({y, ph, 0});
    best = &shelves_.back();
  }
  out = {best->x + 1, best->y + 1};
  best->x += pw;
  return true;
}

void AtlasPacker::clear() { shelves_.clear(); }

int AtlasPacker::used_height() const { return shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().h; }

namespace {

constexpr int kAtlasStart = 1024;      // grown when a frame's pictures fill much of it
constexpr int kAtlasMax = 4096;
constexpr int kMaxPicture = 1024;      // larger pictures are painted at this size and stretched
constexpr uint64_t kKeepFrames = 600;  // unused paint is dropped after about ten seconds

// One quad per sprite slice or label: premultiplied tint, and where the pixel sits in its
// Image's rect for fillAmount.
const char* kUiVertex = R"(
layout(location = 0) in vec2 a_pos;    // GL pixels, origin top left
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_fill;   // rect x, rect y (0..1), amount, mode (1 across, 2 round)
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_fill;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_fill = a_fill;
  gl_Position = vec4(a_pos.x * 2.0 / u_screen.x - 1.0, 1.0 - a_pos.y * 2.0 / u_screen.y, 0.0, 1.0);
}
)";

// Three fragment programs, each as plain as it can be: software GL runs simple ones much
// faster. Textured quads; one-colour quads (the stretched middles of panels) that read no
// texture; and textured quads of an Image partly filled.
const char* kTexturedFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_atlas;
layout(location = 0) out vec4 o_color;
void main() { o_color = texture(u_atlas, v_uv) * v_color; }
)";

const char* kSolidFragment = R"(
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color; }
)";

const char* kFilledFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec4 v_fill;
uniform sampler2D u_atlas;
layout(location = 0) out vec4 o_color;
void main() {
  float t = v_fill.x;
  if (v_fill.w > 1.5) {
    // clockwise from the top; y grows downwards
    vec2 d = v_fill.xy - vec2(0.5);
    t = atan(d.x, -d.y) / 6.2831853;
    if (t < 0.0) t += 1.0;
  }
  o_color = t > v_fill.z ? vec4(0.0) : texture(u_atlas, v_uv) * v_color;
}
)";

enum Program { kTextured, kSolid, kFilled, kPrograms };
const ProgramSource kUiPrograms[kPrograms] = {{"ui textured", kUiVertex, kTexturedFragment},
                                              {"ui solid", kUiVertex, kSolidFragment},
                                              {"ui filled", kUiVertex, kFilledFragment}};

struct Vertex {
  float x, y, u, v;
  uint8_t r, g, b, a;
  float fx, fy, amount, mode;
};

// A quad as drawn, with its screen box for reordering.
struct Quad {
  Vertex v[4];
  float x0, y0, x1, y1;
  Program prog;
};

// Quads of one program drawn by one call.
struct Batch {
  Program prog;
  std::vector<uint32_t> quads;
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;  // what they cover
};

bool overlap(float ax0, float ay0, float ax1, float ay1, float bx0, float by0, float bx1, float by1) {
  return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1;
}

struct Slot {
  int x = 0, y = 0;
  uint64_t generation = 0;  // placed in this atlas generation (0: never)
};

// A painted sprite: a picture, or a nine-slice source.
struct Sprite {
  Bitmap bitmap;
  bool sliced = false;
  int left = 0, right = 0, top = 0, bottom = 0, margin = 0;
  Slot slot;
  uint64_t used = 0;
};

struct LabelSlot {
  Slot slot;
  uint64_t used = 0;
};

struct Rect {
  float x0, y0, x1, y1;
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
};

// One thing to draw this frame, in order.
struct Item {
  Sprite* sprite = nullptr;      // an Image
  const Bitmap* label = nullptr;  // or a Text
  LabelSlot* label_slot = nullptr;
  int align = 0;                 // Text: TextAnchor as a number
  Rect rect{};
  float kx = 1, ky = 1;          // the objects' scale (the bitmaps are painted unscaled)
  // The object's turn about its rect's centre (cos, sin on screen, y down); quads are laid
  // out unturned and their corners turned.
  float rc = 1, rs = 0;
  bool turned = false;
  uint8_t color[4]{};
  float fill = 1, fill_mode = 0;
  bool drawable = true;
};

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

bool near_one(float k) { return std::fabs(k - 1) < 1e-3f; }

}  // namespace

struct UiRenderer::Impl {
  std::vector<OverlayPiece> notice;
  eng::Log own_log;
  eng::Log* log = &own_log;  // the engine's while drawing
  bool gles = false;
  GLuint progs[kPrograms] = {};
  GLint u_screen[kPrograms] = {-1, -1, -1}, u_atlas[kPrograms] = {-1, -1, -1};
  GLuint vao = 0, vbo = 0, ebo = 0, tex = 0;
  GLsizeiptr vbo_bytes = 0;
  size_t ebo_quads = 0;
  int atlas_size = kAtlasStart, max_atlas = kAtlasMax;
  AtlasPacker packer{kAtlasStart};
  uint64_t generation = 1;
  std::unique_ptr<Font> font;
  TextCache text{nullptr};
  GlyphSource glyphs;
  std::unordered_map<std::string, Sprite> sprites;
  std::unordered_map<LabelKey, LabelSlot, LabelKeyHash> label_slots;
  std::set<std::string> unknown_logged;
  bool too_big_logged = false;
  uint64_t frame = 0;
  std::vector<Item> items;
  std::vector<Quad> quads;
  std::vector<Batch> batches;
  std::vector<Vertex> verts;
  std::vector<uint8_t> scratch;
  UiStats* stats = nullptr;

  ~Impl() {
    glDeleteTextures(1, &tex);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
    for (GLuint p : progs)
      if (p) glDeleteProgram(p);
  }

  bool init(std::string& err) {
    for (int i = 0; i < kPrograms; ++i) {
      progs[i] = compile_program(kUiPrograms[i], gles, err);
      if (!progs[i]) return false;
      u_screen[i] = glGetUniformLocation(progs[i], "u_screen");
      u_atlas[i] = glGetUniformLocation(progs[i], "u_atlas");
    }
    GLint max_tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
    max_atlas = std::clamp(max_tex, 512, kAtlasMax);  // GL ES 3.0 promises 2048
    atlas_size = std::min(kAtlasStart, max_atlas);
    packer = AtlasPacker(atlas_size);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas_size, atlas_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    auto at = [](size_t off) { return reinterpret_cast<const void*>(off); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), at(offsetof(Vertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, fx)));
    glBindVertexArray(0);

    std::string ferr;
    font = Font::open(ferr);
    if (!font) log->error(fmt::format("UI: {}; labels are left out", ferr));
    text = TextCache(font.get());
    glyphs = [this](const std::string& s, int px, int outline, GlyphMasks& out) {
      return font && font->masks(s, px, outline, 0, 1, out);
    };
    return true;
  }

  // Copies `b` into the atlas at `s`, with its clear border.
  void upload(const Bitmap& b, const Slot& s) {
    const int w = b.w + 2, h = b.h + 2;
    scratch.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    for (int y = 0; y < b.h; ++y)
      std::memcpy(&scratch[(static_cast<size_t>(y + 1) * static_cast<size_t>(w) + 1) * 4], b.px(0, y),
                  static_cast<size_t>(b.w) * 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, s.x - 1, s.y - 1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    ++stats->uploads;
  }

  // Makes sure `b` is in the atlas at `s`; false when the atlas has no room left.
  bool ensure(const Bitmap& b, Slot& s) {
    if (s.generation == generation) return true;
    AtlasPacker::Spot spot;
    if (!packer.place(b.w, b.h, spot)) return false;
    s.x = spot.x;
    s.y = spot.y;
    s.generation = generation;
    upload(b, s);
    return true;
  }

  static const Bitmap& bitmap_of(const Item& it) { return it.sprite ? it.sprite->bitmap : *it.label; }
  static Slot& slot_of(Item& it) { return it.sprite ? it.sprite->slot : it.label_slot->slot; }

  // Puts the item's bitmap in the atlas. When the atlas is full it starts afresh with what
  // this frame draws, in a larger atlas when that alone fills much of it.
  std::vector<int> held_of;  // per layout node: the held button it is on, or -1

  // A held button's piece: 7 % smaller about the button's centre, 18 % darker.
  static void press_in(Item& it, float cx, float cy) {
    constexpr float k = 0.93f, shade = 0.82f;
    it.rect = {cx + (it.rect.x0 - cx) * k, cy + (it.rect.y0 - cy) * k, cx + (it.rect.x1 - cx) * k,
               cy + (it.rect.y1 - cy) * k};
    it.kx *= k;
    it.ky *= k;
    for (int c = 0; c < 3; ++c) it.color[c] = static_cast<uint8_t>(std::lround(it.color[c] * shade));
  }

  void place(Item& it) {
    if (ensure(bitmap_of(it), slot_of(it))) return;
    while (true) {
      ++generation;
      ++stats->repacks;
      packer.clear();
      bool all = true;
      for (Item& x : items) all = ensure(bitmap_of(x), slot_of(x)) && all;
      const bool crowded = !all || packer.used_height() > atlas_size / 2;
      if (!crowded || atlas_size >= max_atlas) break;
      atlas_size *= 2;
      packer = AtlasPacker(atlas_size);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas_size, atlas_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    for (Item& x : items) {
      x.drawable = slot_of(x).generation == generation;
      if (!x.drawable && !too_big_logged) {
        too_big_logged = true;
        log->warning(fmt::format("UI: the frame's pictures and labels do not fit the {0}x{0} atlas; some are left out", atlas_size));
      }
    }
  }

  Sprite* sprite_for(const std::string& name, const SpriteStyle& style, float scale, float w, float h) {
    std::string key;
    SliceSpec spec;
    int pw = 0, ph = 0;
    if (style.kind == SpriteStyle::Sliced) {
      spec = slice_spec(style, scale, w, h);
      key = name + "|s" + std::to_string(spec.radius) + "," + std::to_string(spec.lip) + "," +
            std::to_string(spec.blur) + "," + std::to_string(spec.drop) + "," + std::to_string(spec.ring);
    } else {
      float k = std::min(1.0f, static_cast<float>(kMaxPicture) / std::max({w, h, 1.0f}));
      pw = std::max(1, static_cast<int>(std::lround(w * k)));
      ph = std::max(1, static_cast<int>(std::lround(h * k)));
      key = name + "|p" + std::to_string(pw) + "x" + std::to_string(ph);
    }
    auto it = sprites.find(key);
    if (it == sprites.end()) {
      Sprite s;
      if (style.kind == SpriteStyle::Sliced) {
        SlicedSprite sl = paint_sliced(name, spec);
        s.bitmap = std::move(sl.bitmap);
        s.sliced = true;
        s.left = sl.left;
        s.right = sl.right;
        s.top = sl.top;
        s.bottom = sl.bottom;
        s.margin = sl.spec.margin;
      } else {
        s.bitmap = paint_picture(name, pw, ph, glyphs);
      }
      ++stats->painted;
      it = sprites.emplace(std::move(key), std::move(s)).first;
    }
    it->second.used = frame;
    return &it->second;
  }

  void gather(eng::Engine& engine, float sx, float sy) {
    for (eng::Canvas* canvas : eng::shown_canvases(engine)) {
      const float scale = canvas->scale_factor() * sx;  // GL pixels per canvas unit
      const std::vector<eng::UiNode>& nodes = canvas->layout();
      // A button held down is drawn pressed in: it and all on it a little smaller, a shade darker.
      held_of.assign(nodes.size(), -1);
      for (size_t i = 0; i < nodes.size(); ++i) {
        const eng::UiNode& n = nodes[i];
        if (n.ref && n.button && n.button->held()) held_of[i] = static_cast<int>(i);
        else if (n.parent >= 0) held_of[i] = held_of[static_cast<size_t>(n.parent)];
      }
      for (size_t index = 0; index < nodes.size(); ++index) {
        const eng::UiNode& n = nodes[index];
        // An object gone since the layout was made is not drawn (nor read).
        const float kx = n.scale.x, ky = n.scale.y;
        if (!n.ref || kx <= 1e-4f || ky <= 1e-4f) continue;
        Rect r{n.rect.x0 * sx, n.rect.y0 * sy, n.rect.x1 * sx, n.rect.y1 * sy};
        if (r.w() <= 0 || r.h() <= 0) continue;
        const float uw = r.w() / kx, uh = r.h() / ky;  // as painted, before the scale
        const size_t first = items.size();
        if (n.image) add_image(*n.image, n, r, kx, ky, uw, uh, scale);
        if (n.text) add_text(*n.text, r, kx, ky, uw, scale);
        if (n.turned())
          for (size_t k = first; k < items.size(); ++k) {
            items[k].rc = n.rot_c;
            items[k].rs = n.rot_s;
            items[k].turned = true;
          }
        if (int h = held_of[index]; h >= 0) {
          const eng::UiRect& b = nodes[static_cast<size_t>(h)].rect;
          const float cx = b.center_x() * sx, cy = b.center_y() * sy;
          for (size_t k = first; k < items.size(); ++k) press_in(items[k], cx, cy);
        }
      }
    }
  }

  // The keys' focus: a rounded white ring just outside the focused button, edged in the
  // game's dark ink so that it reads on any colour.
  void gather_focus(eng::Engine& engine, float sx, float sy) {
    const eng::UiNode* n = eng::shown_ui_focus(engine);
    if (!n) return;
    const auto& dev = engine.device();
    const float unit = std::min(static_cast<float>(dev.screen_width) / 1080.0f, static_cast<float>(dev.screen_height) / 1920.0f);
    const eng::UiRect b = n->bounds();
    eng::UiNode none;
    auto ring = [&](float pad, eng::Vec3 colour) {  // pad: canvas units outside the button
      const float p = pad * unit;
      Rect r{(b.x0 - p) * sx, (b.y0 - p) * sy, (b.x1 + p) * sx, (b.y1 + p) * sy};
      eng::Image img;
      img.sprite = "ring_focus";
      img.color = colour;
      add_image(img, none, r, 1, 1, r.w(), r.h(), sx * unit);
    };
    ring(17, {0.17f, 0.19f, 0.27f});
    ring(12, {1, 1, 1});
  }

  // The saving notice and the ads on screen, over the game's UI (backend/ad_overlay.h), in the
  // same sprites and font.
  void gather_overlays(eng::Engine& engine, float sx, float sy) {
    std::vector<OverlayPiece> pieces = saving_notice(engine);
    AdOverlay o = ad_overlay(engine);
    pieces.insert(pieces.end(), o.pieces.begin(), o.pieces.end());
    pieces.insert(pieces.end(), notice.begin(), notice.end());
    if (pieces.empty()) return;
    const auto& dev = engine.device();
    // Canvas units of a 1080-wide layout per screen pixel, as the hub's canvas scales.
    const float unit = std::min(static_cast<float>(dev.screen_width) / 1080.0f, static_cast<float>(dev.screen_height) / 1920.0f);
    eng::UiNode none;
    for (const OverlayPiece& p : pieces) {
      Rect r{p.x0 * sx, p.y0 * sy, p.x1 * sx, p.y1 * sy};
      if (r.w() <= 0 || r.h() <= 0) continue;
      const float scale = sx;  // GL pixels per screen pixel
      if (!p.sprite.empty()) {
        eng::Image img;
        img.sprite = p.sprite;
        img.color = p.color;
        img.alpha = p.alpha;
        add_image(img, none, r, 1, 1, r.w(), r.h(), scale * unit);
      } else if (!p.text.empty()) {
        eng::Text t;
        t.text = p.text;
        t.fontSize = p.font_px / std::max(unit, 1e-3f);
        t.color = p.color;
        t.alignment = eng::TextAnchor::MiddleCenter;
        t.wrap = false;
        add_text(t, r, 1, 1, r.w(), scale * unit);
      }
    }
  }

  void add_image(const eng::Image& img, const eng::UiNode& n, const Rect& r, float kx, float ky, float uw, float uh,
                 float scale) {
    const float a = std::clamp(img.alpha, 0.0f, 1.0f);
    if (a <= 0.002f || img.fillAmount <= 0) return;
    // No sprite at all is a plain rect in the Image's colour.
    std::string name = img.sprite.empty() ? "panel_plain" : img.sprite;
    std::optional<SpriteStyle> style = sprite_style(name);
    if (!style) {
      // Scene files cannot name one (their load checks every sprite name): only the game's
      // own code can, and that is a fault to see in the log, not a picture to guess.
      if (unknown_logged.insert(name).second)
        log->error(fmt::format("UI: no sprite \"{}\" (first seen on {}); not drawn", name, n.object->path()));
      return;
    }
    Item it;
    it.sprite = sprite_for(name, *style, scale, uw, uh);
    it.rect = r;
    it.kx = kx;
    it.ky = ky;
    it.color[0] = to_byte(img.color.x * a);
    it.color[1] = to_byte(img.color.y * a);
    it.color[2] = to_byte(img.color.z * a);
    it.color[3] = to_byte(a);
    if (img.fillAmount < 0.999f) {
      it.fill = img.fillAmount;
      it.fill_mode = style->round ? 2.0f : 1.0f;
    }
    items.push_back(it);
    place(items.back());
  }

  void add_text(const eng::Text& t, const Rect& r, float kx, float ky, float uw, float scale) {
    if (t.text.empty() || !font) return;
    LabelKey key;
    key.text = t.text;
    key.px = std::clamp(static_cast<int>(std::lround(t.fontSize * scale)), 1, 512);
    key.wrap = t.wrap ? std::max(1, static_cast<int>(std::floor(uw))) : 0;
    key.align = static_cast<int>(t.alignment) % 3;
    key.outline = label_wants_outline(t.color.x, t.color.y, t.color.z);
    const Bitmap& b = text.label(key, frame);
    if (b.w == 0 || b.h == 0) return;
    auto slot = label_slots.try_emplace(key).first;
    slot->second.used = frame;
    Item it;
    it.label = &b;
    it.label_slot = &slot->second;
    it.align = static_cast<int>(t.alignment);
    it.rect = r;
    it.kx = kx;
    it.ky = ky;
    it.color[0] = to_byte(t.color.x);
    it.color[1] = to_byte(t.color.y);
    it.color[2] = to_byte(t.color.z);
    it.color[3] = 255;
    items.push_back(it);
    place(items.back());
  }

  // One quad; `solid` (premultiplied) draws it in that colour without reading the atlas.
  void quad(const Item& it, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            const uint8_t* solid = nullptr) {
    if (x1 <= x0 || y1 <= y0) return;
    const float inv = 1.0f / static_cast<float>(atlas_size);
    const Rect& r = it.rect;
    const uint8_t* c = solid ? solid : it.color;
    Quad q;
    q.prog = it.fill_mode > 0 ? kFilled : (solid ? kSolid : kTextured);
    q.x0 = x0;
    q.y0 = y0;
    q.x1 = x1;
    q.y1 = y1;
    // The fill's place in the rect is taken before the turn, so it turns with the picture.
    auto vx = [&](float x, float y, float u, float v) {
      return Vertex{x, y, u * inv, v * inv, c[0], c[1], c[2], c[3], (x - r.x0) / r.w(), (y - r.y0) / r.h(), it.fill,
                    it.fill_mode};
    };
    q.v[0] = vx(x0, y0, u0, v0);
    q.v[1] = vx(x1, y0, u1, v0);
    q.v[2] = vx(x0, y1, u0, v1);
    q.v[3] = vx(x1, y1, u1, v1);
    if (it.turned) {
      const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
      q.x0 = q.y0 = 1e30f;
      q.x1 = q.y1 = -1e30f;
      for (Vertex& p : q.v) {
        const float dx = p.x - cx, dy = p.y - cy;
        p.x = cx + it.rc * dx - it.rs * dy;
        p.y = cy + it.rs * dx + it.rc * dy;
        q.x0 = std::min(q.x0, p.x);
        q.y0 = std::min(q.y0, p.y);
        q.x1 = std::max(q.x1, p.x);
        q.y1 = std::max(q.y1, p.y);
      }
    }
    quads.push_back(q);
  }

  // Groups the quads by program into as few draws as keep the picture: a quad joins the last
  // batch of its program when nothing drawn after that batch overlaps it.
  void batch() {
    batches.clear();
    for (uint32_t i = 0; i < quads.size(); ++i) {
      const Quad& q = quads[i];
      int target = -1;
      for (int b = static_cast<int>(batches.size()) - 1; b >= 0; --b) {
        const Batch& bb = batches[static_cast<size_t>(b)];
        if (bb.prog == q.prog) {
          target = b;
          break;
        }
        if (!overlap(q.x0, q.y0, q.x1, q.y1, bb.x0, bb.y0, bb.x1, bb.y1)) continue;
        bool hit = false;
        for (uint32_t k : bb.quads) {
          const Quad& o = quads[k];
          if (overlap(q.x0, q.y0, q.x1, q.y1, o.x0, o.y0, o.x1, o.y1)) {
            hit = true;
            break;
          }
        }
        if (hit) break;
      }
      if (target < 0) {
        batches.push_back({q.prog, {}});
        target = static_cast<int>(batches.size()) - 1;
      }
      Batch& bb = batches[static_cast<size_t>(target)];
      bb.quads.push_back(i);
      bb.x0 = std::min(bb.x0, q.x0);
      bb.y0 = std::min(bb.y0, q.y0);
      bb.x1 = std::max(bb.x1, q.x1);
      bb.y1 = std::max(bb.y1, q.y1);
    }
    verts.clear();
    for (const Batch& bb : batches)
      for (uint32_t k : bb.quads) verts.insert(verts.end(), std::begin(quads[k].v), std::end(quads[k].v));
  }

  void emit(const Item& it) {
    if (!it.drawable) return;
    const Rect& r = it.rect;
    // One texel to one pixel: keep it sharp (a turned picture has no pixel grid to keep).
    const bool snap = near_one(it.kx) && near_one(it.ky) && !it.turned;
    if (it.label) {
      const Bitmap& b = *it.label;
      const Slot& s = it.label_slot->slot;
      const float w = static_cast<float>(b.w) * it.kx, h = static_cast<float>(b.h) * it.ky;
      const int col = it.align % 3, row = it.align / 3;
      float x = col == 0 ? r.x0 : (col == 1 ? (r.x0 + r.x1 - w) * 0.5f : r.x1 - w);
      float y = row == 0 ? r.y0 : (row == 1 ? (r.y0 + r.y1 - h) * 0.5f : r.y1 - h);
      if (snap) {
        x = std::round(x);
        y = std::round(y);
      }
      quad(it, x, y, x + w, y + h, static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.x + b.w),
           static_cast<float>(s.y + b.h));
      return;
    }
    const Sprite& sp = *it.sprite;
    const Slot& s = sp.slot;
    const float sxf = static_cast<float>(s.x), syf = static_cast<float>(s.y);
    if (!sp.sliced) {
      float x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
      if (snap) {
        x0 = std::round(x0);
        y0 = std::round(y0);
        x1 = x0 + static_cast<float>(sp.bitmap.w);
        y1 = y0 + static_cast<float>(sp.bitmap.h);
      }
      quad(it, x0, y0, x1, y1, sxf, syf, sxf + static_cast<float>(sp.bitmap.w), syf + static_cast<float>(sp.bitmap.h));
      return;
    }
    // Nine slices: corners at one texel a pixel (times the scale), the middle stretched from
    // two uniform texels sampled at their centres.
    const float m = static_cast<float>(sp.margin);
    float X0 = r.x0 - m * it.kx, X3 = r.x1 + m * it.kx, Y0 = r.y0 - m * it.ky, Y3 = r.y1 + m * it.ky;
    if (snap) {
      X0 = std::round(X0);
      X3 = std::round(X3);
      Y0 = std::round(Y0);
      Y3 = std::round(Y3);
    }
    const float X1 = X0 + static_cast<float>(sp.left) * it.kx, X2 = X3 - static_cast<float>(sp.right) * it.kx;
    const float Y1 = Y0 + static_cast<float>(sp.top) * it.ky, Y2 = Y3 - static_cast<float>(sp.bottom) * it.ky;
    const float xs[4] = {X0, X1, std::max(X1, X2), std::max(X1, X3)};
    const float ys[4] = {Y0, Y1, std::max(Y1, Y2), std::max(Y1, Y3)};
    const float L = static_cast<float>(sp.left), T = static_cast<float>(sp.top);
    const float us[3][2] = {{sxf, sxf + L}, {sxf + L + 0.5f, sxf + L + 1.5f}, {sxf + L + 2, sxf + static_cast<float>(sp.bitmap.w)}};
    const float vs[3][2] = {{syf, syf + T}, {syf + T + 0.5f, syf + T + 1.5f}, {syf + T + 2, syf + static_cast<float>(sp.bitmap.h)}};
    // The middle's colour: its texel times the tint.
    const uint8_t* t = sp.bitmap.px(sp.left, sp.top);
    uint8_t mid[4];
    for (int k = 0; k < 4; ++k) mid[k] = static_cast<uint8_t>((t[k] * it.color[k] + 127) / 255);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        quad(it, xs[i], ys[j], xs[i + 1], ys[j + 1], us[i][0], vs[j][0], us[i][1], vs[j][1],
             i == 1 && j == 1 ? mid : nullptr);
  }

  void trim() {
    text.trim(frame, kKeepFrames);
    for (auto it = sprites.begin(); it != sprites.end();)
      it = it->second.used + kKeepFrames < frame ? sprites.erase(it) : std::next(it);
    for (auto it = label_slots.begin(); it != label_slots.end();)
      it = it->second.used + kKeepFrames < frame ? label_slots.erase(it) : std::next(it);
  }

  void submit(int width, int height) {
    const size_t quads = verts.size() / 4;
    stats->quads = static_cast<int>(quads);
    if (quads == 0) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const auto bytes = static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex));
    if (bytes > vbo_bytes) vbo_bytes = std::max(bytes, vbo_bytes * 2);
    glBufferData(GL_ARRAY_BUFFER, vbo_bytes, nullptr, GL_STREAM_DRAW);  // a fresh buffer: no wait on the last frame
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, verts.data());
    if (quads > ebo_quads) {
      ebo_quads = std::max(quads, ebo_quads * 2 + 64);
      std::vector<uint32_t> idx;
      idx.reserve(ebo_quads * 6);
      for (uint32_t q = 0; q < ebo_quads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) idx.push_back(q * 4 + k);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                   GL_STATIC_DRAW);
    }
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    size_t first = 0;
    for (const Batch& bb : batches) {
      const GLuint p = progs[bb.prog];
      glUseProgram(p);
      glUniform2f(u_screen[bb.prog], static_cast<float>(width), static_cast<float>(height));
      if (u_atlas[bb.prog] >= 0) glUniform1i(u_atlas[bb.prog], 0);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(bb.quads.size() * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(first * 6 * sizeof(uint32_t)));
      first += bb.quads.size();
      ++stats->draw_calls;
    }
    // What the 3D pass expects to find.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
  }
};

UiRenderer::UiRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  const char* e = std::getenv("HOPRUSH_UI");
  if (e && (std::strcmp(e, "off") == 0 || std::strcmp(e, "0") == 0)) enabled_ = false;
}
UiRenderer::~UiRenderer() = default;

std::unique_ptr<UiRenderer> UiRenderer::create(bool gles, std::string& err, eng::Log* log) {
  auto impl = std::make_unique<Impl>();
  if (log) impl->log = log;
  impl->gles = gles;
  if (!impl->init(err)) {
    impl->log->error(fmt::format("UI renderer: {}; the UI is not drawn", err));
    return nullptr;
  }
  return std::unique_ptr<UiRenderer>(new UiRenderer(std::move(impl)));
}

void UiRenderer::set_notice(std::vector<OverlayPiece> pieces) { impl_->notice = std::move(pieces); }

void UiRenderer::draw(eng::Engine& engine, int width, int height) {
  Impl& r = *impl_;
  r.log = &engine.log();
  r.stats = &stats_;
  stats_.quads = stats_.draw_calls = stats_.uploads = 0;
  ++r.frame;
  if (!enabled_ || width <= 0 || height <= 0) return;
  const auto& dev = engine.device();
  const float sx = dev.screen_width > 0 ? static_cast<float>(width) / static_cast<float>(dev.screen_width) : 1.0f;
  const float sy = dev.screen_height > 0 ? static_cast<float>(height) / static_cast<float>(dev.screen_height) : 1.0f;
  r.items.clear();
  r.quads.clear();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  r.gather(engine, sx, sy);
  r.gather_focus(engine, sx, sy);
  r.gather_overlays(engine, sx, sy);
  for (const Item& it : r.items) r.emit(it);
  r.batch();
  r.submit(width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  stats_.labels = r.text.rasterised();
  if (r.frame % 64 == 0) r.trim();
}

}  // namespace backend
