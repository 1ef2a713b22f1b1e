/*
 * Writes the synthetic RIFF, AVI and WAV files that the benchmark opens, and owns the folder they
 * live in. The plain RIFF files go front to back through WriteForm, whose caller states the
 * content size before a callback writes exactly that many bytes. The two 5 GiB files are built
 * from strings of ready chunks put at computed offsets with holes between them, so sizes and index
 * entries can be filled in once they are known. SettleWrites belongs between the last file written
 * and the first timing.
 */
#include "bench_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace ostrovane::bench {

namespace {

constexpr int kDenseChunks = 1000000;
constexpr int kNestedLists = 1000;
constexpr int kNestedChunks = 1000;
constexpr int kSparseChunks = 100000;
// Must stay even: WriteSparse writes no pad byte after a chunk's data.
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
    // Shifted out byte by byte, so the size is little-endian on any host.
    const unsigned char le[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                 static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    Bytes(id, 4);
    Bytes(le, 4);
  }
  void Close() {
    // File is cleared first, so that the destructor does not close it again when this throws. An
    // error in writing the last buffered block shows only in fclose.
    std::FILE* file = File;
    File = nullptr;
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + Name);
  }

 private:
  std::FILE* File;
  std::string Name;
};

// contentSize counts what writeChunks writes, without the form type, and nothing checks it. The
// dense file passes 8000000: the RIFF size is 8000004 and the file 8000012 bytes long.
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
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder like " + pattern);
  FPath = pattern;
}

TTempFolder::~TTempFolder() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

void WriteDense(const std::string& name) { WriteDenseOf(name, kDenseChunks); }

void WriteDenseInList(const std::string& name) {
  // The list's type and a million headers, 8000004 bytes; the form adds 8 more for the list's own
  // header.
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
  // 7 is odd, so each run of 256 bytes goes through all 256 values and no block of the file is all
  // zeros.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  WriteForm(name, 8 + static_cast<std::uint32_t>(kGiantSize), [&](TWriter& out) {
    out.Header("data", static_cast<std::uint32_t>(kGiantSize));
    // Whole blocks only: kGiantSize must be a multiple of the block, here 1024 times 1 MiB.
    for (std::int64_t done = 0; done < kGiantSize; done += static_cast<std::int64_t>(block.size()))
      out.Bytes(block.data(), block.size());
  });
}

void WriteDamaged(const std::string& name) {
  // The same sizes as the dense file, so the two differ in the identifiers alone.
  WriteForm(name, kDenseChunks * 8u, [](TWriter& out) {
    for (int i = 0; i < kDenseChunks; ++i) out.Header("\x01\x02\x03\x04", 0);
  });
}

