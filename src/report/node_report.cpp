#include "report/node_report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "decode/decode_chunk.h"
#include "inspect/chunk_data.h"
#include "platform/visible_text.h"

namespace ostrovane {

namespace {

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string RangeText(const TByteRange& range) {
  const std::int64_t length = range.End - range.Start;
  if (length == 1) return "offset " + std::to_string(range.Start) + " (1 byte)";
  return "offset " + std::to_string(range.Start) + " to " + std::to_string(range.End - 1) + " (" + Bytes(length) + ")";
}

std::string Hex(std::int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "0x%llX", static_cast<unsigned long long>(value));
  return digits;
}

}  // namespace

std::string DataLine(const TNodeReport& report) {
  if (!report.Data) return "Data: none, the size " + std::to_string(report.Size) + " is negative";
  if (report.Data->End == report.Data->Start) return "Data: none, the size is 0";
  std::string line = "Data: " + RangeText(*report.Data);
  if (report.DataPresent)
    line +=
        ", of which the file holds " + (*report.DataPresent == 0 ? std::string("none") : Bytes(*report.DataPresent));
  return line;
}

namespace {

bool HasNote(const std::vector<TNote>& notes, TNoteKind kind) {
  return std::any_of(notes.begin(), notes.end(), [&](const TNote& note) { return note.Kind == kind; });
}

// In short, the walk already says that the chunk's data run past the end
// of the file: the decoder's own note of the same cut, which also says
// where its reading stopped, is left to the details.
std::vector<std::string> ShortDecoderNotes(const TNodeReport& report) {
  std::vector<std::string> notes = report.Decoded.Notes;
  if (report.Decoded.CutShort && !notes.empty() && HasNote(report.Facts, TNoteKind::PastFile))
    notes.erase(notes.begin());
  return notes;
}

void Decode(const TChunkTree& tree, NodeId node, TWalkedFile& file, TListing listing, TNodeReport& report) {
  try {
    report.Decoded = DecodeChunk(tree, node, file, listing);
  } catch (const EInOutError& error) {
    report.DecodeError = "The chunk's data could not be read: " + error.Message + ".";
  } catch (const EFileChanged& change) {
    report.DecodeError = change.Message + ".";
  }
}

}  // namespace

void DropSaidElsewhere(TDecodedChunk& decoded, const std::vector<TNote>& notes) {
  if (HasNote(notes, TNoteKind::WaveUnwrittenSizes))
    std::erase_if(decoded.Notes, [](const std::string& note) { return note.starts_with("The size "); });
}

std::vector<TNote> NodeNotes(const TChunkTree& tree, NodeId node) {
  std::vector<TNote> notes;
  const bool root = tree.Parent(node) == kNoNode;
  for (const TNote& note : tree.Notes().List())
    if (note.Node == node || (root && note.Node == kNoNode)) notes.push_back(note);
  return notes;
}

TNoteCounts::TCount NodeNoteCount(const TChunkTree& tree, NodeId node) {
  TNoteCounts::TCount count = tree.Notes().Counts().Of(node);
  if (tree.Parent(node) == kNoNode) count += tree.Notes().Counts().File();
  return count;
}

TNodeReport LocateNode(const TChunkTree& tree, NodeId node, std::int64_t fileSize) {
  TNodeReport report;
  const TInfo info = tree.Info(node);
  const bool root = tree.Parent(node) == kNoNode;
  report.Label = tree.Label(node);
  report.Size = info.FullSize();
  report.Header = {info.ChunkPos - (root ? 12 : 8), info.ChunkPos};
  // A negative size has no data; WindowRange gives it an empty range.
  const std::optional<TFileRange> range = WindowRange(info, {});
  if (info.FullSize() >= 0 && range) {
    report.Data = TByteRange{range->Start, range->Start + range->Length};
    if (fileSize >= 0 && report.Data->End > fileSize)
      report.DataPresent = std::max<std::int64_t>(fileSize - report.Data->Start, 0);
  }
  return report;
}

