#include "menu/menus.h"

#include "app/program.h"

namespace olma {
// Placeholder until the menu system is built.
void Menus::SetDefinitions() {}
void Menus::ParseMenuBarDefinition() {}
int Menus::ParseMenuItems(const std::string&, int) { return 0; }
void Menus::BuildMenuBar() {}
void Menus::MenuBar(int&, int) {
  KeyResult k;
  p_.keys.GetKey(k);
  p_.QuitProgram();
}
void Menus::DrawTitle(int, bool) {}
void Menus::PullDownMenu(const std::string&, int&, int, int&) {}
}  // namespace olma
