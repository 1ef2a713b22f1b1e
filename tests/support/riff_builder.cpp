#include "riff_builder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ostrovane::testing {

std::string Size32(std::int64_t value, bool msbFirst) {
  auto bits = static_cast<std::uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[msbFirst ? 3 - i : i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

std::string Header(const std::string& id, std::int64_t size, bool msbFirst) {
  return id.substr(0, 4) + std::string(4 - std::min<std::size_t>(4, id.size()), '\0') + Size32(size, msbFirst);
}

std::string Chunk(const std::string& id, const std::string& data, bool msbFirst) {
  std::string bytes = Header(id, static_cast<std::int64_t>(data.size()), msbFirst) + data;
  if (data.size() % 2 == 1) bytes += '\0';
  return bytes;
}

std::string List(const std::string& type, const std::string& chunks, bool msbFirst) {
  return Chunk("LIST", type + chunks, msbFirst);
}

std::string FormHeader(const std::string& type, std::int64_t formSize, bool msbFirst) {
  return (msbFirst ? "RIFX" : "RIFF") + Size32(formSize, msbFirst) + type;
}

std::string Form(const std::string& type, const std::string& chunks, bool msbFirst) {
  return FormHeader(type, static_cast<std::int64_t>(type.size() + chunks.size()), msbFirst) + chunks;
}

std::string Size64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string WideForm(const std::string& identifier, const std::string& type, const std::string& chunks,
                     std::uint64_t dataSize, const std::vector<TSizeOf>& table) {
  std::string entries;
  for (const TSizeOf& entry : table) entries += entry.Id + Size64(entry.Size);
  const std::uint64_t riffSize = 4 + 8 + 28 + entries.size() + chunks.size();
  const std::string ds64 =
      Size64(riffSize) + Size64(dataSize) + Size64(0) + Size32(static_cast<std::int64_t>(table.size())) + entries;
  return identifier + Size32(-1) + type + Chunk("ds64", ds64) + chunks;
}

TTempFile::TTempFile(const std::string& bytes, const std::string& suffix) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/ostrovane-test-XXXXXX" + suffix;
  int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::close(fd);
  FPath = pattern;
  Write(bytes);
}

TTempFile::~TTempFile() { std::remove(FPath.c_str()); }

void TTempFile::Write(const std::string& bytes) const {
  std::ofstream out(FPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ostrovane::testing
