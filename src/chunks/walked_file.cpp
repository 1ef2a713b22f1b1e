#include "chunks/walked_file.h"

#include <algorithm>

namespace ostrovane {

namespace {

constexpr const char* kFileRemoved = "The file is no longer there: it was removed or renamed after it was opened";
constexpr const char* kFileChanged = "The file has changed since it was opened: open it again to see it as it is";

}  // namespace

void TWalkedFile::Reset(TFileOrigin origin) {
  FOrigin = std::move(origin);
  FChange.reset();
  if (FFile.IsOpen()) FFile.Close();
}

void TWalkedFile::Changed(const char* message) {
  FChange = message;
  if (FFile.IsOpen()) FFile.Close();
  throw EFileChanged(*FChange);
}

TUntypedFile& TWalkedFile::File() {
  if (FChange) throw EFileChanged(*FChange);
  if (FFile.IsOpen()) return FFile;
  // Not locked: the file stays open while the window shows it, and a
  // change is noticed here rather than refused to the program that makes it.
  if (const int code = FFile.OpenUnlocked(FOrigin.FileName); code != 0) {
    if (Tracked() && !IdentityOfName(FOrigin.FileName).Known()) Changed(kFileRemoved);
    throw EInOutError(code);
  }
  if (Tracked() && FFile.Identity() != FOrigin.Identity) Changed(kFileChanged);
  return FFile;
}

void TWalkedFile::CheckUnchanged() {
  if (FChange) throw EFileChanged(*FChange);
  if (!Tracked()) return;
  const TFileIdentity named = IdentityOfName(FOrigin.FileName);
  if (!named.Known()) Changed(kFileRemoved);
  if (named != FOrigin.Identity) Changed(kFileChanged);
  if (FFile.IsOpen() && FFile.Identity() != FOrigin.Identity) Changed(kFileChanged);
}

std::int64_t TWalkedFile::Size() { return Tracked() ? FOrigin.Identity.Size : File().FileSize(); }

std::vector<unsigned char> TWalkedFile::ReadPresent(std::int64_t pos, std::int64_t length) {
  if (length <= 0) return {};
  TUntypedFile& file = File();
  const std::int64_t present = std::clamp<std::int64_t>(Size() - pos, 0, std::max<std::int64_t>(length, 0));
  std::vector<unsigned char> bytes(static_cast<std::size_t>(present));
  if (present == 0) return bytes;
  file.Seek(pos);
  file.BlockRead(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace ostrovane
