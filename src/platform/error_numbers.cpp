/*
 * Translates operating-system errno values into the program's own run-time error numbers, grouping
 * several causes under one number where the program makes no distinction.
 */
#include "platform/error_numbers.h"

#include <cerrno>

namespace olma::err {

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
    // Unlisted values, 0 included, become a device error, so calling this without a real failure
    // still reports one.
    default:
      return kDeviceIo;
  }
}

}  // namespace olma::err
