#pragma once
// The UI pass: screen-space quads (coloured or textured, with fill amounts)
// and text, drawn over the 3D scene in one or a few batched draw calls.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sy {
class World;
class Camera;
}  // namespace sy

namespace sy::render {

class UiRenderer {
 public:
  using Log = std::function<void(const std::string&)>;
  static std::unique_ptr<UiRenderer> Create(const std::filesystem::path& assetDir, Log log,
                                            std::string* error);
  ~UiRenderer();

  // Draws the world's UI over a `width` x `height` viewport; returns the
  // number of draw calls.
  int Draw(World& world, Camera* camera, int width, int height);

 private:
  UiRenderer() = default;
};

}  // namespace sy::render
