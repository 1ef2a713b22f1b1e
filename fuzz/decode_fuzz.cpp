// Each decoder on arbitrary bytes, and every node of any walked tree
// decoded from its file: what they give must stay inside the bytes read,
// be safe to show, one line a text, and bounded by what was read.
#include <algorithm>
#include <cstring>
#include <string>

#include "decode/decode_chunk.h"
#include "decode/decoder_table.h"
#include "fuzz_support.h"
#include "platform/utf8.h"

namespace {

using namespace ostrovane;
using fuzz::Require;

// Enough nodes to reach every kind of chunk; each decode may reopen the file.
constexpr NodeId kMaxDecodedNodes = 300;
// Longer than any value, name or summary a decoder makes.
constexpr std::size_t kMaxTextBytes = 4096;

void CheckText(const std::string& text, const char* what) {
  Require(IsDisplaySafe(text), what);
  Require(text.size() <= kMaxTextBytes, "texts are bounded");
}

// Fields and texts of one decoded chunk whose read bytes are [pos, pos + read).
void CheckDecoded(const TDecodedChunk& decoded, std::int64_t pos, std::size_t read, std::size_t children) {
  const std::int64_t end = pos + static_cast<std::int64_t>(read);
  CheckText(decoded.Summary, "the summary is one display-safe line");
  Require(decoded.Fields.size() <= 2 * read + 64 + children, "fields are bounded by the bytes read");
  Require(decoded.Notes.size() <= 8, "a few notes at most");
  for (const TField& field : decoded.Fields) {
    CheckText(field.Name, "a field's name is one display-safe line");
    CheckText(field.Value, "a field's value is one display-safe line");
    Require(!field.Value.empty(), "a field's value is never blank");
    Require(field.Size >= 0, "a field's size is not negative");
    Require(!field.Derived || field.Size == 0, "a worked-out field has no bytes of its own");
    if (!field.Derived)
      Require(field.Offset >= pos && field.Offset + field.Size <= end, "a read field lies inside the bytes read");
    else
      Require(field.Offset >= pos, "a worked-out field stands at or after the chunk's data");
  }
  for (const std::string& note : decoded.Notes) CheckText(note, "a note is one display-safe line");
  Require(!decoded.CutShort || !decoded.Notes.empty(), "a chunk cut short says so");
  for (const std::string& line : DescriptionLines(decoded, 30)) CheckText(line, "description lines are display-safe");
}

std::uint32_t Take32(const std::uint8_t*& data, std::size_t& size) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= std::uint32_t{*data} << (8 * i);
  return value;
}

// The context a decoder could meet, made from the input's first bytes:
// byte order, the chunk's size field, a wave format with its fact, a
// stream type, a few children and the file's length.
TDecodeContext ContextFrom(const std::uint8_t*& data, std::size_t& size) {
  TDecodeContext context;
  const std::uint32_t flags = Take32(data, size);
  context.MSBFirst = flags & 1;
  context.Pos = 12 + (flags >> 8 & 0xFFFF);
  context.ChunkSize = static_cast<std::int32_t>(Take32(data, size));
  if (flags & 2) {
    const std::uint32_t format = Take32(data, size);
    const std::uint32_t shape = Take32(data, size);
    TWaveFormat& wave = context.Format.emplace();
    wave.FormatTag = static_cast<std::uint16_t>(format);
    wave.Channels = static_cast<std::uint16_t>(format >> 16);
    wave.SampleRate = shape;
    wave.BytesPerSecond = shape >> 4;
    wave.BlockAlign = static_cast<std::uint16_t>(shape >> 8);
    wave.BitsPerSample = static_cast<std::uint16_t>(shape >> 16);
    if (flags & 0x1000000) wave.SamplesPerBlock = static_cast<std::uint16_t>(shape >> 12);
    if (flags & 0x2000000) wave.SubFormatTag = static_cast<std::uint16_t>(format >> 8);
    if (flags & 0x4000000) context.FactFrames = shape >> 2;
  }
  // A file's length around the chunk: what a decoder counts from it.
  if (flags & 0x8000000) context.FileSize = context.Pos + (flags >> 28) * 37;
  static const char* const kStreamTypes[] = {"", "vids", "auds", "txts"};
  context.StreamType = kStreamTypes[flags >> 2 & 3];
  static const char* const kChildIds[] = {"phdr", "pbag", "inst", "shdr", "icon", "labl", "note", "ltxt"};
  for (std::uint32_t i = 0; i < (flags >> 4 & 15); ++i) {
    const std::uint32_t child = Take32(data, size);
    context.Children.push_back(
        {kChildIds[child & 7], context.Pos + (child >> 3 & 0xFFFF), static_cast<std::int32_t>(child >> 8)});
  }
  context.ChildCount = context.Children.size();
  // A 64-bit form's sizes in full from ds64.
  const std::uint32_t wide = Take32(data, size);
  if (wide & 1) context.ResolvedSize = std::int64_t{wide >> 2} << (wide & 2 ? 12 : 0);
  if (wide & 0x100) context.SampleCount64 = std::uint64_t{wide} << 8;
  return context;
}

