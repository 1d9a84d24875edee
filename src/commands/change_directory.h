#pragma once
// Changing the current directory.

namespace olma {

class Program;

class DirectoryChange {
 public:
  explicit DirectoryChange(Program& p) : p_(p) {}
  void ChangeDirectory();

 private:
  Program& p_;
};

}  // namespace olma
