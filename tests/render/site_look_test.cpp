// What a player sees of the shipped site at the window sizes people use:
// pixel checks on offscreen frames of the real scene, driven by the joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/input.h"
#include "engine/ui.h"
#include "tests/render/site_view.h"

namespace sy::render {
namespace {

using testing::CountPlayerBlue;
using testing::SiteView;

struct Size {
  int width, height;
};
const Size kSizes[] = {{540, 960}, {1080, 1920}, {540, 1170}, {360, 1000}, {1920, 1080}};

const Vec2 kFirstSeatPoint{1.2f, 35.5f};  // the first unlock point offered (50 coins)
const Vec2 kBeside{1.2f, 29.5f};          // open ground before it

// The player's body: from the feet to the cap, on screen.
int PlayerPixels(SiteView& v, const Bitmap& img) {
  const Vec3 feet = v.world->Find("PlayerRig/PlayerRoot")->position();
  const Vec2 a = v.OnScreen(feet), b = v.OnScreen(feet + Vec3(0, 3.2f, 0));
  const int half = static_cast<int>(std::abs(b.y - a.y) * 0.6f);
  return CountPlayerBlue(img, (a + b) * 0.5f, half);
}

// Paying at an unlock point (its price sign, the money flying into it, the
// unlock's pop) never hides the player: at every size, in every frame of the
// payment, most of him stays in view.
TEST(SiteLook, PayingAtAnUnlockPointLeavesThePlayerInView) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
    SiteView v(s.width, s.height, {{"Coin", 1000}});
    if (!v.ok()) GTEST_SKIP() << v.error;
    ASSERT_TRUE(v.WalkTo(kBeside));
    v.Tick(20);
    const int standing = PlayerPixels(v, v.Draw());
    ASSERT_GT(standing, 50);
    ASSERT_TRUE(v.WalkTo(kFirstSeatPoint));
    int least = standing;
    for (int frame = 0; frame < 100; frame += 5) {
      v.Tick(5);
      const Bitmap img = v.Draw();
      const int n = PlayerPixels(v, img);
      if (const char* dir = std::getenv("SITE_LOOK_SHOTS"))
        SavePng(std::string(dir) + "/pay_" + std::to_string(s.width) + "x" +
                    std::to_string(s.height) + "_" + std::to_string(frame) + ".png",
                img, nullptr);
      least = std::min(least, n);
    }
    EXPECT_EQ(v.world->prefs().GetInt("sit0", -1), 0) << "not paid";
    EXPECT_GT(least, standing * 85 / 100) << "standing " << standing << ", while paying " << least;
  }
}

const Vec2 kShopMat{10.45f, 17.05f};

// The upgrade panel, open on the shop mat, fits every window shape: inside
// the window with a margin, the player in view, and a press on its face (not
// on a tab or a card) starts a drag that walks him off the mat.
TEST(SiteLook, TheUpgradePanelFitsEveryWindowAndLeavesThePlayerFree) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
    SiteView v(s.width, s.height);
    if (!v.ok()) GTEST_SKIP() << v.error;
    ASSERT_TRUE(v.WalkTo(kShopMat - Vec2(0, 6)));
    v.Tick(20);
    const int standing = PlayerPixels(v, v.Draw());
    ASSERT_TRUE(v.WalkTo(kShopMat));
    v.Tick(30);  // the panel has grown into place
    Node* panel = v.world->Find("HUD/Canvas/LevelUp/Panel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    const UIRect r = panel->GetComponent<RectTransform>()->GetScreenRect();
    const float margin = 8;
    EXPECT_GE(r.x, margin);
    EXPECT_GE(r.y, margin);
    EXPECT_LE(r.x + r.width, static_cast<float>(s.width) - margin);
    EXPECT_LE(r.y + r.height, static_cast<float>(s.height) - margin);
    EXPECT_GT(PlayerPixels(v, v.Draw()), standing * 85 / 100) << "the panel covers the player";

    // On the face, just inside its top corner, away from the tabs and cards.
    const Vec2 press{r.x + 0.02f * r.width, r.y + r.height * 0.985f};
    Input& in = v.world->input();
    in.QueuePointerDown(press);
    v.Tick(1);
    const Vec3 before = v.world->Find("PlayerRig/PlayerRoot")->position();
    for (int i = 1; i <= 40; ++i) {
      in.QueuePointerMove(press + Vec2(0, -2.f * static_cast<float>(std::min(i, 20))));
      v.Tick(1);
    }
    in.QueuePointerUp(press + Vec2(0, -40));
    v.Tick(1);
    const Vec3 after = v.world->Find("PlayerRig/PlayerRoot")->position();
    EXPECT_GT(glm::distance(before, after), 3.f) << "the drag did not walk him";
  }
}

}  // namespace
}  // namespace sy::render
