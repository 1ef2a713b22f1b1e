#include "cli/json_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "platform/ansi_code_page.h"
#include "platform/utf8.h"

namespace ostrovane {

namespace {

// Eight bytes at a time: names of files and the texts of notes, summaries
// and fields pass here, and are nearly always ASCII.
bool IsAscii(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    high |= word;
  }
  for (; at < text.size(); ++at) high |= static_cast<unsigned char>(text[at]);
  return (high & 0x8080808080808080u) == 0;
}

bool HasBidiOrZeroWidth(std::string_view utf8) {
  if (IsAscii(utf8)) return false;
  while (!utf8.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(utf8, codePoint);
    if (length != 0 && IsBidiOrZeroWidth(codePoint)) return true;
    utf8.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return false;
}

// The string as RapidJSON writes it, with each bidirectional control and
// zero-width character as a \u escape: the value is the file's, but no byte
// of the output can reorder or hide what a reader sees around it. In a
// string literal those characters stand only for themselves.
std::string NeutralLiteral(std::string_view utf8) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
  std::string_view literal(buffer.GetString(), buffer.GetSize());
  std::string neutral;
  neutral.reserve(literal.size() + 16);
  while (!literal.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = std::max<std::size_t>(DecodeUtf8(literal, codePoint), 1);
    if (IsBidiOrZeroWidth(codePoint)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
      neutral += escape;
    } else {
      neutral += literal.substr(0, length);
    }
    literal.remove_prefix(length);
  }
  return neutral;
}

template <typename TWriter>
void Text(TWriter& writer, std::string_view text, std::string& scratch) {
  const std::string_view valid = ValidUtf8(text, scratch);
  if (!HasBidiOrZeroWidth(valid)) {
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
    return;
  }
  const std::string literal = NeutralLiteral(valid);
  writer.RawValue(literal.data(), literal.size(), rapidjson::kStringType);
}

}  // namespace

std::string_view ValidUtf8(std::string_view text, std::string& scratch) {
  if (IsAscii(text) || CodePointCount(text)) return text;
  scratch.clear();
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, codePoint);
    scratch += length == 0 ? kPlaceholder : text.substr(0, length);
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return scratch;
}

struct TJsonWriter::TWriters {
  explicit TWriters(rapidjson::StringBuffer& stream) : Stream(stream) {}
  rapidjson::StringBuffer& Stream;
  rapidjson::Writer<rapidjson::StringBuffer> Compact{Stream};
};

TJsonWriter::TJsonWriter(TOutputBuffer& out) : Out(out), Writers(std::make_unique<TWriters>(out.Json())) {}

TJsonWriter::~TJsonWriter() = default;

void TJsonWriter::String(std::string_view text) {
  Writers->Compact.Reset(Writers->Stream);
  Text(Writers->Compact, text, Scratch);
}

