#pragma once
// The About box: program name, version, a notice and the authors.

#include "ui/abort.h"

namespace olma {

class Keys;
class TextOutput;
class WindowStack;
class ToolkitState;

// The author texts, shown by the About box; the second surname also by the shell banner.
extern const char* const AuthorGiven1;
extern const char* const AuthorSurname1;
extern const char* const AuthorGiven2;
extern const char* const AuthorSurname2;

class AboutBox {
 public:
  AboutBox(WindowStack& windows, TextOutput& out, Keys& keys, ToolkitState& state)
      : windows_(windows), out_(out), keys_(keys), state_(state) {}
  // Returns the abort code of the key that closed the box.
  Abort ShowAbout();

 private:
  WindowStack& windows_;
  TextOutput& out_;
  Keys& keys_;
  ToolkitState& state_;
};

}  // namespace olma
