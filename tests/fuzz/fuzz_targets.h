#pragma once
// The fuzz targets' bodies, shared by the libFuzzer executables and the corpus replay test.

#include <cstddef>
#include <cstdint>

namespace olma::fuzz {

void FuzzKeyDecoder(const std::uint8_t* data, std::size_t size);
void FuzzDataFiles(const std::uint8_t* data, std::size_t size);
void FuzzFieldSet(const std::uint8_t* data, std::size_t size);
void FuzzFieldReader(const std::uint8_t* data, std::size_t size);
void FuzzHelpFile(const std::uint8_t* data, std::size_t size);
void FuzzMenuDefinition(const std::uint8_t* data, std::size_t size);

}  // namespace olma::fuzz
