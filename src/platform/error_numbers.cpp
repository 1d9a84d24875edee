/*
 * Two switches translate failures: one folds errno values into the smaller set of run-time error
 * numbers, the other turns such a number into words.
 */
#include "platform/error_numbers.h"

#include <cerrno>

namespace olma::err {

// Several errno values share one number, so the exact cause cannot be got back from the result:
// ENOSPC and EDQUOT both give 61.
int FromErrno(int e) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
      return kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kPathFileAccess;
    case ENOMEM:
    case E2BIG:
      return kOutOfMemory;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENXIO:
    case ENODEV:
    case EAGAIN:
      return kDiskNotReady;
    case EIO:
      return kDeviceIo;
    case ENOEXEC:
    case EINVAL:
      return kIllegalFunctionCall;
    // Whatever has no case of its own, 0 included, counts as a device error, so the result is
    // never kNone.
    default:
      return kDeviceIo;
  }
}

const char* Meaning(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "illegal function call";
    case kOverflow:
      return "overflow";
    case kOutOfMemory:
      return "out of memory";
    case kSubscriptOutOfRange:
      return "subscript out of range";
    case kDivisionByZero:
      return "division by zero";
    case kFileNotFound:
      return "file not found";
    case kDeviceIo:
      return "device input/output error";
    case kDiskFull:
      return "disk full";
    case kInputPastEnd:
      return "input past end";
    case kTooManyFiles:
      return "too many files";
    case kWriteProtected:
      return "disk write protected";
    case kDiskNotReady:
      return "disk not ready";
    case kMediaError:
      return "disk media error";
    case kPathFileAccess:
      return "path or file access error";
    case kPathNotFound:
      return "path not found";
    default:
      // kNone and kBadWindowLevel end here too. The result is an empty string, not null, so it can
      // be printed as it is.
      return "";
  }
}

}  // namespace olma::err
