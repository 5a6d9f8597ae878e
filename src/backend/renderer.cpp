#include "backend/renderer.h"

#include "backend/framebuffer.h"
#include "backend/gl_info.h"

#include "backend/gl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <map>
#include <unordered_map>
#include <vector>

#include "backend/gl_math.h"
#include "backend/meshes.h"
#include "backend/shaders.h"
#include "platform/anim/particles.h"
#include "platform/render/render.h"
#include "platform/scene/render_view.h"
#include "platform/scene/scene.h"

namespace backend {

using eng::Quat;
using eng::Vec3;

namespace {

constexpr int kShadowSize = 2048;
// On a software GL the shadow map is filled pixel by pixel on the CPU each frame as well.
constexpr int kSoftwareShadowSize = 1024;
// How far below where the camera looks shadows still fall (the course's floors and hurdles).
constexpr float kShadowDepth = 3.5f;
// Pixels of the scene a software GL draws at most before stretching it (a 540×960 phone's).
constexpr double kSoftwarePixelBudget = 540.0 * 960.0;

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei count = 0;
};

GpuMesh upload(const MeshData& m) {
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(MeshVertex)),
               m.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glBindVertexArray(0);
  g.count = static_cast<GLsizei>(m.indices.size());
  return g;
}

void release(GpuMesh& g) {
  glDeleteBuffers(1, &g.vbo);
  glDeleteBuffers(1, &g.ebo);
  glDeleteVertexArrays(1, &g.vao);
  g = {};
}

// Uniform locations of one program, looked up once.
class Uniforms {
 public:
  explicit Uniforms(GLuint prog = 0) : prog_(prog) {}
  GLint operator[](const char* name) {
    auto it = loc_.find(name);
    if (it != loc_.end()) return it->second;
    GLint l = glGetUniformLocation(prog_, name);
    loc_.emplace(name, l);
    return l;
  }

 private:
  GLuint prog_;
  std::map<std::string, GLint, std::less<>> loc_;
};

void set(GLint loc, const Vec3& v) { glUniform3f(loc, v.x, v.y, v.z); }
void set(GLint loc, const Mat4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, m.data()); }

float det3(const Mat4& m) {
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

// The per-frame view of the scene: eye, sun, and what to draw.
struct Frame {
  Vec3 eye{0, 3, -8};
  Quat eye_rot = Quat::euler({15, 0, 0});
  eng::Camera cam;             // the camera's settings (defaults when the scene has none)
  eng::DirectionalLight light; // the sun's settings (defaults when the scene has none)
  Vec3 light_dir = (Quat::euler({50, -30, 0}) * Vec3{0, 0, 1}).normalized();
  Mat4 view, proj, viewproj, light_vp;
  float shadow_floor = -1e9f;  // receivers below this height take no shadow
  struct Item {
    Mat4 model;
    eng::MeshRenderer* mr;
    GpuMesh* mesh;
    bool two_sided;
    float depth = 0;  // distance from the eye, for the draw order
    const eng::GameObject* owner = nullptr;
    float alpha = 1;  // below 1: drawn see-through, after the solid models
  };
  std::vector<Item> items;
};

}  // namespace

struct Renderer::Impl {
  bool gles = false;
  bool software_gl = false;  // Mesa's llvmpipe and the like: the cheap shadow filter
  int shadow_size = kShadowSize;
  // The smaller picture a software GL draws a large screen's scene into.
  Framebuffer scaled;
  GLuint lit = 0, depth = 0, sky = 0, particle = 0;
  bool reduced_motion = false;
  Uniforms u_lit, u_depth, u_sky, u_particle;
  std::unordered_map<std::string, GpuMesh> meshes;
  GpuMesh cube;
  GLuint empty_vao = 0;
  GLuint shadow_fbo = 0, shadow_tex = 0;
  GLuint inst_vbo = 0;
  GLsizeiptr inst_capacity = 0;
  std::vector<float> inst;
  std::unordered_map<const eng::GameObject*, Mat4> world_cache;
  Frame f;

  ~Impl() {
    for (auto& [k, m] : meshes) release(m);
    release(cube);
    glDeleteBuffers(1, &inst_vbo);
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteFramebuffers(1, &shadow_fbo);
    glDeleteTextures(1, &shadow_tex);
    for (GLuint p : {lit, depth, sky, particle})
      if (p) glDeleteProgram(p);
  }

