#pragma once
// One running program: its state and every subsystem, over the devices it was given. The
// subsystems are built in dependency order, each with only the parts it uses. Nothing here is a
// real global, so tests can run several programs side by side.

#include <string>
#include <vector>

#include "commands/about.h"
#include "commands/algorithm_runner.h"
#include "commands/change_directory.h"
#include "commands/help_viewer.h"
#include "commands/information.h"
#include "commands/input_values.h"
#include "commands/shell.h"
#include "draw/data_files.h"
#include "draw/display_chooser.h"
#include "draw/draw_lines.h"
#include "draw/drawing.h"
#include "errors/error_handler.h"
#include "menu/menus.h"
#include "platform/system.h"
#include "screen/console.h"
#include "state/program_state.h"
#include "ui/error_line.h"
#include "ui/keys.h"
#include "ui/line_editor.h"
#include "ui/message_boxes.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

// Where a run keeps its files: the program's own folder (or, installed, the user's folder set
// up beside it) and the names built on it. `error` says why the user's folder could not be set
// up (the program's folder then serves). Without `setUp` the user's folder is only named, so
// that a command that only reads leaves the disk as it was.
// `unsafe`, when given, gets the lines that say programs are not run from the folder found.
FileNames LocateFiles(const std::string& executablePath, std::string& error, bool setUp = true,
                      std::vector<std::string>* unsafe = nullptr);

// How a run of the program ended.
struct Outcome {
  // Empty when the program just ended; otherwise the program file that is to replace it.
  std::string replacement;
};

class Program {
 public:
  Program(Display& display, Keyboard& keyboard, System& system);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs the program from its start-up to its end.
  Outcome Run();

  // Start-up and the command loop.
  void StartProgram();
  // The start-up values of the program's and the toolkit's state, the window stack emptied
  // and the menus defined; nothing is drawn.
  void SetStartState();
  void ProbeDisplayModes();
  void CommandLoop();
  // After a global hot key: a pending menu is left for the menu bar, Alt+X ends the program.
  void HotKeyExit();

  // Shared operations on the program's state.
  void ResetTextScreen();
  // Ends the program: light grey on black, cleared screen, all files closed. Does not return.
  [[noreturn]] void QuitProgram();
  void LocateProgram();
  void BuildFileNames();

  // The parts, for the program's entry and for tests.
  ToolkitState& state() { return state_; }
  WorkingValues& working() { return working_; }
  FileNames& files() { return files_; }
  DisplayModeTable& modes() { return modes_; }
  Console& console() { return console_; }
  const Console& console() const { return console_; }
  System& sys() { return sys_; }
  ErrorHandler& errors() { return errors_; }
  TextOutput& out() { return out_; }
  WindowStack& windows() { return windows_; }
  Keys& keys() { return keys_; }
  LineEditor& editor() { return editor_; }
  MessageBoxes& boxes() { return boxes_; }
  Menus& menus() { return menus_; }
  HelpWindow& help() { return help_; }
  AboutBox& about() { return about_; }
  InputValues& input() { return input_; }
  InformationBox& information() { return information_; }
  ShellEscape& shell() { return shell_; }
  DirectoryChange& directory() { return directory_; }
  AlgorithmRunner& runner() { return runner_; }
  DisplayChooser& chooser() { return chooser_; }
  DataFiles& data() { return data_; }
  FieldDrawing& drawing() { return drawing_; }
  DrawCommand& drawCommand() { return drawCommand_; }

 private:
  // Runs the command of a pull-down's item; an item without one does nothing.
  void RunCommand(int menu, int item);
  void ShowHelpItem(int item);

  ToolkitState state_;
  WorkingValues working_;
  FileNames files_;
  DisplayModeTable modes_;

  Console console_;
  System& sys_;
  ErrorHandler errors_;
  TextOutput out_;
  WindowStack windows_;
  Keys keys_;
  LineEditor editor_;
  MessageBoxes boxes_;
  ErrorLine errorLine_;
  Menus menus_;
  HelpWindow help_;
  AboutBox about_;
  InputValues input_;
  InformationBox information_;
  ShellEscape shell_;
  DirectoryChange directory_;
  AlgorithmRunner runner_;
  DisplayChooser chooser_;
  DataFiles data_;
  FieldDrawing drawing_;
  DrawCommand drawCommand_;
};

}  // namespace olma
