#pragma once
// The menu system: the definition strings and their parser, the menu bar on row 1 and the
// pull-down menus below it.

#include <array>
#include <string>
#include <vector>

#include "ui/abort.h"

namespace olma {

class Console;
class ErrorHandler;
class Keys;
class TextOutput;
class WindowStack;
struct KeyResult;
struct MouseEvent;
class ToolkitState;

// How a pull-down menu ended: an item chosen, Left or Right to the neighbouring menu, or Esc.
enum class PullDownResult { kChosen = 0, kLeft = 1, kRight = 2, kEsc = 3 };

class Menus {
 public:
  Menus(Console& console, ErrorHandler& errors, TextOutput& out, WindowStack& windows, Keys& keys,
        ToolkitState& state)
      : console_(console),
        errors_(errors),
        out_(out),
        windows_(windows),
        keys_(keys),
        state_(state) {}

  // Sets the bar and pull-down definitions and their sizes (start-up).
  void SetDefinitions();
  void ParseMenuBarDefinition();
  // Builds the item tables of one pull-down; returns MenuItemWidth.
  int ParseMenuItems(const std::string& definition, int last);

  void BuildMenuBar();
  // current: in/out title index; result: how the last pull-down ended.
  // Returns kHotKey when a global hot key left the bar (one pending on entry is taken up here).
  Abort MenuBar(int& current, PullDownResult result);
  // Draws title m of the bar normal (roles 4, 5) or current (roles 6, 7).
  void DrawTitle(int m, bool current);

  // selection: in the title index, out the chosen item.
  // Returns kHotKey when a global hot key closed the menu.
  Abort PullDownMenu(const std::string& definition, int& selection, int last,
                     PullDownResult& result);

  // The title whose cell of row 1 is at this column (with the blank on each side), or -1.
  int TitleAt(int column) const;

  // Where the command loop is: the current title, how its pull-down ended, the chosen item.
  int CurrentMenu = 0;
  PullDownResult MenuResult = PullDownResult::kChosen;
  int MenuItem = 0;

  std::string MenuBarDefinition;
  int MenuBarLast = 4;
  int MenuBarLeftCount = 4;
  std::array<std::string, 5> MenuDefinitions;
  std::array<int, 5> MenuLastItem{};

  std::vector<std::string> MenuTitles;
  std::vector<int> MenuTitleHotPos;
  std::vector<int> MenuTitleColumn;

  std::vector<std::string> MenuItems;
  std::vector<int> MenuItemHotPos;
  std::vector<int> MenuItemSeparator;
  int MenuItemWidth = 0;

 private:
  // A press on a title stands for that menu's Alt hot key; nothing else on the bar.
  std::vector<KeyResult> BarClick(const MouseEvent& event) const;

  Console& console_;
  ErrorHandler& errors_;
  TextOutput& out_;
  WindowStack& windows_;
  Keys& keys_;
  ToolkitState& state_;
};

}  // namespace olma
