#pragma once

// The named parameters of one animator: bools, floats, ints and triggers that
// game code sets and reads and a renderer may use to pick poses. Scene data
// declares which names exist; setting an undeclared name is ignored because
// the game's data may lack it, and reading one gives false / 0.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sy {

enum class AnimParamKind { Bool, Float, Integer, Trigger };

// A parameter looked up by name once, for code that sets it every tick. It
// stays valid for the AnimParams it came from (declarations are never
// removed); an id of an undeclared name sets nothing.
struct AnimParamId {
  int index = -1;
  bool valid() const { return index >= 0; }
  friend bool operator==(const AnimParamId&, const AnimParamId&) = default;
};

class AnimParams {
 public:
  // Each returns false when the name was already declared; the first
  // declaration stays, so a loader can report the duplicate.
  bool DeclareBool(std::string_view name, bool defaultValue = false);
  bool DeclareFloat(std::string_view name, float defaultValue = 0.0f);
  bool DeclareInteger(std::string_view name, int defaultValue = 0);
  bool DeclareTrigger(std::string_view name);

  // Each returns false (and changes nothing) when the name is undeclared or
  // declared with another kind.
  bool SetBool(std::string_view name, bool value);
  bool SetFloat(std::string_view name, float value);
  bool SetInteger(std::string_view name, int value);
  bool SetTrigger(std::string_view name);
  bool ResetTrigger(std::string_view name);

  // The id of a declared bool, or an empty id.
  AnimParamId BoolId(std::string_view name) const;
  // The same as SetBool by name, without the name search.
  bool SetBool(AnimParamId id, bool value) {
    // One unsigned compare covers the empty id too.
    if (static_cast<unsigned>(id.index) >= entries_.size()) return false;
    Entry& entry = entries_[static_cast<unsigned>(id.index)];
    if (entry.kind != AnimParamKind::Bool) return false;
    entry.boolValue = value;
    return true;
  }

  // Where the value of a declared bool lives, for code that writes it every tick without the
  // id's checks; null for an empty id. Valid while storage() stays what it was when the slot
  // was taken: a later declaration may move every entry.
  bool* BoolSlot(AnimParamId id) {
    if (static_cast<unsigned>(id.index) >= entries_.size()) return nullptr;
    Entry& entry = entries_[static_cast<unsigned>(id.index)];
    return entry.kind == AnimParamKind::Bool ? &entry.boolValue : nullptr;
  }
  const void* storage() const { return entries_.data(); }

  // A bool read of a trigger tells whether it is set, without consuming it.
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;

  // Reads a trigger once: true if it was set, and clears it.
  bool ConsumeTrigger(std::string_view name);

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  std::optional<AnimParamKind> KindOf(std::string_view name) const;
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    AnimParamKind kind;
    bool boolValue = false;  // also a trigger's set state
    float floatValue = 0.0f;
    int intValue = 0;
  };

  bool Declare(std::string_view name, Entry entry);
  const Entry* Find(std::string_view name) const;
  Entry* Find(std::string_view name, AnimParamKind kind);

  // An animator has a handful of parameters: a linear scan beats a map.
  std::vector<Entry> entries_;
};

}  // namespace sy
