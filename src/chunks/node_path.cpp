/*
 * Turns a node into a path such as RIFF:WAVE[0]/data[1], and such a path back into a node. The
 * number counts the earlier siblings of the same name, so both directions must compare names alike
 * and go through siblings in the same order. NodePath climbs the parents and then writes from the
 * root down; FindByPath narrows a list of candidates one part at a time. Below the top level both
 * need the tree's child index to be built.
 */
#include "chunks/node_path.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace ostrovane {

namespace {

// A node's name as its bytes, for comparing names without making them:
// the prefix of the form or a list, the type without trailing spaces.
struct TNameKey {
  std::uint8_t Prefix = 0;  // none, "RIFF:", "LIST:"
  std::uint8_t Length = 0;
  std::array<unsigned char, 4> Type{};
  bool operator==(const TNameKey&) const = default;
};

TNameKey KeyOf(const TChunkTree& tree, NodeId node) {
  TNameKey key;
  key.Type = tree.Type(node);
  // Dropped spaces become zeros so that the default comparison works on the whole array. Length
  // still tells "fmt " (3) from a type whose fourth byte really is zero (4).
  key.Length = 4;
  while (key.Length > 0 && key.Type[key.Length - 1] == ' ') key.Type[--key.Length] = 0;
  // A root gets the form's prefix whatever its own identifier is, so an RF64 file's path also
  // starts with "RIFF:".
  key.Prefix = tree.Parent(node) == kNoNode ? 1 : tree.IsList(node) ? 2 : 0;
  return key;
}

std::string RawName(const TNameKey& key) {
  std::string name = key.Prefix == 1 ? "RIFF:" : key.Prefix == 2 ? "LIST:" : "";
  name.append(reinterpret_cast<const char*>(key.Type.data()), key.Length);
  return name;
}

std::string RawName(const TChunkTree& tree, NodeId node) { return RawName(KeyOf(tree, node)); }

// The separators of a path are escaped along with unprintable bytes, so FindByPath can split at
// '/' and '[' before it unescapes: the type "a/b " is written a\x2Fb.
bool Escaped(unsigned char byte) {
  return byte < 0x20 || byte >= 0x7F || byte == '/' || byte == '[' || byte == ']' || byte == '\\';
}

std::string Escape(std::string_view raw) {
  std::string escaped;
  for (const char letter : raw) {
    // Where char is signed, a byte such as 0xE9 would be negative and print as more than two hex
    // digits.
    const auto byte = static_cast<unsigned char>(letter);
    if (!Escaped(byte)) {
      escaped += letter;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    escaped += hex;
  }
  return escaped;
}

int HexDigit(char letter) {
  if (letter >= '0' && letter <= '9') return letter - '0';
  if (letter >= 'a' && letter <= 'f') return letter - 'a' + 10;
  if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view escaped) {
  std::string raw;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      raw += escaped[i];
      continue;
    }
    // An escape takes four characters, so i + 3 must still be an index into the text.
    if (i + 3 >= escaped.size() || escaped[i + 1] != 'x') return std::nullopt;
    const int high = HexDigit(escaped[i + 2]);
    const int low = HexDigit(escaped[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    raw += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return raw;
}

// The siblings of a node in order: a parent's children, or the top-level forms.
std::vector<NodeId> TopLevel(const TChunkTree& tree) { return tree.TopLevelNodes(); }

}  // namespace

std::string PathName(const TChunkTree& tree, NodeId node) { return Escape(RawName(tree, node)); }

std::string NodePath(const TChunkTree& tree, NodeId node) {
  std::vector<NodeId> chain;
  // Runs from the node up to its root; kNoNode gives an empty chain and so an empty path.
  for (NodeId at = node; at != kNoNode; at = tree.Parent(at)) chain.push_back(at);
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    const TNameKey key = KeyOf(tree, *at);
    std::size_t place = 0;
    const NodeId parent = tree.Parent(*at);
    if (parent == kNoNode) {
      // Nodes are numbered in file order, so a smaller number means an earlier form.
      for (const NodeId top : TopLevel(tree))
        if (top < *at && KeyOf(tree, top) == key) ++place;
    } else {
      const std::size_t row = tree.Row(*at);
      // For the children fmt, data, LIST:INFO, data, the last is at row 3 and one earlier name
      // matches, which makes it data[1].
      for (std::size_t before = 0; before < row; ++before)
        if (KeyOf(tree, tree.Child(parent, before)) == key) ++place;
    }
    if (!path.empty()) path += '/';
    path += Escape(RawName(key)) + "[" + std::to_string(place) + "]";
  }
  return path;
}

TPathLookup FindByPath(const TChunkTree& tree, std::string_view path) {
  std::vector<NodeId> candidates = TopLevel(tree);
  NodeId found = kNoNode;
  std::string_view rest = path;
  std::string done;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    const std::size_t open = part.rfind('[');
    std::size_t place = 0;
    // At least one character must stand between the brackets: in "data[]" open is 4 and the size
    // 6, so it is refused.
    const bool indexed = open != std::string_view::npos && part.ends_with(']') && open + 2 < part.size();
    const char* digits = indexed ? part.data() + open + 1 : nullptr;
    const char* digitsEnd = indexed ? part.data() + part.size() - 1 : nullptr;
    // The number has to reach the closing bracket, which refuses "data[1x]".
    if (!indexed || std::from_chars(digits, digitsEnd, place).ptr != digitsEnd)
      return {kNoNode, "\"" + std::string(part) + "\" is no part of a path: NAME[N] is"};
    const std::optional<std::string> raw = Unescape(part.substr(0, open));
    if (!raw) return {kNoNode, "\"" + std::string(part) + "\" holds a \\ that is not \\xHH"};
    std::size_t seen = 0;
    found = kNoNode;
    for (const NodeId candidate : candidates) {
      if (RawName(tree, candidate) != *raw) continue;
      // Matches are counted from 0. When none is at that place, seen ends as the number of
      // siblings with the name, which the message reports.
      if (seen++ == place) {
        found = candidate;
        break;
      }
    }
    const std::string where = done.empty() ? "at the top" : "in " + done;
    if (found == kNoNode)
      return {kNoNode, "no " + std::string(part) + " " + where + ": " + std::to_string(seen) + " " +
                           (seen == 1 ? "chunk is" : "chunks are") + " named " + Escape(*raw) + " there"};
    done += (done.empty() ? "" : "/") + std::string(part);
    // The part without a slash after it is the last. A path ending in '/' goes on to an empty
    // part, which is refused above.
    if (slash == std::string_view::npos) return {found, {}};
    rest = rest.substr(slash + 1);
    // A node without children leaves no candidates, so a further part fails with a count of 0.
    candidates.clear();
    const std::size_t children = tree.ChildCount(found);
    candidates.reserve(children);
    for (std::size_t row = 0; row < children; ++row) candidates.push_back(tree.Child(found, row));
  }
}

}  // namespace ostrovane
