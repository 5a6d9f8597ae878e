/*
 * Keeps the GLSL text of the renderer's programs and turns a chosen one into a linked GL program.
 * The text travels as a pair of strings with a name; compile_program puts the prelude in front of
 * both, slips the caller's defines into the fragment stage, compiles the two stages and links
 * them. Failures come back as 0 with a message built from the name, the stage and the driver's
 * log, and the GL objects made up to that point are deleted. The strings and pairs are fixed data;
 * the only state changed is that of the current GL context.
 */
#include "backend/shaders.h"

#include "backend/gl.h"

#include <vector>

namespace backend {

namespace {

// Models: one directional light with a PCF-filtered shadow map, sky-and-ground ambient,
// a little gloss, distance fog. Sides darken toward their bottom so that slabs read as
// platforms with a lit top.
const char* kLitVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_model;
uniform mat3 u_normal_mat;
uniform mat4 u_viewproj;
uniform mat4 u_light_vp;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out vec4 v_light;
void main() {
  vec4 w = u_model * vec4(a_pos, 1.0);
  v_world = w.xyz;
  v_normal = u_normal_mat * a_normal;
  v_local = a_pos;
  v_light = u_light_vp * w;
  gl_Position = u_viewproj * w;
}
)";

const char* kLitFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in vec4 v_light;
uniform vec3 u_color;
uniform float u_gloss;
uniform int u_stripes;
uniform vec3 u_stripe_color;
uniform vec3 u_size;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform vec2 u_fog;  // start, end
uniform sampler2DShadow u_shadow;
uniform float u_texel;
uniform int u_receive_shadow;
uniform float u_shadow_floor;  // no shadow below this height (fading over the metre above it)
uniform float u_alpha;  // below 1 for a model faded to see-through
layout(location = 0) out vec4 o_color;
#ifndef SHADOW_TAPS
#define SHADOW_TAPS 4
#endif

float shadow_at(vec3 p, float bias) {
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float z = p.z - bias;
#if SHADOW_TAPS == 1
  // One hardware-filtered lookup: the comparison blended over the nearest 2×2 texels.
  return texture(u_shadow, vec3(p.xy, z));
#else
  // Four hardware-filtered taps (each a bilinear blend of a 2×2 comparison) on the corners
  // of a texel-sized square: a soft 3×3-texel edge for four lookups where nine were taken.
  vec2 d = vec2(0.75 * u_texel);
  float s = texture(u_shadow, vec3(p.xy + vec2(-d.x, -d.y), z)) + texture(u_shadow, vec3(p.xy + vec2(d.x, -d.y), z)) +
            texture(u_shadow, vec3(p.xy + vec2(-d.x, d.y), z)) + texture(u_shadow, vec3(p.xy + vec2(d.x, d.y), z));
  return s * 0.25;
#endif
}

void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 base = u_color;
  if (u_stripes != 0) {
    // Diagonal warning bands along the mesh's x, about 0.25 m wide.
    float s = fract((v_local.x * u_size.x + v_local.y * u_size.y) * 2.0);
    if (s < 0.5) base = u_stripe_color;
  }
  float side = 1.0 - abs(n.y);
  base *= mix(1.0, mix(0.74, 1.0, clamp(v_local.y + 0.5, 0.0, 1.0)), side);
  base *= mix(1.0, 1.08, clamp(n.y, 0.0, 1.0));

  vec3 l = -u_light_dir;
  float ndl = dot(n, l);
  float lit = max(ndl, 0.0);
  float sh = 1.0;
  if (u_receive_shadow != 0 && lit > 0.0) {
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    float bias = 0.0008 + 0.0025 * (1.0 - clamp(ndl, 0.0, 1.0));
    sh = mix(1.0, shadow_at(p, bias), clamp(v_world.y - u_shadow_floor, 0.0, 1.0));
  }
  vec3 hemi = u_ambient * mix(0.8, 1.15, n.y * 0.5 + 0.5);
  vec3 col = base * (hemi + u_light_color * lit * sh);
  vec3 v = normalize(u_eye - v_world);
  vec3 h = normalize(l + v);
  float spec = pow(max(dot(n, h), 0.0), mix(8.0, 80.0, u_gloss)) * u_gloss * sh * step(0.0, ndl);
  col += u_light_color * spec * 0.6;

  float d = length(u_eye - v_world);
  float f = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
  o_color = vec4(mix(col, u_fog_color, f), u_alpha);
}
)";

// Writes depth as seen from the light. It must place vertices just as kLitVertex computes v_light,
// model matrix first and then u_light_vp, or the stored depths and the compared ones would
// disagree.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_model;
uniform mat4 u_light_vp;
void main() { gl_Position = u_light_vp * u_model * vec4(a_pos, 1.0); }
)";

// Empty because the pass needs depth alone, which the rasteriser writes without a colour output.
const char* kDepthFragment = R"(
void main() {}
)";

// A triangle over the whole screen; each pixel's view ray picks its sky colour.
const char* kSkyVertex = R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Turns the pixel back into a world point on the far plane and takes the direction to it from the
// eye. Above the horizon the colour climbs to u_top; below it the fog colour takes over completely
// once dir.y reaches -1/6, since -dir.y is multiplied by 6. Two powers of the same dot product
// make the sun: 400 for the small disc, 10 for the wide glow.
const char* kSkyFragment = R"(
in vec2 v_ndc;
uniform mat4 u_inv_viewproj;
uniform vec3 u_eye;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_fog_color;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
layout(location = 0) out vec4 o_color;
void main() {
  vec4 far = u_inv_viewproj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - u_eye);
  vec3 c;
  if (dir.y >= 0.0) c = mix(u_horizon, u_top, pow(clamp(dir.y, 0.0, 1.0), 0.6));
  else c = mix(u_horizon, u_fog_color, clamp(-dir.y * 6.0, 0.0, 1.0));
  float sun = max(dot(dir, -u_light_dir), 0.0);
  c += u_light_color * (pow(sun, 400.0) * 0.8 + pow(sun, 10.0) * 0.12);
  o_color = vec4(c, 1.0);
}
)";

