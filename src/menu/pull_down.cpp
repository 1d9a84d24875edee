/*
 * Shows one pull-down menu under the bar, runs it until it is closed, and puts the screen back.
 * The definition is parsed into the shared item tables first, because the box's width, place and
 * height all come from them. The screen under the box is saved before anything is drawn and
 * restored after the loop. Mouse events are turned into key results, so a single key loop decides
 * everything. Throughout that loop the item index and its screen row have to move together, since
 * separators take rows of their own.
 */
#include "menu/menus.h"
#include "screen/console.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

namespace {

// Single-line box characters of code page 437.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3', kTeeLeft = '\xC3', kTeeRight = '\xB4';

int PlainUpper(int code) {
  return code >= 'a' && code <= 'z' ? code - 32 : code;
}

}  // namespace

// Needs last to be at least 0, as item 0 is highlighted at once. However the menu closes,
// selection comes back as the item reached. After a global hot key result is still kChosen, so the
// returned Abort has to be looked at first.
Abort Menus::PullDownMenu(const std::string& definition, int& selection, int last,
                          PullDownResult& result) {
  const int W = ParseMenuItems(definition, last);
  console_.text().ShowCursor(false);
  result = PullDownResult::kChosen;

  // B is the whole box: text, a blank and a frame character on each side, and an outer blank on
  // each side. L is the horizontal line between the corners. A 12-character item gives B = 18 and
  // L = 14.
  const int B = W + 6;
  const int L = W + 2;
  int x = 1;
  if (selection >= 0 && selection < static_cast<int>(MenuTitleColumn.size()))
    x = MenuTitleColumn[selection] - 2;
  // Too near the right edge, the box is moved to end exactly in column 80 and loses its right
  // shadow: with B = 18, x = 61 becomes 63, and the box covers columns 63 to 80.
  if (x + B >= 79) x = 81 - B;
  if (x < 1) x = 1;
  const bool rightShadow = x + B < 80;
  const int savedWidth = x + B < 79 ? B + 2 : B;
  int separatorRows = 0;
  for (int j = 1; j <= last; ++j) separatorRows += MenuItemSeparator[j];
  // Two frame rows, the bottom shadow, the items and their separators. Five items with separators
  // before items 1 and 4 give 3 + 5 + 2 = 10, rows 2 to 11.
  const int H = 3 + (last + 1) + separatorRows;
  // A save that failed and was ignored leaves nothing of ours to restore.
  const bool saved = windows_.Save(x, 2, savedWidth, H);

  auto line = [&](char leftEnd, char rightEnd) {
    return std::string(" ") + leftEnd + std::string(L, kHorizontal) + rightEnd + " ";
  };
  // The shadow keeps the characters already on the screen and only repaints them in the shadow
  // role.
  auto shadowRight = [&](int row) {
    if (!rightShadow || row > kScreenRows) return;
    std::string t;
    t += static_cast<char>(console_.text().At(row, x + B).ch);
    t += static_cast<char>(console_.text().At(row, x + B + 1).ch);
    out_.PrintAt(x + B, row, role::kPullDownShadow, t);
  };
  auto padded = [&](int j) {
    std::string t = MenuItems[j];
    if (static_cast<int>(t.size()) < W) t.append(W - t.size(), ' ');
    return t;
  };
  auto drawItem = [&](int j, int row) {
    // An item without a hot letter shows no cell in the hot colour.
    const int hot = MenuItemHotPos[j] == 0 ? 0 : MenuItemHotPos[j] + 2;
    out_.PrintHotText(x + 1, row, role::kPullDownItem, role::kPullDownItemHot,
                      std::string(1, kVertical) + " " + padded(j) + " " + kVertical, hot);
  };
  auto highlight = [&](int j, int row, bool on) {
    out_.PrintHotText(x + 3, row, on ? role::kPullDownCurrent : role::kPullDownItem,
                      on ? role::kPullDownCurrentHot : role::kPullDownItemHot, padded(j),
                      MenuItemHotPos[j]);
  };

  out_.PrintAt(x, 2, role::kPullDownFrame, line(kTopLeft, kTopRight));
  int r = 3;
  std::vector<int> itemRow(static_cast<std::size_t>(last + 1 > 0 ? last + 1 : 0));
  for (int j = 0; j <= last; ++j) {
    if (j > 0 && MenuItemSeparator[j] != 0) {
      out_.PrintAt(x, r, role::kPullDownFrame, line(kTeeLeft, kTeeRight));
      shadowRight(r);
      ++r;
    }
    itemRow[static_cast<std::size_t>(j)] = r;
    drawItem(j, r);
    shadowRight(r);
    ++r;
  }
  const int lastRow = r - 1;
  out_.PrintAt(x, r, role::kPullDownFrame, line(kBottomLeft, kBottomRight));
  shadowRight(r);
  ++r;
  if (r <= kScreenRows) {
    std::string t;
    for (int c = x + 2; c <= x + B + 1 && c <= kScreenColumns; ++c)
      t += static_cast<char>(console_.text().At(r, c).ch);
    if (!t.empty()) out_.PrintAt(x + 2, r, role::kPullDownShadow, t);
  }

  int k = 0;
  int row = 3;
  Abort abort = Abort::kNone;
  highlight(k, row, true);

  // Over an item the highlight follows the mouse; a press or release there chooses it. A press
  // on another title opens that menu, and so does a drag onto it (a press on the bar, then
  // along it); a press on this title or outside the box closes this one, on its frame and
  // separators nothing.
  MouseScope mouse(keys_, [&](const MouseEvent& event) -> std::vector<KeyResult> {
    // k is captured by reference, so the distance is counted from the item highlighted at the time
    // of the event.
    for (int j = 0; j <= last; ++j) {
      if (!event.within(x + 1, itemRow[static_cast<std::size_t>(j)], x + B - 2,
                        itemRow[static_cast<std::size_t>(j)]))
        continue;
      if (event.kind == MouseEvent::Kind::kWheelUp || event.kind == MouseEvent::Kind::kWheelDown)
        return {};
      std::vector<KeyResult> keys = Moves(j - k);
      if (event.kind != MouseEvent::Kind::kMotion) keys.push_back(CharKey(chr::kEnter));
      return keys;
    }
    const bool dragged = event.kind == MouseEvent::Kind::kMotion && event.held;
    if (!event.press() && !dragged) return {};
    const int title = event.row == 1 ? TitleAt(event.column) : -1;
    if (title >= 0 && title != CurrentMenu && title < static_cast<int>(state_.menuHotKeys().size()))
      return {ScanKey(static_cast<unsigned char>(state_.menuHotKeys()[title]))};
    if (dragged || event.within(x, 2, x + B - 1, lastRow + 1)) return {};
    return {CharKey(chr::kEsc)};
  });

  while (true) {
    state_.SetHelpTopic(CurrentMenu + 1, k + 1);
    KeyResult key;
    if (keys_.GetKey(key) == Abort::kHotKey) {
      abort = Abort::kHotKey;
      highlight(k, row, false);
      break;
    }
    if (key.code == chr::kEsc) {
      result = PullDownResult::kEsc;
      break;
    }
    if (key.code == chr::kEnter) break;
    if (key.code != 0) {
      const int typed = PlainUpper(key.code);
      int chosen = -1;
      for (int j = 0; j <= last; ++j) {
        // Hot positions count from 1, and 0 means no hot letter. The first item whose letter
        // matches wins, in either case.
        const int pos = MenuItemHotPos[j];
        if (pos == 0 || pos > static_cast<int>(MenuItems[j].size())) continue;
        if (PlainUpper(static_cast<unsigned char>(MenuItems[j][pos - 1])) == typed) {
          chosen = j;
          break;
        }
      }
      if (chosen < 0) {
        keys_.Beep();
        continue;
      }
      highlight(k, row, false);
      k = chosen;
      // The command runs with its own item's help, as if the highlight had moved there.
      state_.SetHelpTopic(CurrentMenu + 1, k + 1);
      break;
    }
    if (key.scan == scan::kLeft) {
      result = PullDownResult::kLeft;
      break;
    }
    if (key.scan == scan::kRight) {
      result = PullDownResult::kRight;
      break;
    }
    if (key.scan == scan::kEnd) {
      highlight(k, row, false);
      k = last;
      row = lastRow;
    } else if (key.scan == scan::kHome) {
      highlight(k, row, false);
      k = 0;
      row = 3;
    } else if (key.scan == scan::kUp) {
      highlight(k, row, false);
      // A separator belongs to the item below it, so Up tests the item being left and Down the one
      // being entered. With a separator before item 1, Down goes from row 3 to 5 and Up from 5
      // back to 3.
      if (MenuItemSeparator[k] != 0) --row;
      --k;
      --row;
    } else if (key.scan == scan::kDown) {
      highlight(k, row, false);
      ++k;
      ++row;
      if (k <= last && MenuItemSeparator[k] != 0) ++row;
    } else {
      keys_.Beep();
      continue;
    }
    // Wrapping sets the row afresh, so whatever the step past the end left in it does not matter.
    if (k < 0) {
      k = last;
      row = lastRow;
    }
    if (k > last) {
      k = 0;
      row = 3;
    }
    highlight(k, row, true);
  }

  if (saved) windows_.Restore();
  selection = k;
  return abort;
}

}  // namespace olma
