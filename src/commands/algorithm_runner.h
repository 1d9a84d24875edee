/*
 * Writes the begin and end numbers to a work file, runs the chosen program as a child on the
 * cleared screen, and takes the work file's absence afterwards as success.
 */
#pragma once
// Running an algorithm program with the work file.

#include <string>

namespace olma {

class Console;
class ErrorHandler;
class Keys;
class MessageBoxes;
class System;
class TextOutput;
class WindowStack;
struct FileNames;
class ToolkitState;
struct WorkingValues;

class AlgorithmRunner {
 public:
  AlgorithmRunner(Console& console, System& sys, ErrorHandler& errors, TextOutput& out,
                  WindowStack& windows, Keys& keys, MessageBoxes& boxes, ToolkitState& state,
                  const WorkingValues& working, const FileNames& files)
      : console_(console),
        sys_(sys),
        errors_(errors),
        out_(out),
        windows_(windows),
        keys_(keys),
        boxes_(boxes),
        state_(state),
        working_(working),
        files_(files) {}
  void RunAlgorithm();

  // Set by RunAlgorithm from the file prefix and the number; a number outside 16 bits leaves the
  // previous name.
  std::string AlgorithmProgram;

 private:
  Console& console_;
  System& sys_;
  ErrorHandler& errors_;
  TextOutput& out_;
  WindowStack& windows_;
  Keys& keys_;
  MessageBoxes& boxes_;
  ToolkitState& state_;
  // Held by reference, so a run sees the values as they are when it starts.
  const WorkingValues& working_;
  const FileNames& files_;
};

}  // namespace olma
