/*
 * Shortens long values by bytes, not characters. CutDump hands strings to CutQuoted and the JSON
 * text of other values to CutText.
 */
#include "engine/text_cut.h"

namespace sy {
namespace {

// The longest prefix of at most `keep` bytes that does not end inside a UTF-8 sequence.
std::string_view Prefix(std::string_view text, std::size_t keep) {
  // text[end] is the first byte dropped, so keep must be below text.size(), as both callers check.
  // "aé" has 3 bytes; cut at 2 it would split the é, so only "a" stays.
  std::size_t end = keep;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Length(std::size_t bytes) {
  return " (" + std::to_string(bytes) + " bytes)";
}

std::string JsonQuoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string CutText(std::string_view text, std::size_t keep) {
  if (text.size() <= keep) return std::string(text);
  return std::string(Prefix(text, keep)) + "\u2026" + Length(text.size());
}

std::string CutQuoted(std::string_view text, std::size_t keep) {
  if (text.size() <= keep) return JsonQuoted(text);
  // Cut before quoting, so an escape such as \n is never split.
  std::string quoted = JsonQuoted(Prefix(text, keep));
  quoted.insert(quoted.size() - 1, "\u2026");
  return quoted + Length(text.size());
}

std::string CutDump(const nlohmann::json& value, std::size_t keep) {
  if (value.is_string()) return CutQuoted(value.get_ref<const std::string&>(), keep);
  return CutText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), keep);
}

}  // namespace sy
