/*
 * Scans text in one pass for brackets outside strings, counting how many are open.
 */
#include "engine/json_depth.h"

namespace sy {

std::optional<std::size_t> FindJsonNestingBeyond(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[[" returns 2, the offset of the third bracket.
      if (++depth > maxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for depth above zero keeps a stray "]" from wrapping the unsigned count.
      --depth;
    }
  }
  return std::nullopt;
}

std::string JsonNestingMessage() {
  return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

}  // namespace sy
