// The first production site (assets/scenes/default.json) end to end, read
// back from the state records of whole runs: the starting money paying the
// first unlock point and a restart rebuilding it (through the `stackyard`
// program), a haul of raw items carried through a desk by the player, and the
// selling road's money collected off the money station (through the same run
// in process, so hauls can be unloaded the way finish cars do). Items and
// coins are counted throughout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/math.h"
#include "engine/sim_runner.h"
#include "engine/template_store.h"
#include "engine/world.h"
#include "items/item_control.h"
#include "items/item_get_and_put.h"
#include "items/money_control.h"
#include "staff/ai_worker.h"
#include "tests/support/cli_run.h"

namespace game {
namespace {

const std::string kBinary = STACKYARD_BINARY_DIR "/stackyard";
const std::string kScene = STACKYARD_SOURCE_DIR "/assets/scenes/default.json";
// The runner roads, whose layouts carry raw items of their own.
const std::string kRoads = "Roads";

// One physics tick per frame, so walking distances are whole ticks.
constexpr double kFrameDelta = 0.02;

// Places of the site the runs walk to (world x, z).
const sy::Vec2 kStart{0, 0};
const sy::Vec2 kStartingMoney{3.4f, -2.1f};
const sy::Vec2 kFirstSeatPoint{1.2f, 35.5f};  // sit0, the third seat of Desk1
const sy::Vec2 kItemStation{-33, 31};
const sy::Vec2 kDesk1Input{6, 27.5f};
const sy::Vec2 kDesk1Output{6, 48};

const std::string kSeat2 = "Site/Desk1/SeatUnlocks/Seat2/Unlock";
const std::string kSeat3 = "Site/Desk1/SeatUnlocks/Seat3/Unlock";
const std::string kSeat4 = "Site/Desk1/SeatUnlocks/Seat4/Unlock";
const std::string kDesk2Point = "Site/Desk2Unlock";

// Joystick walks as an input script. A press held off the controls walks the
// player from the second frame on, along the drag turned by the camera's yaw;
// releasing stops at once. A drag inside the joystick's rim (50 pixels at this
// screen size) never moves the joystick's base, so a 40-pixel drag walks
// exactly 0.8 x 0.36 units per physics tick (upgrade level 0).
class Walker {
 public:
  static constexpr float kCameraYaw = 31.5f;
  static constexpr float kDrag = 40;
  static constexpr float kStep = 0.8f * 0.36f;
  static constexpr float kPressX = 540;
  static constexpr float kPressY = 1000;

  explicit Walker(sy::Vec2 start) : at_(start) {}

  void Wait(int frames) { frame_ += frames; }
  // Waits at least `frames`, up to the next frame that is a multiple of `every`
  // (state records are written after every K-th frame).
  void WaitAligned(int frames, int every) {
    frame_ += frames;
    frame_ += (every - frame_ % every) % every;
  }

  void WalkTo(sy::Vec2 target) {
    const sy::Vec2 d = target - at_;
    const float length = glm::length(d);
    const float yaw = glm::radians(kCameraYaw);
    // The inverse of the walk's turn from screen to ground.
    const sy::Vec2 screen{d.x * std::cos(yaw) - d.y * std::sin(yaw),
                          d.x * std::sin(yaw) + d.y * std::cos(yaw)};
    const sy::Vec2 drag = screen / length * kDrag;
    const int ticks = static_cast<int>(std::lround(length / kStep));
    Line(frame_, "down", {kPressX, kPressY});
    Line(frame_ + 1, "move", {kPressX + drag.x, kPressY + drag.y});
    Line(frame_ + 1 + ticks, "up", {kPressX + drag.x, kPressY + drag.y});
    frame_ += ticks + 3;
    at_ = target;
  }

  int frame() const { return frame_; }

  void Save(const std::filesystem::path& file) const { std::ofstream(file) << script_; }

 private:
  void Line(int frame, const char* type, sy::Vec2 p) {
    script_ += "{\"frame\": " + std::to_string(frame) + ", \"type\": \"" + type +
               "\", \"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}\n";
  }

