/*
 * Asks for a folder in an input dialog and makes it the current directory, handing back how the
 * dialog or the warning ended.
 */
#include "commands/change_directory.h"

#include "errors/error_handler.h"
#include "platform/system.h"
#include "screen/cp437.h"
#include "ui/line_editor.h"
#include "ui/message_boxes.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

Abort DirectoryChange::ChangeDirectory() {
  out_.ShowStatus(3);
  std::string text;
  int cancelled = 0;
  if (editor_.InputDialog("Input directory :", 60, text, cancelled, EditMode::kText) ==
      Abort::kHotKey)
    return Abort::kHotKey;
  // Checked before the path is used, so Esc leaves the directory unchanged.
  if (cancelled == 1) {
    state_.Cancel();
    return Abort::kCancelled;
  }
  // Typed text is code page 437; the file system's names are UTF-8.
  const std::string path = cp437::TextToUtf8(text);
  // Probe reports a failure as false, so the warning box answers it.
  if (!errors_.Probe([&] { return sys_.ChangeDirectory(path); }))
    return boxes_.WarningBox("Directory is incorrect !");
  return Abort::kNone;
}

}  // namespace olma