namespace {

TNodeReport Report(const TChunkTree& tree, NodeId node, TWalkedFile& file, const std::vector<TNote>* allNotes,
                   TListing listing) {
  TNodeReport report = LocateNode(tree, node, file.Origin().Identity.Size);
  const std::vector<TNote> notes = allNotes ? *allNotes : NodeNotes(tree, node);
  for (const TNote& note : notes) (note.Hint ? report.Hints : report.Facts).push_back(note);
  const std::size_t counted = NodeNoteCount(tree, node).Total();
  report.NotesNotKept = counted > notes.size() ? counted - notes.size() : 0;
  // The file's own: the first form's root carries them.
  if (node == 0) {
    if (const auto& stop = tree.Notes().Stopped())
      report.Facts.push_back({node, stop->Offset, TNoteKind::FileEndsInHeader, false,
                              "the walk stopped here, on a failed read: " + stop->Message});
  }
  Decode(tree, node, file, listing, report);
  DropSaidElsewhere(report.Decoded, report.Facts);
  return report;
}

}  // namespace

TNodeReport ReportNode(const TChunkTree& tree, NodeId node, TWalkedFile& file, const std::vector<TNote>* allNotes) {
  return Report(tree, node, file, allNotes, TListing::Capped);
}

TNodeReport ReportNodeWhole(const TChunkTree& tree, NodeId node, TWalkedFile& file,
                            const std::vector<TNote>* allNotes) {
  return Report(tree, node, file, allNotes, TListing::Whole);
}

namespace {

// The window shows these lines as they are: whatever a file's text holds
// cannot reorder, hide or break the lines around it.
std::vector<std::string> Visible(std::vector<std::string> lines) {
  for (std::string& line : lines)
    if (!IsPrintableAscii(line)) line = VisibleText(line);
  return lines;
}

}  // namespace

std::string NoteLine(const TNote& note) {
  return (note.Hint ? "Hint, offset " : "Offset ") + std::to_string(note.Offset) + ": " + note.Text;
}

std::vector<std::string> ReportLines(const TNodeReport& report) {
  std::vector<std::string> lines = {report.Label, "Header: " + RangeText(report.Header)};
  lines.push_back(DataLine(report));
  const std::vector<std::string> fields = FieldLines(report.Decoded);
  if (report.DecodeError || !fields.empty()) lines.emplace_back();
  if (report.DecodeError) lines.push_back(*report.DecodeError);
  lines.insert(lines.end(), fields.begin(), fields.end());
  if (!report.Facts.empty() || !report.Hints.empty() || report.NotesNotKept > 0) lines.emplace_back();
  for (const TNote& note : report.Facts) lines.push_back(NoteLine(note));
  for (const TNote& note : report.Hints) lines.push_back(NoteLine(note));
  if (report.NotesNotKept > 0) lines.push_back(NotKeptLine(report.NotesNotKept));
  return Visible(std::move(lines));
}

std::vector<std::string> ShortReportLines(const TNodeReport& report, std::size_t maxFields) {
  std::vector<std::string> lines;
  if (report.DecodeError) {
    lines.push_back(*report.DecodeError);
  } else {
    TDecodedChunk shown = report.Decoded;
    shown.Notes = ShortDecoderNotes(report);
    lines = DescriptionLines(shown, maxFields);
  }
  std::vector<TNote> notes = report.Facts;
  notes.insert(notes.end(), report.Hints.begin(), report.Hints.end());
  // As the walk gave them: in the order of their offsets.
  std::stable_sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) { return a.Offset < b.Offset; });
  for (const TNote& note : notes) lines.push_back(NoteLine(note));
  if (report.NotesNotKept > 0) lines.push_back(NotKeptLine(report.NotesNotKept));
  return Visible(std::move(lines));
}

