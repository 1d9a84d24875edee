/*
 * Holds the initial status-line texts; ShowStatus picks a text by its index, so their order
 * matters.
 */
#include "ui/toolkit_state.h"

namespace olma {

const std::array<std::string, kStatusTexts>& InitialStatusTexts() {
  static const std::array<std::string, kStatusTexts> texts = {
      "Preparing for work ...", "Working ...", "Choose menu ...",   "",
      "Preparing for help ...", "Help",        "Press any key ...", "Wait, please ...",
      "<Esc> - Cancel",
  };
  return texts;
}

}  // namespace olma
