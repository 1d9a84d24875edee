#pragma once
// The menu system: the definition strings and their parser, the menu bar on row 1 and the
// pull-down menus below it.

#include <array>
#include <string>
#include <vector>

namespace olma {

class Program;

class Menus {
 public:
  explicit Menus(Program& p) : p_(p) {}

  // Sets the bar and pull-down definitions and their sizes (start-up).
  void SetDefinitions();
  void ParseMenuBarDefinition();
  // Builds the item tables of one pull-down; returns MenuItemWidth.
  int ParseMenuItems(const std::string& definition, int last);

  void BuildMenuBar();
  // current: in/out title index; result: the last pull-down's MenuResult.
  void MenuBar(int& current, int result);
  // Draws title m of the bar normal (roles 4, 5) or current (roles 6, 7).
  void DrawTitle(int m, bool current);

  // selection: in the title index, out the chosen item; result out (0 chosen, 1 Left,
  // 2 Right, 3 Esc).
  void PullDownMenu(const std::string& definition, int& selection, int last, int& result);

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
  Program& p_;
};

}  // namespace olma
