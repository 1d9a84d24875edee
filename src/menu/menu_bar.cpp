/*
 * Lays the menu titles out along the top screen row and lets the user pick one by key or mouse.
 * BuildMenuBar must run first: it fills the title columns that drawing and click lookup both read.
 * MenuBar then takes the current title and how the last pull-down ended, moves the highlight, and
 * hands the chosen index back through the same reference. Its return value tells a choice from an
 * interruption by a global hot key.
 */
#include "errors/error_handler.h"
#include "menu/menus.h"
#include "platform/error_numbers.h"
#include "screen/console.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

namespace {

// Upper case for the bar's hot letters: the small Cyrillic letters of code page 866 become their
// capitals first, then a to z become A to Z.
int FoldBarLetter(int code) {
  // The small letters lie in two separate blocks, hence two offsets: 160 becomes 128, and 224
  // becomes 144, right after 175 has become 143.
  if (code >= 160 && code <= 175) {
    code -= 32;
  } else if (code >= 224 && code <= 239) {
    code -= 80;
  }
  if (code >= 'a' && code <= 'z') code -= 32;
  return code;
}

// The hot letter of an entry (its code), or -1 when the entry has none.
int HotLetter(const std::string& text, int position) {
  // Positions count from 1, so 0 means no hot letter. The unsigned cast below keeps codes above
  // 127 from turning negative and being mistaken for -1.
  if (position < 1 || position > static_cast<int>(text.size())) return -1;
  return static_cast<unsigned char>(text[position - 1]);
}

}  // namespace

void Menus::BuildMenuBar() {
  ParseMenuBarDefinition();
  console_.text().ShowCursor(false);
  int c = 1;
  for (int j = 0; j <= MenuBarLeftCount - 1 && j <= MenuBarLast; ++j) {
    // Leaves a blank cell on both sides of each title: a first title of 4 letters starts at column
    // 3, the next at 9.
    c += 2;
    MenuTitleColumn[j] = c;
    c += static_cast<int>(MenuTitles[j].size());
  }
  // The remaining titles are placed from the right edge backwards: a last title of 4 letters takes
  // columns 75 to 78, and the one before it must end by 72.
  c = 80;
  for (int j = MenuBarLast; j >= MenuBarLeftCount && j >= 0; --j) {
    c -= static_cast<int>(MenuTitles[j].size()) + 1;
    MenuTitleColumn[j] = c;
    c -= 1;
  }
  out_.PrintAt(1, 1, role::kMenuBar, std::string(80, ' '));
  for (int j = 0; j <= MenuBarLast; ++j) DrawTitle(j, false);
}

void Menus::DrawTitle(int m, bool current) {
  if (m < 0 || m >= static_cast<int>(MenuTitles.size())) {
    errors_.Fail(err::kSubscriptOutOfRange);
    return;
  }
  out_.PrintHotText(MenuTitleColumn[m], 1, current ? role::kMenuBarCurrent : role::kMenuBar,
                    current ? role::kMenuBarCurrentHot : role::kMenuBarHot, MenuTitles[m],
                    MenuTitleHotPos[m]);
}

// The blank cell on either side counts as part of the title, so a 4-letter title at column 3
// answers to columns 2 to 7. Gives -1 between or beyond titles.
int Menus::TitleAt(int column) const {
  for (int j = 0; j < static_cast<int>(MenuTitles.size()); ++j) {
    const int first = MenuTitleColumn[j] - 1;
    if (column >= first && column <= first + static_cast<int>(MenuTitles[j].size()) + 1) return j;
  }
  return -1;
}

std::vector<KeyResult> Menus::BarClick(const MouseEvent& event) const {
  if (!event.press() || event.row != 1) return {};
  const int title = TitleAt(event.column);
  if (title < 0 || title >= static_cast<int>(state_.menuHotKeys().size())) return {};
  // A click is turned into the title's own hot key, so menuHotKeys must keep the order of the
  // titles.
  return {ScanKey(static_cast<unsigned char>(state_.menuHotKeys()[title]))};
}

Abort Menus::MenuBar(int& current, PullDownResult result) {
  console_.text().ShowCursor(false);
  out_.ShowStatus(2);
  int m = current;

  enum class Move { kNone, kLeft, kRight, kHome, kEnd };
  Move move = Move::kNone;

  if (state_.hotKeyPending()) {
    // A global hot key is pending: its menu becomes current and opens at once.
    DrawTitle(m, false);
    state_.ClearAbort();
    // pendingMenu counts from 1; a number outside the bar leaves the current title as it was.
    if (state_.pendingMenu() >= 1 && state_.pendingMenu() <= MenuBarLast + 1)
      m = state_.pendingMenu() - 1;
    DrawTitle(m, true);
    current = m;
    return Abort::kNone;
  }
  if (result == PullDownResult::kLeft) move = Move::kLeft;
  if (result == PullDownResult::kRight) move = Move::kRight;
  MouseScope mouse(keys_, [this](const MouseEvent& event) { return BarClick(event); });

  while (true) {
    if (move != Move::kNone) {
      DrawTitle(m, false);
      switch (move) {
        case Move::kLeft:
          --m;
          break;
        case Move::kRight:
          ++m;
          break;
        case Move::kHome:
          m = 0;
          break;
        case Move::kEnd:
          m = MenuBarLast;
          break;
        case Move::kNone:
          break;
      }
      // The ends join up: left from title 0 gives -1 and lands on the last title.
      if (m < 0) m = MenuBarLast;
      if (m > MenuBarLast) m = 0;
      move = Move::kNone;
    }
    DrawTitle(m, true);

    // Waiting for a key; a key that means nothing beeps and waits again.
    while (true) {
      // After a pull-down left sideways, the move above has already reached the neighbour, so it
      // is returned without waiting for a key.
      if (result == PullDownResult::kLeft || result == PullDownResult::kRight) {
        current = m;
        return Abort::kNone;
      }
      state_.SetHelpTopic(m + 1, 0);
      KeyResult key;
      if (keys_.GetKey(key) == Abort::kHotKey) {
        DrawTitle(m, false);
        current = m;
        return Abort::kHotKey;
      }
      if (key.code == chr::kEnter) {
        current = m;
        return Abort::kNone;
      }
      if (key.code != 0) {
        const int typed = FoldBarLetter(key.code);
        for (int j = 0; j <= MenuBarLast; ++j) {
          // Titles without a hot letter are passed over; if two share a letter, the leftmost in
          // index order wins.
          if (MenuTitleHotPos[j] == 0) continue;
          const int hot = HotLetter(MenuTitles[j], MenuTitleHotPos[j]);
          if (hot >= 0 && FoldBarLetter(hot) == typed) {
            DrawTitle(m, false);
            m = j;
            DrawTitle(m, true);
            current = m;
            return Abort::kNone;
          }
        }
        keys_.Beep();
        continue;
      }
      if (key.scan == scan::kDown) {
        current = m;
        return Abort::kNone;
      }
      if (key.scan == scan::kEnd) {
        move = Move::kEnd;
      } else if (key.scan == scan::kHome) {
        move = Move::kHome;
      } else if (key.scan == scan::kLeft) {
        move = Move::kLeft;
      } else if (key.scan == scan::kRight) {
        move = Move::kRight;
      } else {
        keys_.Beep();
        continue;
      }
      // Leaves only the waiting loop, so that the outer loop carries out the move.
      break;
    }
  }
}

}  // namespace olma
