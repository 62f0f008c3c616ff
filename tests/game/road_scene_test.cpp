// The runner roads of the default scene (assets/scenes/default.json), checked
// as the runner code needs them and as a later editor of the data might break
// them: the manager with its entrances and per-road lists, the player rig with
// its follower formation, the item and staff roads' layouts (items, staff,
// hazards, lanes, end triggers), the selling road's segments, buyers, car and
// water, where rides and the sell-out put the player down, and whole runs on
// the item and staff roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include "core/m_coin.h"
#include "core/main_control.h"
#include "core/prefeb_need.h"
#include "engine/colliders.h"
#include "engine/fields.h"
#include "engine/math.h"
#include "engine/nav_agent.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/scene_loader.h"
#include "engine/template_store.h"
#include "engine/ui_graphics.h"
#include "engine/world.h"
#include "items/car_control.h"
#include "items/car_num_ui.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "items/player_hand.h"
#include "player/player_move.h"
#include "runner/ai_buy_item.h"
#include "runner/ai_buy_item_change.h"
#include "runner/ai_car_control.h"
#include "runner/ai_end_trigger.h"
#include "runner/far_scale.h"
#include "runner/item_car_control.h"
#include "runner/item_end_trigger.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "runner/mode_change_trigger.h"
#include "runner/obs_ai_control.h"
#include "runner/obs_control.h"
#include "runner/player_follow.h"
#include "runner/player_foot.h"
#include "runner/road_control.h"
#include "runner/runner_player_move.h"
#include "runner/water_scale.h"
#include "staff/ai_worker.h"
#include "tests/runner/runner_fixture.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";
const std::string kScene = kAssets + "/scenes/default.json";

constexpr float kSteer = 8.5f;  // half the steering range around a centre line
constexpr float kBody = 0.7f;   // half the player's collider across
constexpr float kBand = kSteer + kBody;
constexpr float kLaneMin = 5;
constexpr float kRideDrive = 140;  // the car body's local z at the site
constexpr float kRideStepBack = 15;
constexpr float kSellOutZ = 130;
constexpr float kSellOutStepBack = 20;
// How far past the end trigger's front the runner can be when the ride
// starts: one frame of the item road at 30 frames a second, past its centre.
constexpr float kLateFrame = 72.0f / 30;
constexpr float kRunFrame = 1 / 60.0f;  // the whole-run tests play at 60 frames a second

