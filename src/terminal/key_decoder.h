#pragma once
// Turns the bytes a terminal sends into PC keys. Pure: fed bytes and the time they arrived, it
// yields keys; the only use of time is telling a lone ESC from the start of a sequence or Alt+key,
// and giving up on a reply that never ends. Terminal replies (device attributes, kitty and
// XTSMGRAPHICS answers, mode and cursor reports, DCS, OSC, APC and PM strings) are recognised
// whenever they arrive: they never become keys and are handed out whole instead. Mouse reports
// (the SGR encoding, CSI < b ; x ; y M or m, and the older CSI M with three bytes) become mouse
// events in the screen's own cells; a report outside the screen as shown yields nothing.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "screen/key.h"
#include "terminal/screen_fit.h"

namespace olma {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // An ESC followed by nothing for this long is the Esc key; Alt+letter arrives within it.
  static constexpr std::chrono::milliseconds kEscTimeout{30};
  // A reply that has begun (ESC [; ESC P, ESC ], ESC _ or ESC ^ with the byte after them, since
  // alone they are Alt with a key) may arrive in pieces over a slow link: it is waited for this
  // long after its last byte, then dropped.
  static constexpr std::chrono::milliseconds kReplyTimeout{1000};
  // Longer replies are still read to their end, but not handed out.
  static constexpr std::size_t kLongestReply = 4096;

  // Adds bytes that arrived at `now`.
  void Feed(std::string_view bytes, Clock::time_point now);
  // The next key, if one is complete at `now`.
  std::optional<Key> Next(Clock::time_point now);
  // How long until the bytes held back are decided by the time limit; nullopt when none are.
  std::optional<std::chrono::milliseconds> TimeLeft(Clock::time_point now) const;
  // The next terminal reply, as its bytes from ESC to the end, oldest first.
  std::optional<std::string> TakeReply();
  // A cursor position report was asked for. CSI 1 ; m R with m from 2 to 16 is Shift, Alt or
  // Ctrl with F3 in xterm; it is taken as a report only while one is expected. Every other
  // row and column is always a report, since no key sends it.
  void ExpectCursorReport() { ++expectedReports_; }
  // Where the screen stands in the terminal: its top-left cell is at terminal row `row` + 1,
  // column `column` + 1. Mouse events are placed by the origin in force when they are taken.
  void SetScreenOrigin(int row, int column) {
    originRow_ = row;
    originColumn_ = column;
  }
  // The rows and columns shown from the origin on, in a terminal smaller than the screen.
  void SetScreenFit(const ScreenFit& fit) { fit_ = fit; }

 private:
  // Decodes what it can; `expired` decides an unfinished start (lone ESC, partial sequence).
  void Decode(bool expired);
  // Length of the key at the front of `in`, 0 when it needs more bytes.
  std::size_t DecodeOne(std::string_view in, bool expired);
  std::size_t DecodeEscape(std::string_view in, bool expired);
  std::size_t DecodeCsi(std::string_view in, std::size_t start);
  std::size_t DecodeSs3(std::string_view in);
  std::size_t DecodeUtf8(std::string_view in, bool expired);
  // The older mouse encoding: CSI M and three bytes of 32 + the value.
  std::size_t DecodeX10Mouse(std::string_view in);
  // A report's button byte (without the older encoding's 32), its terminal cell and whether it
  // is a release (the SGR encoding's m).
  void EmitMouse(int buttons, int column, int row, bool release, bool sgr);
  // Within a DCS, OSC, APC or PM string: takes its bytes up to and with its end.
  std::size_t ConsumeString(std::string_view in, bool expired);
  void Emit(Key key) { keys_.push_back(Decoded{key, 0, 0}); }
  void Reply(std::string_view bytes);
  void Keep(std::string_view bytes);
  // How long the bytes held back wait for the rest before they are decided.
  std::chrono::milliseconds HoldLimit() const;

  // A key, or a mouse event with its cell in the terminal (the key's own cell is set when it
  // is taken).
  struct Decoded {
    Key key;
    int column, row;
  };

  std::string pending_;
  std::deque<Decoded> keys_;
  std::deque<std::string> replies_;
  bool inString_ = false;
  std::string string_;  // the string's bytes so far
  int expectedReports_ = 0;
  int originRow_ = 0;
  int originColumn_ = 0;
  ScreenFit fit_;
  Clock::time_point lastByte_{};
};

}  // namespace olma
