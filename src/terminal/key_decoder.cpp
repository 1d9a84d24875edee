#include "terminal/key_decoder.h"

#include <vector>

#include "screen/cp437.h"
#include "screen/text_screen.h"

namespace olma {

namespace {

// Scan codes of one key with each modifier, as the PC keyboard reports them.
struct KeyScans {
  int plain, shift, ctrl, alt;
};

constexpr KeyScans kUpKey{72, 72, 141, 152};
constexpr KeyScans kDownKey{80, 80, 145, 160};
constexpr KeyScans kLeftKey{75, 75, 115, 155};
constexpr KeyScans kRightKey{77, 77, 116, 157};
constexpr KeyScans kHomeKey{71, 71, 119, 151};
constexpr KeyScans kEndKey{79, 79, 117, 159};
constexpr KeyScans kPgUpKey{73, 73, 132, 153};
constexpr KeyScans kPgDnKey{81, 81, 118, 161};
constexpr KeyScans kInsKey{82, 82, 146, 162};
constexpr KeyScans kDelKey{83, 83, 147, 163};
constexpr KeyScans kFunctionKeys[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140}};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Key WithModifier(const KeyScans& k, int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return Key::Extended(k.ctrl);
  if (bits & (2 | 8)) return Key::Extended(k.alt);
  if (bits & 1) return Key::Extended(k.shift);
  return Key::Extended(k.plain);
}

// Keys of the CSI n ~ family (VT220, xterm, rxvt, the Linux console).
const KeyScans* TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return &kHomeKey;
    case 2:
      return &kInsKey;
    case 3:
      return &kDelKey;
    case 4:
    case 8:
      return &kEndKey;
    case 5:
      return &kPgUpKey;
    case 6:
      return &kPgDnKey;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return &kFunctionKeys[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return &kFunctionKeys[n - 12];
    case 23:
    case 24:
      return &kFunctionKeys[n - 13];
    default:
      return nullptr;
  }
}

// Keys named by the final byte of CSI 1;m X and SS3 X.
const KeyScans* LetterKey(char final) {
  switch (final) {
    case 'A':
      return &kUpKey;
    case 'B':
      return &kDownKey;
    case 'C':
      return &kRightKey;
    case 'D':
      return &kLeftKey;
    case 'H':
      return &kHomeKey;
    case 'F':
      return &kEndKey;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return &kFunctionKeys[final - 'P'];
    default:
      return nullptr;
  }
}

// rxvt's lower-case arrows: shifted after CSI, with Ctrl after SS3.
const KeyScans* RxvtArrow(char final) {
  switch (final) {
    case 'a':
      return &kUpKey;
    case 'b':
      return &kDownKey;
    case 'c':
      return &kRightKey;
    case 'd':
      return &kLeftKey;
    default:
      return nullptr;
  }
}

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> params;
  int value = -1;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 100000) value = 100000;
    } else if (ch == ';') {
      params.push_back(value);
      value = -1;
    }
  }
  params.push_back(value);
  return params;
}

int Param(const std::vector<int>& params, std::size_t i, int fallback) {
  return i < params.size() && params[i] >= 0 ? params[i] : fallback;
}

// Scan codes of Alt with the digit row.
int AltDigitScan(char ch) {
  if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  // Bytes held back from an earlier read whose time ran out are decided on their own first.
  if (!pending_.empty() && now - lastByte_ >= HoldLimit()) Decode(true);
  // A string whose end never came is given up; what follows is read afresh.
  if (inString_ && now - lastByte_ >= kReplyTimeout) {
    inString_ = false;
    string_.clear();
  }
  pending_.append(bytes);
  lastByte_ = now;
  Decode(false);
}

std::optional<Key> KeyDecoder::Next(Clock::time_point now) {
  if (keys_.empty() && !pending_.empty() && now - lastByte_ >= HoldLimit()) Decode(true);
  while (!keys_.empty()) {
    Decoded next = keys_.front();
    keys_.pop_front();
    if (!next.key.isMouse()) return next.key;
    // A cell of the shown area is the screen's cell it shows (0 outside the area).
    const int column = fit_.ScreenColumn(next.column - originColumn_);
    const int row = fit_.ScreenRow(next.row - originRow_);
    if (column == 0 || row == 0) continue;
    next.key.mouse.column = static_cast<std::uint8_t>(column);
    next.key.mouse.row = static_cast<std::uint8_t>(row);
    return next.key;
  }
  return std::nullopt;
}

