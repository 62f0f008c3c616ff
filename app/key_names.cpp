/*
 * Maps a GLFW key code to the name the engine uses for that key. Letters, digits and F1 to F12 are
 * runs of consecutive codes, so they index tables that are filled on the first call; the other
 * named keys go through a switch. The views returned point at static strings or literals, so a
 * caller can hold one without copying it.
 */
#include "app/key_names.h"

#include <array>
#include <string>

#include "render/gl.h"

namespace sy::app {

std::string_view KeyName(int key) {
  // A string_view owns no text, so these one-letter strings have to be static: a view of a local
  // string would dangle once the function returned.
  static const std::array<std::string, 26> letters = [] {
    std::array<std::string, 26> a;
    for (int i = 0; i < 26; ++i)
      a[static_cast<size_t>(i)] = std::string(1, static_cast<char>('A' + i));
    return a;
  }();
  static const std::array<std::string, 10> digits = [] {
    std::array<std::string, 10> a;
    for (int i = 0; i < 10; ++i)
      a[static_cast<size_t>(i)] = std::string(1, static_cast<char>('0' + i));
    return a;
  }();
  static const std::array<std::string, 12> functionKeys = [] {
    std::array<std::string, 12> a;
    // Index 0 holds F1, hence the + 1; i = 11 gives "F12".
    for (int i = 0; i < 12; ++i) a[static_cast<size_t>(i)] = "F" + std::to_string(i + 1);
    return a;
  }();
  // C lies 2 past A, so it reads letters[2]. The range test also keeps GLFW_KEY_UNKNOWN, which is
  // -1, from turning into a huge index.
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return letters[static_cast<size_t>(key - GLFW_KEY_A)];
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return digits[static_cast<size_t>(key - GLFW_KEY_0)];
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
    return functionKeys[static_cast<size_t>(key - GLFW_KEY_F1)];
  switch (key) {
    case GLFW_KEY_SPACE:
      return "Space";
    case GLFW_KEY_ENTER:
      return "Enter";
    // Shares its name with the main Enter key, so code working with names cannot tell the two
    // apart.
    case GLFW_KEY_KP_ENTER:
      return "Enter";
    case GLFW_KEY_ESCAPE:
      return "Escape";
    case GLFW_KEY_TAB:
      return "Tab";
    case GLFW_KEY_BACKSPACE:
      return "Backspace";
    case GLFW_KEY_DELETE:
      return "Delete";
    case GLFW_KEY_INSERT:
      return "Insert";
    case GLFW_KEY_HOME:
      return "Home";
    case GLFW_KEY_END:
      return "End";
    case GLFW_KEY_PAGE_UP:
      return "PageUp";
    case GLFW_KEY_PAGE_DOWN:
      return "PageDown";
    case GLFW_KEY_UP:
      return "Up";
    case GLFW_KEY_DOWN:
      return "Down";
    case GLFW_KEY_LEFT:
      return "Left";
    case GLFW_KEY_RIGHT:
      return "Right";
    case GLFW_KEY_LEFT_SHIFT:
      return "LeftShift";
    case GLFW_KEY_RIGHT_SHIFT:
      return "RightShift";
    case GLFW_KEY_LEFT_CONTROL:
      return "LeftControl";
    case GLFW_KEY_RIGHT_CONTROL:
      return "RightControl";
    case GLFW_KEY_LEFT_ALT:
      return "LeftAlt";
    case GLFW_KEY_RIGHT_ALT:
      return "RightAlt";
    case GLFW_KEY_MINUS:
      return "Minus";
    case GLFW_KEY_EQUAL:
      return "Equals";
    case GLFW_KEY_COMMA:
      return "Comma";
    case GLFW_KEY_PERIOD:
      return "Period";
    case GLFW_KEY_SLASH:
      return "Slash";
    case GLFW_KEY_BACKSLASH:
      return "Backslash";
    case GLFW_KEY_SEMICOLON:
      return "Semicolon";
    case GLFW_KEY_APOSTROPHE:
      return "Apostrophe";
    case GLFW_KEY_LEFT_BRACKET:
      return "LeftBracket";
    case GLFW_KEY_RIGHT_BRACKET:
      return "RightBracket";
    case GLFW_KEY_GRAVE_ACCENT:
      return "Backquote";
    default:
      // Keypad digits and F13 upwards end here too.
      return {};
  }
}

}  // namespace sy::app
