// The guidance of the default scene, played from a fresh start by input only:
// a thumb on the joystick walks over the starting money and onto the first
// seat's point, then follows the arrow into the item road, steers onto its
// items, carries the haul to the first desk, follows the arrow again to the
// desk's pick-up point and into the selling road, and steers into a buyer
// who wants what it carries. On the way each area showcase plays once and
// each wall sinks; after a restart none plays again and the walls are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/road_type.h"
#include "engine/colliders.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/scene_loader.h"
#include "engine/sim_runner.h"
#include "engine/world.h"
#include "items/item_get_and_put.h"
#include "items/player_hand.h"
#include "player/look_at_control.h"
#include "player/player_move.h"
#include "player/runner_wall_control.h"
#include "player/target.h"
#include "runner/ai_buy_item.h"
#include "runner/item_runner_road.h"
#include "runner/mode_change_manager.h"
#include "runner/runner_player_move.h"
#include "sim/walk_pilot.h"
#include "staff/ai_worker.h"
#include "tests/game/core_temp_dir.h"

namespace game {
namespace {

const std::string kAssets = STACKYARD_SOURCE_DIR "/assets";
const std::string kScene = kAssets + "/scenes/default.json";

// Where a player who reads the screen walks before the arrow shows: the money
// at his feet, the first seat's point beside the main path, and between the
// item station and the first desk's drop-off while the arrow rests.
const sy::Vec2 kStartingMoney{3.4f, -2.1f};
const sy::Vec2 kFirstSeat{1.2f, 35.5f};
const sy::Vec2 kItemStation{-33, 31};
const sy::Vec2 kDeskInput{6, 27.5f};
constexpr int kShowcase1Goods = 4;  // the first desk shows area 1 once it has made more than 3

const char* const kAreaViews[] = {"Site/AreaViews/DeskPlot", "Site/AreaViews/SellingMouth",
                                  "Site/AreaViews/ShopYard"};

sy::Vec2 Xz(const sy::Node& n) {
  const sy::Vec3 p = n.position();
  return {p.x, p.z};
}

bool InRunner() {
  const ModeChangeManager* m = ModeChangeManager::ins.get();
  return m && m->modeNow() == GameMode::runner;
}

// Sideways swipes on a runner road, as a thumb holds them: the further the
// runner is from where it should be, the further the thumb stays from where
// the swipe began.
class Steer {
 public:
  void Toward(sy::World& w, float x) {
    const RunnerPlayerMove* run = RunnerPlayerMove::ins.get();
    if (!run) return;
    const float off = x - run->node().position().x;
    const sy::Vec2 screen(w.input().ScreenSize());
    const float y = screen.y * 0.15f;
    if (std::abs(off) < 0.2f) {
      Release(w);
      return;
    }
    if (!pressed_) {
      w.input().QueuePointerDown({screen.x * 0.5f, y});
      pressed_ = true;
      return;
    }
    // Sideways speed in units a second is the swipe in 750-pixel units.
    const float speed = std::clamp(off * 8, -45.f, 45.f);
    const float pixels = speed * screen.x / RunnerPlayerMove::kSwipeScreen;
    w.input().QueuePointerMove({run->downPos.x + pixels, y});
  }
  void Release(sy::World& w) {
    if (!pressed_) return;
    w.input().QueuePointerUp(w.input().PointerPosition());
    pressed_ = false;
  }