std::optional<std::chrono::milliseconds> KeyDecoder::TimeLeft(Clock::time_point now) const {
  if (pending_.empty()) return std::nullopt;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(lastByte_ + HoldLimit() - now);
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::optional<std::string> KeyDecoder::TakeReply() {
  if (replies_.empty()) return std::nullopt;
  std::string reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void KeyDecoder::Reply(std::string_view bytes) {
  if (bytes.size() <= kLongestReply) replies_.emplace_back(bytes);
}

std::chrono::milliseconds KeyDecoder::HoldLimit() const {
  // A lone ESC is a key after the short limit, and so are ESC P, ESC ], ESC _ and ESC ^ with
  // nothing after them (Alt with those keys); a CSI sequence that has begun is on its way.
  if (inString_) return kReplyTimeout;
  if (pending_.size() >= 2 && pending_[0] == 0x1b && pending_[1] == '[') return kReplyTimeout;
  return kEscTimeout;
}

void KeyDecoder::Decode(bool expired) {
  std::size_t used = 0;
  while (used < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(used);
    if (inString_) {
      const std::size_t n = ConsumeString(rest, expired);
      used += n;
      if (n == 0 && inString_) break;
      continue;
    }
    std::size_t n = DecodeOne(rest, expired);
    if (n == 0) break;
    used += n;
  }
  pending_.erase(0, used);
}

void KeyDecoder::Keep(std::string_view bytes) {
  // Only what fits is kept; the string is still read to its end, and then not handed out.
  if (string_.size() <= kLongestReply) string_.append(bytes.substr(0, kLongestReply + 1));
}

std::size_t KeyDecoder::ConsumeString(std::string_view in, bool expired) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char ch = in[i];
    if (ch == '\a') {
      Keep(in.substr(0, i));
      string_ += ch;
      Reply(string_);
      string_.clear();
      inString_ = false;
      return i + 1;
    }
    if (ch != 0x1b) continue;
    Keep(in.substr(0, i));
    if (i + 1 == in.size()) {
      // ESC at the end may begin the string terminator; when its time has run out, the string
      // is given up and the ESC read as a key.
      if (expired) {
        inString_ = false;
        string_.clear();
      }
      return i;
    }
    if (in[i + 1] == '\\') {
      string_ += "\x1b\\";
      Reply(string_);
      string_.clear();
      inString_ = false;
      return i + 2;
    }
    // Any other ESC breaks the string off: it is dropped and the ESC starts something new.
    string_.clear();
    inString_ = false;
    return i;
  }
  Keep(in);
  return in.size();
}

std::size_t KeyDecoder::DecodeOne(std::string_view in, bool expired) {
  const unsigned char b = static_cast<unsigned char>(in[0]);
  if (b == 0x1b) return DecodeEscape(in, expired);
  if (b >= 0x80) return DecodeUtf8(in, expired);
  switch (b) {
    case '\r':
    case '\n':
      Emit(Key::Char(chr::kEnter));
      break;
    case 0x7f:
    case 0x08:
      Emit(Key::Char(chr::kBackspace));
      break;
    case 0x00:
      break;  // Ctrl+Space: code 0 would read as an extended key
    default:
      Emit(Key::Char(b));
  }
  return 1;
}

std::size_t KeyDecoder::DecodeEscape(std::string_view in, bool expired) {
  if (in.size() == 1) {
    if (!expired) return 0;
    Emit(Key::Char(chr::kEsc));
    return 1;
  }
  const char second = in[1];
  // The strings terminals answer with: DCS (ESC P, which is also Alt+P: a string only when a
  // parameter, intermediate or final byte follows at once, as in a sixel image's ESC P q), OSC
  // (a number follows), APC and PM. Read as keys, a long one would cost a key wait per byte.
  if (second == 'P' || second == ']' || second == '_' || second == '^') {
    if (in.size() == 2 && !expired) return 0;
    const unsigned char third = in.size() > 2 ? static_cast<unsigned char>(in[2]) : 0;
    const bool opens =
        in.size() > 2 && (second == 'P'   ? third >= 0x20 && third <= 0x7e
                          : second == ']' ? (third >= '0' && third <= '9') || third == ';' ||
                                                third == 'l' || third == 'L'
                                          : true);
    if (opens) {
      inString_ = true;
      string_.assign(in.substr(0, 2));
      return 2;
    }
  }
  if (second == '[') {
    std::size_t n = DecodeCsi(in, 2);
    if (n == 0 && expired) return in.size();  // an unfinished sequence is dropped
    return n;
  }
  if (second == 'O') {
    if (in.size() == 2) {
      // ESC O on its own is Alt+O; a sequence would have come in the same read.
      if (!expired) return 0;
      Emit(Key::Extended(scan::kAltO));
      return 2;
    }
    std::size_t n = DecodeSs3(in);
    if (n == 0 && expired) return in.size();
    return n;
  }
  if (int scan = AltScanCode(second)) {
    Emit(Key::Extended(scan));
    return 2;
  }
  if (int scan = AltDigitScan(second)) {
    Emit(Key::Extended(scan));
    return 2;
  }
  // Esc followed at once by another key: both count.
  Emit(Key::Char(chr::kEsc));
  return 1;
}

