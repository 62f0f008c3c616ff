#pragma once
// Fuzz harnesses: each takes one input as bytes and must never crash, hang or trip a
// sanitizer. libFuzzer drives them in the fuzz build (tools/fuzz); the test suite replays the
// seed corpus and every kept regression case through them (reliability_fuzz_replay_test.cpp).
#include <cstddef>
#include <cstdint>

namespace sy::fuzz {

// A scene file: loaded for real into a fresh world (templates from tests/data/templates),
// then two frames run.
void Scene(const uint8_t* data, size_t size);
// A template file: built as a template, then copied into the scene.
void Template(const uint8_t* data, size_t size);
// A preference file: loaded, saved and loaded again, which must give the same entries.
void Prefs(const uint8_t* data, size_t size);
// An input script: parsed, then fed into an Input frame by frame.
void InputScript(const uint8_t* data, size_t size);

}  // namespace sy::fuzz
