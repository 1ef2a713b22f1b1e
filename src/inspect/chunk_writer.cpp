#include "inspect/chunk_writer.h"

namespace ostrovane {

bool IsWalkedFile(const std::string& target, const TFileOrigin& origin) {
  return NamesFile(target, origin.Identity.Known() ? origin.Identity : IdentityOfName(origin.FileName));
}

void WriteRangeToFile(TWalkedFile& from, const TFileRange& range, const std::string& target,
                      const TWriteProgress& progress) {
  if (IsWalkedFile(target, from.Origin())) throw ETargetIsSource();
  from.CheckUnchanged();
  TReplacingFile out(target);
  // Through the walked file, which says a change the way every reader does.
  StreamRange(from, range, [&](const unsigned char* data, std::size_t length) {
    out.Write(data, length);
    if (progress && !progress(out.Written())) throw EWriteCancelled();
  });
  // A change while the bytes were read may have mixed old bytes with new:
  // only bytes of the file as it was walked take the name.
  from.CheckUnchanged();
  out.Commit();
}

}  // namespace ostrovane
