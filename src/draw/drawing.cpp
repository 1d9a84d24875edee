/*
 * Takes the chosen range of sets through the surface renderer onto the graphics screen, then gives
 * the text screen back. DrawFields saves the text state, enters graphics through StartDrawing and
 * hands each set to DrawNumberedSet, saving a picture after it when a folder is set. Esc travels
 * back as false and ends the loop, while a DrawingFailure leaves it as an exception. Both paths,
 * like a full run, end in EndStep, which undoes what DrawFields set up.
 */
#include "draw/drawing.h"

#include <cstring>

#include "draw/data_files.h"
#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "pictures/png.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "screen/console.h"
#include "state/program_state.h"
#include "ui/keys.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

// The surface is declared before the references, so it is built from the parameter; console_ is
// not bound yet at that point.
FieldDrawing::FieldDrawing(Console& console, System& sys, ErrorHandler& errors, TextOutput& out,
                           WindowStack& windows, Keys& keys, ToolkitState& state, DataFiles& data,
                           const DisplayModeTable& modes, const WorkingValues& working)
    : surface(console.graphics()),
      console_(console),
      sys_(sys),
      errors_(errors),
      out_(out),
      windows_(windows),
      keys_(keys),
      state_(state),
      data_(data),
      modes_(modes),
      working_(working) {
  surface.rowDone = [this] { return RowDone(); };
  surface.tablesFit = [this](std::uint64_t bytes) { return TablesFit(bytes, sys_); };
}

// The surface calls this through rowDone. False on Esc comes back through DrawNumberedSet as a
// cancelled set.
bool FieldDrawing::RowDone() {
  console_.FlushIfDue();
  KeyResult key;
  keys_.PollKey(key);
  return key.code != chr::kEsc;
}

void FieldDrawing::StartDrawing(int slot, bool framed) {
  const DisplayModeTable& g = modes_;
  // The slot must lie within both the known modes and the table's columns. Should Fail return,
  // slot 0 keeps the indexing below in range.
  if (slot < 0 || slot > g.LastDisplayMode || slot >= kDisplaySlots) {
    errors_.Fail(err::kSubscriptOutOfRange);
    slot = 0;
  }
  GraphicsMode mode{g.DisplayModeInfo[0][slot], g.DisplayModeInfo[1][slot],
                    g.DisplayModeInfo[2][slot], g.DisplayModeInfo[3][slot] == 2 ? 2 : 16,
                    g.DisplayModeInfo[4][slot], ""};
  errors_.Step([&] { return console_.EnterGraphics(mode.number) ? 0 : err::kIllegalFunctionCall; });
  surface.Start(mode, framed, data_.set);
}

bool FieldDrawing::DrawNumberedSet(FieldReader& file, const std::string& numberText) {
  FieldSet& set = data_.set;
  surface.dotGrid = console_.display().SymbolDots();
  surface.BeginSet(numberText);
  // Finish runs only when ReadSet was not cancelled, and it is given the range held by data_, not
  // one taken from this set alone.
  return surface.ReadSet(file, data_.SetFileName(numberText, 2), set) &&
         surface.Finish(set, data_.range);
}

void FieldDrawing::EndStep(int cursorRow, int cursorColumn) {
  try {
    // The key is asked for before the text screen is reset, so the picture and its message stay up
    // until then.
    KeyResult key;
    keys_.GetKey(key);
    ResetTextScreen(console_, out_);
    windows_.Restore();
  } catch (const DrawingFailure&) {
    // Nothing is left to report a failure on; the text screen comes back regardless.
    console_.LeaveGraphics();
  }
  console_.text().MoveCursor(cursorRow, cursorColumn);
  console_.text().ShowCursor(false);
  errors_.EndDrawing();
  state_.EnableHelp(true);
}

std::string FieldDrawing::LostPicturesText() const {
  if (picturesLost == 0) return "";
  // NumberToText puts a space before the number. The first is cut off and the second separates the
  // words: 2 lost of 5 tried gives "2 of 5 pictures not saved".
  std::string text = NumberToText(static_cast<long long>(picturesLost)).substr(1) + " of" +
                     NumberToText(static_cast<long long>(picturesTried)) + " pictures not saved";
  if (pictureError != 0) text += std::string(": ") + std::strerror(pictureError);
  // The Warning box holds at most this much on its one line.
  constexpr std::size_t kWidest = 74;
  if (text.size() > kWidest) text.resize(kWidest);
  return text;
}

void FieldDrawing::DrawFields() {
  const DataFiles& d = data_;
  TextScreen& text = console_.text();
  const int cursorRow = text.cursorRow(), cursorColumn = text.cursorColumn();
  windows_.Save(1, 1, 80, 25);
  state_.EnableHelp(false);
  errors_.BeginDrawing();
  // Whatever leaves this function, the program must not stay in the drawing's state.
  struct Guard {
    FieldDrawing& d;
    ~Guard() {
      // Still active here means that EndStep did not run to its end, for instance because another
      // kind of exception passed through.
      if (d.errors_.drawingActive()) {
        d.console_.LeaveGraphics();
        d.errors_.EndDrawing();
        d.state_.EnableHelp(true);
      }
    }
  } guard{*this};

  int answer = 0;
  // Only a stored answer that converts to 0 gives a frame; text that is no 16-bit number draws
  // without one.
  const bool framed = ToInt16(TextValue(working_.WindowAnswer), answer) && answer == 0;
  surface.layout.framed = framed;
  failureNumber = failureLocation = 0;
  picturesTried = picturesLost = pictureError = 0;
  FieldReader file(errors_, sys_);
  // Esc and a request to end stay live inside a long file, not only between rows.
  file.SetInterrupt([this] {
    KeyResult key;
    keys_.PollKey(key);
    return key.code == chr::kEsc;
  });
  GraphicsScreen& gs = console_.graphics();
  try {
    int slot = 0;
    if (!ToInt16(TextValue(working_.DisplayChoice), slot)) errors_.Fail(err::kOverflow);
    StartDrawing(slot, framed);
    bool cancelled = false;
    for (int n = d.FirstNumber; n <= d.LastNumber && !cancelled; ++n) {
      const std::string numberText = FormatNumber(n, 3);
      cancelled = !DrawNumberedSet(file, numberText);
      // Leaving here keeps a half-drawn set from being saved as a picture.
      if (cancelled) break;
      if (!pictureFolder.empty()) {
        ++picturesTried;
        int error = 0;
        if (!WritePng(gs,
                      pictureFolder + "/" + data_.files().FileBaseName + "_" + numberText + ".png",
                      &error)) {
          // Every loss is counted, but only the first one's error is kept for the report.
          if (picturesLost++ == 0) pictureError = error;
        }
      }
      console_.Flush();
      sys_.Sleep(kStepPause);
    }
    if (framed) {
      surface.ClearStrip();
      gs.WriteText(1, 2, cancelled ? "Cancelled !" : "Field was drawn !             ");
    }
  } catch (const DrawingFailure& failure) {
    failureNumber = failure.number;
    failureLocation = failure.location;
    file.Release();
    keys_.Beep();
    if (framed) {
      surface.ClearStrip();
      gs.WriteText(1, 2,
                   "There was error" + NumberToText(static_cast<long long>(failure.number)) +
                       " at address" + NumberToText(static_cast<long long>(failure.location)) +
                       " while drawing !");
    }
  }
  EndStep(cursorRow, cursorColumn);
}

}  // namespace olma
