#pragma once
// Long values in messages: a hostile file can hold a key or string of any size, and echoing it
// whole makes a message as large as the file. These keep a readable prefix and say how long the
// value was.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sy {

inline constexpr std::size_t kMessageValueKeep = 80;  // bytes of a long value shown in messages

// `text` itself when it is short, else its first `keep` bytes (not splitting a UTF-8 sequence),
// "…" and its length: "abcd… (1000000 bytes)".
std::string CutText(std::string_view text, std::size_t keep = kMessageValueKeep);

// A JSON string literal of `text` (invalid UTF-8 replaced), cut like CutText with the length
// after the closing quote: "\"abcd…\" (1000000 bytes)".
std::string CutQuoted(std::string_view text, std::size_t keep = kMessageValueKeep);

// The JSON text of `value` for a message; strings as CutQuoted, other values cut like CutText.
std::string CutDump(const nlohmann::json& value, std::size_t keep = kMessageValueKeep);

}  // namespace sy
