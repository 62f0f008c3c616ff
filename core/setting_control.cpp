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
  sy::Node* marker = Marker();
  if (!marker) return;
  marker->SetActive(!marker->activeSelf());
  // An optional second child of the toggle is its "off" knob: shown while the
  // marker is hidden, so an off toggle never looks like an empty, broken track.
  sy::Node* toggle = marker->parent();
  if (toggle->childCount() > kMarkerChild + 1)
    toggle->GetChild(kMarkerChild + 1)->SetActive(!marker->activeSelf());
}

}  // namespace game