struct Span {
  float lo = 1e9f, hi = -1e9f;
  void Add(float v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// The eight corners of a box collider, in world space.
std::vector<sy::Vec3> Corners(const sy::BoxCollider& b) {
  std::vector<sy::Vec3> out;
  for (int i = 0; i < 8; ++i) {
    const sy::Vec3 s((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    out.push_back(b.node().TransformPoint(b.center + s * b.size));
  }
  return out;
}

// The widest stretch of the band the runner's body can use beside `cover`.
float WidestLane(Span cover) {
  return std::max(std::max(0.0f, std::min(cover.lo, kBand) + kBand),
                  std::max(0.0f, kBand - std::max(cover.hi, -kBand)));
}

// The x (road-local, through `local`) a hazard's catching boxes cover in any
// pose of its motion: blades spin child 0 about z, hammers swing to -90 about
// z, posts turn about y.
template <class ToLocal>
Span HazardCover(sy::Node& hazard, const ToLocal& local) {
  const std::vector<ObsControl*> catchers = hazard.GetComponentsInChildren<ObsControl>(true);
  std::vector<std::pair<sy::Node*, int>> movers;
  for (ObsAIControl* m : hazard.GetComponentsInChildren<ObsAIControl>(true))
    movers.emplace_back(&m->node(), m->obsType);
  Span cover;
  for (int step = 0; step <= 36; ++step) {
    const float a = 10.0f * static_cast<float>(step);
    for (auto [node, type] : movers) {
      if (type == ObsAIControl::kBlade)
        node->GetChild(0)->SetLocalEulerAngles({-90, 0, a});
      else if (type == ObsAIControl::kHammer)
        node->SetLocalEulerAngles({0, 0, -std::min(a, 90.0f)});
      else if (type == ObsAIControl::kPost)
        node->SetLocalEulerAngles({0, a, 0});
    }
    for (ObsControl* c : catchers)
      for (const sy::BoxCollider* box : c->node().GetComponents<sy::BoxCollider>())
        for (const sy::Vec3& p : Corners(*box)) cover.Add(local(p).x);
  }
  return cover;
}

// The hazards of child 3 of `layout`: 100 or more apart, 40 or more from
// the start and from the end at `endZ`, each leaving a lane whatever its
// motion, and every catching part tagged "Obs" (followers know an obstacle by
// its tag). Returns how many move.
template <class ToLocal>
int ExpectPassableHazards(sy::Node* layout, float endZ, const ToLocal& local) {
  sy::Node* hazards = layout->GetChild(3);
  for (ObsControl* obs : layout->GetComponentsInChildren<ObsControl>(true)) {
    EXPECT_TRUE(obs->node().IsChildOf(hazards));
    EXPECT_EQ(obs->node().tag(), "Obs");
  }
  std::vector<float> zs;
  int moving = 0;
  for (sy::Node* hazard : hazards->children()) {
    SCOPED_TRACE(sy::NodePath(hazard));
    EXPECT_FALSE(hazard->GetComponentsInChildren<ObsControl>(true).empty());
    moving += !hazard->GetComponentsInChildren<ObsAIControl>(true).empty();
    const sy::Vec3 at = local(hazard->position());
    zs.push_back(at.z);
    EXPECT_GE(at.z, 40);
    EXPECT_LE(at.z, endZ - 40);
    const Span cover = HazardCover(*hazard, local);
    EXPECT_GE(WidestLane(cover), kLaneMin) << "covers " << cover.lo << " to " << cover.hi;
  }
  std::sort(zs.begin(), zs.end());
  for (size_t i = 1; i < zs.size(); ++i)
    EXPECT_GE(zs[i] - zs[i - 1], 100) << "hazards at " << zs[i - 1] << ", " << zs[i];
  return moving;
}

// A road layout's end trigger: a direct child, across the whole steering
// range, 5 deep or more. Returns its road-local z span.
template <class End, class ToLocal>
Span ExpectFullWidthEnd(sy::Node* layout, const ToLocal& local) {
  std::vector<End*> ends = layout->GetComponentsInChildren<End>(true);
  EXPECT_EQ(ends.size(), 1u);
  if (ends.empty()) return {};
  sy::Node& end = ends[0]->node();
  EXPECT_EQ(end.parent(), layout);
  const auto* box = end.GetComponent<sy::BoxCollider>();
  EXPECT_TRUE(box && box->isTrigger);
  if (!box) return {};
  Span x, z;
  for (const sy::Vec3& p : Corners(*box)) {
    x.Add(local(p).x);
    z.Add(local(p).z);
  }
  EXPECT_LE(x.lo, -kBand);
  EXPECT_GE(x.hi, kBand);
  EXPECT_GE(z.hi - z.lo, 5);
  return z;
}

bool SpriteExists(const std::string& name) {
  return !name.empty() && std::filesystem::is_regular_file(kAssets + "/sprites/" + name + ".png");
}

class RoadScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const sy::LoadResult r = sy::LoadScene(world, kScene);
    ASSERT_TRUE(r) << r.Message();
    world.Tick(1 / 60.0f);
    manager = ModeChangeManager::ins.get();
    ASSERT_NE(manager, nullptr);
    for (const auto* list : {&manager->runnerStartPosList, &manager->carTrans, &manager->temporary,
                             &manager->runnerRoad}) {
      ASSERT_GE(list->size(), 3u);
      for (const auto& n : *list) ASSERT_TRUE(n.get());
    }
    player = world.Find("PlayerRig/PlayerRoot");
    ASSERT_NE(player, nullptr);
  }

  sy::Node* Road(int k) const { return manager->runnerRoad[static_cast<size_t>(k)].get(); }
  sy::Node* Start(int k) const { return manager->runnerStartPosList[static_cast<size_t>(k)].get(); }
  sy::PhysicsWorld& Physics() { return world.System<sy::PhysicsWorld>(); }

  // Copies every layout of road `k` where the road places it (three or more)
  // and hands each to `check` with the road and a world-to-road transform.
  // Stops at the first fatal failure, as a loop in the test would.
  template <class Check>
  void ForEachLayout(int k, const Check& check) {
    sy::Node* road = Road(k);
    sy::Node* parent = road->GetChild(ItemRunnerRoad::kLayoutParent);
    const auto& templates = road->GetComponent<ItemRunnerRoad>()->itemRoadsList;
    EXPECT_GE(templates.size(), 3u);
    for (const sy::TemplateRef& t : templates) {
      SCOPED_TRACE(t.name);
      std::string error;
      sy::Node* layout = world.templates().Instantiate(t.name, parent, &error);
      ASSERT_NE(layout, nullptr) << error;
      ASSERT_GE(layout->childCount(), 4);
      const auto local = [road](sy::Vec3 p) { return road->InverseTransformPoint(p); };
      check(road, layout, local);
      if (HasFatalFailure()) return;
    }
  }

  // Puts the player on road `k`'s entrance and plays 60 frames a second until
  // the run it starts has ended (a minute at most), calling `onFrame` after
  // each frame; then `settle` frames more, for what the run brought to land.
  template <class OnFrame>
  void PlayRun(int k, int settle, const OnFrame& onFrame) {
    player->SetPosition(Entrance(k)->position());
    bool ran = false;
    for (int frame = 0; frame < 60 * 60; ++frame) {
      world.Tick(kRunFrame);
      onFrame();
      ran = ran || manager->modeNow() == GameMode::runner;
      if (ran && manager->modeNow() == GameMode::idrk) break;
    }
    ASSERT_TRUE(ran);
    ASSERT_EQ(manager->modeNow(), GameMode::idrk) << "the run ended";
    for (int frame = 0; frame < settle; ++frame) world.Tick(kRunFrame);
  }
  void PlayRun(int k, int settle) {
    PlayRun(k, settle, [] {});
  }

  template <class T>
  std::vector<T*> All() const {
    std::vector<T*> out;
    for (const sy::Node* root : world.roots())
      for (T* c : root->GetComponentsInChildren<T>(true)) out.push_back(c);
    return out;
  }

  sy::Node* Entrance(int k) const {
    for (ModeChangeTrigger* t : All<ModeChangeTrigger>())
      if (t->roadType == k) return &t->node();
    return nullptr;
  }

  // Whether the rectangle around (x, z) lies on the site's ground boxes.
  bool OnSiteGround(float x, float z, float halfX, float halfZ) const {
    for (const float cx : {x - halfX, x + halfX})
      for (const float cz : {z - halfZ, z + halfZ}) {
        bool on = false;
        for (const char* path : {"Site/Ground", "Site/GroundNorth"})
          for (const sy::MeshRenderer* m : world.Find(path)->GetComponents<sy::MeshRenderer>()) {
            const sy::Vec3 c = m->node().TransformPoint(m->offset);
            const float top = c.y + m->size.y / 2;
            on = on || (std::abs(top) < 0.05f && std::abs(cx - c.x) <= m->size.x / 2 &&
                        std::abs(cz - c.z) <= m->size.z / 2);
          }
        if (!on) return false;
      }
    return true;
  }

  // Where the player can come to stand: on site ground, touching no collider
  // at all, and enclosed: every way out runs into a fence or an entrance on
  // the ground.
  void ExpectSafeLanding(Span x, Span z) {
    const sy::Vec3 centre((x.lo + x.hi) / 2, 1.6f, (z.lo + z.hi) / 2);
    const sy::Vec3 half((x.hi - x.lo) / 2 + kBody, 1.6f, (z.hi - z.lo) / 2 + kBody);
    EXPECT_TRUE(OnSiteGround(centre.x, centre.z, half.x, half.z));
    for (const sy::Collider* c : Physics().OverlapBox(centre, half))
      ADD_FAILURE() << "the landing touches " << sy::NodePath(&c->node());
    for (ModeChangeTrigger* t : All<ModeChangeTrigger>())
      t->node().GetComponent<sy::BoxCollider>()->isTrigger = false;
    for (int i = 0; i < 16; ++i) {
      const float a = glm::radians(22.5f * static_cast<float>(i));
      const sy::Vec3 dir(std::sin(a), 0, std::cos(a));
      sy::RaycastHit hit;
      ASSERT_TRUE(Physics().Raycast(centre, dir, 500, &hit)) << "open towards " << 22.5f * i;
      EXPECT_TRUE(OnSiteGround(hit.point.x, hit.point.z, 0, 0))
          << "towards " << 22.5f * i << " the way out ends off the ground";
    }
  }

  sy::World world;
  ModeChangeManager* manager = nullptr;
  sy::Node* player = nullptr;
};

TEST_F(RoadScene, EachRoadHasItsEntranceTwoLevelsBelowTheManagerItsStationAndWaitingPlace) {
  const sy::Node& node = manager->node();
  ASSERT_GE(node.childCount(), 2);
  EXPECT_TRUE(node.GetChild(0)->activeSelf()) << "the idle-mode group";
  EXPECT_FALSE(node.GetChild(1)->activeSelf()) << "the runner-mode group";
  EXPECT_EQ(All<ModeChangeTrigger>().size(), 3u);

  // Every road is open; at a fresh start only the item road lets the player
  // in: the staff road wants coins, the selling road a finished good.
  const struct {
    const char* station;
    bool passable;
  } roads[] = {
      {"Site/ItemStation", true}, {"Site/StaffStation", false}, {"Site/MoneyStation", false}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("road " + std::to_string(k));
    sy::Node* entrance = Entrance(k);
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->parent()->parent(), &node);
    EXPECT_EQ(entrance->parent(), node.GetChild(0));
    const auto* trigger = entrance->GetComponent<ModeChangeTrigger>();
    EXPECT_EQ(trigger->mode, GameMode::runner);
    EXPECT_FALSE(trigger->locked);
    auto* collider = entrance->GetComponent<sy::BoxCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->isTrigger, roads[k].passable);
    const float mid = ModeChangeManager::MidOf(k);
    EXPECT_NEAR(entrance->position().x, mid, 1e-3f) << "in line with its road";
    EXPECT_NEAR(Road(k)->position().x, mid, 1e-3f);
    EXPECT_NEAR(Start(k)->position().x, mid, 1e-3f);
    EXPECT_GT(Start(k)->position().z, entrance->position().z) << "the road lies beyond";

    const auto* station = world.Find(roads[k].station)->GetComponent<ItemGetAndPut>();
    EXPECT_EQ(station->runnerTrigger.get(), collider) << roads[k].station;

    const sy::Node* waiting = manager->temporary[static_cast<size_t>(k)].get();
    ASSERT_GE(waiting->childCount(), 2);
    EXPECT_EQ(waiting->GetChild(0)->childCount(), 0);
    EXPECT_GE(waiting->GetChild(1)->childCount(), 1);
    EXPECT_LT(glm::distance(waiting->position(), entrance->position()), 25) << "near its entrance";
    EXPECT_TRUE(OnSiteGround(waiting->position().x, waiting->position().z, 2.5f, 2.5f));
  }

