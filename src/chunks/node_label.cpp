#include "chunks/node_label.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/ansi_code_page.h"

namespace ostrovane {

namespace {

// A root's prefix is "RIFF:" for RIFX too; a 64-bit form's names its own
// identifier, which is all printable.
std::string_view Prefix(TNodeKind kind, const unsigned char* identifier = nullptr) {
  switch (kind) {
    case TNodeKind::Root:
      if (identifier != nullptr && IsWideForm(identifier))
        return std::memcmp(identifier, "RF64", 4) == 0 ? "RF64:" : "BW64:";
      return "RIFF:";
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

char* WriteWideLabel(TNodeKind kind, const unsigned char identifier[4], const unsigned char type[4],
                     std::int64_t fullSize, bool error, char* out) {
  return WriteSizeAndMark(kind, fullSize, error, PutType(Put(out, Prefix(kind, identifier)), type));
}

std::string NodeName(TNodeKind kind, const unsigned char type[4], const unsigned char* identifier) {
  char name[kLabelCapacity];
  return std::string(name, PutType(Put(name, Prefix(kind, identifier)), type));
}

}  // namespace ostrovane