std::size_t KeyDecoder::DecodeCsi(std::string_view in, std::size_t start) {
  constexpr std::size_t kLongest = 256;
  if (start < in.size() && in[start] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A .. E.
    if (in.size() < start + 2) return 0;
    char final = in[start + 1];
    if (final >= 'A' && final <= 'E') Emit(Key::Extended(kFunctionKeys[final - 'A'].plain));
    return start + 2;
  }
  if (start < in.size() && in[start] == 'M') return DecodeX10Mouse(in);
  std::size_t i = start;
  // A private marker (? > = <) begins a reply or report; it never begins a key.
  const bool privateMarker = start < in.size() && in[start] >= 0x3c && in[start] <= 0x3f;
  while (i < in.size()) {
    unsigned char ch = static_cast<unsigned char>(in[i]);
    // rxvt ends modified keys with $ (shift), which is otherwise an intermediate byte, as in the
    // mode reports CSI ? Ps ; Pm $ y and CSI Ps ; Pm $ y.
    if (ch == '$') {
      const bool intermediate =
          privateMarker || in.substr(start, i - start).find(';') != std::string_view::npos;
      if (!intermediate) break;
    }
    if (ch >= 0x40 && ch <= 0x7e) break;
    if (ch < 0x20 || ch > 0x7e) return i;  // broken off: drop what came so far, keep this byte
    if (i - start > kLongest) return i;
    ++i;
  }
  if (i == in.size()) return 0;
  const char final = in[i];
  const std::size_t length = i + 1;
  std::string_view body = in.substr(start, i - start);
  const std::string_view whole = in.substr(0, length);
  if (privateMarker && body[0] == '<' && (final == 'M' || final == 'm')) {
    const std::vector<int> params = Parameters(body.substr(1));
    if (params.size() == 3 && params[0] >= 0 && params[1] >= 1 && params[2] >= 1)
      EmitMouse(params[0], params[1], params[2], final == 'm', true);
    return length;
  }
  if (privateMarker) {
    // Device attributes (? > =, c), XTSMGRAPHICS (? S), mode reports (? $ y) and the extended
    // cursor report (? R) are handed out; mouse reports (<) and the rest are dropped.
    const bool reply =
        (final == 'c' && body[0] != '<') ||
        (body[0] == '?' && (final == 'S' || final == 'R' || final == 'y' || final == 'n'));
    if (reply) Reply(whole);
    return length;
  }
  for (char ch : body) {
    if (!((ch >= '0' && ch <= '9') || ch == ';' || ch == ':' || ch == '$')) return length;
  }
  if (final == 'y' && body.find('$') != std::string_view::npos) {
    Reply(whole);  // a mode report
    return length;
  }
  const std::vector<int> params = Parameters(body);
  if (final == 'R' && params.size() == 2) {
    // A cursor report unless it can be F3 with modifiers and none is expected.
    const int row = Param(params, 0, 1), column = Param(params, 1, 1);
    const bool f3 = row == 1 && column >= 2 && column <= 16;
    if (!f3 || expectedReports_ > 0) {
      if (expectedReports_ > 0) --expectedReports_;
      Reply(whole);
      return length;
    }
  }
  if (final == 't' || final == 'n') {
    Reply(whole);  // window and status reports
    return length;
  }
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    if (const KeyScans* k = TildeKey(Param(params, 0, 0))) {
      int modifier = Param(params, 1, 1);
      if (final == '^') modifier = 5;
      if (final == '$') modifier = 2;
      if (final == '@') modifier = 6;
      Emit(WithModifier(*k, modifier));
    }
    return length;
  }
  if (final == 'Z') {
    Emit(Key::Extended(scan::kShiftTab));
    return length;
  }
  if (body.empty() && (final == 'I' || final == 'O')) {
    Reply(whole);  // focus in and out, reported while a picture is shown through tmux
    return length;
  }
  if (const KeyScans* k = LetterKey(final)) {
    Emit(WithModifier(*k, Param(params, 1, 1)));
    return length;
  }
  if (const KeyScans* k = RxvtArrow(final)) {
    Emit(Key::Extended(k->shift));
    return length;
  }
  return length;  // unknown: dropped whole
}

