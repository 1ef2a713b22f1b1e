#include "decode/field_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace ostrovane {

TFieldReader::TFieldReader(const TDecodeContext& context, std::span<const unsigned char> bytes, TDecodedChunk& out)
    : FContext(context), FBytes(bytes), FOut(out) {}

std::optional<std::string_view> TFieldReader::Take(std::string_view name, std::size_t length) {
  if (FEnded) return std::nullopt;
  if (Remaining() < length) {
    End(name);
    return std::nullopt;
  }
  std::string_view taken(reinterpret_cast<const char*>(FBytes.data()) + FCursor, length);
  FCursor += length;
  return taken;
}

std::uint64_t TFieldReader::Number(std::string_view bytes) const {
  std::uint64_t value = 0;
  if (FContext.MSBFirst)
    for (char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
  else
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::string OrEmpty(std::string value) { return value.empty() ? "(empty)" : value; }

namespace {

// "1 byte", "2 bytes": the units that count things lose their s at one.
std::string WithUnit(std::string number, std::string_view unit) {
  if (unit.empty()) return number;
  static constexpr std::string_view kCounting[] = {"bytes", "pixels", "lines", "samples", "frames", "blocks", "units"};
  const bool one = number == "1" && std::find(std::begin(kCounting), std::end(kCounting), unit) != std::end(kCounting);
  return number + " " + std::string(one ? unit.substr(0, unit.size() - 1) : unit);
}

}  // namespace

void TFieldReader::AddAt(std::string_view name, std::size_t offset, std::size_t size, std::string value) {
  FOut.Fields.push_back({std::string(name), FContext.Pos + static_cast<std::int64_t>(offset),
                         static_cast<std::int64_t>(size), OrEmpty(std::move(value))});
}

template <class T>
std::optional<T> TFieldReader::Integer(std::string_view name, std::string_view unit) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, sizeof(T));
  if (!bytes) return std::nullopt;
  const auto value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(Number(*bytes)));
  AddAt(name, at, sizeof(T), WithUnit(std::to_string(value), unit));
  return value;
}

std::optional<std::uint8_t> TFieldReader::U8(std::string_view name, std::string_view unit) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 1);
  if (!bytes) return std::nullopt;
  const auto value = static_cast<std::uint8_t>((*bytes)[0]);
  // Through int: a char type would be shown as a character.
  AddAt(name, at, 1, WithUnit(std::to_string(int{value}), unit));
  return value;
}

std::optional<std::int8_t> TFieldReader::I8(std::string_view name, std::string_view unit) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 1);
  if (!bytes) return std::nullopt;
  const auto value = static_cast<std::int8_t>((*bytes)[0]);
  AddAt(name, at, 1, WithUnit(std::to_string(int{value}), unit));
  return value;
}

std::optional<std::uint16_t> TFieldReader::U16(std::string_view name, std::string_view unit) {
  return Integer<std::uint16_t>(name, unit);
}
std::optional<std::int16_t> TFieldReader::I16(std::string_view name, std::string_view unit) {
  return Integer<std::int16_t>(name, unit);
}
std::optional<std::uint32_t> TFieldReader::U24(std::string_view name, std::string_view unit) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 3);
  if (!bytes) return std::nullopt;
  const auto value = static_cast<std::uint32_t>(Number(*bytes));
  AddAt(name, at, 3, WithUnit(std::to_string(value), unit));
  return value;
}
std::optional<std::uint32_t> TFieldReader::U32(std::string_view name, std::string_view unit) {
  return Integer<std::uint32_t>(name, unit);
}
std::optional<std::int32_t> TFieldReader::I32(std::string_view name, std::string_view unit) {
  return Integer<std::int32_t>(name, unit);
}
std::optional<std::uint64_t> TFieldReader::U64(std::string_view name, std::string_view unit) {
  return Integer<std::uint64_t>(name, unit);
}

std::optional<float> TFieldReader::F32(std::string_view name, std::string_view unit) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 4);
  if (!bytes) return std::nullopt;
  const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(Number(*bytes)));
  AddAt(name, at, 4, WithUnit(Real(value), unit));
  return value;
}

std::optional<std::uint32_t> TFieldReader::Hex32(std::string_view name) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 4);
  if (!bytes) return std::nullopt;
  const auto value = static_cast<std::uint32_t>(Number(*bytes));
  AddAt(name, at, 4, Hex(value, 8));
  return value;
}

std::optional<std::string> TFieldReader::FourCC(std::string_view name) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 4);
  if (!bytes) return std::nullopt;
  AddAt(name, at, 4, FourCCText(*bytes));
  return std::string(*bytes);
}

std::optional<std::string> TFieldReader::Text(std::string_view name, std::size_t length, TCharset charset) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, length);
  if (!bytes) return std::nullopt;
  std::string shown = ShownText(*bytes, charset);
  AddAt(name, at, length, shown);
  return shown;
}

