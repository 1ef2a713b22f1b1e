#include "chunks/walk_notes.h"

#include <algorithm>
#include <utility>

namespace ostrovane {

const char* NoteKindName(TNoteKind kind) {
  switch (kind) {
    case TNoteKind::ListEnd: return "list-end";
    case TNoteKind::PastList: return "past-list";
    case TNoteKind::PastForm: return "past-form";
    case TNoteKind::PastFile: return "past-file";
    case TNoteKind::NoRoomForHeader: return "no-room-for-header";
    case TNoteKind::FileEndsInHeader: return "file-ends-in-header";
    case TNoteKind::FormShort: return "form-short";
    case TNoteKind::TrailingData: return "trailing-data";
    case TNoteKind::UnknownLength: return "unknown-length";
    case TNoteKind::NegativeSize: return "negative-size";
    case TNoteKind::ListTooSmall: return "list-too-small";
    case TNoteKind::ZeroSizeForm: return "zero-size-form";
    case TNoteKind::Unprintable: return "unprintable-identifier";
    case TNoteKind::MissingPadByte: return "missing-pad-byte";
  }
  return "unknown";
}

void TWalkNotes::Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text) {
  if (Full()) {
    ++Dropped;
    return;
  }
  Notes.push_back({node, offset, kind, hint, std::move(text)});
}

bool TWalkNotes::Extend(NodeId node, TNoteKind kind, std::string_view more) {
  const auto last = std::find_if(Notes.rbegin(), Notes.rend(),
                                 [&](const TNote& note) { return note.Node == node && note.Kind == kind; });
  if (last == Notes.rend()) return false;
  last->Text += more;
  return true;
}

void TWalkNotes::SortByOffset() {
  std::stable_sort(Notes.begin(), Notes.end(), [](const TNote& a, const TNote& b) { return a.Offset < b.Offset; });
}

void TWalkNotes::Clear() {
  Notes.clear();
  Dropped = 0;
  Stop.reset();
}

}  // namespace ostrovane
