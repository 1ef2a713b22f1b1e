#include "report/node_report.h"

#include <algorithm>
#include <cstdio>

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

// The walk already says that the chunk's data run past the end of the file:
// the decoder's own note of the same cut would say it twice.
// Where the sizes were never written, the note that says so says what the
// data's size stands for too: the decoder's word on the size goes.
void DropRepeatedCut(TNodeReport& report) {
  if (report.Decoded.CutShort && !report.Decoded.Notes.empty() && HasNote(report.Facts, TNoteKind::PastFile))
    report.Decoded.Notes.erase(report.Decoded.Notes.begin());
  if (HasNote(report.Facts, TNoteKind::WaveUnwrittenSizes))
    std::erase_if(report.Decoded.Notes, [](const std::string& note) { return note.starts_with("The size "); });
}

void Decode(const TChunkTree& tree, NodeId node, TWalkedFile& file, TNodeReport& report) {
  try {
    report.Decoded = DecodeChunk(tree, node, file);
  } catch (const EInOutError& error) {
    report.DecodeError = "The chunk's data could not be read: " + error.Message + ".";
  } catch (const EFileChanged& change) {
    report.DecodeError = change.Message + ".";
  }
}

}  // namespace

std::vector<TNote> NodeNotes(const TChunkTree& tree, NodeId node) {
  std::vector<TNote> notes;
  for (const TNote& note : tree.Notes().List())
    if (note.Node == node || (node == 0 && note.Node == kNoNode)) notes.push_back(note);
  return notes;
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

TNodeReport ReportNode(const TChunkTree& tree, NodeId node, TWalkedFile& file) {
  TNodeReport report = LocateNode(tree, node, file.Origin().Identity.Size);
  for (const TNote& note : NodeNotes(tree, node)) (note.Hint ? report.Hints : report.Facts).push_back(note);
  // The file's own: the first form's root carries them.
  if (node == 0) {
    report.NotesNotKept = tree.Notes().DroppedCount();
    if (const auto& stop = tree.Notes().Stopped())
      report.Facts.push_back({node, stop->Offset, TNoteKind::FileEndsInHeader, false,
                              "the walk stopped here, on a failed read: " + stop->Message});
  }
  Decode(tree, node, file, report);
  DropRepeatedCut(report);
  return report;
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
  if (report.NotesNotKept > 0)
    lines.push_back(std::to_string(report.NotesNotKept) + " more notes were counted but not kept");
  return Visible(std::move(lines));
}

std::vector<std::string> ShortReportLines(const TNodeReport& report, std::size_t maxFields) {
  std::vector<std::string> lines;
  if (report.DecodeError)
    lines.push_back(*report.DecodeError);
  else
    lines = DescriptionLines(report.Decoded, maxFields);
  std::vector<TNote> notes = report.Facts;
  notes.insert(notes.end(), report.Hints.begin(), report.Hints.end());
  // As the walk gave them: in the order of their offsets.
  std::stable_sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) { return a.Offset < b.Offset; });
  for (const TNote& note : notes) lines.push_back(NoteLine(note));
  if (report.NotesNotKept > 0)
    lines.push_back(std::to_string(report.NotesNotKept) + " more notes were counted but not kept");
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

std::unordered_map<NodeId, TNodeMark> NodeMarks(const TChunkTree& tree) {
  std::unordered_map<NodeId, TNodeMark> marks;
  auto mark = [&](NodeId node, TNodeMark gravity) {
    TNodeMark& shown = marks[node == kNoNode ? 0 : node];
    shown = std::max(shown, gravity);
  };
  for (const TNote& note : tree.Notes().List()) mark(note.Node, note.Hint ? TNodeMark::Hint : TNodeMark::Fact);
  if (tree.Notes().Stopped()) mark(0, TNodeMark::Fact);
  return marks;
}

}  // namespace ostrovane
