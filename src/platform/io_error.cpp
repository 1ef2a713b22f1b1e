#include "platform/io_error.h"

#include <cerrno>

namespace ostrovane {

EInOutError::EInOutError(int code) : Exception(IOErrorMessage(code)), ErrorCode(code) {}

std::string IOErrorMessage(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

namespace {

int TranslatedCode(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EILSEQ: return kInvalidFilename;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kFileAccessDenied;
    default: return 0;
  }
}

}  // namespace

EInOutError IOErrorFromErrno(int error) {
  if (int code = TranslatedCode(error)) return EInOutError(code);
  return EInOutError(error, "I/O error " + std::to_string(error));
}

}  // namespace ostrovane
