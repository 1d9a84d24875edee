#include "menu/menus.h"

#include "errors/error_handler.h"
#include "platform/error_numbers.h"

namespace olma {

void Menus::SetDefinitions() {
  MenuBarDefinition = "#~Some#~Input#~Work#~Output#~Help#";
  MenuBarLast = 4;
  MenuBarLeftCount = 4;
  MenuDefinitions[0] = std::string("#~About program ...") + "#|~Change dir ..." + "#~Get info ..." +
                       "#~DOS shell" + "#|~Quit             Alt-X#";
  MenuLastItem[0] = 4;
  MenuDefinitions[1] = std::string("#Numbers for ~solve") + "#Numbers for ~draw" +
                       "#|Number of ~algoritm" + "#~Begin number" + "#~End number#";
  MenuLastItem[1] = 4;
  MenuDefinitions[2] = "#~Run algoritm#";
  MenuLastItem[2] = 0;
  MenuDefinitions[3] = "#~Drawing lines#";
  MenuLastItem[3] = 0;
  MenuDefinitions[4] = std::string("#Help about ~program") + "#Help about ~errors" +
                       "#|Information about ~method" + "#Information about ~authors#";
  MenuLastItem[4] = 3;
}

namespace {

// One parsed entry of a definition.
struct Entry {
  std::string text;
  int hot = 0;
  int separator = 0;
};

// Walks a definition: the first character is skipped unread, every entry ends with "#", "~" makes
// the next character literal and the hot letter, and (for pull-downs) "|" sets the separator flag.
// An unterminated last entry ends with the text instead of running past it.
template <typename Store>
void WalkDefinition(const std::string& definition, bool separators, Store store) {
  const int length = static_cast<int>(definition.size());
  int p = 1;
  int k = 0;
  while (p < length) {
    ++p;
    Entry entry;
    int t = 1;
    while (true) {
      if (p > length) {
        store(k, entry);
        return;
      }
      char c = definition[p - 1];
      if (separators && c == '|') {
        entry.separator = 1;
        ++p;
        continue;
      }
      if (c == '#') {
        store(k, entry);
        ++k;
        break;
      }
      if (c == '~') {
        ++p;
        entry.hot = t;
        if (p > length) {
          store(k, entry);
          return;
        }
        c = definition[p - 1];
      }
      entry.text += c;
      ++p;
      ++t;
    }
  }
}

}  // namespace

void Menus::ParseMenuBarDefinition() {
  const int size = MenuBarLast + 1;
  MenuTitles.assign(size, "");
  MenuTitleHotPos.assign(size, 0);
  MenuTitleColumn.assign(size, 0);
  WalkDefinition(MenuBarDefinition, false, [&](int k, const Entry& e) {
    // More titles than the table holds: the extra ones are reported and left out.
    if (k >= size) {
      errors_.Fail(err::kSubscriptOutOfRange);
      return;
    }
    MenuTitles[k] = e.text;
    MenuTitleHotPos[k] = e.hot;
  });
}

int Menus::ParseMenuItems(const std::string& definition, int last) {
  const int size = last + 1 > 0 ? last + 1 : 0;
  MenuItems.assign(size, "");
  MenuItemHotPos.assign(size, 0);
  MenuItemSeparator.assign(size, 0);
  int width = 0;
  WalkDefinition(definition, true, [&](int k, const Entry& e) {
    if (k >= size) {
      errors_.Fail(err::kSubscriptOutOfRange);
      return;
    }
    MenuItems[k] = e.text;
    MenuItemHotPos[k] = e.hot;
    MenuItemSeparator[k] = e.separator;
    if (static_cast<int>(e.text.size()) > width) width = static_cast<int>(e.text.size());
  });
  MenuItemWidth = width;
  return width;
}

}  // namespace olma
