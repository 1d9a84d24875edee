#include "ui/text_output.h"

#include "app/program.h"
#include "platform/error_numbers.h"

namespace olma {

void TextOutput::SetColour(int role, SourcePlace where) {
  if (role < 0 || role >= kColourRoles) {
    p_.errors.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  int v = p_.g.ColourTable[role];
  p_.console.text().SetColours(v & 15, v / 16);
}

void TextOutput::PrintAt(int column, int row, int role, const std::string& text,
                         SourcePlace where) {
  SetColour(role, where);
  TextScreen& s = p_.console.text();
  s.ShowCursor(false);
  if (column < 0 || column > kScreenColumns || row < 0 || row > kScreenRows) {
    p_.errors.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  s.MoveCursor(row, column);
  if (!text.empty()) s.Write(text);
}

void TextOutput::ShowStatus(int index) {
  std::string s = " " + p_.g.StatusTexts[index] + " ";
  if (s.size() < 80) s.append(80 - s.size(), ' ');
  PrintAt(1, 25, 1, s);
}

void TextOutput::PrintHotText(int c, int r, int normalRole, int hotRole, const std::string& t,
                              int p) {
  const int n = static_cast<int>(t.size());
  std::string a, b, rest;
  if (p == 0) {
    a = t;
  } else if (p == 1) {
    if (n >= 1) b = t.substr(0, 1);
    if (n > 1) rest = t.substr(1);
  } else {
    a = t.substr(0, std::min(p - 1, n));
    if (p <= n) b = t.substr(p - 1, 1);
    if (n > p) rest = t.substr(p);
  }
  const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  PrintAt(c - 1, r, normalRole, " " + a);
  PrintAt(c + la, r, hotRole, b);
  PrintAt(c + la + lb, r, normalRole, rest + " ");
}

void TextOutput::FillRect(int left, int top, int right, int bottom, int role,
                          const std::string& fill, SourcePlace where) {
  if (right < left || fill.empty()) {
    p_.errors.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  std::string line(static_cast<std::size_t>(right - left + 1), fill[0]);
  for (int row = top; row <= bottom; ++row) PrintAt(left, row, role, line, where);
}

void TextOutput::FileExists(const std::string& name, int& found) {
  found = 0;
  p_.g.ErrorProbe = 1;
  int fd = -1;
  p_.errors.Step([&] { return p_.sys.OpenRead(name, fd); });
  if (p_.g.ErrorProbe == 1) {
    found = 1;
    p_.g.ErrorProbe = 0;
    p_.sys.Close(fd);
  }
}

}  // namespace olma
