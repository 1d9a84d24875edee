/*
 * Merges the console's keys and mouse reports into one stream of KeyResults and filters it for
 * help and hot keys. Next is the common source: it hands out queued keys first, then reads the
 * console, and gives mouse events to Deliver, which refills the queue. GetKey and TryGetKey pass
 * what they receive through Handle, which records hot keys in the shared ToolkitState, and return
 * the abort code found there.
 */
#include "ui/keys.h"

#include "screen/console.h"
#include "ui/mouse_event.h"
#include "ui/toolkit_state.h"

namespace olma {

KeyResult KeyResult::From(const std::optional<Key>& key) {
  KeyResult result;
  if (key) {
    result.code = key->code;
    // scan stays 0 for a plain key; Handle relies on that to tell it from a possible hot key.
    result.scan = key->extended() ? key->scan : 0;
  }
  return result;
}

// The innermost scope alone decides: when it returns no keys, the outer ones are not asked.
// Without a scope, a press stands for Enter.
void Keys::Deliver(const MouseEvent& event) {
  std::vector<KeyResult> keys;
  if (!mouseScopes_.empty()) {
    keys = mouseScopes_.back()(event);
  } else if (event.press()) {
    keys = {KeyResult{chr::kEnter, 0}};
  }
  pending_.insert(pending_.end(), keys.begin(), keys.end());
}

namespace {

// A mouse report of the console as the toolkit's waits read it; other buttons than the left one
// press nothing.
std::optional<MouseEvent> EventOf(const Mouse& m) {
  MouseEvent event;
  event.column = m.column;
  event.row = m.row;
  switch (m.action) {
    case MouseAction::kPress:
    case MouseAction::kRelease:
      if (m.button != mouse::kLeft) return std::nullopt;
      event.kind =
          m.action == MouseAction::kPress ? MouseEvent::Kind::kPress : MouseEvent::Kind::kRelease;
      return event;
    case MouseAction::kMotion:
      event.kind = MouseEvent::Kind::kMotion;
      event.held = m.button == mouse::kLeft;
      return event;
    case MouseAction::kWheelUp:
      event.kind = MouseEvent::Kind::kWheelUp;
      return event;
    case MouseAction::kWheelDown:
      event.kind = MouseEvent::Kind::kWheelDown;
      return event;
    case MouseAction::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace

KeyResult Keys::Next(std::optional<std::chrono::milliseconds> limit) {
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    if (!pending_.empty()) {
      const KeyResult key = pending_.front();
      pending_.pop_front();
      return key;
    }
    // A mouse event that stands for no key (a motion, a press beside everything) does not end a
    // timed wait early: the wait goes on for the time that is left.
    std::optional<std::chrono::milliseconds> left = limit;
    // A limit of 0 is a poll and must skip this check, since 0 ms waited already reaches it and
    // the console would not be read. With 500 ms, a motion after 200 ms leaves 300.
    if (limit && limit->count() > 0) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (waited >= *limit) return {};
      left = *limit - waited;
    }
    const std::optional<Key> key = console_.ReadKey(left);
    if (!key || !key->isMouse()) return KeyResult::From(key);
    if (auto event = EventOf(key->mouse)) Deliver(*event);
  }
}

// Bypasses Handle, so F1 opens no help here and hot keys are not recorded.
void Keys::PollKey(KeyResult& key) {
  key = Next(std::chrono::milliseconds(0));
}

// True when the wait is over and the key goes to the caller. After help the wait goes on, unless a
// hot key is pending.
bool Keys::Handle(KeyResult& key) {
  if (key.scan == scan::kF1 && state_.helpEnabled() && state_.abortCode() != Abort::kCancelled) {
    if (help_) help_();
    return state_.hotKeyPending();
  }
  state_.ClearAbort();
  if (key.scan == 0) return true;
  const std::string& menuKeys = state_.menuHotKeys();
  for (std::size_t i = 0; i < menuKeys.size(); ++i) {
    // Each byte of the string is a scan code and its position gives the number, from 1: a match on
    // the second byte raises menu 2. A code in both strings counts as a menu key.
    if (static_cast<unsigned char>(menuKeys[i]) == key.scan) {
      state_.RaiseHotMenu(static_cast<int>(i) + 1);
      return true;
    }
  }
  const std::string& commandKeys = state_.commandHotKeys();
  for (std::size_t i = 0; i < commandKeys.size(); ++i) {
    if (static_cast<unsigned char>(commandKeys[i]) == key.scan) {
      state_.RaiseHotCommand(static_cast<int>(i) + 1);
      return true;
    }
  }
  return true;
}

Abort Keys::GetKey(KeyResult& key) {
  while (true) {
    state_.ForgetPendingKeys();
    key = {};
    while (key.none()) key = Next(std::nullopt);
    if (Handle(key)) return state_.abortCode();
  }
}

Abort Keys::TryGetKey(KeyResult& key, std::chrono::milliseconds limit) {
  while (true) {
    state_.ForgetPendingKeys();
    key = Next(limit);
    // On a timeout Handle has not run, so the abort code is returned as it stands.
    if (key.none()) return state_.abortCode();
    if (Handle(key)) return state_.abortCode();
    // After help the wait starts again, now only as a poll.
    limit = std::chrono::milliseconds(0);
  }
}

void Keys::Beep() {
  console_.Beep();
}

}  // namespace olma