  // The gates open once the player has what the road wants.
  MCoin::GetCoin(50);
  runner_testing::FillHand(world, *PlayerHand::ins, {ItemType::fin1});
  world.Tick(1 / 60.0f);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(Entrance(k)->GetComponent<sy::BoxCollider>()->isTrigger) << "road " << k;
}

TEST_F(RoadScene, BuyersPayInMoneyBundles) {
  const auto* main = MainControl::main.get();
  ASSERT_TRUE(main && main->prefeb.get());
  std::string error;
  const sy::Node* coin = world.templates().Get(main->prefeb->coinPF.name, &error);
  ASSERT_NE(coin, nullptr) << error;
  EXPECT_NE(coin->GetComponent<MoneyControl>(), nullptr) << main->prefeb->coinPF.name;
}

TEST_F(RoadScene, RoadObjectsHoldTheirLayoutsFinishCarsSegmentsAndWater) {
  const struct {
    const char* station;
    bool staff;
  } cars[] = {{"Site/ItemStation", false}, {"Site/StaffStation", true}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("road " + std::to_string(k));
    sy::Node* road = Road(k);
    const auto* roads = road->GetComponent<ItemRunnerRoad>();
    ASSERT_NE(roads, nullptr);
    ASSERT_GE(road->childCount(), 4);
    ASSERT_FALSE(roads->itemRoadsList.empty());
    ASSERT_TRUE(roads->oldRoad.get());
    EXPECT_EQ(roads->oldRoad->parent(), road->GetChild(ItemRunnerRoad::kLayoutParent));
    sy::Node* car = road->GetChild(3);
    EXPECT_EQ(manager->carTrans[static_cast<size_t>(k)].get(), car);
    CarCargo* cargo = cars[k].staff ? static_cast<CarCargo*>(car->GetComponent<AICarControl>())
                                    : car->GetComponent<ItemCarControl>();
    ASSERT_NE(cargo, nullptr);
    EXPECT_EQ(cargo->unload.get(), world.Find(cars[k].station)->GetComponent<ItemGetAndPut>());
    ASSERT_TRUE(cargo->insTrans.get() && cargo->posTrans.get());
    EXPECT_GE(cargo->posTrans->childCount(), 3);
    EXPECT_EQ(cargo->insTrans->localToWorld(), cargo->posTrans->localToWorld());
    ASSERT_GE(car->GetChild(0)->childCount(), 3) << "the body, with the seat at child 2";
    EXPECT_EQ(cargo->insTrans->parent(), car->GetChild(0)) << "the cargo rides on the body";
  }

  ASSERT_TRUE(WaterScale::ins.get());
  EXPECT_EQ(WaterScale::ins->node().localScale(), WaterScale::kOriScale)
      << "the scene starts the water where every sell-out leaves it";
}