std::string Concrete(std::string_view pattern, const char* otherwise) {
  return pattern == kAny ? otherwise : std::string(pattern);
}

// One decoder per input, chosen by its first byte: the fuzzer learns which
// byte reaches which decoder, and each run stays short.
void DecodeWithOneEntry(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const auto table = DecoderTable();
  const TDecoderEntry& entry = table[data[0] % table.size()];
  ++data;
  --size;
  TDecodeContext context = ContextFrom(data, size);
  context.FormType = Concrete(entry.Form, "XYZW");
  context.ParentType = Concrete(entry.Parent, "INFO");
  context.Id = Concrete(entry.Id, "ABCD");
  context.IsRoot = entry.Kind == TNodeKind::Root;
  context.IsList = entry.Kind == TNodeKind::List;
  const std::size_t read = std::min(size, static_cast<std::size_t>(entry.ReadLimit));
  const TDecodedChunk decoded = DecodeWith(entry, context, {data, read});
  CheckDecoded(decoded, context.Pos, read, context.Children.size());
  // The lookup finds an entry for the same place, maybe a more specific one.
  Require(FindDecoder(context) != nullptr, "an entry's own context finds a decoder");
}

void DecodeEveryNode(const fuzz::TInputFile& file, const std::uint8_t* data, std::size_t size) {
  TOpenIntoTree record;
  fuzz::OpenAndCheck(file, data, size, record);
  const NodeId count = static_cast<NodeId>(std::min<std::size_t>(record.Tree.Count(), kMaxDecodedNodes));
  TWalkedFile walked(record.Origin);
  for (NodeId node = 0; node < count; ++node) {
    const TDecodeContext context = ContextOf(record.Tree, node, record.Origin);
    const TDecodedChunk decoded = DecodeChunk(record.Tree, node, walked);
    const TDecoderEntry* entry = FindDecoder(context);
    Require(entry || decoded.Empty(), "a chunk without a decoder says nothing");
    if (!entry) continue;
    // The bytes DecodeChunk read: the chunk's data up to the entry's limit, as far as the file goes.
    const std::int64_t fullSize = context.ResolvedSize.value_or(context.ChunkSize);
    const std::int64_t dataSize = context.IsList ? fullSize - 4 : fullSize;
    const std::int64_t wanted = std::clamp<std::int64_t>(dataSize, 0, entry->ReadLimit);
    const std::int64_t read = std::clamp<std::int64_t>(static_cast<std::int64_t>(size) - context.Pos, 0, wanted);
    CheckDecoded(decoded, context.Pos, static_cast<std::size_t>(read), record.Tree.ChildCount(node));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeWithOneEntry(data, size);
  if (size >= 12 && fuzz::IsForm(data)) {
    static fuzz::TInputFile file;
    file.Write(data, size);
    DecodeEveryNode(file, data, size);
  }
  return 0;
}
