// A steady scene draws without touching the heap: every per-frame buffer is
// reused. Counts this program's operator new calls around a few frames (the
// GL driver allocates with malloc, outside this count).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/input.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "render/offscreen.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

namespace {
void* CountedAlloc(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace

// Every non-aligned form, so news and deletes always pair (the driver's
// compiler uses the nothrow ones). These deletes free what these news
// malloc'ed; g++ 12 cannot see that pairing across the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace sy::render {
namespace {

TEST(SteadyFrame, DrawingAnUnchangedSceneAllocatesNothing) {
  std::string error;
  auto offscreen = Offscreen::Open(180, 320, {}, &error);
  if (!offscreen) GTEST_SKIP() << "no OpenGL context: " << error;
  World w;
  w.input().SetScreenSize(180, 320);
  w.BeginLoad();
  Node* cam = w.CreateNode("Camera");
  cam->SetPosition({0, 12, -10});
  cam->SetEulerAngles({50, 0, 0});
  cam->AddComponent<Camera>();
  w.CreateNode("Sun")->AddComponent<DirectionalLight>();
  for (int i = 0; i < 200; ++i) {
    Node* n = w.CreateNode("Item");
    n->SetPosition(
        {static_cast<float>(i % 20) * 0.5f - 5, 0.2f, static_cast<float>(i / 20) * 0.5f - 2});
    auto* m = n->AddComponent<MeshRenderer>();
    m->shape = i % 3 == 0 ? PrimitiveShape::Cylinder : PrimitiveShape::Box;
    m->size = Vec3(0.4f);
  }
  Node* worker = w.CreateNode("Worker");
  worker->AddComponent<MeshRenderer>()->size = {1, 1.8f, 1};
  auto* animator = worker->AddComponent<Animator>();
  animator->bools = {"Walk"};
  Node* canvas = w.CreateNode("Canvas");
  canvas->AddComponent<Canvas>();
  Node* label = w.CreateNode("Label", canvas);
  label->AddComponent<RectTransform>()->sizeDelta = {600, 200};
  auto* text = label->AddComponent<Text>();
  text->text = "1250";
  text->outlineWidth = 3;
  Node* icon = w.CreateNode("Icon", canvas);
  icon->AddComponent<RectTransform>();
  icon->AddComponent<Image>()->sprite = "circle";
  icon->AddComponent<Button>();
  w.EndLoad();
  animator->SetBool("Walk", true);

  for (int i = 0; i < 3; ++i) offscreen->Draw(w);  // warm-up: buffers reach their size
  allocations = 0;
  counting = true;
  for (int i = 0; i < 3; ++i) {
    w.input().SetScreenSize(180, 320);
    offscreen->renderer().Render(w, 180, 320);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(offscreen->renderer().stats().instances, 200u);
}

}  // namespace
}  // namespace sy::render