// The selling road: segments 750 long under one parent whose child 0 is the
// template, each with its trigger across the near end; the water's pivot at
// the road's near end, so that it grows away from the site.
TEST_F(RoadScene, SellingSegmentsRepeatEvery750FromAnIdleTemplateWithTheWaterBeside) {
  const float mid = ModeChangeManager::MidOf(2);
  std::vector<RoadControl*> segments = Road(2)->GetComponentsInChildren<RoadControl>(true);
  ASSERT_EQ(segments.size(), 2u) << "the template and one scene segment";
  sy::Node* parent = segments[0]->node().parent();
  ASSERT_EQ(parent->GetChild(0), &segments[0]->node());
  EXPECT_FALSE(segments[0]->node().activeSelf())
      << "an idle template: a sale on it would leave later copies without that buyer";
  EXPECT_EQ(segments[1]->node().parent(), parent);
  EXPECT_TRUE(segments[1]->node().activeSelf());
  const float nearEnd = segments[1]->node().position().z;
  for (RoadControl* segment : segments) {
    SCOPED_TRACE(sy::NodePath(&segment->node()));
    sy::Node& n = segment->node();
    EXPECT_FALSE(segment->reverse);
    EXPECT_NEAR(n.position().z, nearEnd, 1e-3f);
    EXPECT_NEAR(n.position().x, mid, 1e-3f);
    Span surface;
    for (const sy::MeshRenderer* m : n.GetComponents<sy::MeshRenderer>())
      if (m->size.x >= 2 * kBand) {
        surface.Add(m->offset.z - m->size.z / 2);
        surface.Add(m->offset.z + m->size.z / 2);
      }
    EXPECT_NEAR(surface.lo, 0, 1e-3f) << "the surface starts at the segment";
    EXPECT_NEAR(surface.hi, RoadControl::kSegmentLength, 1e-3f) << "and meets the next one";
    const auto* trigger = n.GetComponent<sy::BoxCollider>();
    ASSERT_TRUE(trigger && trigger->isTrigger);
    Span across, along;
    for (const sy::Vec3& p : Corners(*trigger)) {
      across.Add(p.x - mid);
      along.Add(p.z - n.position().z);
    }
    EXPECT_TRUE(across.lo <= -kBand && across.hi >= kBand) << "the runner cannot pass beside it";
    EXPECT_GE(along.lo, 0);
    EXPECT_LE(along.hi, 15) << "at the near end";
  }
  EXPECT_LE(nearEnd, Start(2)->position().z - 1) << "the start lies on the first segment";

  sy::Node& water = WaterScale::ins->node();
  EXPECT_EQ(water.localScale(), sy::Vec3(60, 1, 500));
  EXPECT_NEAR(water.position().z, nearEnd, 1e-3f);
  EXPECT_NEAR(water.position().x, mid, 1e-3f);
  EXPECT_LT(water.position().y, 0) << "below the road";
  const auto* sheet = water.GetComponent<sy::MeshRenderer>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NEAR(sheet->offset.z - sheet->size.z / 2, 0, 1e-3f) << "from its pivot onwards";
}

// Buyers stand directly under the segment, 2 to 4 of them, 150 or more apart
// along the road (across the seam too) and 4 or more apart across it, each in
// reach of the runner, with the layout the sale needs and pictures that exist.
TEST_F(RoadScene, EachSegmentHasTwoToFourBuyersSpreadAlongAndAcrossTheRoad) {
  sy::Node* segment = Road(2)->GetComponentsInChildren<RoadControl>(true)[0]->node().parent();
  for (sy::Node* seg : segment->children()) {
    SCOPED_TRACE(sy::NodePath(seg));
    std::vector<AIBuyItem*> buyers = seg->GetComponentsInChildren<AIBuyItem>(true);
    ASSERT_GE(buyers.size(), 2u);
    ASSERT_LE(buyers.size(), 4u);
    std::vector<float> zs;
    for (size_t i = 0; i < buyers.size(); ++i) {
      sy::Node& b = buyers[i]->node();
      SCOPED_TRACE(b.name());
      EXPECT_EQ(b.parent(), seg) << "a sell-out brings back the segment's direct children";
      const sy::Vec3 at = seg->InverseTransformPoint(b.position());
      zs.push_back(at.z);
      EXPECT_GT(at.z, 15) << "past the trigger";
      EXPECT_LT(at.z, RoadControl::kSegmentLength);
      EXPECT_LE(std::abs(at.x), kSteer) << "in reach";
      for (size_t j = i + 1; j < buyers.size(); ++j)
        EXPECT_GE(std::abs(at.x - seg->InverseTransformPoint(buyers[j]->node().position()).x), 4);

      const auto* box = b.GetComponent<sy::Collider>();
      EXPECT_TRUE(box && box->isTrigger);
      sy::Node* bodies = b.GetChild(0);
      ASSERT_GE(bodies->childCount(), 1);
      for (sy::Node* model : bodies->children()) {
        const auto* anm = model->GetComponent<sy::Animator>();
        ASSERT_NE(anm, nullptr) << model->name();
        EXPECT_EQ(anm->rig, "humanoid");
        EXPECT_NE(std::find(anm->bools.begin(), anm->bools.end(), "Happy"), anm->bools.end());
      }
      const auto* sign = b.GetChild(1)->GetComponent<FarScale>();
      ASSERT_NE(sign, nullptr) << "the sign is child 1";
      EXPECT_FALSE(sign->buyWorker);
      const sy::Node* panel = b.GetChild(1)->GetChild(0);
      EXPECT_EQ(sign->tmp.get(), panel->GetChild(2)->GetComponent<sy::Text>());
      EXPECT_NE(panel->GetChild(3)->GetComponent<sy::Image>(), nullptr);
      ASSERT_TRUE(sign->bgImg.get());
      EXPECT_TRUE(sign->bgImg->node().IsChildOf(&sign->node()));
      ASSERT_EQ(sign->sprites.size(), 2u);
      for (const std::string& s : sign->sprites) EXPECT_TRUE(SpriteExists(s)) << s;
      ASSERT_EQ(buyers[i]->itemSprite.size(), 3u) << "one picture per finished kind";
      for (const std::string& s : buyers[i]->itemSprite) EXPECT_TRUE(SpriteExists(s)) << s;
      EXPECT_EQ(
          std::set<std::string>(buyers[i]->itemSprite.begin(), buyers[i]->itemSprite.end()).size(),
          3u);
      bool renews = false;
      for (const sy::Node* c : b.children()) renews = renews || c->GetComponent<AIBuyItemChange>();
      EXPECT_TRUE(renews);
    }
    std::sort(zs.begin(), zs.end());
    zs.push_back(zs.front() + RoadControl::kSegmentLength);  // the next segment's first
    for (size_t i = 1; i < zs.size(); ++i)
      EXPECT_GE(zs[i] - zs[i - 1], 150) << "buyers at " << zs[i - 1] << ", " << zs[i];
  }
}

