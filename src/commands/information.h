#pragma once
// The information box: free memory, the date and a running clock.

#include <cstdint>
#include <string>

namespace olma {

class Program;

// A memory figure in seven characters: " 123456", or with a unit when the bytes need more digits.
std::string MemoryFigureText(std::uint64_t bytes);

class InformationBox {
 public:
  explicit InformationBox(Program& p) : p_(p) {}
  void ShowInformation();

 private:
  Program& p_;
};

}  // namespace olma
