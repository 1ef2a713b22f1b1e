// SoundFont: the records of the preset data (pdta) against their sizes,
// their terminal records and each other's indices, and the sample headers
// against the sample data.
#include <algorithm>
#include <array>
#include <optional>

#include "check/form_checks.h"
#include "decode/display_text.h"

namespace ostrovane {

namespace {

struct TRecordList {
  std::string_view Id;
  std::int64_t RecordSize;
  // The terminal record's name, for the lists whose records have names.
  std::string_view Terminal;
};

enum TList : std::size_t { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kLists };

constexpr std::array<TRecordList, kLists> kRecordLists = {{
    {"phdr", 38, "EOP"},
    {"pbag", 4, {}},
    {"pmod", 10, {}},
    {"pgen", 4, {}},
    {"inst", 22, "EOI"},
    {"ibag", 4, {}},
    {"imod", 10, {}},
    {"igen", 4, {}},
    {"shdr", 46, "EOS"},
}};

// A record field that indexes another list: each record's may not be
// below the one before, nor past the list it points into.
struct TIndexField {
  TList From;
  std::size_t Offset;
  std::string_view Name;
  TList Into;
};

constexpr TIndexField kIndexFields[] = {
    {kPhdr, 24, "bag index", kPbag},      {kInst, 20, "bag index", kIbag},      {kPbag, 0, "generator index", kPgen},
    {kPbag, 2, "modulator index", kPmod}, {kIbag, 0, "generator index", kIgen}, {kIbag, 2, "modulator index", kImod},
};

// The fields of a sample header that name a sample point, in their order.
constexpr std::pair<std::size_t, std::string_view> kSamplePoints[] = {
    {20, "starts at"}, {24, "ends at"}, {28, "loops from"}, {32, "loops to"}};
constexpr std::size_t kSampleType = 44;
constexpr std::uint32_t kRomSample = 0x8000;

class TSoundFontChecks : public TFormChecks {
 public:
  bool Node(const TListedNode& node, const TLineage& lineage) override {
    if (node.Depth == 1) {
      if (Pdta == kNoNode && IsList(node, "pdta")) Pdta = node.Id;
      if (Sdta == kNoNode && IsList(node, "sdta")) Sdta = node.Id;
      return node.Id == Pdta || node.Id == Sdta;
    }
    if (node.Depth != 2) return false;
    const NodeId parent = lineage.Parent(node).Id;
    if (parent == Sdta && IsChunk(node, "smpl")) Samples.SeeFirst(node);
    if (parent != Pdta) return false;
    for (std::size_t list = 0; list < kLists; ++list)
      if (IsChunk(node, kRecordLists[list].Id)) Lists[list].SeeFirst(node);
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override {
    for (std::size_t list = 0; list < kLists; ++list) {
      if (!Lists[list].Seen()) continue;
      CheckWholeRecords(static_cast<TList>(list), findings);
      if (!kRecordLists[list].Terminal.empty()) CheckTerminal(static_cast<TList>(list), reader, findings);
    }
    for (const TIndexField& field : kIndexFields)
      if (Lists[field.From].Seen()) CheckIndices(field, reader, findings);
    if (Lists[kShdr].Seen() && Samples.Seen()) CheckSamplePoints(reader, findings);
  }

 private:
  std::int64_t Records(TList list) const { return Lists[list].DataSize() / kRecordLists[list].RecordSize; }
  void Note(TList list, TNoteKind kind, const TFirstFault& fault, std::string_view what, TFindings& findings) const;
  void CheckWholeRecords(TList list, TFindings& findings);
  void CheckTerminal(TList list, TCheckReader& reader, TFindings& findings);
  void CheckIndices(const TIndexField& field, TCheckReader& reader, TFindings& findings);
  void CheckSamplePoints(TCheckReader& reader, TFindings& findings);

  NodeId Pdta = kNoNode;
  NodeId Sdta = kNoNode;
  std::array<TSeenChunk, kLists> Lists;
  TSeenChunk Samples;
};

void TSoundFontChecks::Note(TList list, TNoteKind kind, const TFirstFault& fault, std::string_view what,
                            TFindings& findings) const {
  if (fault.Count > 0) findings.Fact(Lists[list].Node, fault.Offset, kind, fault.Said("records", what));
}

void TSoundFontChecks::CheckWholeRecords(TList list, TFindings& findings) {
  const TRecordList& kind = kRecordLists[list];
  const std::int64_t rest = Lists[list].DataSize() % kind.RecordSize;
  if (rest == 0) return;
  // The size field is at fault: the records may run past the file.
  findings.Fact(Lists[list].Node, Lists[list].Pos - 4, TNoteKind::SoundFontRecords,
                std::string(kind.Id) + " holds " + Count(Lists[list].DataSize(), "byte", "bytes") + ", " +
                    Count(Records(list), "record", "records") + " of " + std::to_string(kind.RecordSize) +
                    " bytes and " + Count(rest, "byte", "bytes") + " more");
}

void TSoundFontChecks::CheckTerminal(TList list, TCheckReader& reader, TFindings& findings) {
  const TRecordList& kind = kRecordLists[list];
  const TSeenChunk& chunk = Lists[list];
  const std::string terminal(kind.Terminal);
  if (Records(list) == 0) {
    findings.Fact(chunk.Node, chunk.Pos, TNoteKind::SoundFontTerminal,
                  std::string(kind.Id) + " holds no record, not even the terminal one (" + terminal + ")");
    return;
  }
  const std::int64_t last = chunk.Pos + (Records(list) - 1) * kind.RecordSize;
  const TCheckBytes bytes = reader.Read(last, 20);
  // A file that ends before its last record is the walk's to tell.
  if (bytes.Size() < 20) return;
  const std::string name = ShownText(bytes.Text(0, 20), TCharset::Ansi);
  if (name == terminal) return;
  findings.Fact(chunk.Node, last, TNoteKind::SoundFontTerminal,
                "the last record of " + std::string(kind.Id) + " is named \"" + name + "\", not " + terminal +
                    ": the list's terminal record is missing");
}

void TSoundFontChecks::CheckIndices(const TIndexField& field, TCheckReader& reader, TFindings& findings) {
  const TSeenChunk& from = Lists[field.From];
  const std::int64_t recordSize = kRecordLists[field.From].RecordSize;
  const TCheckBytes bytes = reader.Read(from.Pos, from.DataSize());
  const std::string list(kRecordLists[field.From].Id);
  const std::string into(kRecordLists[field.Into].Id);
  const bool known = Lists[field.Into].Seen();
  const std::int64_t targets = Records(field.Into);
  TFirstFault backwards, past;
  std::optional<std::uint32_t> before;
  for (std::int64_t record = 0; (record + 1) * recordSize <= static_cast<std::int64_t>(bytes.Size()); ++record) {
    const std::int64_t at = record * recordSize + static_cast<std::int64_t>(field.Offset);
    const std::uint32_t index = *bytes.U16(static_cast<std::size_t>(at));
    const std::string of =
        list + " record " + std::to_string(record) + " has " + std::string(field.Name) + " " + std::to_string(index);
    if (before && index < *before)
      backwards.Add(from.Pos + at,
                    [&] { return of + ", below the " + std::to_string(*before) + " of the record before"; });
    if (known && index >= targets)
      past.Add(from.Pos + at, [&] { return of + ", past the " + Count(targets, "record", "records") + " of " + into; });
    before = index;
  }
  Note(field.From, TNoteKind::SoundFontIndexOrder, backwards, "go backwards so", findings);
  Note(field.From, TNoteKind::SoundFontIndexRange, past, "point past " + into, findings);
}

void TSoundFontChecks::CheckSamplePoints(TCheckReader& reader, TFindings& findings) {
  const TSeenChunk& headers = Lists[kShdr];
  const std::int64_t recordSize = kRecordLists[kShdr].RecordSize;
  const TCheckBytes bytes = reader.Read(headers.Pos, headers.DataSize());
  const std::int64_t points = Samples.DataSize() / 2;
  // The terminal record names no sample.
  const std::int64_t named =
      std::min<std::int64_t>(Records(kShdr) - 1, static_cast<std::int64_t>(bytes.Size()) / recordSize);
  TFirstFault past;
  for (std::int64_t record = 0; record < named; ++record) {
    const auto at = static_cast<std::size_t>(record * recordSize);
    if (*bytes.U16(at + kSampleType) & kRomSample) continue;
    for (const auto& field : kSamplePoints) {
      const std::uint32_t point = *bytes.U32(at + field.first);
      if (point <= points) continue;
      past.Add(headers.Pos + static_cast<std::int64_t>(at + field.first), [&] {
        return "sample " + std::to_string(record) + " (\"" + ShownText(bytes.Text(at, 20), TCharset::Ansi) + "\") " +
               std::string(field.second) + " point " + std::to_string(point) + ", past the " +
               Count(static_cast<std::uint64_t>(points), "sample point", "sample points") + " of smpl";
      });
      break;
    }
  }
  Note(kShdr, TNoteKind::SoundFontSampleRange, past, "reach past the sample data", findings);
}

}  // namespace

std::unique_ptr<TFormChecks> SoundFontChecks(const TListedNode&) { return std::make_unique<TSoundFontChecks>(); }

}  // namespace ostrovane
