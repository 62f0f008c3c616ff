/*
 * Writes the input to a scratch prefs.json, loads it into a PrefStore, saves it with one added
 * entry and loads the result into a second store. It aborts on a failed save, on entries that
 * changed on the way, or on a notice raised by the second load.
 */
#include <bit>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "engine/prefs.h"
#include "tests/fuzz/fuzz_dir.h"
#include "tests/fuzz/harnesses.h"

namespace sy::fuzz {
namespace {

bool SameEntries(const PrefEntries& a, const PrefEntries& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.index() != j->second.index()) return false;
    // Floats are compared by bit pattern: under != a NaN would differ from itself, and 0.0 would
    // pass for -0.0.
    if (const float* x = std::get_if<float>(&i->second)) {
      if (std::bit_cast<uint32_t>(*x) != std::bit_cast<uint32_t>(std::get<float>(j->second)))
        return false;
    } else if (i->second != j->second) {
      return false;
    }
  }
  return true;
}

// dump() throws on invalid UTF-8 with its default strict handler, so the exception is the answer.
bool ValidUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

void Prefs(const uint8_t* data, size_t size) {
  ClearScratchDir();
  const auto file = ScratchDir() / "prefs.json";
  {
    // The inner block closes the stream, which flushes the bytes before the store opens the file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto quiet = [](const std::string&) {};
  PrefEntries loaded;
  {
    PrefStore store(file, quiet);
    (void)store.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    store.SetInt("FuzzMarker", 1);
    if (!store.Save()) std::abort();  // a regular file in a writable folder always saves
    loaded = store.entries();
  }
  PrefStore again(file, quiet);
  // What was saved reads back exactly (strings with broken UTF-8 are saved repaired).
  bool allValid = true;
  for (const auto& [key, value] : loaded) {
    allValid = allValid && ValidUtf8(key);
    if (const auto* s = std::get_if<std::string>(&value)) allValid = allValid && ValidUtf8(*s);
  }
  if (allValid && !SameEntries(loaded, again.entries())) std::abort();
  if (again.noticeCount() != 0) std::abort();  // our own file loads without complaint
}

}  // namespace sy::fuzz
