#include "check/check_reader.h"

#include <algorithm>

#include "decode/decoded_chunk.h"
#include "decode/field_reader.h"

namespace ostrovane {

std::optional<std::uint32_t> TCheckBytes::LittleU32(std::size_t at) const {
  if (at > Bytes.size() || Bytes.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(LittleEndian(Text(at, 4)));
}

std::string_view TCheckBytes::Text(std::size_t at, std::size_t length) const {
  if (at >= Bytes.size()) return {};
  return {reinterpret_cast<const char*>(Bytes.data()) + at, std::min(length, Bytes.size() - at)};
}

TCheckBytes TCheckReader::Read(std::int64_t pos, std::int64_t length) {
  ThrowIfCancelled();
  return TCheckBytes(File.ReadPresent(pos, std::min<std::int64_t>(length, kDecodeReadLimit)), MSBFirst());
}

std::size_t TCheckReader::ReadInto(std::int64_t pos, std::span<unsigned char> buffer) {
  ThrowIfCancelled();
  const std::int64_t present = std::clamp<std::int64_t>(File.Size() - pos, 0, static_cast<std::int64_t>(buffer.size()));
  if (present == 0) return 0;
  return File.File().ReadAt(pos, buffer.data(), static_cast<std::size_t>(present));
}

std::optional<TFoundHeader> TCheckReader::HeaderAt(std::int64_t pos) {
  ThrowIfCancelled();
  if (pos < 0 || File.Size() - pos < 8) return std::nullopt;
  // Through a block: an index's entries mostly point at headers close to
  // one another, which one block read serves.
  TUntypedFile& file = File.File();
  if (!Headers) Headers.emplace(file);
  unsigned char header[8];
  Headers->ReadExactAt(pos, header, 8);
  return TFoundHeader{std::string(reinterpret_cast<const char*>(header), 4), NumberAt(header + 4, 4, MSBFirst())};
}

}  // namespace ostrovane
