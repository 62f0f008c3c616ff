/*
 * Converts between an Ease value and its name by position in the shared name table: Ease::InSine
 * is 1, and so is the index of "InSine".
 */
#include "engine/ease.h"

namespace sy {

namespace {
constexpr auto& kEaseNames = EnumNames<Ease>::kNames;
static_assert(std::size(kEaseNames) == static_cast<size_t>(Ease::InOutBounce) + 1,
              "every ease needs a name, in enum order");
}  // namespace

std::string_view EaseName(Ease ease) {
  const auto i = static_cast<size_t>(ease);
  return i < std::size(kEaseNames) ? kEaseNames[i] : std::string_view{};
}

std::optional<Ease> EaseFromName(std::string_view name) {
  // The match is exact, so "outquad" finds nothing.
  for (size_t i = 0; i < std::size(kEaseNames); ++i)
    if (kEaseNames[i] == name) return static_cast<Ease>(i);
  return std::nullopt;
}

}  // namespace sy
