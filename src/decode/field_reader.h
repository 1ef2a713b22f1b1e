// Reads a chunk's bytes in order into named fields. Each read that finds
// too few bytes ends the reading: it marks where once and every later read
// gives nothing, so a decoder is a straight list of reads that stops where
// the bytes stop. Where the reading stopped becomes one note, with the
// file's end or the read limit when either is why (DecodeWith).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/decoded_chunk.h"
#include "decode/display_text.h"

namespace ostrovane {

class TFieldReader {
 public:
  TFieldReader(const TDecodeContext& context, std::span<const unsigned char> bytes, TDecodedChunk& out);

  const TDecodeContext& Context() const { return FContext; }
  std::size_t Cursor() const { return FCursor; }
  std::size_t Size() const { return FBytes.size(); }
  std::size_t Remaining() const { return FBytes.size() - FCursor; }
  std::span<const unsigned char> Bytes() const { return FBytes; }
  bool Ended() const { return FEnded; }

  // Numbers in the file's byte order, shown in decimal (unit after a space).
  std::optional<std::uint8_t> U8(std::string_view name, std::string_view unit = {});
  std::optional<std::int8_t> I8(std::string_view name, std::string_view unit = {});
  std::optional<std::uint16_t> U16(std::string_view name, std::string_view unit = {});
  std::optional<std::int16_t> I16(std::string_view name, std::string_view unit = {});
  std::optional<std::uint32_t> U24(std::string_view name, std::string_view unit = {});
  std::optional<std::uint32_t> U32(std::string_view name, std::string_view unit = {});
  std::optional<std::int32_t> I32(std::string_view name, std::string_view unit = {});
  std::optional<std::uint64_t> U64(std::string_view name, std::string_view unit = {});
  std::optional<float> F32(std::string_view name, std::string_view unit = {});
  // Shown in hexadecimal.
  std::optional<std::uint32_t> Hex32(std::string_view name);
  // Four bytes as a code; returns the bytes.
  std::optional<std::string> FourCC(std::string_view name);
  // A fixed-length text field, shown up to its first NUL.
  std::optional<std::string> Text(std::string_view name, std::size_t length, TCharset charset = TCharset::Ansi);
  // A GUID, its first three groups in the file's byte order.
  std::optional<std::string> Guid(std::string_view name);
  // Bytes without a field of their own (reserved, padding); false when they are not all there.
  bool Skip(std::size_t length);
  // Bytes shown as hexadecimal digits.
  std::optional<std::string> HexBytes(std::string_view name, std::size_t length);

  // Numbers at a position without a field or a note: for looking ahead.
  std::optional<std::uint32_t> PeekU32(std::size_t at) const;
  std::optional<std::uint16_t> PeekU16(std::size_t at) const;
  std::string_view PeekBytes(std::size_t at, std::size_t length) const;
  void MoveTo(std::size_t at);

  // The last field's value gets " (text)" after it, or is replaced.
  void Explain(std::string_view text);
  void SetValue(std::string value);
  // A field for bytes read some other way; offset is relative to the bytes.
  void AddField(std::string_view name, std::size_t offset, std::size_t size, std::string value);
  // A value worked out, not read: no bytes of its own, at an absolute offset.
  void AddWorkedOut(std::string_view name, std::int64_t offset, std::string value);

  void Summary(std::string text);
  void Note(std::string text);
  // Ends the reading before the named field, the rest missing.
  void End(std::string_view missing);
  // Ends the reading inside an item whose rest is missing ("ICMT").
  void EndInside(std::string_view item);
  // Marks where the bytes gave out without ending the reading, as "after 2
  // of 3 cue points"; the first mark of any kind is the one kept.
  void StopAt(std::string where);
  // Where the bytes gave out ("before Sample rate"), or "" when they did not.
  const std::string& StoppedAt() const { return FStoppedAt; }
  // The file ends inside the chunk though the decoder read none of it (a
  // data chunk counted from the file's length): the note that says so is
  // the decoder's, and its first.
  void CutShort() { FOut.CutShort = true; }

 private:
  std::optional<std::string_view> Take(std::string_view name, std::size_t length);
  std::uint64_t Number(std::string_view bytes) const;
  template <class T>
  std::optional<T> Integer(std::string_view name, std::string_view unit);
  void AddAt(std::string_view name, std::size_t offset, std::size_t size, std::string value);

  const TDecodeContext& FContext;
  std::span<const unsigned char> FBytes;
  TDecodedChunk& FOut;
  std::size_t FCursor = 0;
  bool FEnded = false;
  std::string FStoppedAt;
};

// A value as shown: never blank, an empty text says that it is empty.
std::string OrEmpty(std::string value);

// A little-endian number from up to 8 bytes, as bitstreams inside chunks
// store them whatever the file's byte order.
std::uint64_t LittleEndian(std::string_view bytes);

// Items listed with fields of their own; the rest are only counted.
inline constexpr std::size_t kListedItems = 256;

// How many of a list's items get fields of their own: at most
// kListedItems, with the note that says so when there are more, unless the
// context lists them whole. Every list a decoder shows is cut here, so
// every cut list says so. Whole or not, no list holds more items than the
// bytes read: counts from the file never size memory.
std::size_t Listed(TFieldReader& reader, std::uint64_t items, std::string_view what);
// The same for a list whose length shows only while it is read: true while
// one more item may be listed, noting the cut when listed reaches the limit
// and more remain.
bool MayList(TFieldReader& reader, std::size_t listed, bool more, std::string_view what);

// How many of a list of count records are whole in what remains, marking
// where the bytes gave out (StopAt) when that is fewer than count.
std::size_t RecordsPresent(TFieldReader& reader, std::uint64_t count, std::size_t recordSize, std::string_view what);
// The records present, as many as are listed (Listed).
std::size_t RecordsListed(TFieldReader& reader, std::uint64_t count, std::size_t recordSize, std::string_view what);

}  // namespace ostrovane
