#pragma once
// Checking the data files of a range for the writer of an algorithm program: the sets are read
// by the drawing's own reading rules, and every set that would not draw is explained by the
// file, line and column where the reading went wrong and what was expected there.

#include <iosfwd>

namespace olma {

class System;
struct FileNames;

// Reads the sets begin..end with exactly the drawing's rules and prints, for every set that
// fails, one line "<file>:<line>:<column>: <what was expected there>" (a file that is missing
// has no line and column), then a one-line summary. Returns 0 when every set would draw, 1
// otherwise.
int CheckSets(int begin, int end, const FileNames& files, System& sys, std::ostream& out);

}  // namespace olma
