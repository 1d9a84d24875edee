/*
 * Turns the value of OLMA_LAUNCHER into a command that can be started. ReadLauncher fetches the
 * value, splits it into words and looks the first one up as a program file, stopping at the first
 * step that fails with the reason in `error`. DescribeLauncher puts the outcome into a sentence,
 * so the error texts are worded to follow the quoted value.
 */
#include "platform/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

namespace olma {

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text,
                                                          std::string& error) {
  std::vector<std::string> words;
  std::string word;
  // A word can be empty and still be one (''), so its start is tracked apart from its text.
  bool inWord = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '\\') {
      if (i + 1 == n) {
        error = "ends in a backslash that escapes nothing";
        return std::nullopt;
      }
      // Backslash and newline join lines, as in a shell: they are no part of any word.
      if (text[++i] == '\n') continue;
      word += text[i];
      inWord = true;
      continue;
    }
    // Set before the quotes are looked at, so that '' still yields an empty word. Quotes do not
    // end a word either: a'b c'd is the one word "ab cd".
    inWord = true;
    if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) {
        error = "has a single quote that is not closed";
        return std::nullopt;
      }
      word.append(text, i + 1, close - i - 1);
      // Left on the closing quote, which the loop's own step then passes.
      i = close;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < n && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < n &&
            std::string("$`\"\\\n").find(text[j + 1]) != std::string::npos) {
          if (text[++j] != '\n') word += text[j];
        } else {
          // A backslash before a character outside that set stays: "a\b" in double quotes keeps
          // all three characters.
          word += text[j];
        }
      }
      if (j >= n) {
        error = "has a double quote that is not closed";
        return std::nullopt;
      }
      i = j;
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

namespace {

// Folders usually carry execute permission too, so the test for a regular file is what rules them
// out.
bool ExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& word, const char* path) {
  if (word.empty()) return {};
  if (word.find('/') != std::string::npos) return ExecutableFile(word) ? word : std::string();
  // Where PATH is not set, the search list a shell would use.
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // An end equal to the size still counts, so that a trailing empty entry is seen: "/bin:" has
  // size 5, and the pass with start 5 tries the current folder.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + word;
    if (ExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

Launcher ReadLauncher(const std::function<const char*(const char*)>& env) {
  Launcher launcher;
  const char* value = env ? env("OLMA_LAUNCHER") : nullptr;
  if (!value) return launcher;
  launcher.given = true;
  launcher.text = value;
  auto words = SplitCommandWords(launcher.text, launcher.error);
  // `text` and `error` are filled by now, while `words` and `program` stay empty.
  if (!words) return launcher;
  // A value that is empty or only blanks counts as given and is an error, unlike a variable that
  // is not set. The check also makes front() below valid.
  if (words->empty()) {
    launcher.error = "names no program";
    return launcher;
  }
  launcher.words = std::move(*words);
  launcher.program = FindProgram(launcher.words.front(), env("PATH"));
  if (launcher.program.empty())
    launcher.error =
        "names " + launcher.words.front() +
        (launcher.words.front().find('/') == std::string::npos ? ", which is no program on PATH"
                                                               : ", which is no program file");
  return launcher;
}

std::string DescribeLauncher(const Launcher& launcher) {
  if (!launcher.given) return "none (OLMA_LAUNCHER is not set): algorithm programs run here";
  // Tested before the program is named, since `program` is empty whenever `error` is set.
  if (!launcher.error.empty())
    return "OLMA_LAUNCHER='" + launcher.text + "' " + launcher.error + ": OLMA does not start";
  return launcher.text + " (" + launcher.program + ") before the algorithm program's path";
}

}  // namespace olma