// The selling car drives beside the road, clear of the steering range, and
// carries the buyers' money: its body is the runner's car node with the
// CarControl, the cargo area at child 1, the seat at child 2, and a load
// label (hidden, as on every selling car).
TEST_F(RoadScene, TheSellingCarRidesBesideTheRoadWithSlotsAndItsLoadLabel) {
  const float mid = ModeChangeManager::MidOf(2);
  sy::Node* body = manager->carTrans[2].get();
  ASSERT_NE(body->parent(), nullptr);
  EXPECT_EQ(body->parent()->GetChild(0), body);
  const float offset = std::abs(body->position().x - mid);
  EXPECT_GT(offset, 11);
  EXPECT_LT(offset, 13);
  const auto* car = body->GetComponent<CarControl>();
  ASSERT_NE(car, nullptr);
  EXPECT_TRUE(car->isSell);
  EXPECT_FALSE(car->isAI);
  EXPECT_EQ(car->unload.get(), world.Find("Site/MoneyStation")->GetComponent<ItemGetAndPut>());
  ASSERT_GE(body->childCount(), 3);
  const sy::Node* area = body->GetChild(1);
  ASSERT_GE(area->childCount(), 2);
  EXPECT_EQ(area->GetChild(0)->childCount(), 0) << "empty at the start";
  EXPECT_GE(area->GetChild(1)->childCount(), 4) << "slots";
  EXPECT_EQ(area->GetChild(0)->localToWorld(), area->GetChild(1)->localToWorld());
  Span x;
  for (const sy::Node* slot : area->GetChild(1)->children())
    x.Add(slot->position().x - body->position().x);
  EXPECT_LE(std::max(-x.lo, x.hi), 2) << "the slots lie on the car";
  EXPECT_GT(offset - 2.5f, kBand) << "the car never touches the runner";

  std::vector<CarNumUI*> labels = body->GetComponentsInChildren<CarNumUI>(true);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->node().parent()->parent(), body);
  EXPECT_NE(labels[0]->node().GetComponent<sy::Text>(), nullptr);
  EXPECT_FALSE(labels[0]->node().activeInHierarchy()) << "the selling car's label is hidden";
}

TEST_F(RoadScene, ThePlayerRigCarriesTheRunnerTheFootAndAModelThatGrowsALittle) {
  ASSERT_EQ(player->tag(), "Player");
  sy::Node* rig = player->parent();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->parent(), nullptr);
  EXPECT_NEAR(glm::angle(rig->rotation()), 0, 1e-4f) << "rides move the rig along world z";
  EXPECT_EQ(rig->lossyScale(), sy::Vec3(1));
  const auto* runner = player->GetComponent<RunnerPlayerMove>();
  ASSERT_NE(runner, nullptr);
  ASSERT_GE(player->childCount(), 3);
  EXPECT_EQ(runner->mainCamera.get(), player->GetChild(2)->GetComponent<sy::Camera>());

  sy::Node* render = player->GetChild(0);
  sy::Node* model = render->GetChild(0);
  const auto* animator = model->GetComponent<sy::Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_NE(std::find(animator->bools.begin(), animator->bools.end(), "Skate"),
            animator->bools.end());
  EXPECT_GE(model->childCount(), 1) << "what the ride hides";
  std::vector<PlayerFoot*> feet = All<PlayerFoot>();
  ASSERT_EQ(feet.size(), 1u);
  EXPECT_EQ(feet[0]->node().parent(), render);
  EXPECT_NE(&feet[0]->node(), model);
  EXPECT_EQ(feet[0]->node().childCount(), 0);

  // The idle look is the old 3.2-high character; the runner's scale 4 makes
  // it a little (not four times) larger.
  const auto* mesh = model->GetComponent<sy::MeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  const float scale = model->localScale().y;
  EXPECT_NEAR(mesh->size.y * scale, 3.2f, 0.01f);
  EXPECT_GT(4 / scale, 1.1f);
  EXPECT_LT(4 / scale, 1.25f);
}

