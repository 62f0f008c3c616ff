#pragma once
// What one drawn frame cost. CPU times are wall-clock milliseconds spent
// issuing the work (the GPU may finish later; the app adds the present time).
#include <cstddef>

namespace sy::render {

struct FrameStats {
  int drawCalls = 0;        // all passes
  int shadowDrawCalls = 0;  // of which in the shadow map pass
  int uiDrawCalls = 0;      // of which for the UI
  size_t instances = 0;     // primitives drawn in the main pass
  size_t culled = 0;        // primitives outside the view, not drawn
  size_t characters = 0;    // humanoid rigs among them
  size_t triangles = 0;     // main pass
  double collectMs = 0;     // scene walk and batching
  double shadowMs = 0;
  double sceneMs = 0;  // main 3D pass
  double uiMs = 0;
  double totalMs = 0;  // all of Render()
};

}  // namespace sy::render
