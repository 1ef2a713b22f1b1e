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
// An OpenDML AVI of 5 GiB in five forms (RIFF:AVI, then RIFF:AVIX parts),
// laid out as capture tools write one: each video frame of 1 MiB followed
// by 199 small sound chunks, every form's movi list ending in its standard
// indexes, indx pointing at them, idx1 in the first form. The frames are
// holes: the file takes some 40 MB of disk. About a million chunks.
void WriteOpenDml5G(const std::string& name);
// An RF64 WAV of 5 GiB whose form and data sizes are in ds64; its sound is a hole.
void WriteRf645G(const std::string& name);

std::int64_t FileSize(const std::string& name);

}  // namespace ostrovane::bench
