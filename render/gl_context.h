#pragma once
// Opening an OpenGL 3.3 core context through GLFW: for the app's window and
// for tests and tools that draw offscreen (a hidden window).
#include <memory>
#include <string>

struct GLFWwindow;

namespace sy::render {

// True when an X11 or Wayland display is named in the environment.
bool DisplayAvailable();

struct WindowSpec {
  int width = 540;
  int height = 960;
  const char* title = "Stackyard";
  bool visible = true;
  bool resizable = true;
};

// Owns glfwInit/glfwTerminate (counted, so several may live at once) and one
// window whose context is made current.
class GlWindow {
 public:
  // Null with `error` set when GLFW or the context cannot start.
  static std::unique_ptr<GlWindow> Open(const WindowSpec& windowSpec, std::string* error);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  GLFWwindow* handle() const { return window_; }
  void MakeCurrent() const;

 private:
  explicit GlWindow(GLFWwindow* w) : window_(w) {}
  GLFWwindow* window_;
};

}  // namespace sy::render