// Every layout of the item road, copied where the road places it.
TEST_F(RoadScene, ItemRoadLayoutsHaveRowsOfItemsPassableHazardsAndAFullWidthEnd) {
  ForEachLayout(0, [&](sy::Node*, sy::Node* layout, const auto& local) {
    const Span endZ = ExpectFullWidthEnd<ItemEndTrigger>(layout, local);
    EXPECT_NE(layout->GetChild(1)->GetComponent<ItemEndTrigger>(), nullptr);
    EXPECT_NE(layout->parent()->parent()->GetChild(3)->GetComponent<ItemCarControl>(), nullptr);

    // Items: 60 to 100 road copies of the raw item, all in child 2, in rows
    // about 25 apart.
    std::vector<ItemControl*> items = layout->GetComponentsInChildren<ItemControl>(true);
    EXPECT_GE(items.size(), 60u);
    EXPECT_LE(items.size(), 100u);
    std::vector<float> rows;
    for (ItemControl* item : items) {
      EXPECT_TRUE(item->node().IsChildOf(layout->GetChild(2)));
      EXPECT_EQ(item->type, ItemType::ori);
      EXPECT_EQ(item->node().tag(), "Item");
      const auto* c = item->node().GetComponent<sy::Collider>();
      EXPECT_TRUE(c && c->isTrigger);
      const sy::Vec3 p = local(item->node().position());
      EXPECT_LE(std::abs(p.x), kSteer) << "within reach";
      rows.push_back(std::round(p.z * 10) / 10);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_GE(rows[i] - rows[i - 1], 20) << "rows at " << rows[i - 1] << ", " << rows[i];
      EXPECT_LE(rows[i] - rows[i - 1], 30) << "rows at " << rows[i - 1] << ", " << rows[i];
    }

    // Hazards: the children of child 3, 8 to 12.
    EXPECT_GE(layout->GetChild(3)->childCount(), 8);
    EXPECT_LE(layout->GetChild(3)->childCount(), 12);
    ExpectPassableHazards(layout, endZ.lo, local);

    EXPECT_TRUE(layout->GetComponentsInChildren<sy::NavSurface>(true).empty());
    EXPECT_TRUE(layout->GetComponentsInChildren<sy::NavObstacle>(true).empty());
  });
}

// Every layout of the staff road, copied where the road places it: about 1400
// long, 8 to 16 plain workers 40 or more apart within reach, 5 to 8 passable
// hazards of which some move, and the end trigger with the staff car three
// levels up.
TEST_F(RoadScene, StaffRoadLayoutsHaveSpacedStaffPassableHazardsAndAFullWidthEnd) {
  ForEachLayout(1, [&](sy::Node* road, sy::Node* layout, const auto& local) {
    const Span endZ = ExpectFullWidthEnd<AIEndTrigger>(layout, local);
    EXPECT_NE(layout->GetChild(1)->GetComponent<AIEndTrigger>(), nullptr);
    EXPECT_GT(endZ.lo, 1300);
    EXPECT_LT(endZ.hi, 1500);
    auto* end = layout->GetChild(1)->GetComponent<AIEndTrigger>();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->finishCar(), road->GetChild(3)->GetComponent<AICarControl>());
    EXPECT_NE(end->finishCar(), nullptr);

    std::vector<AIWorker*> staff = layout->GetComponentsInChildren<AIWorker>(true);
    EXPECT_GE(staff.size(), 8u);
    EXPECT_LE(staff.size(), 16u);
    std::vector<float> zs;
    for (AIWorker* w : staff) {
      SCOPED_TRACE(sy::NodePath(&w->node()));
      EXPECT_EQ(w->node().parent(), layout->GetChild(2));
      EXPECT_FALSE(w->isSpecil) << "road staff are plain workers";
      EXPECT_FALSE(w->isFollowing());
      const auto* c = w->node().GetComponent<sy::Collider>();
      EXPECT_TRUE(c && c->isTrigger) << "the runner recruits by touching it";
      const sy::Vec3 p = local(w->node().position());
      // With all four slots taken the runner keeps within 5.5 of the centre
      // line and its outer followers reach 3 further.
      EXPECT_LE(std::abs(p.x), 6.0f);
      EXPECT_GT(p.z, 40);
      EXPECT_LT(p.z, endZ.lo - 20);
      zs.push_back(p.z);
    }
    std::sort(zs.begin(), zs.end());
    for (size_t i = 1; i < zs.size(); ++i)
      EXPECT_GE(zs[i] - zs[i - 1], 40) << "staff at " << zs[i - 1] << ", " << zs[i];

    EXPECT_GE(layout->GetChild(3)->childCount(), 5);
    EXPECT_LE(layout->GetChild(3)->childCount(), 8);
    EXPECT_GE(ExpectPassableHazards(layout, endZ.lo, local), 2) << "moving hazards";
    EXPECT_TRUE(layout->GetComponentsInChildren<sy::NavSurface>(true).empty());
  });
}

// The follower formation under the player root: four slots beside the
// player; with all of them taken the steering range still keeps every
// follower on the road.
TEST_F(RoadScene, ThePlayerRootCarriesTheFormationWithFourSlotsBesideThePlayer) {
  std::vector<PlayerFollow*> formations = All<PlayerFollow>();
  ASSERT_EQ(formations.size(), 1u);
  EXPECT_EQ(PlayerFollow::ins.get(), formations[0]);
  const sy::Node& f = formations[0]->node();
  EXPECT_EQ(f.parent(), player);
  EXPECT_EQ(f.parent()->parent(), player->parent()) << "its grandparent is the rig the ride moves";
  std::vector<float> xs;
  for (const sy::Node* slot : f.children()) {
    EXPECT_EQ(slot->childCount(), 0);
    EXPECT_NEAR(slot->position().y, player->position().y, 1e-4f);
    xs.push_back(slot->localPosition().x + f.localPosition().x);
  }
  EXPECT_EQ(xs, (std::vector<float>{-3, -1.5f, 1.5f, 3}));
  EXPECT_EQ(formations[0]->FollowerCount(), 0);
}

