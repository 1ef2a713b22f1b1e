// What the walk found wrong with a file: a note per anomaly, with the node
// it belongs to (or the file), the offset, a kind and a plain sentence.
// Facts are what the bytes say; hints are inferences about how a file came
// to be so, and are kept apart from the facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrovane {

using NodeId = std::uint32_t;

enum class TNoteKind : std::uint8_t {
  ListEnd,           // a list's chunks end before or after its declared end
  PastList,          // a chunk's data reach past the end of its list
  PastForm,          // ... past the end of the form
  PastFile,          // ... past the end of the file
  NoRoomForHeader,   // fewer than 8 bytes left in a container, read as a header all the same
  FileEndsInHeader,  // the file ends inside a chunk header or list type
  FormShort,         // the form declares more bytes than the file holds
  TrailingData,      // bytes after the form were not walked
  UnknownLength,     // a size that streaming writers use for "length unknown"
  NegativeSize,      // a size of 2 GiB or more, negative as a signed size
  ListTooSmall,      // a list size below 4, too small for its type
  ZeroSizeForm,      // a form size of 0
  Unprintable,       // an identifier with bytes that are not printable
  MissingPadByte,    // the bytes one before read as an identifier
};

// The kind as a word, for machine-readable output.
const char* NoteKindName(TNoteKind kind);

struct TNote {
  NodeId Node;          // kNoNode for the file as a whole
  std::int64_t Offset;  // in the file
  TNoteKind Kind;
  bool Hint;
  std::string Text;  // one line, UTF-8, display-safe
};

// Notes of one walk. A hostile file can hold an anomaly every few bytes:
// the first kKept are kept, the rest only counted.
class TWalkNotes {
 public:
  static constexpr std::size_t kKept = 4096;

  void Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text);
  // Adds to the text of the node's last kept note of that kind, where a
  // later finding completes the same fact; false if there is none.
  bool Extend(NodeId node, TNoteKind kind, std::string_view more);
  // Whether a note would still be kept: callers skip building its text otherwise.
  bool Full() const { return Notes.size() >= kKept; }
  void CountDropped() { ++Dropped; }
  // In the order of their offsets, as a reader goes through the file; notes
  // at one offset keep the order the walk gave them.
  void SortByOffset();
  void Clear();

  // Where a read ended the walk, and its message: set by the Open command.
  struct TStop {
    std::int64_t Offset;
    std::string Message;
  };
  void SetStop(std::int64_t offset, std::string message) { Stop = TStop{offset, std::move(message)}; }
  const std::optional<TStop>& Stopped() const { return Stop; }

  const std::vector<TNote>& List() const { return Notes; }
  std::size_t Count() const { return Notes.size() + Dropped; }
  std::size_t DroppedCount() const { return Dropped; }
  bool Empty() const { return Count() == 0; }

 private:
  std::vector<TNote> Notes;
  std::size_t Dropped = 0;
  std::optional<TStop> Stop;
};

}  // namespace ostrovane