  sy::Vec2 at_;
  int frame_ = 0;
  std::string script_;
};

using stackyard_test::CliRun;
inline CliRun Stackyard(const std::vector<std::string>& args) {
  return stackyard_test::RunStackyard(args);
}

// State records by frame.
std::map<int, sy::Json> ReadRecords(const std::filesystem::path& file) {
  std::map<int, sy::Json> at;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    sy::Json j = sy::Json::parse(line);
    const int frame = j["frame"].get<int>();
    at[frame] = std::move(j);
  }
  return at;
}

bool Shows(const sy::Json& record, const std::string& path) {
  return record["objects"].contains(path);
}

int Pref(const sy::Json& record, const std::string& key) {
  return record["prefs"].value(key, -1);
}

sy::Vec2 PlayerAt(const sy::Json& record) {
  const sy::Json& p = record["objects"]["PlayerRig/PlayerRoot"]["position"];
  return {p[0].get<float>(), p[2].get<float>()};
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Objects carrying a component of `type` whose path starts with `prefix`.
int CountWith(const sy::Json& record, const std::string& type, const std::string& prefix = "") {
  int n = 0;
  for (const auto& [path, object] : record["objects"].items()) {
    if (!StartsWith(path, prefix)) continue;
    for (const sy::Json& c : object["components"])
      if (c["type"] == type) {
        ++n;
        break;
      }
  }
  return n;
}

// Kinds of the items under `prefix`, e.g. {"fin1": 4}.
std::map<std::string, int> KindsUnder(const sy::Json& record, const std::string& prefix) {
  std::map<std::string, int> kinds;
  for (const auto& [path, object] : record["objects"].items()) {
    if (!StartsWith(path, prefix)) continue;
    for (const sy::Json& c : object["components"])
      if (c["type"] == "ItemControl") ++kinds[c["itemType"].get<std::string>()];
  }
  return kinds;
}

// Unloads `count` copies of template `name`, dropped from `from`, onto the
// station at `station`, as a finish car hands over its load. False, with
// `error` set, when the station or the template is missing.
template <class Load>
bool Unload(sy::World& w, const std::string& station, const std::string& name, int count,
            sy::Vec3 from, std::string* error) {
  sy::Node* n = w.Find(station);
  auto* target = n ? n->GetComponent<ItemGetAndPut>() : nullptr;
  if (!target) {
    *error = "no station " + station;
    return false;
  }
  for (int i = 0; i < count; ++i) {
    sy::Node* load = w.templates().Instantiate(name, nullptr, error);
    if (!load) return false;
    load->SetPosition(from);
    target->UnlloadItem(load->GetComponent<Load>());
  }
  return true;
}

class SiteSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("stackyard-site-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Plays the saved walk in process for `frames` frames, with a state record
  // into `state` after every `every`-th frame.
  sy::SimOptions WalkRun(int frames, const std::string& state, int every) const {
    sy::SimOptions options;
    options.scene = kScene;
    options.frameDelta = kFrameDelta;
    options.frames = frames;
    options.inputScript = dir_ / "walk.jsonl";
    options.stateFile = dir_ / state;
    options.stateEvery = every;
    return options;
  }

  std::filesystem::path dir_;
};

TEST_F(SiteSceneTest, StartingMoneyPaysTheFirstSeatPointAndARestartRebuildsIt) {
  ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary << " is missing: build `stackyard`";
  constexpr int kEvery = 5;
  Walker walk(kStart);
  walk.Wait(5);
  walk.WalkTo(kStartingMoney);
  walk.WaitAligned(25, kEvery);  // the five bundles fly to the player and pay
  const int collected = walk.frame();
  walk.WalkTo(kFirstSeatPoint);
  walk.WaitAligned(100, kEvery);  // 50 coins at about one per physics tick
  const int frames = walk.frame();
  walk.Save(dir_ / "walk.jsonl");

  const std::string prefs = (dir_ / "prefs.json").string();
  const std::string state = (dir_ / "first.jsonl").string();
  const CliRun first =
      Stackyard({"sim", "--scene", kScene, "--dt", "0.02", "--frames", std::to_string(frames),
                 "--input", (dir_ / "walk.jsonl").string(), "--state", state, "--every",
                 std::to_string(kEvery), "--prefs", prefs});
  ASSERT_EQ(first.code, 0) << first.output;
  std::map<int, sy::Json> at = ReadRecords(state);
  ASSERT_TRUE(at.count(collected) && at.count(frames));

  // Coins only move between the starting bundles, the purse and the point:
  // purse + paid into the point = 10 x bundles collected, in every record.
  for (const auto& [frame, record] : at) {
    const int coin = Pref(record, "Coin");
    const int owed = Pref(record, "sit0");
    const int bundles = Pref(record, "InitialMoney");
    ASSERT_GE(coin, 0) << frame;
    ASSERT_EQ(coin + (50 - owed), 10 * bundles) << "frame " << frame;
  }

  const sy::Json& rich = at[collected];
  EXPECT_EQ(Pref(rich, "InitialMoney"), 5);
  EXPECT_EQ(Pref(rich, "Coin"), 50);
  EXPECT_EQ(CountWith(rich, "InitialMoneyTrigger"), 0) << "every starting bundle is gone";
  EXPECT_TRUE(Shows(rich, kSeat2 + "/Price"));
  EXPECT_FALSE(Shows(rich, kSeat2 + "/Content"));
  EXPECT_FALSE(Shows(rich, kSeat3));
  EXPECT_FALSE(Shows(rich, kDesk2Point));

  const sy::Json& paid = at[frames];
  EXPECT_LT(glm::distance(PlayerAt(paid), kFirstSeatPoint), 0.5f);
  EXPECT_EQ(Pref(paid, "sit0"), 0);
  EXPECT_EQ(Pref(paid, "Coin"), 0);
  EXPECT_TRUE(Shows(paid, kSeat2 + "/Content")) << "the third seat's stool";
  EXPECT_FALSE(Shows(paid, kSeat2 + "/Price"));
  EXPECT_TRUE(Shows(paid, kSeat3 + "/Price")) << "the next seat is offered";
  EXPECT_TRUE(Shows(paid, kDesk2Point + "/Price")) << "the second desk is offered";
  EXPECT_FALSE(Shows(paid, kDesk2Point + "/Desk2"));
  EXPECT_FALSE(Shows(paid, kSeat4));
  // The special worker took a seat before the third one opened.
  EXPECT_TRUE(Shows(paid, "Site/Desk1/Seats/1/SpecialWorker"));

  // A restart with the same store: the paid point is replayed before the
  // first frame tick and the special worker is sent to the new seat.
  const std::string again = (dir_ / "again.jsonl").string();
  const CliRun second = Stackyard({"sim", "--scene", kScene, "--dt", "0.02", "--frames", "60",
                                   "--state", again, "--every", "1", "--prefs", prefs});
  ASSERT_EQ(second.code, 0) << second.output;
  at = ReadRecords(again);
  ASSERT_TRUE(at.count(1) && at.count(60));
  const sy::Json& rebuilt = at[1];
  EXPECT_EQ(Pref(rebuilt, "sit0"), 0);
  EXPECT_EQ(Pref(rebuilt, "Coin"), 0);
  EXPECT_EQ(Pref(rebuilt, "InitialMoney"), 5);
  EXPECT_EQ(CountWith(rebuilt, "InitialMoneyTrigger"), 0) << "collected bundles stay hidden";
  EXPECT_TRUE(Shows(rebuilt, kSeat2 + "/Content"));
  EXPECT_FALSE(Shows(rebuilt, kSeat2 + "/Price"));
  EXPECT_TRUE(Shows(rebuilt, kSeat3 + "/Price"));
  EXPECT_TRUE(Shows(rebuilt, kDesk2Point + "/Price"));
  EXPECT_FALSE(Shows(rebuilt, kDesk2Point + "/Desk2"));
  EXPECT_TRUE(Shows(at[60], "Site/Desk1/Seats/2/SpecialWorker"))
      << "three seats are open, and a new worker takes the highest";
}

TEST_F(SiteSceneTest, AHaulOfRawItemsBecomesFinishedGoodsWithNothingGainedOrLost) {
  constexpr int kHaul = 6;
  constexpr int kDeliveryFrame = 10;
  constexpr int kEvery = 25;
  Walker walk(kStart);
  walk.Wait(20);
  walk.WalkTo(kItemStation);
  walk.WaitAligned(40, kEvery);  // four items, one each time more than 0.1 s has gathered
  const int loaded = walk.frame();
  walk.WalkTo(kDesk1Input);
  walk.WaitAligned(60, kEvery);  // four items at 0.2 s
  const int delivered = walk.frame();
  walk.WalkTo(kDesk1Output);
  const int waiting = walk.frame();
  walk.Save(dir_ / "walk.jsonl");
  constexpr int kFrames = 1900;  // 38 s: two workers, two jobs each
  ASSERT_LT(waiting, 600);

  const sy::SimOptions options = WalkRun(kFrames, "haul.jsonl", kEvery);
  sy::SimHooks hooks;
  std::string deliveryError;
  std::string countError;  // the first frame whose item count is off
  hooks.afterFrame = [&](sy::World& w) {
    const int64_t frame = w.time().frameCount;
    if (frame <= kDeliveryFrame || !countError.empty()) return;
    int items = 0;
    for (const sy::Node* root : w.roots())
      if (root->name() != kRoads)
        items += static_cast<int>(root->GetComponentsInChildren<ItemControl>(true).size());
    if (items != kHaul)
      countError = std::to_string(items) + " items after frame " + std::to_string(frame);
  };
  hooks.beforeFrame = [&](sy::World& w, int64_t frame) {
    if (frame != kDeliveryFrame) return true;
    // What the item road's and the staff road's finish cars hand over.
    return Unload<ItemControl>(w, "Site/ItemStation", "Item", kHaul, {-44, 3, 25},
                               &deliveryError) &&
           Unload<AIWorker>(w, "Site/StaffStation", "SiteWorker", 1, {0, 3, 63}, &deliveryError);
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  ASSERT_EQ(run.exitCode, 0) << run.error;
  ASSERT_EQ(deliveryError, "");
  ASSERT_EQ(run.frames, kFrames);
  EXPECT_EQ(countError, "") << "the haul is counted after every frame";

  std::map<int, sy::Json> at = ReadRecords(dir_ / "haul.jsonl");
  const std::string station = "Site/ItemStation/Pile/";
  const std::string hand = "PlayerRig/PlayerRoot/render/Hand/";
  const std::string input = "Site/Desk1/Input/Pile/";
  const std::string output = "Site/Desk1/Output/Pile/";
  for (const auto& [frame, record] : at) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(Pref(record, "Coin"), 0);
    if (frame <= kDeliveryFrame) continue;
    // Every item of the haul is somewhere known: on a pile, in the hand, or
    // on its way along the conveyor (a top-level object while it travels).
    const int total =
        CountWith(record, "ItemControl") - CountWith(record, "ItemControl", kRoads + "/");
    const int known =
        CountWith(record, "ItemControl", station) + CountWith(record, "ItemControl", hand) +
        CountWith(record, "ItemControl", input) + CountWith(record, "ItemControl", output) +
        CountWith(record, "ItemControl", "Item");
    ASSERT_EQ(total, kHaul);
    ASSERT_EQ(known, kHaul);
    // The special worker and the one delivered; staff waiting on the staff
    // road are not the site's.
    ASSERT_EQ(CountWith(record, "AIWorker") - CountWith(record, "AIWorker", kRoads + "/"), 2);
  }

  ASSERT_TRUE(at.count(loaded) && at.count(delivered));
  const sy::Json& full = at[loaded];
  EXPECT_LT(glm::distance(PlayerAt(full), kItemStation), 0.5f);
  EXPECT_EQ(KindsUnder(full, hand), (std::map<std::string, int>{{"ori", 4}}))
      << "the hand holds four at upgrade level 0";
  EXPECT_EQ(KindsUnder(full, station), (std::map<std::string, int>{{"ori", 2}}));

  const sy::Json& handedOver = at[delivered];
  EXPECT_LT(glm::distance(PlayerAt(handedOver), kDesk1Input), 0.5f);
  EXPECT_EQ(CountWith(handedOver, "ItemControl", hand), 0);
  EXPECT_EQ(CountWith(handedOver, "ItemControl", station), 2);

  const sy::Json& end = at.rbegin()->second;
  EXPECT_LT(glm::distance(PlayerAt(end), kDesk1Output), 0.5f);
  EXPECT_EQ(KindsUnder(end, hand), (std::map<std::string, int>{{"fin1", 4}}))
      << "Desk1 makes the first kind of goods";
  EXPECT_EQ(CountWith(end, "ItemControl", output), 0);
  EXPECT_EQ(KindsUnder(end, station), (std::map<std::string, int>{{"ori", 2}}));
  // The special worker took the higher open seat, the newcomer the other.
  EXPECT_TRUE(Shows(end, "Site/Desk1/Seats/1/SpecialWorker"));
  EXPECT_TRUE(Shows(end, "Site/Desk1/Seats/0/SiteWorker"));
}

TEST_F(SiteSceneTest, MoneyUnloadedOnTheMoneyStationRestsOnItsFloorAndPaysEveryCoin) {
  constexpr int kBundles = 9;
  constexpr int kDeliveryFrame = 10;
  constexpr int kEvery = 25;
  const sy::Vec2 moneyStation{35, 42};
  Walker walk(kStart);
  walk.WaitAligned(150, kEvery);  // the bundles have landed
  const int landed = walk.frame();
  walk.WalkTo({0, 24});  // around the shop area
  // Up, down and up the three columns of bundles (1.4 apart).
  walk.WalkTo({33.6f, 38});
  walk.WalkTo({33.6f, 46});
  walk.WalkTo({35, 46});
  walk.WalkTo({35, 38});
  walk.WalkTo({36.4f, 38});
  walk.WalkTo({36.4f, 46});
  walk.WalkTo(moneyStation);
  walk.WaitAligned(50, kEvery);
  const int frames = walk.frame();
  walk.Save(dir_ / "walk.jsonl");

  const sy::SimOptions options = WalkRun(frames, "money.jsonl", kEvery);
  sy::SimHooks hooks;
  std::string deliveryError;
  hooks.beforeFrame = [&](sy::World& w, int64_t frame) {
    if (frame != kDeliveryFrame) return true;
    // What the selling road's car hands over at the end of a run.
    return Unload<MoneyControl>(w, "Site/MoneyStation", "MoneyBundle", kBundles, {44, 3, 52},
                                &deliveryError);
  };
  const sy::SimResult run = sy::RunSim(options, hooks);
  ASSERT_EQ(run.exitCode, 0) << run.error;
  ASSERT_EQ(deliveryError, "");

  std::map<int, sy::Json> at = ReadRecords(dir_ / "money.jsonl");
  ASSERT_TRUE(at.count(landed) && at.count(frames));
  // A bundle pays as it disappears: 10 coins for every bundle no longer shown.
  for (const auto& [frame, record] : at) {
    if (frame <= kDeliveryFrame) continue;
    EXPECT_EQ(Pref(record, "Coin"), 10 * (kBundles - CountWith(record, "MoneyControl")))
        << "frame " << frame;
  }
  const std::string pile = "Site/MoneyStation/Pile/";
  const sy::Json& resting = at[landed];
  ASSERT_EQ(CountWith(resting, "MoneyControl", pile), kBundles);
  for (const auto& [path, object] : resting["objects"].items()) {
    if (!StartsWith(path, pile) || object["components"].empty()) continue;
    const float y = object["position"][1].get<float>();
    EXPECT_NEAR(y, 0.15f, 0.05f) << path << " lies on the station's floor";
  }
  EXPECT_EQ(Pref(resting, "Coin"), 0);

  const sy::Json& end = at[frames];
  EXPECT_LT(glm::distance(PlayerAt(end), moneyStation), 0.5f);
  EXPECT_EQ(Pref(end, "Coin"), 10 * kBundles);
  EXPECT_EQ(CountWith(end, "MoneyControl"), 0) << "collected bundles stay behind inactive";
}

}  // namespace
}  // namespace game
