#include "repair/repair_copy.h"

namespace ostrovane {

void WriteRepairedCopy(TWalkedFile& from, const TRepairPlan& plan, const std::string& target,
                       const TWriteProgress& progress) {
  if (IsWalkedFile(target, from.Origin())) throw ETargetIsSource();
  from.CheckUnchanged();
  TReplacingFile out(target);
  auto write = [&](const unsigned char* data, std::size_t length) {
    out.Write(data, length);
    if (progress && !progress(out.Written())) throw EWriteCancelled();
  };
  for (const TRepairPiece& piece : plan.Pieces) {
    if (piece.Copied())
      StreamRange(from, {piece.From, piece.Length}, write);
    else
      write(reinterpret_cast<const unsigned char*>(piece.Bytes.data()), piece.Bytes.size());
  }
  // The plan was made of the file as walked: a change since mixes in bytes
  // it did not count.
  from.CheckUnchanged();
  out.Commit();
}

}  // namespace ostrovane
