// Text from a file or a command line, as the program shows it in a terminal
// and in the window: nothing in it may move the cursor, retitle the window,
// change colours, or reorder or hide the program's own words around it.
#pragma once

#include <string>
#include <string_view>

namespace ostrovane {

// The UTF-8 text with every control character (C0, DEL, C1), every
// bidirectional control and zero-width character, and every byte that is not
// part of valid UTF-8 written as a visible escape: "\x1B", "\u009B",
// "\u202E". Printable text, non-ASCII included, passes unchanged.
std::string VisibleText(std::string_view utf8);

// Printable ASCII only (0x20 to 0x7E): what passes VisibleText unchanged
// without being decoded. Checks eight bytes at a time: a listing asks it of
// a million labels.
bool IsPrintableAscii(std::string_view text);

}  // namespace ostrovane