void TJsonWriter::MadeString(std::string_view utf8) {
  Writers->Compact.Reset(Writers->Stream);
  Writers->Compact.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void TJsonWriter::StringOrNull(const std::optional<std::string>& text) {
  if (text) return String(*text);
  Writers->Compact.Reset(Writers->Stream);
  Writers->Compact.Null();
}

namespace {

template <typename TWriter>
void Key(TWriter& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// The high bit of each byte of the word that equals byte.
std::uint32_t ByteMatches(std::uint32_t word, unsigned char byte) {
  const std::uint32_t matches = word ^ (0x01010101u * byte);
  return (matches - 0x01010101u) & ~matches & 0x80808080u;
}

// Printable ASCII without a quote or a backslash: what RapidJSON's writer
// would copy unchanged. Only such strings skip it.
bool NeedsNoEscape(const unsigned char bytes[4]) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return IsPrintableIdentifier(bytes) && (ByteMatches(word, '"') | ByteMatches(word, '\\')) == 0;
}

// A plain chunk's type is its identifier: one test for both. A node with a
// label of its own (a 64-bit form's root, a size from ds64) and the key
// that gives its size in full goes through the writer.
bool NodeNeedsNoEscape(const TListedNode& node) {
  return !node.Wide && NeedsNoEscape(node.Identifier) &&
         (std::memcmp(node.Identifier, node.Type, 4) == 0 || NeedsNoEscape(node.Type));
}

// A node's keys, in the order they are written: the node written in place
// and the node written through RapidJSON's writer take them from here. Each
// is kept as `{"depth":` or `,"id":`, with what goes before it, made from
// its name when compiling; the id and the label are strings.
enum TNodeKey : std::size_t { kDepthKey, kIdKey, kLabelKey, kPosKey, kSizeKey, kResolvedSizeKey, kSummaryKey };
constexpr std::string_view kNodeKeyNames[] = {"depth", "id", "label", "pos", "size", "resolvedSize", "summary"};
constexpr bool kStringValue[] = {false, true, true, false, false, false, true};

struct TKeyText {
  std::array<char, 16> Text{};
  std::size_t Length = 0;
};

// With quotes, as a node written in place needs them: the one that closes
// the string before the key, and the one that opens the key's own string
// (`","label":"`).
constexpr auto KeyTexts(bool withQuotes) {
  std::array<TKeyText, std::size(kNodeKeyNames)> texts{};
  for (std::size_t key = 0; key < texts.size(); ++key) {
    TKeyText& text = texts[key];
    if (withQuotes && key > 0 && kStringValue[key - 1]) text.Text[text.Length++] = '"';
    text.Text[text.Length++] = key == kDepthKey ? '{' : ',';
    text.Text[text.Length++] = '"';
    for (const char letter : kNodeKeyNames[key]) text.Text[text.Length++] = letter;
    text.Text[text.Length++] = '"';
    text.Text[text.Length++] = ':';
    if (withQuotes && kStringValue[key]) text.Text[text.Length++] = '"';
  }
  return texts;
}

constexpr auto kNodeKeys = KeyTexts(false);
constexpr auto kInPlaceNodeKeys = KeyTexts(true);

constexpr std::string_view View(const TKeyText& key) { return {key.Text.data(), key.Length}; }

// The keys of a node written in place, which has no summary.
constexpr std::size_t kInPlaceKeysLength = [] {
  std::size_t length = 0;
  for (std::size_t key = kDepthKey; key <= kSizeKey; ++key) length += kInPlaceNodeKeys[key].Length;
  return length;
}();

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

template <typename TNumber>
char* PutNumber(char* at, TNumber number) {
  return std::to_chars(at, at + 24, number).ptr;
}

// "00" to "99", for writing digits two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Consecutive positions mostly have as many digits: the branches are
// foreseen.
unsigned DecimalLength(std::uint32_t value) {
  if (value < 100000) {
    if (value < 100) return value < 10 ? 1 : 2;
    if (value < 1000) return 3;
    return value < 10000 ? 4 : 5;
  }
  if (value < 10000000) return value < 1000000 ? 6 : 7;
  if (value < 100000000) return 8;
  return value < 1000000000 ? 9 : 10;
}

// The digits std::to_chars writes, two at a time from the right in 32-bit
// arithmetic: a listing writes a million positions, where to_chars would
// take about twice as long.
char* PutDecimal(char* at, std::uint32_t value) {
  char* const end = at + DecimalLength(value);
  char* digits = end;
  while (value >= 100) {
    const std::uint32_t rest = value / 100;
    const std::uint32_t pair = value - rest * 100;
    value = rest;
    digits -= 2;
    std::memcpy(digits, &kDigitPairs[2 * pair], 2);
  }
  if (value >= 10)
    std::memcpy(digits - 2, &kDigitPairs[2 * value], 2);
  else
    digits[-1] = static_cast<char>('0' + value);
  return end;
}

char* PutPosition(char* at, std::int64_t pos) {
  if (pos >= 0 && pos <= std::int64_t{UINT32_MAX}) return PutDecimal(at, static_cast<std::uint32_t>(pos));
  return PutNumber(at, pos);
}

// Written whether wanted or not, kept only where wanted: no branch.
char* PutSeparator(char* at, TNodeSeparator before) {
  *at = ',';
  at += before.Comma;
  *at = '\n';
  return at + before.LineBreak;
}

// Most nodes are a level or two deep.
char* PutDepth(char* at, std::uint32_t depth) {
  if (depth >= 10) return PutNumber(at, depth);
  *at = static_cast<char>('0' + depth);
  return at + 1;
}

// The longest node written in place: what comes before it, the keys with
// the quotes of the strings, three numbers, the four bytes of the identifier
// and a label.
constexpr std::size_t kNodeCapacity = 2 + kInPlaceKeysLength + 1 + 3 * 24 + 4 + kLabelCapacity;

char* PutKey(char* at, TNodeKey key) { return Put(at, View(kInPlaceNodeKeys[key])); }

// A node that NodeNeedsNoEscape, in place, with the same numbers and
// strings as the writer would give. Inline: the way of nearly every node.
[[gnu::always_inline]] inline char* PutPlainNode(char* at, const TListedNode& node, TNodeSeparator before) {
  at = PutDepth(PutKey(PutSeparator(at, before), kDepthKey), node.Depth);
  at = Put(PutKey(at, kIdKey), std::string_view(reinterpret_cast<const char*>(node.Identifier), 4));
  at = WritePrintableLabel(node.Kind, node.Type, node.Size, node.Error, PutKey(at, kLabelKey));
  at = PutPosition(PutKey(at, kPosKey), node.Pos);
  at = PutNumber(PutKey(at, kSizeKey), node.Size);
  return Put(at, "}");
}

}  // namespace

void TJsonWriter::Node(const TListedNode& node, TNodeSeparator before) {
  if (NodeNeedsNoEscape(node)) {
    Out.WriteInPlace(kNodeCapacity, [&node, before](char* at) { return PutPlainNode(at, node, before); });
  } else {
    NodeKeys(node, before);
    Frame("}");
  }
  Out.EndPiece();
}

// A million nodes make this the hot path: nodes that need no escaping (a
// sound file's every node) are written in place a group at a time; any
// other goes through the writer.
void TJsonWriter::Nodes(std::span<const TListedNode> nodes, TNodeSeparator first) {
  constexpr std::size_t kGroup = 256;
  const TNodeSeparator rest{true, first.LineBreak};
  TNodeSeparator before = first;
  std::size_t next = 0;
  while (next < nodes.size()) {
    if (!NodeNeedsNoEscape(nodes[next])) {
      Node(nodes[next++], before);
      before = rest;
      continue;
    }
    const std::size_t end = next + std::min(kGroup, nodes.size() - next);
    Out.WriteInPlace((end - next) * kNodeCapacity, [&](char* at) {
      for (; next < end && NodeNeedsNoEscape(nodes[next]); ++next, before = rest)
        at = PutPlainNode(at, nodes[next], before);
      return at;
    });
    Out.EndPiece();
  }
}

void TJsonWriter::NodeWithSummary(const TListedNode& node, std::string_view summary, TNodeSeparator before) {
  NodeKeys(node, before);
  Out.Append(View(kNodeKeys[kSummaryKey]));
  auto& writer = Writers->Compact;
  writer.Reset(Writers->Stream);
  if (summary.empty())
    writer.Null();
  else
    Text(writer, summary, Scratch);
  Frame("}");
  Out.EndPiece();
}

// Every value goes through the writer. Identifiers and labels are made of
// the code page's characters, which are valid UTF-8 whatever the file
// holds: they need no check of their own.
void TJsonWriter::NodeKeys(const TListedNode& node, TNodeSeparator before) {
  if (before.Comma) Frame(",");
  if (before.LineBreak) Frame("\n");
  char label[kLabelCapacity];
  const char* const labelEnd = node.WriteLabel(label);
  Id.clear();
  for (std::size_t i = 0; i < 4 && node.Identifier[i] != 0; ++i) Id += AnsiChar(node.Identifier[i]);
  auto& writer = Writers->Compact;
  Out.Append(View(kNodeKeys[kDepthKey]));
  writer.Reset(Writers->Stream);
  writer.Uint(node.Depth);
  Out.Append(View(kNodeKeys[kIdKey]));
  MadeString(Id);
  Out.Append(View(kNodeKeys[kLabelKey]));
  MadeString(std::string_view(label, static_cast<std::size_t>(labelEnd - label)));
  Out.Append(View(kNodeKeys[kPosKey]));
  writer.Reset(Writers->Stream);
  writer.Int64(node.Pos);
  Out.Append(View(kNodeKeys[kSizeKey]));
  writer.Reset(Writers->Stream);
  writer.Int(node.Size);
  // The size field as it is above; the size in full that ds64 gives for it here.
  if (!node.Resolved()) return;
  Out.Append(View(kNodeKeys[kResolvedSizeKey]));
  writer.Reset(Writers->Stream);
  writer.Int64(node.FullSize);
}

void TJsonWriter::Note(const TNote& note, const std::string* label, const std::string* path) {
  auto& writer = Writers->Compact;
  writer.Reset(Writers->Stream);
  writer.StartObject();
  Key(writer, "node");
  if (note.Node == kNoNode)
    writer.Null();
  else
    writer.Uint(note.Node);
  if (label != nullptr) {
    Key(writer, "label");
    if (note.Node == kNoNode)
      writer.Null();
    else
      Text(writer, *label, Scratch);
  }
  if (path != nullptr) {
    Key(writer, "path");
    if (note.Node == kNoNode)
      writer.Null();
    else
      Text(writer, *path, Scratch);
  }
  Key(writer, "offset");
  writer.Int64(note.Offset);
  Key(writer, "kind");
  writer.String(NoteKindName(note.Kind));
  Key(writer, "hint");
  writer.Bool(note.Hint);
  Key(writer, "text");
  Text(writer, note.Text, Scratch);
  writer.EndObject();
  Out.EndPiece();
}

void TJsonWriter::Count(std::uint64_t count) {
  Writers->Compact.Reset(Writers->Stream);
  Writers->Compact.Uint64(count);
}

namespace {

template <typename TWriter>
void SummaryOrNull(TWriter& writer, const TDecodedChunk& decoded, std::string& scratch) {
  Key(writer, "summary");
  if (decoded.Summary.empty())
    writer.Null();
  else
    Text(writer, decoded.Summary, scratch);
}

// [{"name","offset","size","value","derived"}, ...]; derived marks a value
// worked out from elsewhere, which has no bytes (size 0) of its own.
template <typename TWriter>
void FieldList(TWriter& writer, const TDecodedChunk& decoded, std::string& scratch) {
  Key(writer, "fields");
  writer.StartArray();
  for (const TField& field : decoded.Fields) {
    writer.StartObject();
    Key(writer, "name");
    Text(writer, field.Name, scratch);
    Key(writer, "offset");
    writer.Int64(field.Offset);
    Key(writer, "size");
    writer.Int64(field.Size);
    Key(writer, "value");
    Text(writer, field.Value, scratch);
    Key(writer, "derived");
    writer.Bool(field.Derived);
    writer.EndObject();
  }
  writer.EndArray();
}

template <typename TWriter>
void ErrorOrNull(TWriter& writer, const std::optional<std::string>& error, std::string& scratch) {
  Key(writer, "error");
  if (error)
    Text(writer, *error, scratch);
  else
    writer.Null();
}

}  // namespace

void TJsonWriter::ChunkView(const TChunkView& view, const std::vector<std::string>& dump,
                            const std::optional<std::string>& error, const TDecodedChunk& decoded,
                            const std::string& path) {
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(Writers->Stream);
  writer.SetIndent(' ', 4);
  writer.StartObject();
  Key(writer, "dump");
  writer.StartArray();
  for (const std::string& line : dump) Text(writer, line, Scratch);
  writer.EndArray();
  ErrorOrNull(writer, error, Scratch);
  Key(writer, "grey");
  writer.Bool(view.Grey);
  Key(writer, "id");
  Text(writer, view.IdCaption, Scratch);
  Key(writer, "range");
  Text(writer, view.RangeCaption, Scratch);
  SummaryOrNull(writer, decoded, Scratch);
  FieldList(writer, decoded, Scratch);
  Key(writer, "path");
  Text(writer, path, Scratch);
  writer.EndObject();
  Out.Put('\n');
}

void TJsonWriter::Fields(const TDecodedChunk& decoded, const std::optional<std::string>& error,
                         const std::string& path) {
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(Writers->Stream);
  writer.SetIndent(' ', 4);
  writer.StartObject();
  SummaryOrNull(writer, decoded, Scratch);
  FieldList(writer, decoded, Scratch);
  Key(writer, "notes");
  writer.StartArray();
  for (const std::string& note : decoded.Notes) Text(writer, note, Scratch);
  writer.EndArray();
  ErrorOrNull(writer, error, Scratch);
  Key(writer, "path");
  Text(writer, path, Scratch);
  writer.EndObject();
  Out.Put('\n');
}

void TJsonWriter::Place(std::int64_t offset, const std::optional<TPlaceShown>& node, const char* part) {
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(Writers->Stream);
  writer.SetIndent(' ', 4);
  writer.StartObject();
  Key(writer, "offset");
  writer.Int64(offset);
  Key(writer, "node");
  if (node)
    writer.Uint(node->Node);
  else
    writer.Null();
  Key(writer, "path");
  if (node)
    Text(writer, node->Path, Scratch);
  else
    writer.Null();
  Key(writer, "label");
  if (node)
    Text(writer, node->Label, Scratch);
  else
    writer.Null();
  Key(writer, "part");
  writer.String(part);
  writer.EndObject();
  Out.Put('\n');
}

}  // namespace ostrovane