  bool init(std::string& err) {
    // On a software GL every shadow lookup is paid per pixel on the CPU, where it was most of
    // the frame: there the shadows take one filtered lookup instead of four.
    software_gl = is_software_renderer(gl_renderer_name());
    shadow_size = software_gl ? kSoftwareShadowSize : kShadowSize;
    const std::string defines = software_gl ? "#define SHADOW_TAPS 1\n" : "#define SHADOW_TAPS 4\n";
    for (auto [prog, src, uni] : {std::tuple{&lit, &lit_program(), &u_lit}, std::tuple{&depth, &depth_program(), &u_depth},
                                  std::tuple{&sky, &sky_program(), &u_sky},
                                  std::tuple{&particle, &particle_program(), &u_particle}}) {
      *prog = compile_program(*src, gles, err, src == &lit_program() ? defines : std::string());
      if (!*prog) return false;
      *uni = Uniforms(*prog);
    }
    cube = upload(unit_cube());
    glGenVertexArrays(1, &empty_vao);

    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size, shadow_size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      err = "the shadow map's framebuffer is incomplete (status 0x" + std::to_string(status) + ")";
      return false;
    }

    glGenBuffers(1, &inst_vbo);
    glBindVertexArray(cube.vao);
    glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
    for (GLuint a : {2u, 3u}) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                            reinterpret_cast<const void*>(static_cast<uintptr_t>((a - 2) * 4 * sizeof(float))));
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return true;
  }

  GpuMesh* mesh_for(const eng::MeshRenderer& mr) {
    auto kind = mesh_kind(mr.mesh);
    if (!kind) return nullptr;  // the loader's check reports unknown names
    std::string key = mesh_key(*kind, mr.size);
    auto it = meshes.find(key);
    if (it == meshes.end()) it = meshes.emplace(key, upload(build_mesh(*kind, mr.size))).first;
    return &it->second;
  }

  const Mat4& world(const eng::GameObject* o) {
    auto it = world_cache.find(o);
    if (it != world_cache.end()) return it->second;
    Mat4 local = trs(o->local_position(), o->local_rotation(), o->local_scale());
    Mat4 w = o->parent() ? world(o->parent()) * local : local;
    return world_cache.emplace(o, w).first->second;
  }

  void gather(const eng::Scene* scene, int width, int height) {
    f.items.clear();
    world_cache.clear();
    f.cam = eng::Camera{};
    f.light = eng::DirectionalLight{};
    f.light_dir = (Quat::euler({50, -30, 0}) * Vec3{0, 0, 1}).normalized();
    if (scene) {
      if (const eng::GameObject* c = eng::view_camera(*scene)) {
        f.eye = c->position();
        f.eye_rot = c->rotation();
        if (auto* cam = c->get_component<eng::Camera>()) {
          f.cam = *cam;
          f.eye = f.eye + cam->shake;
        }
      }
      if (auto* l = scene->find_component<eng::DirectionalLight>()) {
        f.light = *l;
        f.light_dir = l->object().forward().normalized();
      }
      for (auto& obj : scene->objects()) {
        if (!obj->active_in_hierarchy() || obj->destroyed()) continue;
        for (auto& comp : obj->components()) {
          auto* mr = dynamic_cast<eng::MeshRenderer*>(comp.get());
          if (!mr) continue;
          GpuMesh* m = mesh_for(*mr);
          if (!m) continue;
          Mat4 model = world(obj.get()) * translation(mr->offset) * scaling(mr->size);
          f.items.push_back({model, mr, m, mr->mesh == "plane"});
          f.items.back().owner = obj.get();
        }
      }
    }
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    f.view = view_matrix(f.eye, f.eye_rot);
    f.proj = perspective(f.cam.fieldOfView, aspect, std::max(f.cam.nearClip, 0.01f),
                         std::max(f.cam.farClip, f.cam.nearClip + 1));
    f.viewproj = f.proj * f.view;
    f.light_vp = light_matrix();
    f.shadow_floor = shadow_floor();
    // Nearest first, so that the depth test rejects what is hidden before it is shaded; the
    // planes (the sea, the ground) go last, as their centres say little about their nearness.
    for (auto& it : f.items) {
      Vec3 c{it.model.m[12], it.model.m[13], it.model.m[14]};
      it.depth = it.two_sided ? 1e30f : (c - f.eye).length();
    }
    std::stable_sort(f.items.begin(), f.items.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
    fade_what_hides_the_subject(scene);
  }

  // What stands between the eye and the view's subject (the object the render description
  // keeps in sight) fades to see-through while it covers the subject, and back once it does not.
  std::unordered_map<const eng::GameObject*, float> fades;
  const eng::Scene* faded_scene = nullptr;
  static constexpr float kSeeThrough = 0.25f;  // alpha of a model that covers the subject
  static constexpr float kFadeStep = 0.12f;   // alpha change per drawn frame

  static bool segment_hits_unit_box(const Mat4& model, Vec3 a, Vec3 b) {
    // In the model's own space the mesh fills the box [-0.5, 0.5]³: clip the segment a→b
    // against its three slabs (the classic slab test).
    Mat4 inv = inverse(model);
    auto tr = [&](Vec3 p) {
      return Vec3{inv.at(0, 0) * p.x + inv.at(0, 1) * p.y + inv.at(0, 2) * p.z + inv.at(0, 3),
                  inv.at(1, 0) * p.x + inv.at(1, 1) * p.y + inv.at(1, 2) * p.z + inv.at(1, 3),
                  inv.at(2, 0) * p.x + inv.at(2, 1) * p.y + inv.at(2, 2) * p.z + inv.at(2, 3)};
    };
    Vec3 p = tr(a), q = tr(b);
    float t0 = 0, t1 = 1;
    const float o[3] = {p.x, p.y, p.z}, d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
    for (int k = 0; k < 3; ++k) {
      if (std::abs(d[k]) < 1e-7f) {
        if (o[k] < -0.5f || o[k] > 0.5f) return false;
        continue;
      }
      float ta = (-0.5f - o[k]) / d[k], tb = (0.5f - o[k]) / d[k];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return false;
    }
    return true;
  }

  void fade_what_hides_the_subject(const eng::Scene* scene) {
    if (scene != faded_scene) {
      fades.clear();
      faded_scene = scene;
    }
    const eng::GameObject* subject = scene ? eng::view_subject(*scene) : nullptr;
    std::unordered_map<const eng::GameObject*, bool> covering;
    if (subject) {
      Vec3 chest = eng::view_focus(*scene, *subject);
      Vec3 to_eye = f.eye - chest;
      float dist = to_eye.length();
      if (dist > 0.5f) {
        // From just in front of the subject to just short of the eye.
        Vec3 near_subject = chest + to_eye * (0.35f / dist), near_eye = f.eye - to_eye * (0.2f / dist);
        for (auto& it : f.items) {
          if (it.two_sided || !it.owner) continue;
          bool own = false;  // the subject's own parts never fade
          for (const eng::GameObject* o = it.owner; o && !own; o = o->parent()) own = o == subject;
          if (own || eng::is_subject_part(*scene, *it.owner)) continue;
          if (segment_hits_unit_box(it.model, near_subject, near_eye)) covering[it.owner] = true;
        }
      }
    }
    for (auto& [obj, a] : fades)
      if (!covering.count(obj)) a = std::min(1.0f, a + kFadeStep);
    for (auto& [obj, c] : covering) {
      float& a = fades.emplace(obj, 1.0f).first->second;
      a = std::max(kSeeThrough, a - kFadeStep);
    }
    for (auto i = fades.begin(); i != fades.end();) i = i->second >= 1.0f ? fades.erase(i) : std::next(i);
    for (auto& it : f.items)
      if (auto at = fades.find(it.owner); at != fades.end()) it.alpha = at->second;
  }

  // The sun's view: an orthographic box of ±shadowDistance around where the camera looks,
  // moved in whole shadow-map texels so that shadows do not shimmer as the camera glides.
  // Where the camera looks: on the ground plane, within the shadow's reach.
  Vec3 shadow_focus() const {
    float sd = std::max(f.light.shadowDistance, 1.0f);
    Vec3 fwd = f.eye_rot * Vec3{0, 0, 1};
    float t = sd * 0.5f;
    if (fwd.y < -0.05f) t = std::clamp(f.eye.y / -fwd.y, 2.0f, sd);
    return f.eye + fwd * t;
  }

  Mat4 light_matrix() const {
    float sd = std::max(f.light.shadowDistance, 1.0f);
    Vec3 focus = shadow_focus();
    Vec3 up = std::fabs(f.light_dir.y) > 0.95f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Mat4 lv = view_matrix({0, 0, 0}, Quat::look_rotation(f.light_dir, up));
    Vec3 c = lv.point(focus);
    float texel = 2 * sd / shadow_size;
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    float reach = sd * 2.5f;
    return orthographic(c.x - sd, c.x + sd, c.y - sd, c.y + sd, -c.z - reach, -c.z + reach) * lv;
  }

  // Shadows fall on the course around where the camera looks, not on the sea and the islands
  // far below it: cast from several metres up, they were only a dark, blocky slab there.
  float shadow_floor() const { return shadow_focus().y - kShadowDepth; }

  void shadow_pass() {
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, shadow_size, shadow_size);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth);
    set(u_depth["u_light_vp"], f.light_vp);
    for (auto& it : f.items) {
      if (!it.mr->castShadows) continue;
      set(u_depth["u_model"], it.model);
      glBindVertexArray(it.mesh->vao);
      glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // After the models: the sky lies at the far plane, so the depth test leaves it only the
  // pixels that no model covers (each is shaded once).
  void sky_pass() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glUseProgram(sky);
    set(u_sky["u_inv_viewproj"], inverse(f.viewproj));
    set(u_sky["u_eye"], f.eye);
    set(u_sky["u_top"], f.cam.skyTop);
    set(u_sky["u_horizon"], f.cam.skyHorizon);
    set(u_sky["u_fog_color"], f.cam.fogColor);
    set(u_sky["u_light_dir"], f.light_dir);
    set(u_sky["u_light_color"], f.light.color * f.light.intensity);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
  }

  void common_light(Uniforms& u) {
    set(u["u_light_dir"], f.light_dir);
    set(u["u_light_color"], f.light.color * f.light.intensity);
    set(u["u_ambient"], f.light.ambient);
    set(u["u_eye"], f.eye);
    set(u["u_fog_color"], f.cam.fogColor);
    glUniform2f(u["u_fog"], f.cam.fogStart, f.cam.fogEnd);
    set(u["u_viewproj"], f.viewproj);
  }

  void model_pass(RenderStats& st) {
    glUseProgram(lit);
    common_light(u_lit);
    set(u_lit["u_light_vp"], f.light_vp);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glUniform1i(u_lit["u_shadow"], 0);
    glUniform1f(u_lit["u_texel"], 1.0f / shadow_size);
    glUniform1i(u_lit["u_receive_shadow"], 1);
    glUniform1f(u_lit["u_shadow_floor"], f.shadow_floor);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glUniform1f(u_lit["u_alpha"], 1.0f);
    bool any_faded = false;
    for (auto& it : f.items) {
      if (it.alpha < 1.0f) {
        any_faded = true;
        continue;
      }
      draw_item(it, st);
    }
    glFrontFace(GL_CCW);
    if (!any_faded) return;
    // See-through models over the solid ones, farthest first, without hiding what is behind.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (auto it = f.items.rbegin(); it != f.items.rend(); ++it) {
      if (it->alpha >= 1.0f) continue;
      glUniform1f(u_lit["u_alpha"], it->alpha);
      draw_item(*it, st);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
  }

  void draw_item(const Frame::Item& it, RenderStats& st) {
    {
      const eng::MeshRenderer& mr = *it.mr;
      // The shop recolours material 0; the renderer shows that instance.
      const eng::Material& mat = it.mr->materials().front();
      set(u_lit["u_model"], it.model);
      auto nm = normal_matrix(it.model);
      glUniformMatrix3fv(u_lit["u_normal_mat"], 1, GL_FALSE, nm.data());
      set(u_lit["u_color"], mat.color);
      glUniform1f(u_lit["u_gloss"], std::clamp(mat.gloss, 0.0f, 1.0f));
      glUniform1i(u_lit["u_stripes"], mr.stripes ? 1 : 0);
      set(u_lit["u_stripe_color"], mr.stripeColor);
      set(u_lit["u_size"], mr.size);
      // The z flip of the view mirrors every triangle: outside faces arrive clockwise,
      // and mirrored models (negative scale) once more the other way.
      glFrontFace(det3(it.model) < 0 ? GL_CCW : GL_CW);
      if (it.two_sided) glDisable(GL_CULL_FACE);
      glBindVertexArray(it.mesh->vao);
      glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
      if (it.two_sided) glEnable(GL_CULL_FACE);
      ++st.draws;
      st.triangles += it.mesh->count / 3;
    }
  }

  void particle_pass(const eng::Scene* scene, RenderStats& st) {
    if (!scene) return;
    inst.clear();
    for (auto& obj : scene->objects()) {
      if (!obj->active_in_hierarchy() || obj->destroyed()) continue;
      for (auto& comp : obj->components()) {
        auto* ps = dynamic_cast<const eng::ParticleSystem*>(comp.get());
        if (!ps) continue;
        size_t k = 0;
        for (auto& p : ps->particles()) {
          if (reduced_motion && k++ % 4 != 0) continue;
          // Flakes shrink away over the last fifth of their life instead of popping out.
          float fade = p.life > 0 ? std::clamp((p.life - p.age) / (0.2f * p.life), 0.0f, 1.0f) : 1.0f;
          float s = ps->size * 1.3f * fade;
          inst.insert(inst.end(), {p.pos.x, p.pos.y, p.pos.z, s, p.color.x, p.color.y, p.color.z, p.spin});
        }
      }
    }
    GLsizei n = static_cast<GLsizei>(inst.size() / 8);
    if (n == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
    auto bytes = static_cast<GLsizeiptr>(inst.size() * sizeof(float));
    if (bytes > inst_capacity) {
      inst_capacity = std::max(bytes, inst_capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, inst_capacity, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, inst.data());
    glUseProgram(particle);
    common_light(u_particle);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(cube.vao);
    glDrawElementsInstanced(GL_TRIANGLES, cube.count, GL_UNSIGNED_INT, nullptr, n);
    st.particles += n;
  }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(bool gles, std::string& err) {
  auto impl = std::make_unique<Impl>();
  impl->gles = gles;
  if (!impl->init(err)) return nullptr;
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

bool Renderer::software_gl() const { return impl_->software_gl; }
void Renderer::set_reduced_motion(bool on) { impl_->reduced_motion = on; }

void Renderer::draw(const eng::Scene* scene, int width, int height, bool exact) {
  Impl& r = *impl_;
  stats_ = {};
  r.gather(scene, width, height);
  // The shadow pass has a framebuffer of its own: the frame goes back to the caller's target
  // (the window, or an offscreen picture for a screenshot).
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  r.shadow_pass();
  // A software GL shades every pixel on the CPU: on a large screen the scene is drawn at a
  // phone's pixel count and stretched, and the UI (drawn after) stays sharp at full size.
  int w = width, h = height;
  const double pixels = static_cast<double>(width) * height;
  bool reduced = !exact && r.software_gl && pixels > kSoftwarePixelBudget * 1.3;
  double budget = kSoftwarePixelBudget;
  if (scene_pixels_ > 0) {
    reduced = !exact && pixels > scene_pixels_ * 1.02;
    budget = scene_pixels_;
  }
  if (reduced) {
    const double k = std::sqrt(budget / pixels);
    w = std::max(1, static_cast<int>(width * k));
    h = std::max(1, static_cast<int>(height * k));
    reduced = r.scaled.resize(w, h);  // a GL that cannot draws every pixel after all
  }
  if (reduced) {
    r.scaled.bind();
  } else {
    w = width;
    h = height;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  }
  glViewport(0, 0, w, h);
  glClearColor(r.f.cam.fogColor.x, r.f.cam.fogColor.y, r.f.cam.fogColor.z, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  r.model_pass(stats_);
  r.sky_pass();
  r.particle_pass(scene, stats_);
  glBindVertexArray(0);
  glUseProgram(0);
  if (reduced) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scaled.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
  }
}

}  // namespace backend
