#pragma once
// One running program: its global state and every subsystem, over the devices it was given.
// Nothing here is a real global, so tests can run several programs side by side.

#include <string>

#include "app/globals.h"
#include "commands/about.h"
#include "commands/algorithm_runner.h"
#include "commands/change_directory.h"
#include "commands/help_viewer.h"
#include "commands/information.h"
#include "commands/shell.h"
#include "console/console.h"
#include "draw/data_files.h"
#include "draw/display_chooser.h"
#include "draw/draw_lines.h"
#include "draw/drawing.h"
#include "errors/error_handler.h"
#include "menu/menus.h"
#include "platform/system.h"
#include "ui/keys.h"
#include "ui/line_editor.h"
#include "ui/message_boxes.h"
#include "ui/text_output.h"
#include "ui/window_stack.h"

namespace olma {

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
  void ProbeDisplayModes();
  void CommandLoop();
  // Returns true when the loop is to go on, false after QuitProgram.
  void HotKeyExit();

  // Shared operations on the global state.
  void ResetTextScreen();
  // Ends the program: light grey on black, cleared screen, all files closed. Does not return.
  [[noreturn]] void QuitProgram();
  void LocateProgram();
  void BuildFileNames();

  Globals g;
  Console console;
  System& sys;
  ErrorHandler errors;
  TextOutput out;
  WindowStack windows;
  Keys keys;
  HelpWindow help;
  Menus menus;
  AboutBox about;
  LineEditor editor;
  MessageBoxes boxes;
  InformationBox information;
  ShellEscape shell;
  DirectoryChange directory;
  AlgorithmRunner runner;
  DisplayChooser chooser;
  DataFiles data;
  FieldDrawing drawing;
  DrawCommand drawCommand;

 private:
  void RunCommand(int menu, int item);
};

}  // namespace olma