 private:
  bool pressed_ = false;
};

// The next thing ahead worth running into: an item on the item road, or a
// buyer who wants a kind in the hands on the selling road.
std::optional<float> AimOnRoad(sy::World& w) {
  const RunnerPlayerMove* run = RunnerPlayerMove::ins.get();
  if (!run) return std::nullopt;
  const sy::Vec3 at = run->node().position();
  const sy::Node* best = nullptr;
  auto consider = [&](const sy::Node& n) {
    const float z = n.position().z;
    if (z < at.z + 4 || z > at.z + 90) return;
    if (!best || z < best->position().z) best = &n;
  };
  if (run->type == RoadIndex(RoadType::items)) {
    const ItemRunnerRoad* road = w.Find("Roads/Items")->GetComponent<ItemRunnerRoad>();
    const sy::Node* layout = road ? road->oldRoad.get() : nullptr;
    const sy::Node* items = layout && layout->childCount() > 2 ? layout->GetChild(2) : nullptr;
    for (int i = 0; items && i < items->childCount(); ++i) consider(*items->GetChild(i));
  } else if (run->type == RoadIndex(RoadType::selling)) {
    for (AIBuyItem* b : w.Find("Roads/Selling")->GetComponentsInChildren<AIBuyItem>(false))
      if (b->CheckType()) consider(b->node());
  }
  if (!best) return std::nullopt;
  return best->position().x;
}

struct Observed {
  std::vector<std::string> showcased;   // names of the showcase targets, in queue order
  std::vector<std::string> arrowGoals;  // the arrow's distinct goals, in order
  float wallLowest[3] = {0, 0, 0};      // each wall's lowest local y
  bool wallSolidAfter[3] = {false, false, false};
  bool wallActive[3] = {false, false, false};
  bool shopButton = false;
  bool yardShop = false;
  int keys[3] = {-1, -1, -1};
  bool specialWorkerLeft = false;
  int soldOnSellingRoad = 0;
  bool reachedEnd = false;
  std::string error;
};

void Read(sy::World& w, Observed& out, std::vector<sy::HandleId>& seen) {
  if (const PlayerMove* move = PlayerMove::playerMove.get()) {
    for (const sy::Ref<sy::Node>& t : move->cTarTrans) {
      const sy::Node* n = t.get();
      if (!n || std::find(seen.begin(), seen.end(), sy::HandleOf(n)) != seen.end()) continue;
      seen.push_back(sy::HandleOf(n));
      out.showcased.push_back(n->name());
    }
  }
  if (const Target* arrow = Target::ins.get()) {
    const sy::Node* goal = arrow->Goal();
    if (goal && (out.arrowGoals.empty() || out.arrowGoals.back() != goal->name()))
      out.arrowGoals.push_back(goal->name());
  }
  if (const RunnerWallControl* walls = RunnerWallControl::ins.get()) {
    for (int i = 0; i < 3; ++i) {
      const sy::Node* wall = walls->Wall(i);
      if (!wall) continue;
      out.wallLowest[i] = std::min(out.wallLowest[i], wall->localPosition().y);
      out.wallActive[i] = wall->activeSelf();
      bool solid = false;
      for (const sy::BoxCollider* box : wall->GetComponentsInChildren<sy::BoxCollider>(true))
        solid = solid || box->enabled();
      out.wallSolidAfter[i] = solid;
    }
  }
  const sy::Node* shop = w.Find("HUD/Canvas/LevelUp/ShopButton");
  out.shopButton = shop && shop->activeSelf();
  const sy::Node* yard = w.Find("Site/YardShop");
  out.yardShop = yard && yard->activeSelf();
  for (int i = 0; i < 3; ++i) {
    const std::string key = LookAtControl::KeyFor(i);
    out.keys[i] = w.prefs().HasKey(key) ? w.prefs().GetInt(key, -1) : -1;
  }
  out.specialWorkerLeft = false;
  for (const sy::Node* root : w.roots())
    for (const AIWorker* worker : root->GetComponentsInChildren<AIWorker>(true))
      out.specialWorkerLeft = out.specialWorkerLeft || worker->isSpecil;
}

// The first loop of a new player, by the joystick only.
class NewPlayer {
 public:
  bool BeforeFrame(sy::World& w) {
    if (InRunner()) {
      pilot_.BeforeFrame(w);  // lets go of the joystick
      wasRunning_ = true;
      if (const std::optional<float> x = AimOnRoad(w)) {
        steer_.Toward(w, *x);
      } else {
        steer_.Release(w);
      }
      return true;
    }
    steer_.Release(w);
    if (wasRunning_ && PlayerMove::playerMove) {  // back on the site: a new plan
      wasRunning_ = false;
      ++runs_;
      pilot_ = WalkPilot();
      pilot_.Wait(1);  // the camera settles behind the player
    }
    Plan();
    if (!pilot_.BeforeFrame(w) && !pilot_.error().empty()) {
      error_ = pilot_.error();
      return false;
    }
    return true;
  }

  int runs() const { return runs_; }
  const std::string& error() const { return error_; }

