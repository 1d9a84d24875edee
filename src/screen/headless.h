#pragma once
// Devices without a terminal, for tests and soak runs: a display that records what it was asked
// to show, and a keyboard fed from a script that fails loudly when the script runs dry.

#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/devices.h"

namespace olma {

class HeadlessDisplay : public Display {
 public:
  // Offers the listed graphics modes (all five by default).
  HeadlessDisplay();
  explicit HeadlessDisplay(std::set<int> modes) : modes_(std::move(modes)) {}

  void ShowText(const TextScreen& screen) override;
  void ShowGraphics(const GraphicsScreen& screen) override;
  void LeaveGraphics() override { ++graphicsLeft; }
  bool CanShowMode(int mode) const override { return modes_.count(mode) != 0; }
  DotGrid SymbolDots() const override { return dotGrid; }
  void Beep() override { ++beeps; }
  void BeginChild() override {
    ++childrenBegun;
    inChild = true;
  }
  void EndChild() override {
    ++childrenEnded;
    inChild = false;
  }

  // Every text frame shown, oldest first (only the last `keepFrames` are kept).
  std::deque<TextScreen> textFrames;
  std::size_t keepFrames = 64;
  std::size_t textFramesShown = 0;
  // The last graphics screen shown, and how many graphics frames were shown.
  GraphicsScreen lastGraphics;
  std::size_t graphicsFramesShown = 0;
  int graphicsLeft = 0;
  // The dot grid it claims to show pictures in (none: it shows pixels).
  DotGrid dotGrid;
  int beeps = 0;
  int childrenBegun = 0;
  int childrenEnded = 0;
  bool inChild = false;

 private:
  std::set<int> modes_;
};

// Thrown when the program waits for a key that the script does not have: a test that would
// otherwise hang fails instead.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted()
      : std::runtime_error("the key script ran dry while the program waited for a key") {}
};

class ScriptKeyboard : public Keyboard {
 public:
  // Keys for waits that block or have a time limit. A poll (zero timeout) does not take them.
  ScriptKeyboard& Type(Key key);
  ScriptKeyboard& Type(const std::vector<Key>& keys);
  // Ordinary characters, each one key.
  ScriptKeyboard& Text(const std::string& text);
  // A key that is already waiting, so the next poll takes it as well.
  ScriptKeyboard& TypeAhead(Key key);
  // One time limit runs out: the next wait with a time limit returns no key.
  ScriptKeyboard& Tick(int count = 1);

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override;
  void EnableMouse(bool on) override { mouseEnabled = on; }

  bool empty() const { return script_.empty(); }
  std::size_t remaining() const { return script_.size(); }
  int reads = 0;
  int timedReads = 0;
  bool mouseEnabled = false;

 private:
  struct Entry {
    enum Kind { kKey, kTick } kind;
    Key key;
    bool ahead;
  };
  std::deque<Entry> script_;
};

}  // namespace olma