std::optional<std::string> TFieldReader::Guid(std::string_view name) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, 16);
  if (!bytes) return std::nullopt;
  std::string text = Hex(Number(bytes->substr(0, 4)), 8).substr(2) + "-" +
                     Hex(Number(bytes->substr(4, 2)), 4).substr(2) + "-" +
                     Hex(Number(bytes->substr(6, 2)), 4).substr(2) + "-";
  for (std::size_t i = 8; i < 16; ++i) {
    if (i == 10) text += "-";
    text += Hex(static_cast<unsigned char>((*bytes)[i]), 2).substr(2);
  }
  AddAt(name, at, 16, text);
  return text;
}

bool TFieldReader::Skip(std::size_t length) { return Take("the rest", length).has_value(); }

std::optional<std::string> TFieldReader::HexBytes(std::string_view name, std::size_t length) {
  const std::size_t at = FCursor;
  const auto bytes = Take(name, length);
  if (!bytes) return std::nullopt;
  std::string text;
  for (char byte : *bytes) text += Hex(static_cast<unsigned char>(byte), 2).substr(2);
  AddAt(name, at, length, text);
  return text;
}

std::optional<std::uint32_t> TFieldReader::PeekU32(std::size_t at) const {
  if (at > FBytes.size() || FBytes.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(Number(PeekBytes(at, 4)));
}

std::optional<std::uint16_t> TFieldReader::PeekU16(std::size_t at) const {
  if (at > FBytes.size() || FBytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(Number(PeekBytes(at, 2)));
}

std::string_view TFieldReader::PeekBytes(std::size_t at, std::size_t length) const {
  if (at > FBytes.size()) return {};
  length = std::min(length, FBytes.size() - at);
  return {reinterpret_cast<const char*>(FBytes.data()) + at, length};
}

void TFieldReader::MoveTo(std::size_t at) { FCursor = std::min(at, FBytes.size()); }

void TFieldReader::Explain(std::string_view text) {
  if (FOut.Fields.empty() || text.empty()) return;
  FOut.Fields.back().Value += " (" + std::string(text) + ")";
}

void TFieldReader::SetValue(std::string value) {
  if (!FOut.Fields.empty()) FOut.Fields.back().Value = OrEmpty(std::move(value));
}

void TFieldReader::AddField(std::string_view name, std::size_t offset, std::size_t size, std::string value) {
  AddAt(name, offset, size, std::move(value));
}

void TFieldReader::AddWorkedOut(std::string_view name, std::int64_t offset, std::string value) {
  FOut.Fields.push_back({std::string(name), offset, 0, OrEmpty(std::move(value)), true});
}

void TFieldReader::Summary(std::string text) { FOut.Summary = std::move(text); }

void TFieldReader::Note(std::string text) { FOut.Notes.push_back(std::move(text)); }

void TFieldReader::StopAt(std::string where) {
  if (FStoppedAt.empty()) FStoppedAt = std::move(where);
}

void TFieldReader::End(std::string_view missing) {
  if (FEnded) return;
  FEnded = true;
  StopAt("before " + std::string(missing));
}

void TFieldReader::EndInside(std::string_view item) {
  if (FEnded) return;
  FEnded = true;
  StopAt("inside " + std::string(item));
  MoveTo(Size());
}

std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

namespace {

void NoteListed(TFieldReader& reader, std::string_view what) {
  reader.Note("The first " + std::to_string(kListedItems) + " " + std::string(what) + " are listed.");
}

}  // namespace

std::size_t Listed(TFieldReader& reader, std::uint64_t items, std::string_view what) {
  if (items <= kListedItems || reader.Context().Listing == TListing::Whole) return static_cast<std::size_t>(items);
  NoteListed(reader, what);
  return kListedItems;
}

bool MayList(TFieldReader& reader, std::size_t listed, bool more, std::string_view what) {
  if (!more) return false;
  if (listed < kListedItems || reader.Context().Listing == TListing::Whole) return true;
  NoteListed(reader, what);
  return false;
}

std::size_t RecordsPresent(TFieldReader& reader, std::uint64_t count, std::size_t recordSize, std::string_view what) {
  const std::uint64_t whole = reader.Ended() || recordSize == 0 ? 0 : reader.Remaining() / recordSize;
  if (whole >= count) return static_cast<std::size_t>(count);
  reader.StopAt("after " + std::to_string(whole) + " of " + std::to_string(count) + " " + std::string(what));
  return static_cast<std::size_t>(whole);
}

std::size_t RecordsListed(TFieldReader& reader, std::uint64_t count, std::size_t recordSize, std::string_view what) {
  return Listed(reader, RecordsPresent(reader, count, recordSize, what), what);
}

}  // namespace ostrovane
