#pragma once
// What a terminal's compiled terminfo entry says about 24-bit colour: read by a small reader
// of its own (one file at start-up), which takes every broken file as saying nothing.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/environment.h"

namespace olma {

// Whether a compiled entry (legacy or 32-bit number format) announces 24-bit colour: the
// extended RGB capability (boolean, number or string) or Tc, or a number of colours of 2^24 or
// more. False for anything that is not a whole, well-formed entry.
bool TerminfoSaysDirectColour(std::string_view entry);

// Where the entry for `term` lies, searched as the terminfo library does: $TERMINFO,
// ~/.terminfo, the folders of $TERMINFO_DIRS, then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo; in each the first letter's folder or its hexadecimal code's.
std::optional<std::string> FindTerminfoEntry(const std::string& term, const GetEnv& env);

// Both: whether the entry for the environment's TERM announces 24-bit colour.
bool TerminfoDirectColour(const GetEnv& env);

}  // namespace olma
