/*
 * Keeps copies of the frames it is shown, and answers key reads from one queue that the script
 * calls append to and Read consumes strictly from the front.
 */
#include "screen/headless.h"

namespace olma {

HeadlessDisplay::HeadlessDisplay() {
  for (const auto& m : KnownGraphicsModes()) modes_.insert(m.number);
}

void HeadlessDisplay::ShowText(const TextScreen& screen) {
  ++textFramesShown;
  textFrames.push_back(screen);
  while (textFrames.size() > keepFrames) textFrames.pop_front();
}

void HeadlessDisplay::ShowGraphics(const GraphicsScreen& screen) {
  ++graphicsFramesShown;
  lastGraphics = screen;
}

ScriptKeyboard& ScriptKeyboard::Type(Key key) {
  script_.push_back({Entry::kKey, key, false});
  return *this;
}

ScriptKeyboard& ScriptKeyboard::Type(const std::vector<Key>& keys) {
  for (Key k : keys) Type(k);
  return *this;
}

ScriptKeyboard& ScriptKeyboard::Text(const std::string& text) {
  for (unsigned char c : text) Type(Key::Char(c));
  return *this;
}

ScriptKeyboard& ScriptKeyboard::TypeAhead(Key key) {
  script_.push_back({Entry::kKey, key, true});
  return *this;
}

ScriptKeyboard& ScriptKeyboard::Tick(int count) {
  for (int i = 0; i < count; ++i) script_.push_back({Entry::kTick, Key{}, false});
  return *this;
}

std::optional<Key> ScriptKeyboard::Read(std::optional<std::chrono::milliseconds> timeout) {
  ++reads;
  if (timeout && timeout->count() == 0) {
    // Only the front entry counts: a type-ahead key queued behind a plain key or a tick stays
    // hidden from polls until a longer wait removes what precedes it.
    if (!script_.empty() && script_.front().kind == Entry::kKey && script_.front().ahead) {
      Key k = script_.front().key;
      script_.pop_front();
      return k;
    }
    return std::nullopt;
  }
  if (timeout) ++timedReads;
  while (true) {
    // Polls have returned by now, so an empty script throws only for waits that block or have a
    // time limit.
    if (script_.empty()) throw ScriptExhausted();
    Entry e = script_.front();
    script_.pop_front();
    if (e.kind == Entry::kKey) return e.key;
    // Without a time limit a tick is dropped and the loop goes on: after Tick(2).Type(k), one
    // blocking read removes three entries and returns k.
    if (timeout) return std::nullopt;
  }
}

}  // namespace olma
