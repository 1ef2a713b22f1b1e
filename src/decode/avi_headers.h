// The AVI structures, each read once from its bytes: the main header, a
// stream's header, a video stream's bitmap header, the video properties,
// the extended header of files in several parts, an index's header and the
// old index's entries. The decoders, their summaries and the checks of one
// chunk against another all take their values from these readers. An audio
// stream's format is a wave format (ParseWaveFormat).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrovane {

inline constexpr std::size_t kAviMainHeaderBytes = 40;
inline constexpr std::size_t kAviStreamHeaderBytes = 48;
inline constexpr std::size_t kBitmapHeaderBytes = 40;
inline constexpr std::size_t kVideoPropertiesBytes = 36;
inline constexpr std::size_t kVideoFieldBytes = 32;
inline constexpr std::size_t kIndexHeaderBytes = 24;
inline constexpr std::size_t kOldIndexEntryBytes = 16;

// Flags of the main header: has an index, must use it, interleaved, trust
// the chunks' types, was a capture file, copyrighted.
inline constexpr std::uint32_t kAviHasIndex = 0x10;
inline constexpr std::uint32_t kAviFlagsNamed = 0x10 | 0x20 | 0x100 | 0x800 | 0x10000 | 0x20000;
// A stream's flags: disabled, palette changes.
inline constexpr std::uint32_t kStreamFlagsNamed = 0x1 | 0x10000;
inline constexpr std::int64_t kStreamFlagsField = 8;
// The main header's four reserved numbers after its 40 bytes of fields.
inline constexpr std::size_t kAviMainHeaderReserved = 16;
// Flags of an old index entry: the entry names a rec list; a key frame; the
// bits a codec keeps for itself.
inline constexpr std::uint32_t kIndexList = 0x1;
inline constexpr std::uint32_t kIndexKeyFrame = 0x10;
inline constexpr std::uint32_t kIndexNoTime = 0x100;
inline constexpr std::uint32_t kIndexCompressorBits = 0x0FFF0000;
// ... and a two-character code, the parts of a frame split over chunks
// (first, last, middle).
inline constexpr std::uint32_t kIndexFlagsNamed =
    kIndexList | 0x2 | kIndexKeyFrame | 0x60 | kIndexNoTime | kIndexCompressorBits;

// Index types of an OpenDML index.
inline constexpr std::uint8_t kIndexOfIndexes = 0;
inline constexpr std::uint8_t kIndexOfChunks = 1;

struct TAviMainHeader {
  std::uint32_t MicrosPerFrame = 0;
  std::uint32_t MaxBytesPerSecond = 0;
  std::uint32_t PaddingGranularity = 0;
  std::uint32_t Flags = 0;
  std::uint32_t TotalFrames = 0;
  std::uint32_t InitialFrames = 0;
  std::uint32_t Streams = 0;
  std::uint32_t SuggestedBuffer = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};
// Offsets of the fields a note points at.
inline constexpr std::int64_t kMainFlagsField = 12;
inline constexpr std::int64_t kMainFramesField = 16;
inline constexpr std::int64_t kMainStreamsField = 24;
inline constexpr std::int64_t kMainWidthField = 32;

