#pragma once
// Nesting limit for JSON read from files. The parser accepts any depth, but copying, printing
// and comparing a parsed value recurse once per level, so a file nested 100 000 deep would
// overflow the stack. Every loader checks the text before it parses it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sy {

// Far above anything the game writes (a scene's 200 levels of children are about 400) and far
// below what the stack can take.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Byte offset of the first '[' or '{' (outside strings) that opens level `maxDepth + 1`, or
// nothing when the text stays within `maxDepth`. Linear; the text need not be valid JSON.
std::optional<std::size_t> FindJsonNestingBeyond(std::string_view text,
                                                 std::size_t maxDepth = kMaxJsonDepth);

// "nested deeper than 1000 levels" for messages.
std::string JsonNestingMessage();

}  // namespace sy