 private:
  // What to walk to next; queued once the walk before it is done.
  void Plan() {
    if (!pilot_.done() || !PlayerMove::playerMove) return;
    const Target* arrow = Target::ins.get();
    const sy::Node* goal = arrow ? arrow->Goal() : nullptr;
    PlayerHand* hand = PlayerHand::ins.get();
    if (goal) {  // the arrow shows the way
      const sy::Vec2 at = Xz(*goal);
      if (glm::distance(at, Xz(PlayerMove::playerMove->node())) > WalkPilot::kArrive)
        pilot_.WalkTo(at);
      return;
    }
    if (!startedSeat_) {
      startedSeat_ = true;
      pilot_.WalkTo(kStartingMoney);
      pilot_.Wait(1);
      pilot_.WalkTo(kFirstSeat);
      pilot_.Wait(1);
      return;
    }
    if (runs_ == 0) {  // still paying the seat
      pilot_.Wait(0.5f);
      return;
    }
    // After the item road, until the arrow comes back: the haul to the desk.
    if (delivered_ < kShowcase1Goods && hand) {
      if (hand->HandItemNum() == 0) {
        pilot_.WalkTo(kItemStation);
        pilot_.Wait(1.5f);
      } else {
        delivered_ += hand->HandItemNum();
        pilot_.WalkTo(kDeskInput);
        pilot_.Wait(1.5f);
      }
      return;
    }
    pilot_.Wait(0.5f);  // the desk's worker at work
  }

  WalkPilot pilot_;
  Steer steer_;
  bool startedSeat_ = false;
  bool wasRunning_ = false;
  int runs_ = 0;
  int delivered_ = 0;
  std::string error_;
};

Observed Play(const std::filesystem::path& prefs, const std::filesystem::path& data, double seconds,
              bool drive) {
  Observed out;
  sy::SimOptions options;
  options.scene = kScene;
  options.seconds = seconds;
  options.prefsPath = prefs;
  options.dataDir = data;
  NewPlayer player;
  std::vector<sy::HandleId> seen;
  int sold = 0;
  sy::SimHooks hooks;
  hooks.beforeFrame = [&](sy::World& w, int64_t) {
    if (!drive) return true;
    // Done once the third wall has sunk and what it opens is there.
    if (out.wallLowest[2] < 0 && !out.wallSolidAfter[2] && out.yardShop) {
      out.reachedEnd = true;
      return false;
    }
    return player.BeforeFrame(w);
  };
  hooks.afterFrame = [&](sy::World& w) {
    Read(w, out, seen);
    if (const ItemGetAndPut* money = w.Find("Site/MoneyStation")->GetComponent<ItemGetAndPut>())
      sold = std::max(sold, money->ItemNum());
  };
  const sy::SimResult result = sy::RunSim(options, hooks);
  if (result.exitCode != sy::kSimOk) out.error = result.error;
  if (!player.error().empty()) out.error = player.error();
  out.soldOnSellingRoad = sold;
  return out;
}

TEST(GuidanceScene, ANewPlayerFollowsTheArrowAndEveryShowcasePlaysOnceAcrossARestart) {
  const testing::TempDir dir;
  const auto prefs = dir.path() / "prefs.json";
  const auto data = dir.path() / "data";

  const Observed first = Play(prefs, data, 400, true);
  ASSERT_EQ(first.error, "");
  ASSERT_TRUE(first.reachedEnd) << "the third wall never sank; showcased "
                                << first.showcased.size();

  // The arrow led to the item road, then to the desk's pick-up and the selling road.
  const std::vector<std::string> goals = {"ItemRoad", "Output", "SellingRoad"};
  EXPECT_EQ(first.arrowGoals, goals);
  // Each area once, in the order the economy opens them; the special worker before area 2.
  ASSERT_EQ(first.showcased.size(), 4u);
  EXPECT_EQ(first.showcased[0], "DeskPlot");
  EXPECT_EQ(first.showcased[1], "SellingMouth");
  EXPECT_EQ(first.showcased[2], "SpecialWorker");
  EXPECT_EQ(first.showcased[3], "ShopYard");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(first.wallLowest[i], RunnerWallControl::kSinkY, 1e-3f) << "wall " << i;
    EXPECT_FALSE(first.wallSolidAfter[i]) << "wall " << i;
  }
  EXPECT_EQ(first.keys[0], 0);
  EXPECT_EQ(first.keys[1], 1);
  EXPECT_EQ(first.keys[2], 1);
  EXPECT_TRUE(first.shopButton);
  EXPECT_TRUE(first.yardShop);
  EXPECT_GT(first.soldOnSellingRoad, 0) << "a sale paid onto the money station";

