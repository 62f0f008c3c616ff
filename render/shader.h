#pragma once
// Compiling and linking GLSL ES 3.0 programs. The desktop context runs them
// as "#version 330 core" by swapping the version line.
#include <string>
#include <string_view>

#include "render/gl_objects.h"

namespace sy::gl {

// Source bodies start after the version line; the right one is prepended.
// On failure returns an empty program and sets `error` to the compiler log,
// prefixed with `name`.
Program BuildProgram(std::string_view name, std::string_view vertexBody,
                     std::string_view fragmentBody, std::string* error);

}  // namespace sy::gl
