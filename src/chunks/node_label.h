// What a node is and how it is named, apart from where it is kept: the
// tree and the streamed walk make the same labels from the same few facts.
#pragma once

#include <cstdint>
#include <string>

namespace ostrovane {

enum class TNodeKind : std::uint8_t { Root, List, Plain };

// The longest label: "LIST:", four characters of three bytes, a size, " bytes" and "  !ERROR!".
inline constexpr std::size_t kLabelCapacity = 64;

// The label as the file gives it, UTF-8, written at out, which has room for
// kLabelCapacity bytes; returns its end. type is a plain chunk's identifier,
// a list's type or the form type of a root; a list's size counts its type,
// which the label shows instead. error marks a list whose chunks miss its end.
char* WriteNodeLabel(TNodeKind kind, const unsigned char type[4], std::int32_t size, bool error, char* out);

// The label's first word: "RIFF:WAVE", "LIST:INFO", "data".
std::string NodeName(TNodeKind kind, const unsigned char type[4]);

}  // namespace ostrovane
