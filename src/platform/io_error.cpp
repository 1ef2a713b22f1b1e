#include "platform/io_error.h"

#include <cerrno>

namespace ostrovane {

EInOutError::EInOutError(int code) : Exception(IOErrorMessage(code)), ErrorCode(code) {}

std::string IOErrorMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

namespace {

int TranslatedCode(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EILSEQ: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    default: return 0;
  }
}

}  // namespace

EInOutError IOErrorFromErrno(int error) {
  if (int code = TranslatedCode(error)) return EInOutError(code);
  return EInOutError(error, "I/O error " + std::to_string(error));
}

}  // namespace ostrovane
