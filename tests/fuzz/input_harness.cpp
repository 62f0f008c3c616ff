/*
 * Parses the input bytes as an input script and, if that succeeds, plays it into an Input for at
 * most 64 frames, which bounds the work per input.
 */
#include <string_view>

#include "engine/input.h"
#include "engine/input_script.h"
#include "tests/fuzz/harnesses.h"

namespace sy::fuzz {

void InputScript(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sy::InputScript::Result result = sy::InputScript::Parse(text, "fuzz.jsonl");
  if (!result) return;
  Input input;
  input.SetScreenSize(1080, 1920);
  for (int frame = 0; frame < 64 && !result.script->Finished(); ++frame) {
    result.script->Feed(input, frame, frame / 60.0);
    input.BeginFrame();
  }
}

}  // namespace sy::fuzz