TEST_F(RoadScene, StartNodesLieOnTheirRoadsAndTheWayThereCrossesNoSiteTrigger) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("road " + std::to_string(k));
    const sy::Vec3 start = Start(k)->position();
    bool onRoad = false;
    for (const sy::MeshRenderer* m : Road(k)->GetComponentsInChildren<sy::MeshRenderer>()) {
      const sy::Vec3 c = m->node().TransformPoint(m->offset);
      onRoad = onRoad || (std::abs(c.y + m->size.y / 2) < 0.05f &&
                          std::abs(start.x - c.x) <= m->size.x / 2 - kSteer &&
                          std::abs(start.z - c.z) <= m->size.z / 2);
    }
    EXPECT_TRUE(onRoad) << "the road's surface carries the whole steering range there";

    // The player's box from wherever it touches the entrance to the start.
    const sy::Vec3 from = Entrance(k)->position();
    const sy::Vec3 centre((from.x + start.x) / 2, 1.6f, (from.z + start.z) / 2);
    const sy::Vec3 half(3 + kBody, 1.6f, std::abs(start.z - from.z) / 2 + 2);
    for (const sy::Collider* c : Physics().OverlapBox(centre, half)) {
      const sy::Node& n = c->node();
      EXPECT_TRUE(n.IsChildOf(Road(k)) || n.IsChildOf(&manager->node()) ||
                  n.IsChildOf(world.Find("Site/Bounds")))
          << sy::NodePath(&n) << " is on the way";
    }
  }
  for (const sy::Node* road : {Road(0), Road(1), Road(2)}) {
    EXPECT_TRUE(road->GetComponentsInChildren<sy::NavSurface>(true).empty());
    EXPECT_TRUE(road->GetComponentsInChildren<sy::NavObstacle>(true).empty());
  }
}

// The ride back from the item and staff roads' ends: the car body drives to
// local z 140, the rig by the same distance, then the player steps 15 back;
// the sell-out puts the player root at world z 130 and steps 20 back.
TEST_F(RoadScene, RidesAndTheSellOutEndOnEnclosedSiteGroundClearOfEveryCollider) {
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "item road" : "staff road");
    sy::Node* layout = Road(k)->GetComponent<ItemRunnerRoad>()->oldRoad.get();
    ASSERT_NE(layout, nullptr);
    const sy::Node& end = *layout->GetChild(1);
    ASSERT_TRUE(k == 0 ? end.GetComponent<ItemEndTrigger>() != nullptr
                       : end.GetComponent<AIEndTrigger>() != nullptr);
    const auto* box = end.GetComponent<sy::BoxCollider>();
    ASSERT_NE(box, nullptr);
    Span endZ;
    for (const sy::Vec3& p : Corners(*box)) endZ.Add(p.z);
    const float centre = (endZ.lo + endZ.hi) / 2;
    sy::Node* car = Road(k)->GetChild(3);
    const float carOriPos = car->GetChild(0)->localPosition().z;
    EXPECT_GT(car->GetChild(0)->position().z, endZ.hi) << "the car waits past the trigger";
    const float drive = kRideDrive - carOriPos - kRideStepBack;
    // The staff road is slower: a late frame there is shorter, so the item
    // road's margin covers it.
    const Span z{endZ.lo - kBody + drive, centre + kLateFrame + drive};
    const float mid = ModeChangeManager::MidOf(k);
    ExpectSafeLanding({mid - kSteer, mid + kSteer}, z);
    const sy::Vec3 arrived = car->TransformPoint({0, 0, kRideDrive});
    EXPECT_TRUE(OnSiteGround(arrived.x, arrived.z, 2, 4)) << "the car stops on the site";
  }
  {
    SCOPED_TRACE("sell-out");
    const float mid = ModeChangeManager::MidOf(2);
    EXPECT_TRUE(OnSiteGround(mid, kSellOutZ, kSteer + kBody, kBody));
    const float z = kSellOutZ - kSellOutStepBack;
    ExpectSafeLanding({mid - kSteer, mid + kSteer}, {z, z});
    sy::Node* body = manager->carTrans[2].get();
    const sy::Vec3 parked = body->parent()->TransformPoint({0, 0, 0});
    EXPECT_NEAR(parked.z, kSellOutZ, 1) << "the car stops beside the player";
    EXPECT_TRUE(OnSiteGround(parked.x, parked.z, 2, 4));
  }
}

// The idle walk, one physics tick's step at a time, towards every edge of the
// ground and into the closed entrances.
TEST_F(RoadScene, TheIdlePlayerStaysOnTheGroundAndOutOfClosedRoads) {
  const struct {
    const char* what;
    sy::Vec2 from, direction;
  } walks[] = {
      {"staff road, no coins yet", {30, 125}, {0, 1}},
      {"selling road, nothing to sell", {-2.25f, 125}, {0, 1}},
      {"between the selling and staff roads", {20, 125}, {0.1f, 1}},
      {"north fence", {-20, 125}, {0.3f, 1}},
      {"north-west corner", {-50, 120}, {-1, 1}},
      {"west of the rides", {-50, 100}, {-1, 0}},
      {"the step in the west edge", {-52, 80}, {0, -1}},
      {"west of the site", {-30, 0}, {-1, 0.2f}},
      {"south", {0, -40}, {0.1f, -1}},
      {"east", {30, 100}, {1, -0.3f}},
  };
  auto* body = player->GetComponent<sy::BoxCollider>();
  ASSERT_NE(body, nullptr);
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.what);
    player->SetPosition({walk.from.x, 0, walk.from.y});
    const sy::Vec2 d = glm::normalize(walk.direction) * 0.36f;
    for (int tick = 0; tick < 300; ++tick)
      player->Translate(Physics().MoveKinematic(*body, {d.x, 0, d.y}));
    const sy::Vec3 at = player->position();
    EXPECT_TRUE(OnSiteGround(at.x, at.z, kBody, kBody)) << at.x << ", " << at.z;
  }
}

