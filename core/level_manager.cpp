/*
 * Maps the stored level number to a template and keeps one copy of that template as the level
 * content. The number must be stored before InitLevel runs, because InitLevel reads it back for
 * both the label and the template name. The static entry points reach the component through
 * MainControl; without one they still change the store but rebuild nothing.
 */
#include "core/level_manager.h"

#include "core/data_folder_wipe.h"
#include "core/main_control.h"
#include "core/ui_manager.h"
#include "engine/prefs.h"
#include "engine/sinks.h"
#include "engine/template_store.h"
#include "engine/ui.h"

namespace game {

SY_COMPONENT(LevelManager);

int LevelManager::Level() {
  sy::World* w = sy::World::Current();
  if (!w) return kDefaultLevel;
  sy::PrefStore& prefs = w->prefs();
  if (!prefs.HasKey(kLevelKey)) {
    prefs.SetInt(kLevelKey, kDefaultLevel);
    prefs.SaveInBackground();
  }
  return prefs.GetInt(kLevelKey, kDefaultLevel);
}

void LevelManager::Level(int value) {
  if (sy::World* w = sy::World::Current()) w->prefs().SetInt(kLevelKey, value);
}

sy::Text* LevelManager::LevelText() {
  MainControl* m = MainControl::main.get();
  UI_Manager* ui = m ? m->ui.get() : nullptr;
  return ui ? ui->levelText.get() : nullptr;
}

int LevelManager::LoadCountFor(int level, int teach, int loop) {
  // A loop of 0 would divide by zero; one template is the smallest loop. A
  // damaged store (level 0 or below) would ask for template 0: level 1 is the first.
  const int n = loop < 1 ? 1 : loop;
  teach = teach < 0 ? 0 : teach;
  level = level < 1 ? 1 : level;
  // With teach 2 and loop 3, levels 1 to 5 use their own number. Level 6 gives (6 - 2) % 3 = 1, so
  // template 3, and the loop starts again after the teaching templates.
  if (level <= teach + n) return level;
  const int r = (level - teach) % n;
  // Remainder 0 is the last template of the loop: level 8 gives (8 - 2) % 3 = 0, so template 2 + 3
  // = 5.
  return r == 0 ? teach + n : teach + r;
}

int LevelManager::LoadCount() {
  return LoadCountFor(Level(), *teachCount, *loopCount);
}

// With these counts every level maps to template 1: level 5 gives 5 % 1 = 0, hence 0 + 1.
void LevelManager::Init() {
  *teachCount = 0;
  *loopCount = 1;
  InitLevel();
}

void LevelManager::InitCount(int _teachCount, int _loopCount) {
  *teachCount = _teachCount;
  *loopCount = _loopCount;
}

void LevelManager::ShowLevel() {
  if (sy::Text* label = LevelText()) label->text = "Level" + std::to_string(Level());
}

void LevelManager::InitLevel() {
  ShowLevel();
  const std::string name = levelName + std::to_string(LoadCount());
  std::string error;
  sy::Node* copy = world().templates().Instantiate(name, nullptr, &error);
  if (!copy)
    world().log().Log("level content not created: " + error + "; the game continues without it");
  insLevel = copy;
}

void LevelManager::OnLevelChange(bool _re) {
  ShowLevel();
  if (sy::Node* old = insLevel.get()) {
    // Hidden at once, so the old content does not show beside the new copy while it waits for its
    // delayed destruction.
    old->SetActive(false);
    world().Destroy(old, kOldContentLifetime);
  }
  if (!_re) Level(Level() + 1);
  InitLevel();
}

void LevelManager::JumpLevel(int tarLevel) {
  Level(tarLevel);
  MainControl* m = MainControl::main.get();
  if (LevelManager* l = m ? m->level.get() : nullptr) l->OnLevelChange(true);
}

void LevelManager::NextLevel() {
  sy::World* w = sy::World::Current();
  if (!w) return;
  // Read before DeleteAll, which would erase it, and written back afterwards; the rebuild then
  // keeps this number.
  const int level = Level();
  w->prefs().DeleteAll();
  Level(level);
  MainControl* m = MainControl::main.get();
  if (LevelManager* l = m ? m->level.get() : nullptr) l->OnLevelChange(true);
}

void LevelManager::ClearJson() {
  sy::World* w = sy::World::Current();
  if (w) WipeDataFolder(w->dataDir(), w->prefs().file(), w->log());
}

}  // namespace game
