// Errors of the runtime layer: the exception base, the silent abort and the I/O error.
#pragma once

#include <exception>
#include <string>

namespace ostrovane {

// Base of every exception that the error box reports by its message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// What a command that ran out of memory says, after the program's name or
// in the error box: std::bad_alloc is caught where each command ends.
inline constexpr const char* kNotEnoughMemory = "Not enough memory to finish the command";

// Dropped where handlers are dispatched, without any box.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// A failed file operation, with the runtime's code and its message.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code);
  EInOutError(int code, std::string message) : Exception(std::move(message)), ErrorCode(code) {}
  int ErrorCode;
};

// The runtime's own codes, as its message table knows them.
constexpr int kFileNotFound = 2;
constexpr int kInvalidFilename = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kFileAccessDenied = 5;
constexpr int kReadBeyondEndOfFile = 100;
constexpr int kDiskFull = 101;
constexpr int kFileNotOpen = 103;  // no message of its own in the table
constexpr int kInvalidNumericInput = 106;

// The message that the runtime gives for an I/O error code.
std::string IOErrorMessage(int code);

// Linux reports errno values; the runtime's table speaks of its own codes.
// Translate where the meaning matches; any other errno keeps its number and
// always reads "I/O error N", even where N happens to be a code of the table
// (EIO is 5, which is not "File access denied").
EInOutError IOErrorFromErrno(int error);

}  // namespace ostrovane
