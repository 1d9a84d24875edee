/*
 * Asks for a directory name, converts it to UTF-8 and tries to make it current, with a warning box
 * instead of the error line when that fails.
 */
#include "commands/change_directory.h"

#include "console/cp437.h"
#include "errors/error_handler.h"
#include "platform/system.h"
#include "ui/line_editor.h"
#include "ui/message_boxes.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

void DirectoryChange::ChangeDirectory() {
  out_.ShowStatus(3);
  std::string text;
  int cancelled = 0;
  editor_.InputDialog("Input directory :", 60, text, cancelled, EditMode::kText);
  // Tested before the cancel flag, so that kCancelled can't overwrite a pending hot key.
  if (state_.AbortCode == Abort::kHotKey) return;
  if (cancelled == 1) {
    state_.AbortCode = Abort::kCancelled;
    return;
  }
  // Typed text is code page 437; the file system's names are UTF-8.
  const std::string path = cp437::TextToUtf8(text);
  if (!errors_.Probe([&] { return sys_.ChangeDirectory(path); }))
    boxes_.WarningBox("Directory is incorrect !");
}

}  // namespace olma
