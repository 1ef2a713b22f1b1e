// What a node is and how it is named, apart from where it is kept: the
// tree and the streamed walk make the same labels from the same few facts.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace ostrovane {

enum class TNodeKind : std::uint8_t { Root, List, Plain };

// All four bytes in 0x20..0x7E, tested at once: the walk asks it of every
// chunk, and such an identifier is its own label text.
inline bool IsPrintableIdentifier(const unsigned char bytes[4]) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  constexpr std::uint32_t kHigh = 0x80808080u;
  const std::uint32_t belowSpace = (word - 0x20202020u) & ~word & kHigh;
  const std::uint32_t del = word ^ 0x7F7F7F7Fu;
  const std::uint32_t isDel = (del - 0x01010101u) & ~del & kHigh;
  return ((word & kHigh) | belowSpace | isDel) == 0;
}

// The longest label: "LIST:", four characters of three bytes, a 64-bit
// size, " bytes" and "  !ERROR!".
inline constexpr std::size_t kLabelCapacity = 64;

// The label's end from the space before its size: " 12 bytes", " 8 bytes  !ERROR!".
inline char* WriteSizeAndMark(TNodeKind kind, std::int64_t size, bool error, char* out) {
  *out++ = ' ';
  // The list's type is shown, not counted.
  const std::int64_t shown = kind == TNodeKind::List ? size - 4 : size;
  out = std::to_chars(out, out + 20, shown).ptr;
  // Written as the longer, kept as long as it is: one copy of known length.
  std::memcpy(out, " bytes  !ERROR!", 15);
  return out + (kind == TNodeKind::List && error ? 15 : 6);
}

// A label whose type is not printable ASCII: its bytes through the code page.
char* WriteNodeLabelInCodePage(TNodeKind kind, const unsigned char type[4], std::int32_t size, bool error, char* out);

// WriteNodeLabel for a type known to be printable ASCII.
inline char* WritePrintableLabel(TNodeKind kind, const unsigned char type[4], std::int32_t size, bool error,
                                 char* out) {
  if (kind != TNodeKind::Plain) {
    std::memcpy(out, kind == TNodeKind::Root ? "RIFF:" : "LIST:", 5);
    out += 5;
  }
  std::memcpy(out, type, 4);
  return WriteSizeAndMark(kind, size, error, out + 4);
}

// The label as the file gives it, UTF-8, written at out, which has room for
// kLabelCapacity bytes; returns its end. type is a plain chunk's identifier,
// a list's type or the form type of a root; a list's size counts its type,
// which the label shows instead. error marks a list whose chunks miss its end.
// Inline for the printable types of nearly every chunk: a listing writes a
// million labels.
inline char* WriteNodeLabel(TNodeKind kind, const unsigned char type[4], std::int32_t size, bool error, char* out) {
  if (!IsPrintableIdentifier(type)) return WriteNodeLabelInCodePage(kind, type, size, error, out);
  return WritePrintableLabel(kind, type, size, error, out);
}

// The 64-bit members of the family, "RF64" and "BW64": their sizes of
// 0xFFFFFFFF stand for the full ones in their ds64 chunk.
inline bool IsWideForm(const unsigned char identifier[4]) {
  return std::memcmp(identifier, "RF64", 4) == 0 || std::memcmp(identifier, "BW64", 4) == 0;
}

// The label of a node whose label is not the plain one: a root of a 64-bit
// form, whose label names its own identifier ("RF64:WAVE"), or a size in
// full from ds64. identifier is a root's "RIFF", "RIFX", "RF64" or "BW64".
char* WriteWideLabel(TNodeKind kind, const unsigned char identifier[4], const unsigned char type[4],
                     std::int64_t fullSize, bool error, char* out);

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;
// Positions are kept in 48 bits: far beyond any file a walk can read.
inline constexpr std::int64_t kPositionLimit = std::int64_t{1} << 48;

// One node with all that its line in a listing shows: what the tree keeps
// of it, and its depth.
struct TListedNode {
  std::int64_t Pos;  // of the data, as TInfo::ChunkPos
  // The size in full: ds64's where the size field defers to it (0xFFFFFFFF
  // in a 64-bit form), otherwise the size field's.
  std::int64_t FullSize;
  std::int32_t Size;  // the size field
  NodeId Id;
  std::uint32_t Depth;  // the root's is 0
  // "RIFF" or "RIFX" for a root, "LIST" for a list, a chunk's own identifier.
  unsigned char Identifier[4];
  // A chunk's identifier, a list's type or a root's form type.
  unsigned char Type[4];
  TNodeKind Kind;
  bool Error;  // a list whose chunks miss its end
  // The label is not the plain one: the root of a 64-bit form, or a size
  // resolved through ds64 (then FullSize differs from Size).
  bool Wide;

  // The label, as TChunkTree::AppendLabel makes it.
  char* WriteLabel(char* out) const {
    if (Wide) return WriteWideLabel(Kind, Identifier, Type, FullSize, Error, out);
    return WriteNodeLabel(Kind, Type, Size, Error, out);
  }
  // Whether the label is the plain one and printable ASCII throughout, as
  // it is whenever the type is; a label can hold other characters only
  // through its type.
  bool PlainLabel() const { return !Wide && IsPrintableIdentifier(Type); }
  // Whether the size field defers to ds64.
  bool Resolved() const { return FullSize != Size; }
};

// The label's first word: "RIFF:WAVE", "LIST:INFO", "data"; a root of a
// 64-bit form by its own identifier ("RF64:WAVE"), given identifier.
std::string NodeName(TNodeKind kind, const unsigned char type[4], const unsigned char* identifier = nullptr);

}  // namespace ostrovane
