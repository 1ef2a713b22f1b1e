// Text bound for a terminal: nothing in a file may move the cursor, retitle
// the window or change colours there.
#pragma once

#include <string>
#include <string_view>

namespace ostrovane {

// The UTF-8 text with every control character (C0, DEL, C1) and every byte
// that is not part of valid UTF-8 written as a visible escape: "\x1B",
// "\u009B". Printable text, non-ASCII included, passes unchanged.
std::string EscapeForTerminal(std::string_view utf8);

// Printable ASCII only (0x20 to 0x7E): what passes EscapeForTerminal
// unchanged without being decoded. Checks eight bytes at a time: a listing
// asks it of a million labels.
bool IsPrintableAscii(std::string_view text);

}  // namespace ostrovane