std::size_t KeyDecoder::DecodeX10Mouse(std::string_view in) {
  constexpr std::size_t kLength = 6;  // ESC [ M b x y
  if (in.size() < kLength) return 0;
  const int buttons = static_cast<unsigned char>(in[3]) - 32;
  const int column = static_cast<unsigned char>(in[4]) - 32;
  const int row = static_cast<unsigned char>(in[5]) - 32;
  // Some terminals send a byte below 33 for a cell they cannot encode.
  if (buttons >= 0 && column >= 1 && row >= 1) EmitMouse(buttons, column, row, false, false);
  return kLength;
}

void KeyDecoder::EmitMouse(int buttons, int column, int row, bool release, bool sgr) {
  // The button byte: the button in the low two bits (3: none, or a release in the older
  // encoding), 4 Shift, 8 Alt, 16 Ctrl, 32 motion, 64 the wheel, 128 the buttons beyond 7.
  const int low = buttons & 3;
  const int modifiers = ((buttons & 4) ? mouse::kShift : 0) | ((buttons & 8) ? mouse::kAlt : 0) |
                        ((buttons & 16) ? mouse::kCtrl : 0);
  const bool motion = (buttons & 32) != 0;
  MouseAction action;
  int button = low == 3 ? mouse::kNoButton : low + 1;
  if (buttons & 128) return;  // back, forward and the like: nothing on the PC
  if (buttons & 64) {
    // Up and down only; the wheel has no release and does not move.
    if (low > 1 || release || motion) return;
    action = low == 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
    button = mouse::kNoButton;
  } else if (motion) {
    action = MouseAction::kMotion;
  } else if (release || (!sgr && low == 3)) {
    action = MouseAction::kRelease;
  } else if (low == 3) {
    return;  // a press of no button
  } else {
    action = MouseAction::kPress;
  }
  keys_.push_back(Decoded{Key::MouseEvent(action, button, 0, 0, modifiers), column, row});
}

std::size_t KeyDecoder::DecodeSs3(std::string_view in) {
  std::size_t i = 2;
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) ++i;
  if (i == in.size()) return 0;
  const char final = in[i];
  const std::size_t length = i + 1;
  const std::vector<int> params = Parameters(in.substr(2, i - 2));
  const int modifier = params.empty() ? 1 : Param(params, params.size() - 1, 1);
  if (const KeyScans* k = LetterKey(final)) {
    Emit(WithModifier(*k, modifier));
  } else if (const KeyScans* arrow = RxvtArrow(final)) {
    Emit(Key::Extended(arrow->ctrl));
  } else if (final == 'M') {
    Emit(Key::Char(chr::kEnter));
  } else if (final >= 'j' && final <= 'y') {
    // The keypad in application mode: * + , - . / and the digits.
    Emit(Key::Char("*+,-./0123456789"[final - 'j']));
  } else if (final == 'X') {
    Emit(Key::Char('='));
  } else if (length == 3 && !(final >= 0x40 && final <= 0x7e)) {
    // Not a sequence after all: Alt+O, then the byte on its own.
    Emit(Key::Extended(scan::kAltO));
    return 2;
  }
  return length;
}

std::size_t KeyDecoder::DecodeUtf8(std::string_view in, bool expired) {
  const cp437::Utf8Char ch = cp437::DecodeUtf8(in);
  switch (ch.status) {
    case cp437::Utf8Char::kIncomplete:
      // The rest of a character is on its way, unless its time has run out.
      return expired ? in.size() : 0;
    case cp437::Utf8Char::kBroken:
      return ch.length;  // dropped; the byte that broke it off is read afresh
    case cp437::Utf8Char::kComplete:
      break;
  }
  // A typed character is a key even in a form a file would not be allowed: the user meant one.
  if (auto code = cp437::FromUnicode(ch.cp); code && *code != 0) {
    Emit(Key::Char(*code));
  } else {
    Emit(Key::Extended(scan::kNotInCodePage));
  }
  return ch.length;
}

}  // namespace olma
