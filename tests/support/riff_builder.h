// Crafting RIFF and RIFX bytes for tests, and temporary files to hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrovane::testing {

// The size field as stored: little-endian for RIFF, big-endian for RIFX.
std::string Size32(std::int64_t value, bool msbFirst = false);

// A chunk with a correct size field, its data and the pad byte after odd sizes.
std::string Chunk(const std::string& id, const std::string& data, bool msbFirst = false);
// A chunk header with any size field and whatever follows it.
std::string Header(const std::string& id, std::int64_t size, bool msbFirst = false);
// A "LIST" chunk of the given type holding the given chunks.
std::string List(const std::string& type, const std::string& chunks, bool msbFirst = false);
// A whole file: identifier, form size counting the type and the chunks, form type, chunks.
std::string Form(const std::string& type, const std::string& chunks, bool msbFirst = false);
// A file header with any form size.
std::string FormHeader(const std::string& type, std::int64_t formSize, bool msbFirst = false);

// A 64-bit form (identifier "RF64" or "BW64") whose size field defers to
// ds64: ds64 first, giving the form's size, data's and a table of other
// chunks' sizes, then the chunks. Its data and other chunks are written
// as they come (Header("data", -1) defers data's size).
struct TSizeOf {
  std::string Id;
  std::uint64_t Size;
};
std::string WideForm(const std::string& identifier, const std::string& type, const std::string& chunks,
                     std::uint64_t dataSize, const std::vector<TSizeOf>& table = {});
// Little-endian numbers of 8 bytes, as ds64 stores its sizes.
std::string Size64(std::uint64_t value);

// A file that lives as long as the object.
class TTempFile {
 public:
  explicit TTempFile(const std::string& bytes, const std::string& suffix = ".riff");
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }
  void Write(const std::string& bytes) const;

 private:
  std::string FPath;
};

}  // namespace ostrovane::testing
