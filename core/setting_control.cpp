#include "core/setting_control.h"

#include "core/ui_manager.h"
#include "engine/input.h"
#include "engine/world.h"

namespace game {

SY_COMPONENT(SettingControl);

void SettingControl::Awake() {
  setBtn = GetComponent<sy::Button>();
  if (sy::Button* b = setBtn.get()) b->AddListener([this] { OpenSet(); }, this);
  sy::Node* panel = show.get();
  sy::Node* toggle =
      panel && panel->childCount() > kToggleChild ? panel->GetChild(kToggleChild) : nullptr;
  if (sy::Button* b = toggle ? toggle->GetComponent<sy::Button>() : nullptr)
    b->AddListener([this] { ChangeState(); }, this);
}

void SettingControl::LateUpdate() {
  if (world().input().GetPointerDown() && !*UI_Manager::InUI)
    if (sy::Node* panel = show.get()) panel->SetActive(false);
}

void SettingControl::OpenSet() {
  if (sy::Node* panel = show.get()) panel->SetActive(!panel->activeSelf());
}

sy::Node* SettingControl::Marker() const {
  sy::Node* panel = show.get();
  sy::Node* toggle =
      panel && panel->childCount() > kToggleChild ? panel->GetChild(kToggleChild) : nullptr;
  return toggle && toggle->childCount() > kMarkerChild ? toggle->GetChild(kMarkerChild) : nullptr;
}

void SettingControl::ChangeState() {
  if (sy::Node* marker = Marker()) marker->SetActive(!marker->activeSelf());
}

}  // namespace game
