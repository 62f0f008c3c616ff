/*
 * Turns a pair of GLSL bodies into a linked GL program. BuildProgram sends both through Compile,
 * which puts the desktop version line in front, then attaches and links the results. A failure in
 * either stage ends in an empty Program and a message in the caller's string, so that pointer must
 * not be null.
 */
#include "render/shader.h"

#include <vector>

namespace sy::gl {
namespace {

// Desktop GL 3.3 core accepts the ES 3.0 subset we write (precision
// qualifiers included); the browser build will prepend "#version 300 es".
constexpr std::string_view kDesktopHeader = "#version 330 core\n";

GLuint Compile(GLenum type, std::string_view body, std::string* log) {
  const GLuint shader = glCreateShader(type);
  const std::string source = std::string(kDesktopHeader) + std::string(body);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so an empty log still reads as a valid C string.
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 1));
    glGetShaderInfoLog(shader, length, nullptr, buffer.data());
    *log = std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
           buffer.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Program BuildProgram(std::string_view name, std::string_view vertexBody,
                     std::string_view fragmentBody, std::string* error) {
  std::string log;
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, &log);
  // Skipped when the vertex shader failed, so `log` holds that first failure alone.
  const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentBody, &log) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    *error = std::string(name) + ": " + log;
    return {};
  }
  Program program(glCreateProgram());
  glAttachShader(program.id(), vs);
  glAttachShader(program.id(), fs);
  glLinkProgram(program.id());
  // Attached shaders are only marked for deletion here; GL frees them once no program holds them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 1));
    glGetProgramInfoLog(program.id(), length, nullptr, buffer.data());
    *error = std::string(name) + ": link: " + buffer.data();
    return {};
  }
  return program;
}

}  // namespace sy::gl