  // A restart: nothing is shown again, the walls are gone and the third area stays open.
  const Observed again = Play(prefs, data, 8, false);
  ASSERT_EQ(again.error, "");
  EXPECT_TRUE(again.showcased.empty());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(again.wallActive[i]) << "wall " << i;
  EXPECT_EQ(again.keys[0], 0);
  EXPECT_EQ(again.keys[1], 1);
  EXPECT_EQ(again.keys[2], 1);
  EXPECT_TRUE(again.shopButton);
  EXPECT_TRUE(again.yardShop);
  EXPECT_FALSE(again.specialWorkerLeft) << "the special worker retired for good";
}

// Each wall stands between the open site and its area: walking from the site
// towards the area's middle stops at the wall while the area waits, and gets
// there once its showcase has been seen.
TEST(GuidanceScene, EachWallKeepsThePlayerOutOfItsAreaUntilTheAreaHasBeenShown) {
  struct Case {
    sy::Vec2 from;  // on the open site beside the area
    float stopsAt;  // the walk ends at least this far from the area's middle
  };
  const Case cases[] = {
      {{-2, 39.5f}, 3.5f},  // the second desk's plot, from the lane east of it
      {{-2.25f, 112}, 5},   // the selling road's mouth, from the field south of it
      {{18, 20.5f}, 9},     // the east shop yard, from the lane west of it
  };
  for (int i = 0; i < 3; ++i) {
    for (const bool shown : {false, true}) {
      SCOPED_TRACE(std::string(kAreaViews[i]) + (shown ? ", shown before" : ", waiting"));
      sy::World w;
      if (shown) w.prefs().SetInt(LookAtControl::KeyFor(i), 0);
      const sy::LoadResult loaded = sy::LoadScene(w, kScene);
      ASSERT_TRUE(loaded) << loaded.Message();
      w.Tick(1 / 60.f);
      sy::Node* player = w.Find("PlayerRig/PlayerRoot");
      player->SetPosition({cases[i].from.x, 0, cases[i].from.y});
      const sy::Vec2 area = Xz(*w.Find(kAreaViews[i]));
      WalkPilot pilot;
      pilot.WalkTo(area);
      for (int frame = 0; frame < 60 * 12 && pilot.BeforeFrame(w); ++frame) w.Tick(1 / 60.f);
      const float left = glm::distance(Xz(*player), area);
      if (shown) {
        EXPECT_TRUE(pilot.done()) << pilot.error();
        EXPECT_LT(left, 1);
      } else {
        EXPECT_NE(pilot.error(), "") << "walked in";
        EXPECT_GT(left, cases[i].stopsAt);
      }
    }
  }
}

// The idle controller finds the camera as the player root's child 2; a
// showcase takes the camera away and must put it back there, or the next
// controller (after a runner road) would find none and the player could not walk.
TEST(GuidanceScene, AfterAShowcaseTheCameraIsBackWhereTheNextControllerLooks) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled by the mode switch" : "played to the end");
    sy::World w;
    const sy::LoadResult loaded = sy::LoadScene(w, kScene);
    ASSERT_TRUE(loaded) << loaded.Message();
    w.Tick(0.02f);
    sy::Node* root = w.Find("PlayerRig/PlayerRoot");
    sy::Node* camera = root->GetChild(PlayerMove::kCameraChild);
    ASSERT_NE(camera->GetComponent<sy::Camera>(), nullptr);
    PlayerMove::playerMove->cTarTrans.emplace_back(w.Find(kAreaViews[2]));
    for (int i = 0; i < (cancelled ? 60 : 200); ++i) w.Tick(0.02f);
    if (cancelled) {
      ASSERT_EQ(camera->parent(), nullptr) << "in flight";
      w.Destroy(PlayerMove::playerMove.get());
      w.Tick(0.02f);
    }
    ASSERT_EQ(camera->parent(), root);
    EXPECT_EQ(camera->GetSiblingIndex(), PlayerMove::kCameraChild);
    if (cancelled) root->AddComponent<PlayerMove>();
    w.Tick(0.02f);
    ASSERT_NE(PlayerMove::playerMove.get(), nullptr);
    EXPECT_EQ(PlayerMove::playerMove->mainCamera.get(), camera->GetComponent<sy::Camera>());
  }
}

}  // namespace
}  // namespace game
