// libFuzzer entry point for one target.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  olma::fuzz::FuzzFieldSet(data, size);
  return 0;
}
