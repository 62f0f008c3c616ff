/*
 * Opens windows with an OpenGL context and keeps GLFW running for as long as one is in use. Open
 * counts itself in GlfwUsers once GLFW has started, and its failure path or ~GlWindow counts it
 * out again, the last one terminating GLFW. OnGlfwError keeps the latest message, which Open puts
 * in its own error text.
 */
#include "render/gl_context.h"

#include <cstdlib>

#include "render/gl.h"

namespace sy::render {
namespace {

int& GlfwUsers() {
  static int users = 0;
  return users;
}
std::string& LastGlfwError() {
  static std::string error;
  return error;
}

void OnGlfwError(int code, const char* description) {
  LastGlfwError() = "GLFW error " + std::to_string(code) + ": " + description;
}

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<GlWindow> GlWindow::Open(const WindowSpec& windowSpec, std::string* error) {
  glfwSetErrorCallback(OnGlfwError);
  if (GlfwUsers() == 0 && !glfwInit()) {
    *error = "cannot start GLFW (" + LastGlfwError() + ")";
    return nullptr;
  }
  ++GlfwUsers();
  // Hints persist inside GLFW between windows, so start from the defaults each time.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, windowSpec.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, windowSpec.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  GLFWwindow* w =
      glfwCreateWindow(windowSpec.width, windowSpec.height, windowSpec.title, nullptr, nullptr);
  if (!w) {
    *error = "cannot open an OpenGL 3.3 window (" + LastGlfwError() + ")";
    // Takes back the count added above; windows that are already open keep GLFW running.
    if (--GlfwUsers() == 0) glfwTerminate();
    return nullptr;
  }
  glfwMakeContextCurrent(w);
  return std::unique_ptr<GlWindow>(new GlWindow(w));
}

GlWindow::~GlWindow() {
  glfwDestroyWindow(window_);
  if (--GlfwUsers() == 0) glfwTerminate();
}

void GlWindow::MakeCurrent() const {
  glfwMakeContextCurrent(window_);
}

}  // namespace sy::render
