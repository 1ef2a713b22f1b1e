#include "bench_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ostrovane::bench {

namespace {

constexpr int kDenseChunks = 1000000;
constexpr int kNestedLists = 1000;
constexpr int kNestedChunks = 1000;
constexpr int kSparseChunks = 100000;
constexpr std::uint32_t kSparseData = 4096;

// Writes through a large stdio buffer; fails loudly, since a short file
// would measure a different walk.
class TWriter {
 public:
  explicit TWriter(const std::string& name) : File(std::fopen(name.c_str(), "wb")), Name(name) {
    if (File == nullptr) throw std::runtime_error("cannot create " + name);
    std::setvbuf(File, nullptr, _IOFBF, 1 << 20);
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;
  ~TWriter() {
    if (File != nullptr) std::fclose(File);
  }
  void Bytes(const void* data, std::size_t n) {
    if (std::fwrite(data, 1, n, File) != n) throw std::runtime_error("cannot write " + Name);
  }
  void Header(const char id[4], std::uint32_t size) {
    const unsigned char le[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                 static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    Bytes(id, 4);
    Bytes(le, 4);
  }
  void Close() {
    std::FILE* file = File;
    File = nullptr;
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + Name);
  }

 private:
  std::FILE* File;
  std::string Name;
};

void WriteForm(const std::string& name, std::uint32_t contentSize, auto&& writeChunks) {
  TWriter out(name);
  out.Header("RIFF", 4 + contentSize);
  out.Bytes("BNCH", 4);
  writeChunks(out);
  out.Close();
}

void WriteDenseOf(const std::string& name, int chunks) {
  WriteForm(name, static_cast<std::uint32_t>(chunks) * 8u, [chunks](TWriter& out) {
    for (int i = 0; i < chunks; ++i) out.Header("node", 0);
  });
}

}  // namespace

void SettleWrites() { ::sync(); }

TTempFolder::TTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ostrovane-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder like " + pattern);
  FPath = pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

void WriteDense(const std::string& name) { WriteDenseOf(name, kDenseChunks); }

void WriteDenseInList(const std::string& name) {
  constexpr std::uint32_t listSize = 4 + kDenseChunks * 8u;
  WriteForm(name, 8 + listSize, [](TWriter& out) {
    out.Header("LIST", listSize);
    out.Bytes("movi", 4);
    for (int i = 0; i < kDenseChunks; ++i) out.Header("node", 0);
  });
}

void WriteDense10M(const std::string& name) { WriteDenseOf(name, 10 * kDenseChunks); }

void WriteGiant(const std::string& name) {
  std::vector<unsigned char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  WriteForm(name, 8 + static_cast<std::uint32_t>(kGiantSize), [&](TWriter& out) {
    out.Header("data", static_cast<std::uint32_t>(kGiantSize));
    for (std::int64_t done = 0; done < kGiantSize; done += static_cast<std::int64_t>(block.size()))
      out.Bytes(block.data(), block.size());
  });
}

void WriteDamaged(const std::string& name) {
  WriteForm(name, kDenseChunks * 8u, [](TWriter& out) {
    for (int i = 0; i < kDenseChunks; ++i) out.Header("\x01\x02\x03\x04", 0);
  });
}

void WriteNested(const std::string& name) {
  constexpr std::uint32_t listSize = 4 + kNestedChunks * 8u;
  WriteForm(name, kNestedLists * (8 + listSize), [](TWriter& out) {
    for (int list = 0; list < kNestedLists; ++list) {
      out.Header("LIST", listSize);
      out.Bytes("rows", 4);
      for (int i = 0; i < kNestedChunks; ++i) out.Header("cell", 0);
    }
  });
}

void WriteSparse(const std::string& name) {
  const std::vector<unsigned char> zeros(kSparseData);
  WriteForm(name, kSparseChunks * (8 + kSparseData), [&](TWriter& out) {
    for (int i = 0; i < kSparseChunks; ++i) {
      out.Header("data", kSparseData);
      out.Bytes(zeros.data(), zeros.size());
    }
  });
}

void WriteTiny(const std::string& name) {
  WriteForm(name, 3 * 12, [](TWriter& out) {
    for (const char* id : {"one ", "two ", "six "}) {
      out.Header(id, 4);
      out.Bytes("data", 4);
    }
  });
}

std::int64_t FileSize(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? info.st_size : -1;
}

}  // namespace ostrovane::bench
