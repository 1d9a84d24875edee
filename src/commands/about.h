#pragma once
// The About box: program name, version, a notice and the authors.

namespace olma {

class Program;

// The author texts, shown by the About box; the second surname also by the shell banner.
extern const char* const AuthorGiven1;
extern const char* const AuthorSurname1;
extern const char* const AuthorGiven2;
extern const char* const AuthorSurname2;

class AboutBox {
 public:
  explicit AboutBox(Program& p) : p_(p) {}
  void ShowAbout();

 private:
  Program& p_;
};

}  // namespace olma
