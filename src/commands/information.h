#pragma once
// The information box: free memory, the date and a running clock.

#include <cstdint>
#include <string>

namespace olma {

class Keys;
class System;
class TextOutput;
class WindowStack;

// A memory figure in seven characters: " 123456", or with a unit when the bytes need more digits.
std::string MemoryFigureText(std::uint64_t bytes);

class InformationBox {
 public:
  InformationBox(WindowStack& windows, TextOutput& out, Keys& keys, System& sys)
      : windows_(windows), out_(out), keys_(keys), sys_(sys) {}
  void ShowInformation();

 private:
  WindowStack& windows_;
  TextOutput& out_;
  Keys& keys_;
  System& sys_;
};

}  // namespace olma
