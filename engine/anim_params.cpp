/*
 * Parameters sit in one vector in declaration order, and every access by name goes through one of
 * two Find overloads: one ignores the kind, the other also demands a matching kind. Declare is the
 * only place that adds entries and it refuses a name already present, so a search can stop at the
 * first match. Triggers keep their set state in boolValue, the same member bools use.
 */
#include "engine/anim_params.h"

namespace sy {

// The duplicate check ignores the kind: once a float "speed" exists, a bool "speed" is refused
// too.
bool AnimParams::Declare(std::string_view name, Entry entry) {
  if (Find(name)) return false;
  entry.name = std::string(name);
  entries_.push_back(std::move(entry));
  return true;
}

bool AnimParams::DeclareBool(std::string_view name, bool defaultValue) {
  return Declare(name, {.name = {}, .kind = AnimParamKind::Bool, .boolValue = defaultValue});
}

bool AnimParams::DeclareFloat(std::string_view name, float defaultValue) {
  return Declare(name, {.name = {}, .kind = AnimParamKind::Float, .floatValue = defaultValue});
}

bool AnimParams::DeclareInteger(std::string_view name, int defaultValue) {
  return Declare(name, {.name = {}, .kind = AnimParamKind::Integer, .intValue = defaultValue});
}

bool AnimParams::DeclareTrigger(std::string_view name) {
  return Declare(name, {.name = {}, .kind = AnimParamKind::Trigger});
}

const AnimParams::Entry* AnimParams::Find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Names are unique, so a match of the wrong kind ends the search with null, which the setters turn
// into false.
AnimParams::Entry* AnimParams::Find(std::string_view name, AnimParamKind kind) {
  for (Entry& entry : entries_) {
    if (entry.name == name) return entry.kind == kind ? &entry : nullptr;
  }
  return nullptr;
}

bool AnimParams::SetBool(std::string_view name, bool value) {
  Entry* entry = Find(name, AnimParamKind::Bool);
  if (entry) entry->boolValue = value;
  return entry != nullptr;
}

// The id is the entry's position, found by pointer distance from the first entry: the third
// declared parameter gets 2. Entries are only appended, so the index survives a reallocation that
// would break a pointer.
AnimParamId AnimParams::BoolId(std::string_view name) const {
  const Entry* entry = Find(name);
  if (!entry || entry->kind != AnimParamKind::Bool) return {};
  return {static_cast<int>(entry - entries_.data())};
}

bool AnimParams::SetFloat(std::string_view name, float value) {
  Entry* entry = Find(name, AnimParamKind::Float);
  if (entry) entry->floatValue = value;
  return entry != nullptr;
}

bool AnimParams::SetInteger(std::string_view name, int value) {
  Entry* entry = Find(name, AnimParamKind::Integer);
  if (entry) entry->intValue = value;
  return entry != nullptr;
}

// The state is a flag, not a counter: two calls before a ConsumeTrigger still yield a single true.
bool AnimParams::SetTrigger(std::string_view name) {
  Entry* entry = Find(name, AnimParamKind::Trigger);
  if (entry) entry->boolValue = true;
  return entry != nullptr;
}

bool AnimParams::ResetTrigger(std::string_view name) {
  Entry* entry = Find(name, AnimParamKind::Trigger);
  if (entry) entry->boolValue = false;
  return entry != nullptr;
}

bool AnimParams::GetBool(std::string_view name) const {
  const Entry* entry = Find(name);
  if (!entry) return false;
  const bool readsAsBool =
      entry->kind == AnimParamKind::Bool || entry->kind == AnimParamKind::Trigger;
  return readsAsBool && entry->boolValue;
}

// Kinds are not converted: an Integer holding 3 reads as 0 here, just like an undeclared name.
float AnimParams::GetFloat(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry && entry->kind == AnimParamKind::Float ? entry->floatValue : 0.0f;
}

int AnimParams::GetInteger(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry && entry->kind == AnimParamKind::Integer ? entry->intValue : 0;
}

bool AnimParams::ConsumeTrigger(std::string_view name) {
  Entry* entry = Find(name, AnimParamKind::Trigger);
  if (!entry || !entry->boolValue) return false;
  entry->boolValue = false;
  return true;
}

// Unlike the getters, whose false or 0 may also be a real value, an empty result here always means
// undeclared.
std::optional<AnimParamKind> AnimParams::KindOf(std::string_view name) const {
  const Entry* entry = Find(name);
  if (!entry) return std::nullopt;
  return entry->kind;
}

}  // namespace sy
