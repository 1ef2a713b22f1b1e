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

}  // namespace ostrovane