struct TAviStreamHeader {
  std::string Type;     // four bytes as stored: "vids", "auds", "txts", "mids"
  std::string Handler;  // four bytes as stored
  std::uint32_t Flags = 0;
  std::uint16_t Priority = 0;
  std::uint16_t Language = 0;
  std::uint32_t InitialFrames = 0;
  std::uint32_t Scale = 0;
  std::uint32_t Rate = 0;
  std::uint32_t Start = 0;
  std::uint32_t Length = 0;
  std::uint32_t SuggestedBuffer = 0;
  std::int32_t Quality = 0;
  std::uint32_t SampleSize = 0;
  // Where a text or video stream is drawn in avih's picture, when the
  // header goes on to give it.
  struct TFrame {
    std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  std::optional<TFrame> Frame;
};
// The header with its frame rectangle.
inline constexpr std::size_t kAviStreamHeaderWithFrameBytes = 56;
inline constexpr std::int64_t kStreamFrameField = 48;
inline constexpr std::int64_t kStreamScaleField = 20;
inline constexpr std::int64_t kStreamRateField = 24;
inline constexpr std::int64_t kStreamLengthField = 32;
inline constexpr std::int64_t kStreamBufferField = 36;
inline constexpr std::int64_t kStreamSampleSizeField = 44;

struct TBitmapHeader {
  std::uint32_t HeaderSize = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;  // negative: the rows go top down
  std::uint16_t Planes = 0;
  std::uint16_t BitsPerPixel = 0;
  std::uint32_t Compression = 0;  // a built-in number below 6, else a code
  std::string CompressionCode;    // the same four bytes as stored
  std::uint32_t ImageSize = 0;
  std::uint32_t ColoursUsed = 0;
};
inline constexpr std::int64_t kBitmapPlanesField = 12;
inline constexpr std::int64_t kBitmapColoursField = 32;
// Compressions of the bitmap header whose pictures of 8 bits or fewer a
// pixel are indices into the colour table after it: plain RGB and the two
// run-length codings.
inline bool HasColourTable(const TBitmapHeader& header) {
  return header.Compression <= 2 && header.BitsPerPixel <= 8 && header.BitsPerPixel != 0;
}

struct TVideoProperties {
  std::uint32_t Format = 0;
  std::uint32_t Standard = 0;
  std::uint32_t RefreshRate = 0;
  std::uint32_t HorizontalTotal = 0;
  std::uint32_t VerticalTotal = 0;
  std::uint32_t AspectRatio = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t FieldsPerFrame = 0;
};
inline constexpr std::int64_t kVideoFieldsField = 32;

// The header every OpenDML index starts with; the base offset only in an
// index of chunks (a standard or field index, ix##), where the bytes hold it.
struct TOpenDmlIndexHeader {
  std::uint16_t LongsPerEntry = 0;
  std::uint8_t SubType = 0;
  std::uint8_t Type = 0;
  std::uint32_t EntriesInUse = 0;
  std::string ChunkId;  // four bytes as stored
  std::optional<std::uint64_t> BaseOffset;
};
inline constexpr std::int64_t kIndexBaseField = 12;

// An entry of an index of indexes (indx): where a standard index's chunk
// (ix##) starts, its size with its header, and the stream's duration in it.
struct TSuperIndexEntry {
  std::uint64_t Offset = 0;
  std::uint32_t Size = 0;
  std::uint32_t Duration = 0;
};
inline constexpr std::size_t kSuperIndexEntryBytes = 16;

// An entry of an index of chunks: the chunk's data lie at the index's base
// offset plus Offset (past the chunk's header, unlike idx1's); its size is
// the low 31 bits, and the top bit set marks a frame that is not a key frame.
// A field index adds the second field's offset.
struct TChunkIndexEntry {
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  bool KeyFrame = true;
};
inline constexpr std::uint32_t kIndexNotKeyFrame = 0x80000000u;
inline constexpr std::int64_t kIndexLongsField = 0;
inline constexpr std::int64_t kIndexTypeField = 3;
inline constexpr std::int64_t kIndexEntriesField = 4;
inline constexpr std::int64_t kIndexChunkIdField = 8;
inline constexpr std::int64_t kIndexSubTypeField = 2;
// An index's sub-type: an index of the two fields of each frame apart.
inline constexpr std::uint8_t kIndexTwoFields = 1;
// The longs of each entry of an index of indexes: offset (2), size, duration.
inline constexpr std::uint16_t kSuperIndexLongs = 4;
// ... and of an index of chunks: offset, size; and the second field's offset.
inline constexpr std::uint16_t kChunkIndexLongs = 2;
inline constexpr std::uint16_t kFieldIndexLongs = 3;

struct TOldIndexEntry {
  std::string_view Id;  // four bytes as stored, in the bytes read
  std::uint32_t Flags = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

// Each reader takes the chunk's data, numbers in the file's byte order,
// and gives nothing when the bytes end before the structure does.
std::optional<TAviMainHeader> ParseAviMainHeader(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TAviStreamHeader> ParseAviStreamHeader(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TBitmapHeader> ParseBitmapHeader(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TVideoProperties> ParseVideoProperties(std::span<const unsigned char> bytes, bool msbFirst);
// dmlh: the frames of all parts of the file.
std::optional<std::uint32_t> ParseOpenDmlFrames(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TOpenDmlIndexHeader> ParseOpenDmlIndexHeader(std::span<const unsigned char> bytes, bool msbFirst);
// The entries at the start of bytes, which hold at least their size:
// kSuperIndexEntryBytes, or 4 bytes a long of an index of chunks.
TSuperIndexEntry ParseSuperIndexEntry(const unsigned char* bytes, bool msbFirst);
TChunkIndexEntry ParseChunkIndexEntry(const unsigned char* bytes, bool msbFirst);
// The whole entries of longs 32-bit numbers each that an index of
// dataSize bytes has room for after its header; none for entries of no
// size.
std::uint64_t OpenDmlIndexRoom(std::int64_t dataSize, std::uint16_t longs);
// Whether the identifier names an OpenDML index of chunks: "ix" and the
// stream's two digits.
bool IsChunkIndexId(std::string_view id);
// The entry at the start of bytes, which hold at least kOldIndexEntryBytes.
TOldIndexEntry ParseOldIndexEntry(const unsigned char* bytes, bool msbFirst);

// The whole entries of an old index of dataSize bytes, and the bytes after them.
inline std::uint64_t OldIndexEntries(std::int64_t dataSize) {
  return dataSize < 0 ? 0 : static_cast<std::uint64_t>(dataSize) / kOldIndexEntryBytes;
}

// The stream a movi chunk's identifier names by its first two characters
// ("01wb": 1), or nothing when they are not two digits.
std::optional<std::size_t> StreamNumberOf(std::string_view id);
// Whether the two characters of a movi chunk's identifier after the stream
// number name a kind of data that a stream of the type holds: "dc" and
// "db" video, "wb" audio, "pc" a video stream's palette change; other
// types' data go by any name, and any type may carry its OpenDML index of
// chunks (ix##, named by the number last).
bool ChunkTypeFitsStream(std::string_view id, std::string_view streamType);
// "video", "audio", "text", "MIDI", or "" for a type without a name.
std::string_view StreamKind(std::string_view type);

}  // namespace ostrovane
