#pragma once
// GLFW key codes to the engine's key names ("A", "Space", "F1", ...).
#include <string_view>

namespace sy::app {

// Empty for keys the engine does not name.
std::string_view KeyName(int glfwKey);

}  // namespace sy::app
