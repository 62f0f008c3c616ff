// The shop area: the player stepping in opens the upgrade panel and swells the
// marker; stepping out closes and shrinks them; other objects do nothing.
#include <gtest/gtest.h>

#include "engine/colliders.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "progression/level_up_ui_control.h"
#include "progression/trigger_shop.h"

namespace game {
namespace {

// Places a walker inside or outside a trigger box and checks the upgrade panel's active flag and
// the marker's scale. SetUp builds the nodes between BeginLoad and EndLoad and ticks once; each
// test then adds a tagged walker, moves it with SetPosition and ticks, because entering and
// leaving are judged after a tick. The fixture is built anew for each test, so no walker or open
// panel carries over.
constexpr float kFrame = 0.02f;

class ProgressionShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.BeginLoad();
    sy::Node* ui = world.CreateNode("LevelUp");
    panelControl = ui->AddComponent<LevelUpUIControl>();
    world.CreateNode("ShopButton", ui)->SetActive(false);
    panel = world.CreateNode("Panel", ui);
    panel->SetActive(false);
    sy::Node* shop = world.CreateNode("ShopArea");
    shop->SetPosition({10, 0, 0});
    auto* box = shop->AddComponent<sy::BoxCollider>();
    box->isTrigger = true;
    // Centred on x = 10, the box spans x 8 to 12 and z -2 to 2: a walker at (10, 0, 1) has its
    // centre inside, one at the origin or x = -10 outside.
    box->size = {4, 2, 4};
    shop->AddComponent<TriggerShop>();
    marker = world.CreateNode("Marker", shop);
    marker->SetLocalScale({2, 1, 2});
    world.EndLoad();
    world.Tick(kFrame);
  }

  sy::Node* Walker(const char* tag) {
    sy::Node* n = world.CreateNode(tag);
    n->SetTag(tag);
    n->AddComponent<sy::BoxCollider>();
    n->AddComponent<sy::Rigidbody>()->isKinematic = true;
    return n;
  }

  sy::World world;
  LevelUpUIControl* panelControl = nullptr;
  sy::Node* panel = nullptr;
  sy::Node* marker = nullptr;
};

TEST_F(ProgressionShopTest, ThePlayerSteppingInOpensThePanelAndSteppingOutClosesIt) {
  sy::Node* player = Walker("Player");
  world.Tick(kFrame);
  EXPECT_FALSE(panel->activeSelf());
  player->SetPosition({10, 0, 1});
  world.Tick(kFrame);
  EXPECT_TRUE(panel->activeSelf());
  for (int i = 0; i < 20; ++i) world.Tick(kFrame);
  // 1.2 times the resting scale {2, 1, 2} on every axis; the 20 extra ticks give the swelling 0.4
  // s to finish.
  EXPECT_NEAR(glm::distance(marker->localScale(), sy::Vec3(2.4f, 1.2f, 2.4f)), 0, 1e-4f);
  player->SetPosition({-10, 0, 0});
  world.Tick(kFrame);
  EXPECT_FALSE(panel->activeSelf());
  for (int i = 0; i < 20; ++i) world.Tick(kFrame);
  EXPECT_NEAR(glm::distance(marker->localScale(), sy::Vec3(2, 1, 2)), 0, 1e-4f);
}

TEST_F(ProgressionShopTest, OtherObjectsDoNotOpenIt) {
  sy::Node* worker = Walker("Worker");
  worker->SetPosition({10, 0, 0});
  for (int i = 0; i < 5; ++i) world.Tick(kFrame);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(marker->localScale(), sy::Vec3(2, 1, 2));
}

}  // namespace
}  // namespace game
