#pragma once
// The settings button: opens and closes the settings panel, flips the
// panel's toggle marker, and closes the panel on a press in the game world.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

namespace game {

class SettingControl : public sy::Component {
 public:
  static constexpr int kToggleChild = 1;  // the panel's toggle button
  static constexpr int kMarkerChild = 0;  // the toggle's marker

  sy::Ref<sy::Button> setBtn;  // the button on this node, looked up at creation
  sy::Ref<sy::Node> show;      // the settings panel

  void Awake() override;
  void LateUpdate() override;

  void OpenSet();
  void ChangeState();

  static void Describe(sy::TypeBuilder<SettingControl>& t) {
    t.Field("show", &SettingControl::show)
        .Method("OpenSet", &SettingControl::OpenSet)
        .Method("ChangeState", &SettingControl::ChangeState)
        .Requires("the node has a Button", [](const sy::Node& n) -> std::string {
          return n.GetComponent<sy::Button>() ? "" : "no Button on the settings node";
        });
  }

 private:
  sy::Node* Marker() const;
};

}  // namespace game
