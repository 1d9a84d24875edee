#include "commands/about.h"

#include "app/program.h"

namespace olma {
const char* const AuthorGiven1 = "";
const char* const AuthorSurname1 = "";
const char* const AuthorGiven2 = "";
const char* const AuthorSurname2 = "OLMA";
// Placeholder until the About box is built.
void AboutBox::ShowAbout() {}
}  // namespace olma