std::vector<std::string> NoteFirstReportLines(const TNodeReport& report, std::size_t maxFields) {
  std::vector<std::string> lines = ShortReportLines(report, maxFields);
  const std::vector<TNote>& marking = report.Facts.empty() ? report.Hints : report.Facts;
  if (marking.empty()) return lines;
  const auto first = std::find(lines.begin(), lines.end(), VisibleText(NoteLine(marking.front())));
  if (first != lines.end()) std::rotate(lines.begin(), first, first + 1);
  return lines;
}

std::string DataRangeText(const TNodeReport& report) {
  if (!report.Data) return "none: the size " + std::to_string(report.Size) + " is negative";
  const auto [start, end] = *report.Data;
  if (end - start <= 1) return "offset " + std::to_string(start) + " (" + Hex(start) + "), " + Bytes(end - start);
  return "offset " + std::to_string(start) + " to " + std::to_string(end - 1) + " (" + Hex(start) + " to " +
         Hex(end - 1) + "), " + Bytes(end - start);
}

TNodeMark MarkOf(TNoteCounts::TCount count) {
  return count.Facts > 0 ? TNodeMark::Fact : count.Hints > 0 ? TNodeMark::Hint : TNodeMark::None;
}

TNodeMark OwnMark(const TChunkTree& tree, NodeId node) {
  if (node >= tree.Count()) return TNodeMark::None;
  const bool root = tree.Parent(node) == kNoNode;
  if (root && tree.Notes().Stopped()) return TNodeMark::Fact;
  return MarkOf(root ? NodeNoteCount(tree, node) : tree.Notes().Counts().Of(node));
}

// From the last noted node back to the first, each node's notes and those
// below it go to its parent once: lists wait, greatest number first, until
// every node after them has passed its notes up, since nodes come each
// parent before its children. Siblings in a row find their parent once.
TNotesInside::TNotesInside(const TChunkTree& tree) {
  const TNoteCounts& counts = tree.Notes().Counts();
  std::map<NodeId, TNoteCounts::TCount> waiting;
  NodeId noted = counts.PreviousNoted(kNoNode);
  auto passed = waiting.end();
  while (noted != kNoNode || !waiting.empty()) {
    NodeId node;
    TNoteCounts::TCount total;
    if (!waiting.empty() && (noted == kNoNode || waiting.rbegin()->first >= noted)) {
      const auto last = std::prev(waiting.end());
      node = last->first;
      total = last->second;
      Inside[node] = total;
      if (passed == last) passed = waiting.end();
      waiting.erase(last);
      if (node == noted) noted = counts.PreviousNoted(noted);
      total += counts.Of(node);
    } else {
      node = noted;
      total = counts.Of(node);
      noted = counts.PreviousNoted(noted);
    }
    const NodeId parent = node < tree.Count() ? tree.Parent(node) : kNoNode;
    if (parent == kNoNode) continue;
    if (passed == waiting.end() || passed->first != parent) passed = waiting.try_emplace(parent).first;
    passed->second += total;
  }
}

TNoteCounts::TCount TNotesInside::Of(NodeId node) const {
  const auto inside = Inside.find(node);
  return inside == Inside.end() ? TNoteCounts::TCount{} : inside->second;
}

std::string InsideLine(TNoteCounts::TCount inside) {
  if (inside.Empty()) return {};
  auto counted = [](std::uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  std::string line = "Problems inside: ";
  if (inside.Facts > 0) line += counted(inside.Facts, "fact", "facts");
  if (inside.Facts > 0 && inside.Hints > 0) line += " and ";
  if (inside.Hints > 0) line += counted(inside.Hints, "hint", "hints");
  return line;
}

std::string NotKeptLine(std::size_t notKept) {
  return std::to_string(notKept) + (notKept == 1 ? " more note was" : " more notes were") +
         " counted but not kept: the Problems window shows every note";
}

}  // namespace ostrovane
