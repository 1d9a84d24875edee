#include "ui/line_editor.h"

#include "app/program.h"
#include "console/key.h"
#include "ui/numbers.h"

namespace olma {

namespace {

bool Accepted(int mode, const KeyResult& key) {
  if (key.scan != 0) return false;
  if (mode == 1) return key.code >= '0' && key.code <= '9';
  return key.code >= 32 && key.code <= 254;
}

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
}

}  // namespace

void LineEditor::EditLine(std::string& text, int mode, int maximum, int& cancelled, int textRole,
                          int fillRole) {
  WindowStack& w = p_.windows;
  TextScreen& screen = p_.console.text();
  const int m = maximum;
  screen.ShowCursor(true);
  cancelled = 0;
  const int fieldStart = w.TextColumn;
  bool insert = true;
  bool fresh = false;
  int position = 1;
  auto length = [&] { return static_cast<int>(text.size()); };

  if (!text.empty()) {
    fresh = true;
    w.WriteText(text, textRole, 1);
    position = std::min(length() + 1, m);
  }
  w.WriteText(Blanks(m - length()), fillRole, 1);

  while (true) {
    w.TextColumn = fieldStart + position - 1;
    const int remembered = position;
    // Every cursor key ends the fresh state, even when the cursor cannot move.
    auto validate = [&] {
      fresh = false;
      if (position < 1 || position > m || position > length() + 1) position = remembered;
    };
    screen.MoveCursor(w.DialogTop + w.TextRow - 1, w.DialogLeft + w.TextColumn - 1);
    screen.ShowCursor(true);

    KeyResult key;
    p_.keys.GetKey(key);

    if (p_.g.AbortCode == 1) break;
    if (key.code == chr::kEnter) break;
    if (key.code == chr::kEsc) {
      cancelled = 1;
      break;
    }
    switch (key.scan) {
      case scan::kNotInCodePage:
        // A typed character the field cannot hold: the user must hear that it was not taken.
        p_.keys.Beep();
        continue;
      case scan::kLeft:
        --position;
        validate();
        continue;
      case scan::kRight:
        ++position;
        validate();
        continue;
      case scan::kHome:
        position = 1;
        validate();
        continue;
      case scan::kEnd:
        position = std::min(length() + 1, m);
        validate();
        continue;
      case scan::kIns:
        insert = !insert;
        validate();
        continue;
      case scan::kDel:
        if (position == length() + 1) continue;
        fresh = false;
        text.erase(static_cast<std::size_t>(position - 1), 1);
        w.WriteText(text.substr(static_cast<std::size_t>(position - 1)), textRole, 1);
        w.WriteText(" ", fillRole, 1);
        validate();
        continue;
      default:
        break;
    }
    if (key.code == chr::kBackspace) {
      if (position == 1) continue;
      text.erase(static_cast<std::size_t>(position - 2), 1);
      --w.TextColumn;
      w.WriteText(text.substr(static_cast<std::size_t>(position - 2)), textRole, 1);
      w.WriteText(" ", fillRole, 1);
      --position;
      validate();
      continue;
    }
    if (key.code == chr::kCtrlY) {
      fresh = false;
      text.clear();
      position = 1;
      w.TextColumn = fieldStart;
      w.WriteText(Blanks(m), fillRole, 1);
      validate();
      continue;
    }
    if (Accepted(mode, key)) {
      const std::string c(1, static_cast<char>(key.code));
      if (fresh) {
        fresh = false;
        text.clear();
        w.TextColumn = fieldStart;
        w.WriteText(Blanks(m), fillRole, 1);
        w.TextColumn = fieldStart;
        position = 1;
      }
      if (position == length() + 1) {
        w.WriteText(c, textRole, 1);
        text += c;
        ++position;
        validate();
      } else if (!insert) {
        text[static_cast<std::size_t>(position - 1)] = c[0];
        w.WriteText(c, textRole, 1);
        ++position;
        validate();
      } else if (length() + 1 > m) {
        // A full field in insert mode refuses the character.
        position = remembered;
      } else {
        text.insert(static_cast<std::size_t>(position - 1), c);
        w.WriteText(text.substr(static_cast<std::size_t>(position - 1)), textRole, 1);
        ++position;
        validate();
      }
      continue;
    }
    // Any other key changes nothing.
    position = remembered;
  }
  screen.ShowCursor(false);
}

void LineEditor::InputDialog(const std::string& prompt, int maximum, std::string& text,
                             int& cancelled, int mode) {
  WindowStack& w = p_.windows;
  const int n = std::max(maximum, static_cast<int>(prompt.size())) + 2;
  const int left = WindowStack::CentredLeft(n);
  w.OpenDialog(left, 10, left + n + 1, 15, 30, 31, 32, "Input");
  w.WriteText("", 30, 0);
  w.WriteText(" " + prompt, 30, 0);
  w.WriteText(" ", 30, 1);
  EditLine(text, mode, maximum, cancelled, 33, 33);
  w.Restore();
}

bool LineEditor::AskWorkingValue(const char* topic, const std::string& prompt, std::string& copy) {
  Globals& g = p_.g;
  p_.out.ShowStatus(3);
  g.HelpTopic = topic;
  int cancelled = 0;
  InputDialog(prompt, 3, copy, cancelled, 1);
  if (g.AbortCode == 1) return false;
  if (cancelled == 1) {
    g.AbortCode = 10;
    return false;
  }
  return true;
}

void LineEditor::AskAlgorithmNumber() {
  std::string copy = p_.g.AlgorithmNumber;
  if (AskWorkingValue("0200001", "Input number of algoritm :", copy)) p_.g.AlgorithmNumber = copy;
}

void LineEditor::AskBeginNumber() {
  Globals& g = p_.g;
  std::string copy = g.BeginNumber;
  if (!AskWorkingValue("0200002", "Input begin number of output files :", copy)) return;
  g.BeginNumber = copy;
  // The range never runs backwards: a larger begin drags the end along.
  if (TextValue(g.EndNumber) < TextValue(g.BeginNumber)) g.EndNumber = g.BeginNumber;
}

void LineEditor::AskEndNumber() {
  Globals& g = p_.g;
  std::string copy = g.EndNumber;
  if (!AskWorkingValue("0200003", "Input end number of output files :", copy)) return;
  if (TextValue(copy) < TextValue(g.BeginNumber)) copy = g.BeginNumber;
  g.EndNumber = copy;
}

}  // namespace olma
