#include "chunks/walked_file.h"

#include <algorithm>

namespace ostrovane {

namespace {

constexpr const char* kFileRemoved = "The file is no longer there: it was removed or renamed after it was opened";
constexpr const char* kFileChanged = "The file has changed since it was opened: open it again to see it as it is";
constexpr const char* kAttributesChanged =
    "The file or its attributes changed since it was opened: open it again to see it as it is";

// Reads up to this long go through the block; longer ones would only be copied twice.
constexpr std::int64_t kShortRead = 4096;

}  // namespace

const char* FileChangeMessage(const TFileIdentity& walked, const TFileIdentity& now) {
  return walked.SameButChangeTime(now) ? kAttributesChanged : kFileChanged;
}

void TWalkedFile::Reset(TFileOrigin origin) {
  FOrigin = std::move(origin);
  FChange.reset();
  FRemoved = false;
  ForgetBlock();
  if (FFile.IsOpen()) FFile.Close();
}

void TWalkedFile::ForgetBlock() {
  const std::lock_guard<std::mutex> lock(FBlockLock);
  FBlock.reset();
}

void TWalkedFile::ThrowChange() const {
  if (FRemoved) throw EFileRemoved(*FChange);
  throw EFileChanged(*FChange);
}

void TWalkedFile::Changed(const char* message, bool removed) {
  FChange = message;
  FRemoved = removed;
  ForgetBlock();
  if (FFile.IsOpen()) FFile.Close();
  ThrowChange();
}

void TWalkedFile::MarkChanged(const std::string& message) {
  FChange = message;
  FRemoved = false;
  ForgetBlock();
  if (FFile.IsOpen()) FFile.Close();
}

TUntypedFile& TWalkedFile::File() {
  if (FChange) ThrowChange();
  if (FFile.IsOpen()) return FFile;
  // Not locked: the file stays open while the window shows it, and a
  // change is noticed here rather than refused to the program that makes it.
  if (const int code = FFile.OpenUnlocked(FOrigin.FileName); code != 0) {
    if (Tracked() && !IdentityOfName(FOrigin.FileName).Known()) Changed(kFileRemoved, true);
    throw EInOutError(code);
  }
  ReachReadMoment(TReadMoment::Opening);
  CheckHeldUnchanged();
  return FFile;
}

void TWalkedFile::CheckHeldUnchanged() {
  if (!Tracked()) return;
  const TFileIdentity held = FFile.Identity();
  if (held != FOrigin.Identity) Changed(FileChangeMessage(FOrigin.Identity, held));
}

void TWalkedFile::CheckUnchanged() {
  if (FChange) ThrowChange();
  if (!Tracked()) return;
  const TFileIdentity named = IdentityOfName(FOrigin.FileName);
  if (!named.Known()) Changed(kFileRemoved, true);
  if (named != FOrigin.Identity) Changed(FileChangeMessage(FOrigin.Identity, named));
  if (FFile.IsOpen()) CheckHeldUnchanged();
}

std::int64_t TWalkedFile::Size() { return Tracked() ? FOrigin.Identity.Size : File().FileSize(); }

std::vector<unsigned char> TWalkedFile::ReadPresent(std::int64_t pos, std::int64_t length) {
  if (length <= 0) return {};
  const TUntypedFile& file = File();
  const std::int64_t present = std::clamp<std::int64_t>(Size() - pos, 0, std::max<std::int64_t>(length, 0));
  std::vector<unsigned char> bytes(static_cast<std::size_t>(present));
  if (present == 0) return bytes;
  try {
    if (present <= kShortRead) {
      const std::lock_guard<std::mutex> lock(FBlockLock);
      if (!FBlock) FBlock.emplace(file);
      FBlock->ReadExactAt(pos, bytes.data(), bytes.size());
      return bytes;
    }
    file.ReadExactAt(pos, bytes.data(), bytes.size());
  } catch (const EInOutError&) {
    // The bytes the walk saw are not all there: a file cut short since is
    // said to have changed, not to end early.
    CheckHeldUnchanged();
    throw;
  }
  if (present >= kLongRead) {
    ReachReadMoment(TReadMoment::Copied);
    CheckHeldUnchanged();
  }
  return bytes;
}

}  // namespace ostrovane
