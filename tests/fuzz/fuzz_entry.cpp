// The libFuzzer entry point of one fuzz target; STACKYARD_FUZZ_HARNESS names its harness.
#include "tests/fuzz/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sy::fuzz::STACKYARD_FUZZ_HARNESS(data, size);
  return 0;
}
