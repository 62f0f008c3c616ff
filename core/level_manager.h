#pragma once
// Level number in the preference store, the level label, and the level's
// scene content copied from a stored template ("<levelName><template number>").
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace sy {
class Text;
}

namespace game {

class LevelManager : public sy::Component {
 public:
  static constexpr const char* kLevelKey = "Level";
  static constexpr int kDefaultLevel = 1;
  static constexpr float kOldContentLifetime = 10;  // seconds a replaced copy waits hidden

  // Templates in the repeating loop (at least 1) and teaching templates
  // played once before it; fixed by Init.
  static inline sy::WorldLocal<int> loopCount;
  static inline sy::WorldLocal<int> teachCount;

  std::string levelName;       // name prefix of the level templates
  sy::Ref<sy::Node> insLevel;  // the current level content; none until start-up

  // The level number; a missing key is created with 1 and saved at once.
  static int Level();
  // Stores the level number (saved on the store's own schedule).
  static void Level(int value);
  // The level label of the heads-up display, or null when there is none.
  static sy::Text* LevelText();
  // Template number for the current level.
  static int LoadCount();
  // Template number for level `level` with `teach` teaching templates and a
  // loop of `loop` (a loop below 1 counts as 1).
  static int LoadCountFor(int level, int teach, int loop);

  void Init();
  static void InitCount(int _teachCount, int _loopCount);
  void InitLevel();
  // Replaces the level content; `_re` keeps the level number, otherwise it
  // advances by one.
  void OnLevelChange(bool _re);
  static void JumpLevel(int tarLevel);
  // Wipes all stored progress except the level number and rebuilds the level.
  static void NextLevel();
  // Deletes every file in the persistent data folder (not the preferences).
  static void ClearJson();

  static void Describe(sy::TypeBuilder<LevelManager>& t) {
    t.Field("levelName", &LevelManager::levelName);
  }

 private:
  void ShowLevel();
};

}  // namespace game
