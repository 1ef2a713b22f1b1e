/*
 * Turns raw chunk bytes into plain structures for AVI headers and index entries, reading numbers
 * in the byte order the caller passes. The header readers compare the length with the structure's
 * size first, then mostly step through the fields with a cursor that does no checking itself. The
 * entry readers take a bare pointer and rely on the caller for the length. The helpers at the end
 * work on four-character identifiers and types instead. No state is kept between calls.
 */
#include "decode/avi_headers.h"

namespace ostrovane {

namespace {

// Assembles length bytes, at most 4, starting at at; the caller makes sure they exist. The bytes
// E0 01 00 00 give 480 least significant first, as do 00 00 01 E0 with msbFirst.
std::uint32_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// The fields of one structure in order, each read where the last ended.
class TFields {
 public:
  // Keeps a view, not a copy, and checks no bounds: the parser tests the size before the first
  // read. The order of the calls is the layout, so moving one shifts the fields after it.
  TFields(std::span<const unsigned char> bytes, bool msbFirst) : Bytes(bytes), MSBFirst(msbFirst) {}

  std::uint32_t U32() { return Next(4); }
  // The same four bytes reread as two's complement: 0xFFFFFF10 becomes -240.
  std::int32_t I32() { return static_cast<std::int32_t>(Next(4)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Next(2)); }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Next(1)); }
  std::string Code() {
    std::string code(reinterpret_cast<const char*>(Bytes.data() + At), 4);
    At += 4;
    return code;
  }
  void Skip(std::size_t length) { At += length; }

 private:
  std::uint32_t Next(std::size_t length) {
    const std::uint32_t value = Number(Bytes, At, length, MSBFirst);
    At += length;
    return value;
  }

  std::span<const unsigned char> Bytes;
  bool MSBFirst;
  std::size_t At = 0;
};

// A character below '0' wraps round to a huge unsigned value, so callers need only the one test
// against 9 to reject everything but digits.
unsigned Digit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); }

}  // namespace

std::optional<TAviMainHeader> ParseAviMainHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kAviMainHeaderBytes) return std::nullopt;
  TFields in(bytes, msbFirst);
  TAviMainHeader header;
  header.MicrosPerFrame = in.U32();
  header.MaxBytesPerSecond = in.U32();
  header.PaddingGranularity = in.U32();
  header.Flags = in.U32();
  header.TotalFrames = in.U32();
  header.InitialFrames = in.U32();
  header.Streams = in.U32();
  header.SuggestedBuffer = in.U32();
  header.Width = in.U32();
  header.Height = in.U32();
  return header;
}

// The fields up to SampleSize fill exactly 48 bytes, which leaves the cursor at the frame
// rectangle.
std::optional<TAviStreamHeader> ParseAviStreamHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kAviStreamHeaderBytes) return std::nullopt;
  TFields in(bytes, msbFirst);
  TAviStreamHeader header;
  header.Type = in.Code();
  header.Handler = in.Code();
  header.Flags = in.U32();
  header.Priority = in.U16();
  header.Language = in.U16();
  header.InitialFrames = in.U32();
  header.Scale = in.U32();
  header.Rate = in.U32();
  header.Start = in.U32();
  header.Length = in.U32();
  header.SuggestedBuffer = in.U32();
  header.Quality = in.I32();
  header.SampleSize = in.U32();
  // A header of 48 to 55 bytes is still accepted, with Frame left empty.
  if (bytes.size() >= kAviStreamHeaderWithFrameBytes) {
    TAviStreamHeader::TFrame frame;
    frame.Left = static_cast<std::int16_t>(in.U16());
    frame.Top = static_cast<std::int16_t>(in.U16());
    frame.Right = static_cast<std::int16_t>(in.U16());
    frame.Bottom = static_cast<std::int16_t>(in.U16());
    header.Frame = frame;
  }
  return header;
}

std::optional<TBitmapHeader> ParseBitmapHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kBitmapHeaderBytes) return std::nullopt;
  TFields in(bytes, msbFirst);
  TBitmapHeader header;
  header.HeaderSize = in.U32();
  header.Width = in.I32();
  header.Height = in.I32();
  header.Planes = in.U16();
  header.BitsPerPixel = in.U16();
  // Copied from offset 16, where the cursor now stands, without moving it: the next read takes the
  // same four bytes as a number. The copy keeps their stored order whatever msbFirst says.
  header.CompressionCode = std::string(reinterpret_cast<const char*>(bytes.data() + 16), 4);
  header.Compression = in.U32();
  header.ImageSize = in.U32();
  // Passes over bytes 24 to 31, so that ColoursUsed is read at kBitmapColoursField.
  in.Skip(8);
  header.ColoursUsed = in.U32();
  return header;
}

std::optional<TVideoProperties> ParseVideoProperties(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kVideoPropertiesBytes) return std::nullopt;
  TFields in(bytes, msbFirst);
  TVideoProperties properties;
  properties.Format = in.U32();
  properties.Standard = in.U32();
  properties.RefreshRate = in.U32();
  properties.HorizontalTotal = in.U32();
  properties.VerticalTotal = in.U32();
  properties.AspectRatio = in.U32();
  properties.Width = in.U32();
  properties.Height = in.U32();
  properties.FieldsPerFrame = in.U32();
  return properties;
}