// A whole run, straight down the centre line: every item of the layout ends
// on the road, on a hazard or on the item station, and the player stands on
// the site again, able to walk.
TEST_F(RoadScene, ARunOnTheItemRoadBringsItsHaulToTheItemStationAndThePlayerBack) {
  ASSERT_NO_FATAL_FAILURE(PlayRun(0, 120));  // two seconds for the haul to land
  EXPECT_EQ(manager->modeNow(), GameMode::idrk) << "no entrance under the player";

  sy::Node* layout = Road(0)->GetComponent<ItemRunnerRoad>()->oldRoad.get();
  ASSERT_NE(layout, nullptr);
  const auto* station = world.Find("Site/ItemStation")->GetComponent<ItemGetAndPut>();
  const int onStation = station->ItemNum();
  const int onRoad = static_cast<int>(layout->GetComponentsInChildren<ItemControl>(true).size());
  EXPECT_GT(onStation, 0);
  std::string lost;
  int total = 0;
  for (ItemControl* item : All<ItemControl>())
    if (!item->node().IsChildOf(world.Find("Site/ItemStation")) && !item->node().IsChildOf(layout))
      lost += " " + sy::NodePath(&item->node());
    else
      ++total;
  EXPECT_EQ(lost, "");
  EXPECT_EQ(total, onStation + onRoad);

  const sy::Vec3 at = player->position();
  EXPECT_TRUE(OnSiteGround(at.x, at.z, kBody, kBody)) << at.x << ", " << at.z;
  EXPECT_NEAR(at.x, ModeChangeManager::MidOf(0), kSteer);
  EXPECT_LT(at.z, Entrance(0)->position().z - 5);
  EXPECT_NE(player->GetComponent<PlayerMove>(), nullptr);
}

// A run down the staff road's centre line with coins in the purse: every
// recruit either fell to an obstacle or stands on the site, and so does the
// player.
TEST_F(RoadScene, ARunOnTheStaffRoadBringsEveryFollowerNotLostToTheSite) {
  MCoin::GetCoin(50);
  world.Tick(kRunFrame);
  std::vector<sy::Ref<AIWorker>> staff;
  std::vector<bool> followed, fell;
  bool started = false;
  ASSERT_NO_FATAL_FAILURE(PlayRun(1, 120, [&] {  // two seconds for the staff to land
    if (!started && manager->modeNow() == GameMode::runner) {
      started = true;
      sy::Node* layout = Road(1)->GetComponent<ItemRunnerRoad>()->oldRoad.get();
      for (AIWorker* w : layout->GetComponentsInChildren<AIWorker>(true)) staff.emplace_back(w);
      followed.assign(staff.size(), false);
      fell.assign(staff.size(), false);
    }
    for (size_t i = 0; i < staff.size(); ++i)
      if (const AIWorker* w = staff[i].get()) {
        followed[i] = followed[i] || w->isFollowing();
        fell[i] = fell[i] || w->die;
      }
  }));

  int recruits = 0, arrived = 0;
  for (size_t i = 0; i < staff.size(); ++i) {
    if (!followed[i]) continue;
    ++recruits;
    if (fell[i]) continue;
    const AIWorker* w = staff[i].get();
    ASSERT_NE(w, nullptr);
    const sy::Vec3 at = w->node().position();
    EXPECT_TRUE(OnSiteGround(at.x, at.z, 0, 0)) << sy::NodePath(&w->node());
    EXPECT_FALSE(w->node().IsChildOf(world.Find("Roads")));
    ++arrived;
  }
  // Straight down the centre line hazards may fell every follower; the
  // shipped staff-road run steers so that some arrive.
  EXPECT_GT(recruits, 0);
  EXPECT_LE(arrived, recruits);
  EXPECT_EQ(PlayerFollow::ins->FollowerCount(), 0);
  const sy::Vec3 at = player->position();
  EXPECT_TRUE(OnSiteGround(at.x, at.z, kBody, kBody)) << at.x << ", " << at.z;
  EXPECT_LT(at.z, Entrance(1)->position().z - 5);
  EXPECT_NE(player->GetComponent<PlayerMove>(), nullptr);
}

// A run on the selling road with the good the first buyer on the centre line
// wants: the sale pays into the car, the sell-out brings the money to the
// money station and the player to the site, and the road is as it was.
TEST_F(RoadScene, ASaleOnTheSellingRoadPaysOntoTheMoneyStationAndTheRoadComesBack) {
  const float mid = ModeChangeManager::MidOf(2);
  sy::Node* segment = Road(2)->GetComponentsInChildren<RoadControl>(true)[1]->node().parent();
  segment = segment->GetChild(1);
  AIBuyItem* first = nullptr;
  for (AIBuyItem* b : segment->GetComponentsInChildren<AIBuyItem>(true))
    if (std::abs(b->node().position().x - mid) < kBody + 1.5f &&
        (!first || b->node().position().z < first->node().position().z))
      first = b;
  ASSERT_NE(first, nullptr) << "a buyer on the centre line";
  const int price = first->price();
  const int buyers = static_cast<int>(segment->GetComponentsInChildren<AIBuyItem>(false).size());
  runner_testing::FillHand(world, *PlayerHand::ins, {first->wanted()});
  world.Tick(kRunFrame);
  ASSERT_NO_FATAL_FAILURE(PlayRun(2, 90));  // the sell-out ends it; then the bundles land

  const auto* station = world.Find("Site/MoneyStation")->GetComponent<ItemGetAndPut>();
  EXPECT_EQ(station->ItemNum(), price / 10);
  EXPECT_EQ(PlayerHand::ins->HandItemNum(), 0);
  EXPECT_EQ(Road(2)->GetComponentsInChildren<RoadControl>(true).size(), 2u) << "copies gone";
  EXPECT_EQ(static_cast<int>(segment->GetComponentsInChildren<AIBuyItem>(false).size()), buyers)
      << "the served buyer's stand-in is back";
  EXPECT_EQ(WaterScale::ins->node().localScale(), WaterScale::kOriScale);
  const sy::Vec3 at = player->position();
  EXPECT_TRUE(OnSiteGround(at.x, at.z, kBody, kBody)) << at.x << ", " << at.z;
  EXPECT_NEAR(at.z, kSellOutZ - kSellOutStepBack, 0.5f);
  EXPECT_NE(player->GetComponent<PlayerMove>(), nullptr);
}

}  // namespace
}  // namespace game
