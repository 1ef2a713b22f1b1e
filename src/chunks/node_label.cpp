#include "chunks/node_label.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/ansi_code_page.h"

namespace ostrovane {

namespace {

std::string_view Prefix(TNodeKind kind) {
  switch (kind) {
    case TNodeKind::Root: return "RIFF:";
    case TNodeKind::List: return "LIST:";
    case TNodeKind::Plain: break;
  }
  return {};
}

// Plain byte copies: a listing makes a million labels.
char* Put(char* out, std::string_view text) {
  for (char character : text) *out++ = character;
  return out;
}

char* PutType(char* out, const unsigned char type[4]) {
  // Printable ASCII is its own character in the code page.
  if (IsPrintableIdentifier(type)) {
    std::memcpy(out, type, 4);
    return out + 4;
  }
  for (std::size_t i = 0; i < 4 && type[i] != 0; ++i) out = Put(out, AnsiChar(type[i]));
  return out;
}

}  // namespace

char* WriteNodeLabelInCodePage(TNodeKind kind, const unsigned char type[4], std::int32_t size, bool error, char* out) {
  return WriteSizeAndMark(kind, size, error, PutType(Put(out, Prefix(kind)), type));
}

std::string NodeName(TNodeKind kind, const unsigned char type[4]) {
  char name[kLabelCapacity];
  return std::string(name, PutType(Put(name, Prefix(kind)), type));
}

}  // namespace ostrovane
