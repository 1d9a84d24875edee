#pragma once
// Run-time error numbers shown on the error line, and how operating-system failures map to them.

namespace olma::err {
constexpr int kNone = 0;
constexpr int kBadWindowLevel = 2;
constexpr int kIllegalFunctionCall = 5;
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDivisionByZero = 11;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kTooManyFiles = 67;
constexpr int kWriteProtected = 70;
constexpr int kDiskNotReady = 71;
constexpr int kMediaError = 72;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;

// The error number for an errno value (never 0).
int FromErrno(int errnum);
// What a run-time error number stands for ("disk full"); empty for a number the program's own
// operations never meet.
const char* Meaning(int number);
}  // namespace olma::err
