#include "ui/keys.h"

#include "app/program.h"

namespace olma {

void Keys::PollKey(KeyResult& key) {
  key = {};
  if (auto k = p_.console.ReadKey(std::chrono::milliseconds(0))) {
    key.code = k->code;
    key.scan = k->extended() ? k->scan : 0;
  }
}

bool Keys::Handle(KeyResult& key) {
  Globals& g = p_.g;
  if (key.scan == scan::kF1 && g.HelpEnabled == 1 && g.AbortCode != 10) {
    p_.help.HelpViewer();
    return g.AbortCode == 1;
  }
  g.AbortCode = 0;
  if (key.scan == 0) return true;
  for (std::size_t i = 0; i < g.MenuAltScanCodes.size(); ++i) {
    if (static_cast<unsigned char>(g.MenuAltScanCodes[i]) == key.scan) {
      g.AbortCode = 1;
      g.PendingMenu = static_cast<int>(i) + 1;
      return true;
    }
  }
  for (std::size_t i = 0; i < g.CommandScanCodes.size(); ++i) {
    if (static_cast<unsigned char>(g.CommandScanCodes[i]) == key.scan) {
      g.AbortCode = 1;
      g.PendingCommand = static_cast<int>(i) + 1;
      return true;
    }
  }
  return true;
}

void Keys::GetKey(KeyResult& key) {
  while (true) {
    p_.g.PendingMenu = 0;
    p_.g.PendingCommand = 0;
    key = {};
    while (key.none()) {
      auto k = p_.console.ReadKey(std::nullopt);
      if (k) {
        key.code = k->code;
        key.scan = k->extended() ? k->scan : 0;
      }
    }
    if (Handle(key)) return;
  }
}

void Keys::TryGetKey(KeyResult& key, std::chrono::milliseconds limit) {
  while (true) {
    p_.g.PendingMenu = 0;
    p_.g.PendingCommand = 0;
    key = {};
    if (auto k = p_.console.ReadKey(limit)) {
      key.code = k->code;
      key.scan = k->extended() ? k->scan : 0;
    }
    if (key.none()) return;
    if (Handle(key)) return;
    // After help the wait starts again, now only as a poll.
    limit = std::chrono::milliseconds(0);
  }
}

void Keys::Beep() {
  p_.console.Beep();
}

}  // namespace olma
