// The reader's notes for a checker: every number item it does not take as written is told, with
// its place, and a reading with notes gives exactly the values of one without.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/field_reader.h"
#include "support/harness.h"

namespace olma::test {
namespace {

struct Noted {
  std::uint64_t offset;
  std::string item;
};

// Reads `count` numbers from `bytes`, with notes or without; the values as bits.
std::vector<std::uint64_t> ReadAll(Rig& rig, const std::string& bytes, int count,
                                   std::vector<Noted>* notes, std::size_t buffer = 64 * 1024) {
  const std::string path = rig.dir.Write("items.txt", bytes);
  FieldReader reader(rig.p().errors(), rig.p().sys(), buffer);
  if (notes)
    reader.SetItemNote([notes](std::uint64_t offset, const std::string& item, double) {
      notes->push_back({offset, item});
    });
  EXPECT_TRUE(reader.Open(path));
  std::vector<std::uint64_t> bits;
  for (int k = 0; k < count; ++k) {
    const double v = reader.ReadNumber();
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  }
  return bits;
}

TEST(ItemNotes, EveryItemNotTakenAsWrittenIsToldWithItsPlace) {
  struct Case {
    const char* item;
    bool noted;
  };
  const Case cases[] = {
      // Plain numbers of every form the files use.
      {"1.5", false},
      {"-9.876543E+02", false},
      {"+.5", false},
      {"1.", false},
      {".5e3", false},
      {"1.5D+02", false},
      {"007", false},
      {"0e-999", false},
      {"4.940656E-324", false},  // subnormal, but read as what it says
      {"12345678901234567890123", false},
      // Text where a number belongs, or a number with more after it.
      {"abc", true},
      {"nan", true},
      {"-inf", true},
      {"Infinity", true},
      {"1.5x", true},
      {"1e", true},
      {"1.2.3", true},
      {"--1", true},
      {"+-3", true},
      {".", true},
      {"-", true},
      // Too large or too small for a double.
      {"1E+999", true},
      {"-1.5D+400", true},
      {"1e-400", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Rig rig;
    std::vector<Noted> notes;
    const std::string bytes = std::string("  7 ") + c.item + " 8\r\n";
    const auto with = ReadAll(rig, bytes, 3, &notes);
    EXPECT_EQ(with, ReadAll(rig, bytes, 3, nullptr));
    ASSERT_EQ(notes.size(), c.noted ? 1u : 0u);
    if (c.noted) {
      EXPECT_EQ(notes[0].offset, 4u);
      EXPECT_EQ(notes[0].item, c.item);
    }
  }
}

TEST(ItemNotes, EmptyItemsAndItemsAcrossBuffersAreToldToo) {
  Rig rig;
  std::vector<Noted> notes;
  // Two commas, a comma before the line end, and a long file whose items cross the buffer.
  std::string bytes = "1,,2,\r\n3\r\n";
  for (int k = 0; k < 3000; ++k) bytes += k == 2500 ? "x1.25 " : "1.25 ";
  const auto with = ReadAll(rig, bytes, 3005, &notes, 512);
  EXPECT_EQ(with, ReadAll(rig, bytes, 3005, nullptr, 512));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].offset, 2u);
  EXPECT_EQ(notes[0].item, "");
  EXPECT_EQ(notes[1].offset, 5u);
  EXPECT_EQ(notes[2].item, "x1.25");
  EXPECT_EQ(notes[2].offset, 10u + 2500u * 5u);
}

}  // namespace
}  // namespace olma::test
