// Replays the committed fuzzing corpus of every fuzz target in the normal test run, so that an
// input that once crashed a target keeps being tried.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_targets.h"

namespace olma::test {
namespace {

void Replay(const char* name, void (*target)(const std::uint8_t*, std::size_t)) {
  const auto folder = std::filesystem::path(OLMA_SOURCE_DIR) / "tests/fuzz/corpus" / name;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no corpus for " << name;
}

TEST(FuzzCorpusTest, KeyDecoder) {
  Replay("key_decoder", fuzz::FuzzKeyDecoder);
}
TEST(FuzzCorpusTest, DataFiles) {
  Replay("data_files", fuzz::FuzzDataFiles);
}
// The drawing core alone on the data files' inputs.
TEST(FuzzCorpusTest, FieldSet) {
  Replay("data_files", fuzz::FuzzFieldSet);
}
TEST(FuzzCorpusTest, FieldReader) {
  Replay("field_reader", fuzz::FuzzFieldReader);
}
TEST(FuzzCorpusTest, HelpFile) {
  Replay("help_file", fuzz::FuzzHelpFile);
}
TEST(FuzzCorpusTest, MenuDefinition) {
  Replay("menu_definition", fuzz::FuzzMenuDefinition);
}

}  // namespace
}  // namespace olma::test