// Confetti: one thin flake per particle, turning about an axis of its own.
const char* kParticleVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_inst;   // position, size
layout(location = 3) in vec4 a_inst2;  // colour, spin in degrees
uniform mat4 u_viewproj;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_color;
mat3 turn(vec3 k, float a) {
  float c = cos(a), s = sin(a), t = 1.0 - c;
  return mat3(t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y,
              t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x,
              t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c);
}
void main() {
  float id = float(gl_InstanceID);
  vec3 axis = normalize(vec3(sin(id * 12.9898) + 0.3, cos(id * 4.1414), sin(id * 7.77) + 0.2));
  mat3 r = turn(axis, radians(a_inst2.w));
  vec3 shape = vec3(1.0, 0.15, 0.7);
  vec3 w = a_inst.xyz + r * (a_pos * shape * a_inst.w);
  v_world = w;
  v_normal = r * normalize(a_normal / shape);
  v_color = a_inst2.rgb;
  gl_Position = u_viewproj * vec4(w, 1.0);
}
)";

// Uses the same fog formula as kLitFragment, so flakes and models at one distance fade alike.
// There is no shadow lookup here, and the normal needs no flip for back faces because the light
// term takes an absolute value.
const char* kParticleFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
layout(location = 0) out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  float lit = abs(dot(n, -u_light_dir));  // thin flakes catch the sun on either side
  vec3 col = v_color * (u_ambient * 1.1 + u_light_color * lit * 0.9);
  float d = length(u_eye - v_world);
  float f = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
  o_color = vec4(mix(col, u_fog_color, f), 1.0);
}
)";

// These copy the string pointers above, so they must stay below them: initialisation within a
// source file runs from top to bottom.
const ProgramSource kLit{"lit", kLitVertex, kLitFragment};
const ProgramSource kDepth{"depth", kDepthVertex, kDepthFragment};
const ProgramSource kSky{"sky", kSkyVertex, kSkyFragment};
const ProgramSource kParticle{"particle", kParticleVertex, kParticleFragment};

// Fetches the driver's log for a shader or a program; the flag must match the kind of object, as
// GL has separate calls for the two.
std::string info_log(GLuint obj, bool program) {
  GLint len = 0;
  if (program) glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &len);
  else glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
  // The reported length counts the closing NUL, so 1 means an empty log as much as 0 does.
  if (len <= 1) return "(no log)";
  std::vector<char> buf(static_cast<size_t>(len));
  if (program) glGetProgramInfoLog(obj, len, nullptr, buf.data());
  else glGetShaderInfoLog(obj, len, nullptr, buf.data());
  // Reads up to the first NUL; the buffer starts zeroed, so it is terminated even if the driver
  // writes nothing. The loop then drops trailing line breaks so that the log ends a message
  // neatly.
  std::string s(buf.data());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\0')) s.pop_back();
  return s;
}

// Returns a shader object that the caller must delete, or 0 with `err` filled and nothing left to
// delete. `err` is not touched on success.
GLuint compile_stage(GLenum type, const std::string& text, const char* what, std::string& err) {
  GLuint sh = glCreateShader(type);
  const char* p = text.c_str();
  // A null length array tells GL that the text ends at its NUL. GL copies the text during this
  // call, so `text` may go away afterwards.
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The log has to be read before the shader is deleted, as it goes with the object.
    err = std::string(what) + ": " + info_log(sh, false);
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

}  // namespace

const ProgramSource& lit_program() { return kLit; }
const ProgramSource& depth_program() { return kDepth; }
const ProgramSource& sky_program() { return kSky; }
const ProgramSource& particle_program() { return kParticle; }

// The #version line must come first in the text GL receives, which is why defines go after this
// prelude. ES fragment shaders have no default precision for floats, and sampler2DShadow has none
// in either stage, so a shader using them without these lines would not compile.
std::string shader_prelude(bool gles, ShaderStage stage) {
  if (!gles) return "#version 330 core\n";
  std::string s = "#version 300 es\n";
  if (stage == ShaderStage::Fragment) s += "precision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
  else s += "precision highp float;\nprecision highp int;\n";
  return s;
}

unsigned compile_program(const ProgramSource& src, bool gles, std::string& err, const std::string& defines) {
  std::string what = std::string("shader program \"") + src.name + "\"";
  GLuint vs = compile_stage(GL_VERTEX_SHADER, shader_prelude(gles, ShaderStage::Vertex) + src.vertex,
                            (what + ", vertex stage").c_str(), err);
  if (!vs) return 0;
  // The order is prelude, defines, body: the defines must follow #version and precede the #ifndef
  // that tests them.
  GLuint fs = compile_stage(GL_FRAGMENT_SHADER, shader_prelude(gles, ShaderStage::Fragment) + defines + src.fragment,
                            (what + ", fragment stage").c_str(), err);
  // The vertex shader already exists at this point and has to be released by hand.
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // A shader still attached to a program is just marked for deletion and goes when the program
  // does. Deleting both here covers the success and the failure path with no further clean-up.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  // Two stages that compile can still fail to link, for instance when an `in` of the fragment
  // stage has no matching `out`.
  if (!ok) {
    err = what + ", linking: " + info_log(prog, true);
    glDeleteProgram(prog);
    return 0;
  }
  return prog;
}

}  // namespace backend
