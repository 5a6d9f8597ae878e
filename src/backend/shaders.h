// The renderer's GLSL programs. The sources carry no #version line: the one that fits the
// context (desktop GL 3.3 core or OpenGL ES 3.0) is put in front when they are compiled, so
// they use only what both have.
#pragma once
#include <string>

namespace backend {

enum class ShaderStage { Vertex, Fragment };

struct ProgramSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

// The programs: lit models, the shadow map's depth, the sky, and particles.
const ProgramSource& lit_program();
const ProgramSource& depth_program();
const ProgramSource& sky_program();
const ProgramSource& particle_program();

// The first lines of every shader for this kind of context.
std::string shader_prelude(bool gles, ShaderStage stage);

// Compiles and links a program in the current GL context; 0 with `err` set (naming the
// program and the stage, with the driver's log) when that fails. `defines` ("#define A 1\n"
// lines) go in front of the fragment stage.
unsigned compile_program(const ProgramSource& src, bool gles, std::string& err, const std::string& defines = {});

}  // namespace backend