std::optional<std::uint32_t> ParseOpenDmlFrames(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < 4) return std::nullopt;
  return Number(bytes, 0, 4, msbFirst);
}

std::optional<TOpenDmlIndexHeader> ParseOpenDmlIndexHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < 12) return std::nullopt;
  TFields in(bytes, msbFirst);
  TOpenDmlIndexHeader header;
  header.LongsPerEntry = in.U16();
  header.SubType = in.U8();
  header.Type = in.U8();
  header.EntriesInUse = in.U32();
  header.ChunkId = in.Code();
  // Type decides whether the next eight bytes are a base offset. An index of chunks that ends
  // before byte 20 still gives its header, without BaseOffset.
  if (header.Type == kIndexOfChunks && bytes.size() >= 20) {
    const std::uint64_t first = in.U32();
    const std::uint64_t second = in.U32();
    // The file's byte order also orders the two halves: least significant first, the longs 0 and 1
    // make 4294967296.
    header.BaseOffset = msbFirst ? first << 32 | second : first | second << 32;
  }
  return header;
}

TSuperIndexEntry ParseSuperIndexEntry(const unsigned char* bytes, bool msbFirst) {
  const std::span<const unsigned char> entry(bytes, kSuperIndexEntryBytes);
  const std::uint64_t low = Number(entry, 0, 4, msbFirst);
  const std::uint64_t high = Number(entry, 4, 4, msbFirst);
  // The names fit files with the least significant byte first; with msbFirst the first long is the
  // upper half, so low is the one shifted.
  return {msbFirst ? high | low << 32 : low | high << 32, Number(entry, 8, 4, msbFirst),
          Number(entry, 12, 4, msbFirst)};
}

// Reads two longs, even where entries are longer. A stored size of 0x80000400 gives Size 1024 and
// KeyFrame false.
TChunkIndexEntry ParseChunkIndexEntry(const unsigned char* bytes, bool msbFirst) {
  const std::span<const unsigned char> entry(bytes, 8);
  const std::uint32_t size = Number(entry, 4, 4, msbFirst);
  return {Number(entry, 0, 4, msbFirst), size & ~kIndexNotKeyFrame, (size & kIndexNotKeyFrame) == 0};
}

std::uint64_t OpenDmlIndexRoom(std::int64_t dataSize, std::uint16_t longs) {
  // Zero longs would divide by zero below, and a size under the header's, negative ones included,
  // would wrap once unsigned. With 100 bytes and 2 longs, (100 - 24) / 8 gives 9 entries, the last
  // 4 bytes left over.
  if (longs == 0 || dataSize < static_cast<std::int64_t>(kIndexHeaderBytes)) return 0;
  return (static_cast<std::uint64_t>(dataSize) - kIndexHeaderBytes) / (std::uint64_t{longs} * 4);
}

bool IsChunkIndexId(std::string_view id) {
  return id.size() == 4 && id.substr(0, 2) == "ix" && Digit(id[2]) <= 9 && Digit(id[3]) <= 9;
}

// Id points into bytes, so the entry must not outlive that buffer.
TOldIndexEntry ParseOldIndexEntry(const unsigned char* bytes, bool msbFirst) {
  const std::span<const unsigned char> entry(bytes, kOldIndexEntryBytes);
  return {std::string_view(reinterpret_cast<const char*>(bytes), 4), Number(entry, 4, 4, msbFirst),
          Number(entry, 8, 4, msbFirst), Number(entry, 12, 4, msbFirst)};
}

// Gives 0 to 99: "01wb" is 1 and "ix02" is 2.
std::optional<std::size_t> StreamNumberOf(std::string_view id) {
  if (id.size() != 4) return std::nullopt;
  // An OpenDML index of chunks puts its stream's number last.
  const std::size_t at = id.substr(0, 2) == "ix" ? 2 : 0;
  const unsigned tens = Digit(id[at]);
  const unsigned ones = Digit(id[at + 1]);
  if (tens > 9 || ones > 9) return std::nullopt;
  return tens * 10 + ones;
}

// False only for a clear mismatch, such as "01wb" in a "vids" stream; an identifier that is not
// four characters long passes. The stream number itself is not checked here.
bool ChunkTypeFitsStream(std::string_view id, std::string_view streamType) {
  if (id.size() != 4 || id.substr(0, 2) == "ix") return true;
  const std::string_view kind = id.substr(2, 2);
  if (streamType == "vids") return kind == "dc" || kind == "db" || kind == "pc";
  if (streamType == "auds") return kind == "wb";
  // Other types name their data as their writers chose: text as "tx" or,
  // in ffmpeg's files, "sb".
  return true;
}

// Matches all four bytes exactly, case included. The views returned are of literals and stay
// valid.
std::string_view StreamKind(std::string_view type) {
  if (type == "vids") return "video";
  if (type == "auds") return "audio";
  if (type == "txts") return "text";
  if (type == "mids") return "MIDI";
  return {};
}

}  // namespace ostrovane
