// Progress is never lost: every paid coin is in the preference store together
// with the purse, so whatever moment a crash picks, the file on disk holds
// both sides of every payment or neither. Also: a wiped store resets the
// points, and broken unlock-point data is reported by the scene check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/m_coin.h"
#include "engine/scene_loader.h"
#include "progression/new_trigger.h"
#include "tests/game/staff_fixture.h"

namespace game {
namespace {

using namespace staff_testing;
namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "stackyard_unlock_XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One int entry of a preference file as it is on disk; -1 when absent.
int OnDisk(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  if (!in) return -1;
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("entries") || !doc["entries"].contains(key)) return -1;
  return doc["entries"][key]["v"].get<int>();
}

sy::WorldOptions WithPrefs(const fs::path& file) {
  sy::WorldOptions o;
  o.prefsPath = file;
  return o;
}

// An unlock point of the default layout, created in its own load.
NewTrigger* Point(sy::World& w, int price) {
  w.BeginLoad();
  sy::Node* root = w.CreateNode("Point");
  sy::Node* bar = w.CreateNode("Bar", w.CreateNode("Price", root));
  w.CreateNode("Back", bar);
  w.CreateNode("Fill", bar)->AddComponent<sy::Image>();
  w.CreateNode("Content", root)->SetActive(false);
  auto* trigger = root->AddComponent<sy::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {3, 2, 3};
  auto* p = root->AddComponent<NewTrigger>();
  p->needMaxNum = price;
  w.EndLoad();
  return p;
}

TEST(UnlockProgress, AnyCrashMomentFindsPurseAndPointConsistentOnDisk) {
  constexpr int kPurse = 50;
  constexpr int kPrice = 30;
  TempFolder dir;
  const fs::path file = dir.path() / "prefs.json";
  const fs::path crashCopy = dir.path() / "at_crash.json";
  {
    sy::World w(WithPrefs(file));
    w.prefs().setAutosaveInterval(0.15);  // saves land in the middle of the payment
    MCoin::Coin(kPurse);
    w.prefs().Save();
    NewTrigger* p = Point(w, kPrice);
    ASSERT_EQ(OnDisk(file, "build0"), kPrice);  // created at full price and saved
    w.Tick(kStep);
    MakePlayer(w, p->node().position());
    bool copied = false;
    for (int step = 0; step < 90; ++step) {
      w.Tick(kStep);
      // In memory: both sides of every coin at once.
      EXPECT_EQ(MCoin::Coin() + (kPrice - w.prefs().GetInt("build0")), kPurse) << step;
      // On disk, whenever the file is looked at.
      const int coin = OnDisk(file, "Coin");
      const int owed = OnDisk(file, "build0");
      ASSERT_GE(coin, 0);
      ASSERT_GE(owed, 0);
      EXPECT_EQ(coin + (kPrice - owed), kPurse) << "step " << step;
      if (!copied && owed > 0 && owed < kPrice) {
        fs::copy_file(file, crashCopy);  // the process dies here
        copied = true;
      }
    }
    EXPECT_TRUE(copied) << "no save happened while paying";
    EXPECT_EQ(p->stillNeeded(), 0);
  }
  // The next launch starts from the file as it was at the crash.
  sy::World w(WithPrefs(crashCopy));
  NewTrigger* p = Point(w, kPrice);
  const int paid = kPrice - p->stillNeeded();
  EXPECT_GT(paid, 0);
  EXPECT_LT(paid, kPrice);
  EXPECT_EQ(MCoin::Coin() + paid, kPurse);
}

TEST(UnlockProgress, ACompletedUnlockIsOnDiskAtOnce) {
  TempFolder dir;
  const fs::path file = dir.path() / "prefs.json";
  sy::World w(WithPrefs(file));
  w.prefs().setAutosaveInterval(1e6);  // only the unlock itself may save
  MCoin::Coin(20);
  w.prefs().Save();
  NewTrigger* p = Point(w, 5);
  w.Tick(kStep);
  MakePlayer(w, p->node().position());
  for (int step = 0; step < 120 && p->stillNeeded() > 0; ++step) w.Tick(kStep);
  ASSERT_EQ(p->stillNeeded(), 0);
  EXPECT_EQ(OnDisk(file, "build0"), 0);
  EXPECT_EQ(OnDisk(file, "Coin"), 15);
}

TEST(UnlockProgress, AWipedStoreResetsEveryPointToItsFullPrice) {
  TempFolder dir;
  const fs::path file = dir.path() / "prefs.json";
  {
    sy::World w(WithPrefs(file));
    MCoin::Coin(100);
    NewTrigger* p = Point(w, 20);
    w.Tick(kStep);
    MakePlayer(w, p->node().position());
    RunSeconds(w, 0.5f);
    ASSERT_LT(p->stillNeeded(), 20);
    w.prefs().DeleteAll();
  }
  sy::World w(WithPrefs(file));
  EXPECT_EQ(Point(w, 20)->stillNeeded(), 20);
}

TEST(UnlockSceneCheck, BrokenUnlockAndStaffDataIsReportedByPath) {
  const fs::path scene = STACKYARD_SOURCE_DIR "/tests/data/game/staff/broken_site.json";
  const sy::LoadResult r =
      sy::CheckSceneFile(scene, fs::path(STACKYARD_SOURCE_DIR) / "assets" / "templates");
  ASSERT_FALSE(r.ok());
  const std::string all = r.Message();
  const std::pair<const char*, const char*> expected[] = {
      {"Good:", "shares its key \"build0\" with \"Twin\""},
      {"Free:", "needMaxNum is 0; a price needs at least 1"},
      {"Holey:", "topNeed[0] is empty"},
      {"LooseSeat:", "a sit point must lie three levels below a WorkDeskControl"},
      {"Shown:", "the guarded content (child 1, \"Content\") must be inactive at start"},
      {"OddDesk:", "waypoint 3 (the corner of a big desk) has 0 children"},
      {"PaleWorker:", "materials has 1 entries; needs at least 4"},
  };
  for (const auto& [where, what] : expected) {
    bool found = false;
    for (const sy::LoadError& e : r.errors) {
      const std::string line = e.ToString();
      found =
          found || (line.find(where) != std::string::npos && line.find(what) != std::string::npos);
    }
    EXPECT_TRUE(found) << where << " " << what << "\n" << all;
  }
  EXPECT_EQ(r.errors.size(), 8u) << all;  // Twin reports the shared key too
}

}  // namespace
}  // namespace game
