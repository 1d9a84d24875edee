#include "commands/about.h"

#include <string>

#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

// The authors as the About box shows them: the first pair on one line, the second on the next.
// The shell banner names the program by the second surname.
const char* const AuthorGiven1 = "Numerical methods ";
const char* const AuthorSurname1 = "group";
const char* const AuthorGiven2 = "Project team ";
const char* const AuthorSurname2 = "OLMA";

namespace {
// Indented by 9 blanks; with the indent it fits the text area's 34 usable columns.
const char* const kNotice = "(C) OLMA project team";
}  // namespace

Abort AboutBox::ShowAbout() {
  // Only the box shown at start-up finds no topic set.
  if (state_.helpTopic().empty()) state_.SetHelpTopic(1, 1);
  out_.ShowStatus(6);

  const bool saved = windows_.OpenDialog(23, 6, 59, 19, role::kAboutFrame, role::kAboutTitle,
                                         role::kAboutShadow, "About");

  const std::string lines[] = {
      "",
      "               OLMA",
      "",
      "           Version  1.0",
      "",
      std::string(9, ' ') + kNotice,
      "",
      "             Authors:",
      "",
      std::string(6, ' ') + AuthorGiven1 + AuthorSurname1,
      std::string(9, ' ') + AuthorGiven2 + AuthorSurname2,
  };
  for (const std::string& line : lines) windows_.WriteText(line, role::kAboutFrame, Stay::kNewLine);

  KeyResult key;
  const Abort abort = keys_.GetKey(key);
  // A save the error line skipped leaves nothing to restore.
  if (saved) windows_.Restore();
  return abort;
}

}  // namespace olma
