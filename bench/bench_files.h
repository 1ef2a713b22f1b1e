// The files the benchmark walks, written into a folder that is removed
// afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace ostrovane::bench {

// A folder of its own under TMPDIR (or /tmp), removed with everything in it.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// One million empty chunks in one form: 8 MB of nothing but headers.
// Puts what was written on the disk before anything is timed: the kernel
// would otherwise write a hundred megabytes back in the middle of the first
// measurements, on the processors they run on.
void SettleWrites();

void WriteDense(const std::string& name);
// The same million in one LIST, as a long AVI's movi holds its frames.
void WriteDenseInList(const std::string& name);
// Ten million of them: 80 MB.
void WriteDense10M(const std::string& name);
// One chunk of 1 GiB of bytes that are not zero, as --extract copies them.
void WriteGiant(const std::string& name);
inline constexpr std::int64_t kGiantPos = 20;  // where the giant chunk's data begin
inline constexpr std::int64_t kGiantSize = std::int64_t{1} << 30;
// A thousand lists of a thousand empty chunks each.
void WriteNested(const std::string& name);
// A hundred thousand chunks of 4 KiB of zeros each: the walk skips their data.
void WriteSparse(const std::string& name);
// The dense file with identifiers that are no text: every chunk is noted.
void WriteDamaged(const std::string& name);
// A file of three chunks, for warming up the window's dialog.
void WriteTiny(const std::string& name);

std::int64_t FileSize(const std::string& name);

}  // namespace ostrovane::bench
