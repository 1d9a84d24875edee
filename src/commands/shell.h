#pragma once
// The shell escape: the user's interactive shell on the normal terminal.

namespace olma {

class Program;

class ShellEscape {
 public:
  explicit ShellEscape(Program& p) : p_(p) {}
  void DosShell();

 private:
  Program& p_;
};

}  // namespace olma
