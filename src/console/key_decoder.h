#pragma once
// Turns the bytes a terminal sends into PC keys. Pure: fed bytes and the time they arrived, it
// yields keys; the only use of time is telling a lone ESC from the start of a sequence or Alt+key.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"

namespace olma {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // An ESC followed by nothing for this long is the Esc key; Alt+letter arrives within it.
  static constexpr std::chrono::milliseconds kEscTimeout{30};

  // Adds bytes that arrived at `now`.
  void Feed(std::string_view bytes, Clock::time_point now);
  // The next key, if one is complete at `now`.
  std::optional<Key> Next(Clock::time_point now);
  // How long until the bytes held back are decided by the time limit; nullopt when none are.
  std::optional<std::chrono::milliseconds> TimeLeft(Clock::time_point now) const;

 private:
  // Decodes what it can; `expired` decides an unfinished start (lone ESC, partial sequence).
  void Decode(bool expired);
  // Length of the key at the front of `in`, 0 when it needs more bytes.
  std::size_t DecodeOne(std::string_view in, bool expired);
  std::size_t DecodeEscape(std::string_view in, bool expired);
  std::size_t DecodeCsi(std::string_view in, std::size_t start);
  std::size_t DecodeSs3(std::string_view in);
  std::size_t DecodeUtf8(std::string_view in, bool expired);
  void Emit(Key key) { keys_.push_back(key); }

  std::string pending_;
  std::deque<Key> keys_;
  Clock::time_point lastByte_{};
};

}  // namespace olma
