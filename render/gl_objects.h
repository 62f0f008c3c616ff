/*
 * Each Make function gets one fresh name from GL and hands it to a wrapper typed by its delete
 * function, so a Buffer cannot stand in for a Texture. Ownership then travels by move, with 0
 * marking an empty wrapper. Creating or deleting a name needs its context current.
 */
#pragma once
// Move-only owners of OpenGL names; each deletes its object when it goes.
#include <utility>

#include "render/gl.h"

namespace sy::gl {

template <void (*Delete)(GLuint)>
class Name {
 public:
  Name() = default;
  explicit Name(GLuint id) : id_(id) {}
  ~Name() { Reset(); }
  Name(Name&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Name& operator=(Name&& o) noexcept {
    // Without this check a self-move would delete the object and leave the wrapper empty.
    if (this != &o) {
      Reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;

  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Reset() {
    // Empty and moved-from wrappers make no GL call, so they may outlive the context.
    if (id_) Delete(id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

// Adapts GL's count-and-array call to the single-name signature the template takes.
inline void DeleteBuffer(GLuint id) {
  glDeleteBuffers(1, &id);
}
inline void DeleteVertexArray(GLuint id) {
  glDeleteVertexArrays(1, &id);
}
inline void DeleteTexture(GLuint id) {
  glDeleteTextures(1, &id);
}
inline void DeleteFramebuffer(GLuint id) {
  glDeleteFramebuffers(1, &id);
}
inline void DeleteRenderbuffer(GLuint id) {
  glDeleteRenderbuffers(1, &id);
}
inline void DeleteProgram(GLuint id) {
  glDeleteProgram(id);
}

using Buffer = Name<DeleteBuffer>;
using VertexArray = Name<DeleteVertexArray>;
using Texture = Name<DeleteTexture>;
using Framebuffer = Name<DeleteFramebuffer>;
using Renderbuffer = Name<DeleteRenderbuffer>;
using Program = Name<DeleteProgram>;

inline Buffer MakeBuffer() {
  GLuint id = 0;
  // This only reserves a name; the buffer object itself comes into being when first bound.
  glGenBuffers(1, &id);
  return Buffer(id);
}
inline VertexArray MakeVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}
inline Texture MakeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return Texture(id);
}
inline Framebuffer MakeFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return Framebuffer(id);
}
inline Renderbuffer MakeRenderbuffer() {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  return Renderbuffer(id);
}

}  // namespace sy::gl