void WriteNested(const std::string& name) {
  constexpr std::uint32_t listSize = 4 + kNestedChunks * 8u;
  // Each list takes 8 + 8004 bytes, so the content is 8012000 bytes and holds 1001000 headers.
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

namespace {

// Bytes put at their offsets, with holes between them.
class TSparseWriter {
 public:
  explicit TSparseWriter(const std::string& name) : Out(name, std::ios::binary), Name(name) {
    if (!Out) throw std::runtime_error("cannot create " + name);
  }
  // Offsets may come in any order: seeking past the end leaves a hole that reads as zeros, and
  // seeking back overwrites.
  void At(std::uint64_t offset, const std::string& bytes) {
    Out.seekp(static_cast<std::streamoff>(offset));
    Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!Out) throw std::runtime_error("cannot write " + Name);
  }
  void Close(std::uint64_t length) {
    // Closed first, so that buffered bytes reach the file before its length is set. The length may
    // lie past the last byte written, which makes the tail a hole.
    Out.close();
    std::filesystem::resize_file(Name, length);
  }

 private:
  std::ofstream Out;
  std::string Name;
};

std::string Le(std::uint64_t value, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  // Lowest byte first; higher bytes that do not fit are dropped. Le(0x110, 4) gives 10 01 00 00.
  for (int i = 0; i < bytes; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
std::string HeaderOf(const char* id, std::uint64_t size) { return std::string(id, 4) + Le(size, 4); }
// The size leaves out the pad byte: 3 bytes of data give a size of 3 and 12 bytes in all.
std::string ChunkOf(const char* id, const std::string& data) {
  return HeaderOf(id, data.size()) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
std::string ListOf(const char* type, const std::string& chunks) { return ChunkOf("LIST", type + chunks); }

constexpr std::uint64_t kFrameBytes = 1 << 20;
constexpr std::uint64_t kSoundChunks = 199;  // after each frame
constexpr std::uint64_t kSoundBytes = 12;
constexpr std::uint64_t kFramesPerForm = 1000;
constexpr std::uint64_t kForms = 5;

std::string StreamHeaderOf(const char* type, std::uint64_t length, std::uint64_t buffer, std::uint64_t sampleSize) {
  // 56 bytes in all; the 1 and 25 are scale and rate, 25 units a second.
  return ChunkOf("strh", std::string(type, 4) + std::string(16, '\0') + Le(1, 4) + Le(25, 4) + Le(0, 4) +
                             Le(length, 4) + Le(buffer, 4) + Le(0xFFFFFFFF, 4) + Le(sampleSize, 4) + Le(0, 4) +
                             Le(0, 4));
}

}  // namespace

void WriteOpenDml5G(const std::string& name) {
  TSparseWriter out(name);
  const std::uint64_t frames = kFramesPerForm * kForms;
  // Zeros that hold the place of five index entries, 104 bytes. They are overwritten in place
  // later, so the length must be final here.
  const std::string indx(24 + 16 * kForms, '\0');
  const std::string video = StreamHeaderOf("vids", frames, kFrameBytes, 0) +
                            ChunkOf("strf", Le(40, 4) + Le(1024, 4) + Le(256, 4) + Le(1, 2) + Le(32, 2) + Le(0, 4) +
                                                Le(kFrameBytes, 4) + std::string(16, '\0')) +
                            ChunkOf("indx", indx);
  const std::string sound = StreamHeaderOf("auds", frames * kSoundChunks, kSoundBytes, 0) +
                            ChunkOf("strf", Le(0x55, 2) + Le(1, 2) + Le(8000, 4) + Le(1000, 4) + Le(1, 2) + Le(0, 2) +
                                                Le(12, 2) + Le(1, 2) + Le(2, 4) + Le(104, 2) + Le(1, 2) + Le(0, 2)) +
                            ChunkOf("indx", indx);
  const std::string avih =
      ChunkOf("avih", Le(40000, 4) + Le(kFrameBytes * 25, 4) + Le(0, 4) + Le(0x110, 4) + Le(kFramesPerForm, 4) +
                          Le(0, 4) + Le(2, 4) + Le(kFrameBytes, 4) + Le(1024, 4) + Le(256, 4) + std::string(16, '\0'));
  const std::string odml = ListOf("odml", ChunkOf("dmlh", Le(frames * (1 + kSoundChunks), 4) + std::string(244, '\0')));
  const std::string hdrl = ListOf("hdrl", avih + ListOf("strl", video) + ListOf("strl", sound) + odml);
  // File offset of the data of the first indx chunk: hdrl is written at 12, and 8 skips the
  // chunk's header. The sound's is the second match.
  const std::uint64_t videoIndx = 12 + hdrl.find("indx") + 8;
  const std::uint64_t soundIndx = 12 + hdrl.find("indx", hdrl.find("indx") + 4) + 8;
  std::uint64_t at = 12 + hdrl.size();
  std::string idx1;
  std::string headers = hdrl;
  for (std::uint64_t form = 0; form < kForms; ++form) {
    // The first form starts the file, and its 12 bytes are already counted in at; a later form
    // starts where the one before ended.
    const std::uint64_t start = form == 0 ? 0 : at;
    if (form > 0) at += 12;
    // Where the list's type stands. Both kinds of index count their offsets from here, which keeps
    // them within 32 bits.
    const std::uint64_t movi = at + 8;
    std::string videoIx = Le(2, 2) + Le(0, 1) + Le(1, 1) + Le(kFramesPerForm, 4) + "00dc" + Le(movi, 8) + Le(0, 4);
    std::string soundIx =
        Le(2, 2) + Le(0, 1) + Le(1, 1) + Le(kFramesPerForm * kSoundChunks, 4) + "01wb" + Le(movi, 8) + Le(0, 4);
    std::uint64_t chunk = movi + 4;
    for (std::uint64_t frame = 0; frame < kFramesPerForm; ++frame) {
      out.At(chunk, HeaderOf("00dc", kFrameBytes));
      // The standard index points at a chunk's data, idx1 at its header: for the first frame 12
      // and 4.
      videoIx += Le(chunk + 8 - movi, 4) + Le(kFrameBytes, 4);
      if (form == 0) idx1 += "00dc" + Le(0x10, 4) + Le(chunk - movi, 4) + Le(kFrameBytes, 4);
      chunk += 8 + kFrameBytes;
      std::string run;
      for (std::uint64_t i = 0; i < kSoundChunks; ++i, chunk += 8 + kSoundBytes) {
        run += ChunkOf("01wb", std::string(kSoundBytes, '\x55'));
        soundIx += Le(chunk + 8 - movi, 4) + Le(kSoundBytes, 4);
        if (form == 0) idx1 += "01wb" + Le(0x10, 4) + Le(chunk - movi, 4) + Le(kSoundBytes, 4);
      }
      // chunk has already moved past the run, so its start is found by going back. The frame's
      // data before it are never written and stay a hole.
      out.At(chunk - run.size(), run);
    }
    std::string indexes;
    for (const auto& [id, index, indxAt, duration] :
         {std::tuple{"ix00", &videoIx, videoIndx, kFramesPerForm},
          std::tuple{"ix01", &soundIx, soundIndx, kFramesPerForm * kSoundChunks}}) {
      // The second index follows the first, so its offset counts the bytes already gathered.
      const std::uint64_t ixAt = chunk + indexes.size();
      indexes += ChunkOf(id, *index);
      // headers begins at file offset 12, hence the 12 taken off. Both replacements put in as many
      // bytes as they take out, so no later offset moves.
      const std::uint64_t entry = indxAt + 24 + 16 * form - 12;
      headers.replace(entry, 16, Le(ixAt, 8) + Le(8 + index->size(), 4) + Le(duration, 4));
      headers.replace(indxAt - 12, 12, Le(4, 2) + Le(0, 2) + Le(kForms, 4) + (id[3] == '0' ? "00dc" : "01wb"));
    }
    out.At(chunk, indexes);
    at = chunk + indexes.size();
    // The movi list's header, now that its size is known.
    out.At(movi - 8, HeaderOf("LIST", at - movi) + "movi");
    // idx1 covers the first form only and lies after its movi list, but inside the RIFF size.
    if (form == 0) {
      out.At(at, ChunkOf("idx1", idx1));
      at += 8 + idx1.size();
    }
    out.At(start, HeaderOf("RIFF", at - start - 8) + (form == 0 ? "AVI " : "AVIX"));
  }
  // Written last, since each form fills in its own entries of both indx chunks.
  out.At(12, headers);
  out.Close(at);
}

void WriteRf645G(const std::string& name) {
  constexpr std::uint64_t data = std::uint64_t{5} << 30;
  const std::string fmt = ChunkOf("fmt ", Le(1, 2) + Le(2, 2) + Le(48000, 4) + Le(192000, 4) + Le(4, 2) + Le(16, 2));
  // RIFF header, ds64 with its 28 bytes, fmt and the data chunk's header: 80 bytes, after which
  // the hole begins.
  const std::uint64_t head = 12 + 8 + 28 + fmt.size() + 8;
  TSparseWriter out(name);
  // 0xFFFFFFFF in a 32-bit size sends the reader to ds64. The third value there counts sample
  // frames of 4 bytes.
  out.At(0, "RF64" + Le(0xFFFFFFFF, 4) + "WAVE" +
                ChunkOf("ds64", Le(head - 8 + data, 8) + Le(data, 8) + Le(data / 4, 8) + Le(0, 4)) + fmt +
                HeaderOf("data", 0xFFFFFFFF));
  out.Close(head + data);
}

std::int64_t FileSize(const std::string& name) {
  struct stat info {};
  // The length, holes included; -1 where the file cannot be examined.
  return ::stat(name.c_str(), &info) == 0 ? info.st_size : -1;
}

}  // namespace ostrovane::bench
