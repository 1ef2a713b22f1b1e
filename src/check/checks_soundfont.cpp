// SoundFont: the bank's lists and INFO chunks present, once and in order;
// the records of the preset data (pdta) against their sizes and each
// other's indices; the zones' generators; and the sample headers against
// the sample data and each other. Records are read a block at a time, so a
// bank of any size is checked in bounded memory.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "check/form_checks.h"
#include "decode/decoded_chunk.h"
#include "decode/display_text.h"
#include "decode/soundfont_records.h"

namespace ostrovane {

namespace {

using TList = TSoundFontList;

std::size_t Index(TList list) { return static_cast<std::size_t>(list); }
const TSoundFontListKind& Kind(TList list) { return SoundFontListKind(list); }
std::string Id(TList list) { return std::string(Kind(list).Id); }
std::string Quoted(std::string_view name) { return "\"" + ShownText(name, TCharset::Ansi) + "\""; }
// The length is given outright because a four-character type need not end in a zero.
std::string TypeText(const TListedNode& node) { return std::string(reinterpret_cast<const char*>(node.Type), 4); }

// The bank's three lists, in the order it holds them.
enum TBankList : std::size_t { kInfo, kSdta, kPdta, kBankLists };
// Indexed by TBankList, so both must keep the same order. BankList also takes a list's rank from
// its place here: INFO is 1, sdta 2 and pdta 3.
constexpr std::string_view kBankListTypes[] = {"INFO", "sdta", "pdta"};

// The INFO chunks the bank holds at most once; the first three it must hold.
constexpr std::string_view kInfoIds[] = {"ifil", "isng", "INAM", "irom", "iver", "ICRD",
                                         "IENG", "IPRD", "ICOP", "ICMT", "ISFT"};
// The first five enumerators are positions in kInfoIds, so a new id must not be put among or
// before those five. kInfoChunks is set from the table's size, which is 11, and sizes the Info
// array; the ids after iver are reached only by the loop in InfoChunk.
enum TInfoChunk : std::size_t { kIfil, kIsng, kInam, kIrom, kIver, kInfoChunks = std::size(kInfoIds) };

// The modulators of one zone compared with each other: a zone of more is
// checked by its first ones, so that the work stays linear in the list.
constexpr std::size_t kModulatorsCompared = 64;

// The samples a record is meant to hold at the least after its end, for
// interpolation: tools leave 46 by custom, some fewer.
constexpr std::uint32_t kGuardPoints = 8;

// The records of one pdta list, read a block at a time: sequential reads,
// and a link to a neighbouring record, cost one read a block.
class TRecords {
 public:
  // The reader is held by reference and must outlive this object. PerBlock is computed from Size,
  // so Size has to stay declared before it: members are initialised in the order of their
  // declaration, not of this list.
  TRecords(TCheckReader& reader, const TSeenChunk& chunk, TList list)
      : Reader(reader),
        Chunk(chunk),
        Size(Kind(list).RecordSize),
        Count(SoundFontRecords(Kind(list), chunk.DataSize())),
        PerBlock(static_cast<std::uint64_t>(kDecodeReadLimit) / Size) {}

  // The terminal record is counted here, which is why loops over presets or instruments run while
  // record + 1 is below this number.
  std::uint64_t Records() const { return Count; }
  std::int64_t Offset(std::uint64_t record) const { return Chunk.Pos + static_cast<std::int64_t>(record * Size); }
  // Nothing past the records, or where the file ends first.
  std::optional<std::span<const unsigned char>> At(std::uint64_t record) {
    // The count comes from the chunk's size field, so a record below it may still lie past the end
    // of a cut file. Callers have to test the result even inside a loop bounded by Records().
    if (record >= Count) return std::nullopt;
    // Blocks start at multiples of PerBlock: with 1000 records a block, record 2500 loads records
    // 2000 to 2999. Held is 0 at first, so the first call loads as well.
    if (record < First || record >= First + Held) Load(record / PerBlock * PerBlock);
    // The test is repeated because the read may have come back short, with the wanted record not
    // in it.
    if (record < First || record >= First + Held) return std::nullopt;
    // The span views Block itself, so it holds good only until a later call loads another block.
    return std::span<const unsigned char>(Block).subspan(static_cast<std::size_t>((record - First) * Size), Size);
  }

 private:
  void Load(std::uint64_t first) {
    const std::uint64_t wanted = std::min(PerBlock, Count - first);
    Block.resize(static_cast<std::size_t>(wanted * Size));
    // A short read leaves the tail of Block without file data. Held counts whole records of what
    // was read, so a record cut by the end of the file is not handed out.
    const std::size_t got = Reader.ReadInto(Offset(first), Block);
    First = first;
    Held = got / Size;
  }

  TCheckReader& Reader;
  TSeenChunk Chunk;
  std::size_t Size;
  std::uint64_t Count;
  std::uint64_t PerBlock;
  std::vector<unsigned char> Block;
  std::uint64_t First = 0;
  std::uint64_t Held = 0;
};

// A record field that indexes another list: each record's may not be
// below the one before, nor past the list it points into, and the
// terminal record's points at the other list's terminal record.
struct TIndexField {
  TList From;
  std::size_t Offset;
  std::string_view Name;
  TList Into;
};

// CheckZones follows all six of these fields without range checks of its own on the bags and
// records they lead to, so a field it walks through has to have its row here. The two-byte indices
// of a bag stand at 0 (generators) and 2 (modulators).
constexpr TIndexField kIndexFields[] = {
    {TList::Phdr, kPresetBagIndexAt, "bag index", TList::Pbag},
    {TList::Inst, kInstrumentBagIndexAt, "bag index", TList::Ibag},
    {TList::Pbag, 0, "generator index", TList::Pgen},
    {TList::Pbag, 2, "modulator index", TList::Pmod},
    {TList::Ibag, 0, "generator index", TList::Igen},
    {TList::Ibag, 2, "modulator index", TList::Imod},
};

// The zones of presets (phdr, pbag, pgen) or of instruments (inst, ibag,
// igen), and the generator that ends each local zone.
struct TZoneLevel {
  TList Headers;
  TList Bags;
  TList Generators;
  TList Modulators;
  // Where a header record keeps the index of its first bag; the same field of the following record
  // gives the end of its zones.
  std::size_t BagIndexAt;
  std::string_view Item;
  // The generator that links a zone to the level below: a preset's zone to an instrument, an
  // instrument's zone to a sample.
  std::uint16_t Terminal;
  // The list the terminal generator's amount is an index into.
  TList Target;
};

constexpr TZoneLevel kPresetZones = {TList::Phdr,       TList::Pbag, TList::Pgen,          TList::Pmod,
                                     kPresetBagIndexAt, "preset",    kInstrumentGenerator, TList::Inst};
constexpr TZoneLevel kInstrumentZones = {TList::Inst,           TList::Ibag,  TList::Igen,        TList::Imod,
                                         kInstrumentBagIndexAt, "instrument", kSampleIdGenerator, TList::Shdr};

// What one zone's generators and modulators are checked for, kept across
// zones so that a bank of many costs no allocation a zone.
struct TZoneScratch {
  // One flag for each value a 16-bit operator can take, so any number found in a file can index it
  // without a check.
  std::vector<bool> Met = std::vector<bool>(0x10000);
  std::vector<std::uint16_t> Operators;
  std::vector<std::uint64_t> Modulators;

  // Whether the generator came before in the zone.
  bool Again(std::uint16_t op) {
    // Operators receives an operator only on its first meeting, so it lists each set flag once and
    // NextZone can undo exactly those.
    if (Met[op]) return true;
    Met[op] = true;
    Operators.push_back(op);
    return false;
  }
  void NextZone() {
    // Clearing just the flags that were set keeps the cost to the size of the zone; wiping all
    // 65536 for each of many small zones would dominate the check.
    for (const std::uint16_t op : Operators) Met[op] = false;
    Operators.clear();
    Modulators.clear();
  }
};

// A modulator is known by its source, destination and amount source.
std::uint64_t ModulatorKey(const TModulator& modulator) {
  // The three 16-bit fields are packed side by side, so equal keys mean equal fields: source
  // 0x0502, destination 0x0030 and amount source 0 give 0x050200300000. The modulator's other
  // fields do not count towards its identity.
  return std::uint64_t{modulator.Source} << 32 | std::uint64_t{modulator.Destination} << 16 | modulator.AmountSource;
}

// There is no bounds check: the caller has to pass an offset at least two bytes before the
// record's end.
std::uint16_t U16At(std::span<const unsigned char> record, std::size_t at, bool msbFirst) {
  return static_cast<std::uint16_t>(NumberAt(record.data() + at, 2, msbFirst));
}

// Works in two phases. While the nodes go by, Node only remembers where the first of each list and
// chunk lies and notes duplicates and wrong order, reading no chunk data. Finish then reads the
// records through TCheckReader and reports. Two results pass between the checks of the second
// phase: Version, set by CheckVersions, and AnyCompressed, set by CheckSamples.
class TSoundFontChecks : public TFormChecks {
 public:
  explicit TSoundFontChecks(const TListedNode& root)
      : Root(root.Id), RootPos(root.Pos), Walked(FormWalked(root)), FormEnd(root.Pos + root.Size) {}

  bool Node(const TListedNode& node, const TLineage& lineage) override {
    // Depth 1 holds the bank's lists and depth 2 their chunks. A chunk is matched by the node of
    // its parent, and Lists keeps only the first list of a type, so what lies in a second INFO,
    // sdta or pdta is not collected, nor reported as a duplicate of the first one's chunks.
    if (node.Depth == 1) return BankList(node);
    if (node.Depth != 2) return false;
    const NodeId parent = lineage.Parent(node).Id;
    if (parent == Lists[kInfo].Node) InfoChunk(node);
    if (parent == Lists[kSdta].Node) SampleChunk(node);
    if (parent == Lists[kPdta].Node) RecordList(node);
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override;

 private:
  struct TSeen {
    TSeenChunk Chunk;
    std::size_t Order = 0;  // among the chunks of its list
  };

  bool BankList(const TListedNode& node);
  void InfoChunk(const TListedNode& node);
  void SampleChunk(const TListedNode& node);
  void RecordList(const TListedNode& node);
  void SeeOnce(TSeenChunk& seen, const TListedNode& node, std::string_view what);
  void SeeInOrder(std::size_t rank, std::size_t& highest, std::string_view last, const TListedNode& node,
                  std::string_view order);
  // Kept for Finish, as many as the findings keep: a bank of a million
  // duplicates costs a count, not a million notes.
  void NoteWhat(NodeId node, std::int64_t offset, TNoteKind kind, std::string text) {
    // Met rises even when the note is dropped; Finish needs the full number to count the rest.
    if (++Met[kind == TNoteKind::SoundFontOrder] <= TFindings::kPerKind)
      Said.push_back({node, offset, kind, false, std::move(text)});
  }

  void CheckPresence(std::int64_t fileSize, TFindings& findings) const;
  void CheckVersions(TCheckReader& reader, TFindings& findings);
  bool CheckRecordCounts(TFindings& findings) const;
  bool CheckIndices(const TIndexField& field, TCheckReader& reader, TFindings& findings) const;
  void CheckZones(const TZoneLevel& level, TCheckReader& reader, TFindings& findings) const;
  void CheckSamples(TCheckReader& reader, TFindings& findings);
  void CheckPresetNumbers(TCheckReader& reader, TFindings& findings) const;
  void CheckSampleData(TFindings& findings) const;
  void CheckLowBytes(TFindings& findings) const;

  const TSeenChunk& Seen(TList list) const { return Records[Index(list)]; }
  std::uint64_t Items(TList list) const { return SoundFontItems(Kind(list), Seen(list).DataSize()); }
  // False until CheckSamples has gone through the headers, so a check that asks must run after it.
  bool Compressed() const { return AnyCompressed; }

  NodeId Root;
  std::int64_t RootPos;
  bool Walked;
  // Compared with the file's size in CheckPresence: a form that claims to run past the file is cut
  // short, and what it lacks may have been in the lost part.
  std::int64_t FormEnd;
  std::array<TSeenChunk, kBankLists> Lists;
  std::array<TSeenChunk, kInfoChunks> Info;
  // Indexed by TSoundFontList. CheckRecordCounts makes sure all nine are there before anything
  // opens them as records.
  std::array<TSeenChunk, kSoundFontLists> Records;
  TSeenChunk Samples;
  TSeenChunk LowBytes;
  // The highest rank met so far, for the order of the bank's lists, of the
  // preset data lists and of sdta's chunks, and what had it.
  std::size_t HighestList = 0, HighestRecords = 0, HighestSamples = 0;
  std::string LastList, LastRecords, LastSamples;
  std::optional<TSoundFontVersion> Version;
  bool AnyCompressed = false;
  // Found while the nodes go by, added when the checks finish: duplicates and order.
  std::vector<TNote> Said;
  // Index 0 counts duplicates and 1 order notes, the value of the comparison in NoteWhat; the loop
  // over false and true in Finish relies on the same mapping.
  std::array<std::size_t, 2> Met{};
};

bool TSoundFontChecks::BankList(const TListedNode& node) {
  if (node.Kind != TNodeKind::List) return false;
  for (std::size_t list = 0; list < kBankLists; ++list) {
    if (!IsList(node, kBankListTypes[list])) continue;
    // A repeated list is reported as a duplicate and leaves before the order check, so one
    // misplaced copy does not give two notes. The first list's node stays in Lists.
    if (Lists[list].Seen()) {
      SeeOnce(Lists[list], node, "LIST " + std::string(kBankListTypes[list]));
      return false;
    }
    // Ranks start at 1, so the initial highest rank of 0 lets whichever list comes first pass.
    SeeInOrder(list + 1, HighestList, LastList, node, "INFO, sdta and pdta");
    LastList = kBankListTypes[list];
    Lists[list].SeeFirst(node);
    return true;
  }
  return false;
}

// INFO's chunks are collected with no regard to their order; only a repeat is noted. The ids
// differ from each other, so at most one entry matches a node.
void TSoundFontChecks::InfoChunk(const TListedNode& node) {
  for (std::size_t chunk = 0; chunk < kInfoChunks; ++chunk)
    if (IsChunk(node, kInfoIds[chunk])) SeeOnce(Info[chunk], node, kInfoIds[chunk]);
}

void TSoundFontChecks::SampleChunk(const TListedNode& node) {
  const bool low = IsChunk(node, "sm24");
  if (!low && !IsChunk(node, "smpl")) return;
  TSeenChunk& seen = low ? LowBytes : Samples;
  // The order is judged before SeeOnce, which marks the chunk as seen and would make this test
  // fail. With sm24 first the highest rank is 2, so smpl, of rank 1, is noted as coming after it.
  if (!seen.Seen()) SeeInOrder(low ? 2 : 1, HighestSamples, LastSamples, node, "smpl and sm24");
  if (!seen.Seen()) LastSamples = low ? "sm24" : "smpl";
  SeeOnce(seen, node, low ? "sm24" : "smpl");
}

void TSoundFontChecks::RecordList(const TListedNode& node) {
  for (std::size_t list = 0; list < kSoundFontLists; ++list) {
    const std::string_view id = Kind(static_cast<TList>(list)).Id;
    if (!IsChunk(node, id)) continue;
    // Only the first chunk of an id is judged for order; a later one is a duplicate and gets that
    // note alone.
    if (!Records[list].Seen()) {
      SeeInOrder(list + 1, HighestRecords, LastRecords, node, "phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr");
      LastRecords = id;
    }
    SeeOnce(Records[list], node, id);
  }
}

// The first of a kind counts; a second is said and left to the decoders.
void TSoundFontChecks::SeeOnce(TSeenChunk& seen, const TListedNode& node, std::string_view what) {
  if (seen.Seen()) {
    // A RIFF chunk's header is 8 bytes, four of id and four of size, so Pos - 8 points at the id.
    // Notes about a wrong size elsewhere use Pos - 4, the size field.
    NoteWhat(node.Id, node.Pos - 8, TNoteKind::SoundFontDuplicate,
             "a second " + std::string(what) + ": a bank holds one, and readers take the first");
    return;
  }
  seen.SeeFirst(node);
}

void TSoundFontChecks::SeeInOrder(std::size_t rank, std::size_t& highest, std::string_view last,
                                  const TListedNode& node, std::string_view order) {
  if (rank < highest)
    NoteWhat(node.Id, node.Pos - 8, TNoteKind::SoundFontOrder,
             TypeText(node) + " comes after " + std::string(last) + ": a bank holds " + std::string(order) +
                 " in that order");
  // The highest rank is not lowered by a chunk that comes late, so all that belong before it are
  // noted: for phdr, pgen, pbag, pmod, with ranks 1, 4, 2, 3, both pbag and pmod are.
  highest = std::max(highest, rank);
}

// The order of the calls matters. CheckVersions sets the version that CheckSamples and
// CheckLowBytes compare with, and CheckSamples finds out whether samples are compressed, on which
// CheckSampleData and CheckLowBytes depend.
void TSoundFontChecks::Finish(TCheckReader& reader, TFindings& findings) {
  // The kept notes go in before the empty ones below, so that the texts take the places the
  // findings keep. With a limit of 10 and 25 duplicates, 10 notes with text are followed by 15
  // that only raise the count.
  for (const TNote& note : Said) findings.Fact(note.Node, note.Offset, note.Kind, note.Text);
  // The rest only counted, as the findings count what they do not keep.
  for (const bool order : {false, true})
    for (std::size_t more = TFindings::kPerKind; more < Met[order]; ++more)
      findings.Fact(Root, RootPos, order ? TNoteKind::SoundFontOrder : TNoteKind::SoundFontDuplicate, {});
  CheckPresence(reader.FileSize(), findings);
  CheckVersions(reader, findings);
  // The checks below open several record lists and count on their terminal records, so a list that
  // is missing or too short ends the work here. The checks of smpl and sm24 are left out too, as
  // nothing has told yet whether the samples are compressed.
  if (!CheckRecordCounts(findings)) return;
  bool indicesSound = true;
  // The &= has no short circuit: all six fields are checked and reported even after one has
  // failed.
  for (const TIndexField& field : kIndexFields) indicesSound &= CheckIndices(field, reader, findings);
  // Zones are read through the indices: where those are wrong, so would
  // every zone after them be.
  if (indicesSound) {
    CheckZones(kPresetZones, reader, findings);
    CheckZones(kInstrumentZones, reader, findings);
  }
  // This and the sample checks use no bag, generator or modulator index, so they run even when
  // those are wrong.
  CheckPresetNumbers(reader, findings);
  CheckSamples(reader, findings);
  CheckSampleData(findings);
  CheckLowBytes(findings);
}

// A preset is played by its MIDI program and bank numbers: each in range,
// and, the first preset of a number being the one played, each pair once.
void TSoundFontChecks::CheckPresetNumbers(TCheckReader& reader, TFindings& findings) const {
  TRecords headers(reader, Seen(TList::Phdr), TList::Phdr);
  // One flag for each pair of bank and program, so a repeat is found in one pass, whatever the
  // order of the presets.
  std::vector<bool> taken(std::size_t{kMostBank + 1} * (kMostPreset + 1));
  std::vector<std::uint32_t> firstOf(taken.size());
  TFirstFault outside, again;
  // Leaves out the terminal record, which is no preset. The sum is on the left because Records() -
  // 1 would wrap round for an empty list.
  for (std::uint64_t record = 0; record + 1 < headers.Records(); ++record) {
    const auto bytes = headers.At(record);
    if (!bytes) break;
    const TPresetHeader preset = ParsePresetHeader(*bytes, reader.MSBFirst());
    const std::int64_t at = headers.Offset(record) + static_cast<std::int64_t>(kPresetNumberAt);
    const std::string said = "preset " + std::to_string(preset.Bank) + ":" + std::to_string(preset.Preset) + " (" +
                             Quoted(preset.Name) + ")";
    if (preset.Preset > kMostPreset || preset.Bank > kMostBank) {
      outside.Add(at, [&] {
        return said +
               " is numbered outside MIDI's programs 0 to 127 in banks 0 to 128: the format counts it as a preset "
               "that cannot be played";
      });
      // Numbers out of range must not go on to the slot below, which would lie outside the table
      // or on another preset's place.
      continue;
    }
    // Banks lie one after another: with programs 0 to 127, bank 1 program 5 has slot 1 * 128 + 5 =
    // 133.
    const std::size_t slot = std::size_t{preset.Bank} * (kMostPreset + 1) + preset.Preset;
    if (taken[slot]) {
      again.Add(at, [&] {
        return said + ", record " + std::to_string(record) + ", has the numbers of record " +
               std::to_string(firstOf[slot]) + ": readers play the first";
      });
      // The slot keeps its first owner, so a third preset of the same numbers is also reported
      // against the first, the one that is played.
      continue;
    }
    taken[slot] = true;
    firstOf[slot] = static_cast<std::uint32_t>(std::min<std::uint64_t>(record, UINT32_MAX));
  }
  const NodeId node = Seen(TList::Phdr).Node;
  if (outside.Count > 0)
    findings.Fact(node, outside.Offset, TNoteKind::SoundFontPresetNumber, outside.Said("presets", "are so"));
  if (again.Count > 0)
    findings.Hint(node, again.Offset, TNoteKind::SoundFontPresetNumber, again.Said("presets", "repeat numbers"));
}

// smpl holds 16-bit points, two bytes each; compressed samples count bytes.
void TSoundFontChecks::CheckSampleData(TFindings& findings) const {
  // An odd size is wrong only for 16-bit points: 1001 bytes are 500 points and a byte over.
  // Compressed data may have any length, so this has to run after CheckSamples.
  if (!Samples.Seen() || Compressed() || Samples.DataSize() % 2 == 0) return;
  findings.Fact(Samples.Node, Samples.Pos - 4, TNoteKind::SoundFontSampleData,
                "smpl holds " + Count(Samples.DataSize(), "byte", "bytes") +
                    ", not a whole number of 16-bit sample points: its last byte is half a point");
}

void TSoundFontChecks::CheckPresence(std::int64_t fileSize, TFindings& findings) const {
  // A chunk the walk did not reach may still be there.
  if (!findings.WalkedWhole() || !Walked || FormEnd > fileSize) return;
  for (std::size_t list = 0; list < kBankLists; ++list)
    if (!Lists[list].Seen())
      findings.Fact(Root, RootPos, TNoteKind::SoundFontMissing,
                    "the bank has no LIST " + std::string(kBankListTypes[list]) + ": it holds INFO, sdta and pdta");
  // Chunks are missed only from a list that is there; without INFO the note above says enough. The
  // same holds for pdta below.
  if (Lists[kInfo].Seen()) {
    if (!Info[kIfil].Seen())
      findings.Fact(Lists[kInfo].Node, Lists[kInfo].Pos, TNoteKind::SoundFontMissing,
                    "INFO has no ifil: a bank says its version there");
    // These are hints where a missing ifil is a fact, because readers have a value to assume.
    for (const TInfoChunk chunk : {kIsng, kInam})
      if (!Info[chunk].Seen())
        findings.Hint(Lists[kInfo].Node, Lists[kInfo].Pos, TNoteKind::SoundFontMissingInfo,
                      "INFO has no " + std::string(kInfoIds[chunk]) + ": readers assume " +
                          (chunk == kIsng ? "the EMU8000 sound engine" : "a bank without a name"));
  }
  if (!Lists[kPdta].Seen()) return;
  for (std::size_t list = 0; list < kSoundFontLists; ++list)
    if (!Records[list].Seen())
      findings.Fact(Lists[kPdta].Node, Lists[kPdta].Pos, TNoteKind::SoundFontMissing,
                    "pdta has no " + Id(static_cast<TList>(list)) + ": the preset data hold all nine lists");
}

// Both versions are checked for their size, but only that of ifil is kept. When ifil is missing or
// has the wrong size, Version stays empty, and the checks that compare with it are passed over.
void TSoundFontChecks::CheckVersions(TCheckReader& reader, TFindings& findings) {
  for (const TInfoChunk chunk : {kIfil, kIver}) {
    const TSeenChunk& seen = Info[chunk];
    if (!seen.Seen()) continue;
    if (seen.Size != 4) {
      findings.Fact(seen.Node, seen.Pos - 4, TNoteKind::SoundFontVersion,
                    std::string(kInfoIds[chunk]) + " holds " + Count(seen.DataSize(), "byte", "bytes") +
                        ": a version is 4 bytes, a major and a minor number");
      continue;
    }
    const TCheckBytes bytes = reader.Read(seen.Pos, 4);
    if (chunk == kIfil) Version = ParseSoundFontVersion(bytes.Span(), reader.MSBFirst());
  }
}

// Says whether the record lists can be read on: false when one is missing or holds fewer records
// than it must. A missing list gets no note here, as that is CheckPresence's to report.
bool TSoundFontChecks::CheckRecordCounts(TFindings& findings) const {
  bool sound = true;
  for (std::size_t list = 0; list < kSoundFontLists; ++list) {
    const TSeenChunk& chunk = Records[list];
    if (!chunk.Seen()) {
      sound = false;
      continue;
    }
    const TSoundFontListKind& kind = Kind(static_cast<TList>(list));
    const std::uint64_t records = SoundFontRecords(kind, chunk.DataSize());
    // Bytes over do not make the list unusable, so sound stays true: a phdr of 80 bytes has two
    // records of 38 and 4 bytes more, and the two are still checked.
    const std::int64_t rest = chunk.DataSize() % static_cast<std::int64_t>(kind.RecordSize);
    // The size field is at fault: the records may run past the file.
    if (rest != 0)
      findings.Fact(chunk.Node, chunk.Pos - 4, TNoteKind::SoundFontRecords,
                    std::string(kind.Id) + " holds " + Count(chunk.DataSize(), "byte", "bytes") + ", " +
                        Count(records, "record", "records") + " of " + std::to_string(kind.RecordSize) + " bytes and " +
                        Count(rest, "byte", "bytes") + " more");
    // The least is 2 for lists that must name an item before their terminal record, and otherwise
    // the terminal record alone. Later checks take an item's end from the record after it, so they
    // cannot do with less.
    if (records < kind.LeastRecords) {
      sound = false;
      findings.Fact(
          chunk.Node, chunk.Pos, TNoteKind::SoundFontTerminal,
          std::string(kind.Id) + " holds " + Count(records, "record", "records") +
              (kind.LeastRecords == 2 ? ": at least one " + std::string(kind.Singular) + " and the terminal record"
                                      : ": at least the terminal record"));
    }
  }
  return sound;
}

// Returns whether the field can be followed: in order and within the other list. A terminal index
// that merely stops short is reported but does not count against it, since the zones before it can
// still be read.
bool TSoundFontChecks::CheckIndices(const TIndexField& field, TCheckReader& reader, TFindings& findings) const {
  TRecords from(reader, Seen(field.From), field.From);
  // The other list's terminal record is included. With 5 records, index 4 is that terminal record
  // and the right value for the last index here, 5 is past the list, and a last index of 3 leaves
  // record 3 to nothing.
  const std::uint64_t targets = SoundFontRecords(Kind(field.Into), Seen(field.Into).DataSize());
  const std::string list = Id(field.From);
  const std::string into = Id(field.Into);
  TFirstFault backwards, past;
  std::optional<std::uint16_t> before;
  // Only the last record can set this. It is held back until the end because it is said only when
  // no index went backwards or past the list.
  std::optional<std::pair<std::int64_t, std::uint16_t>> shortEnd;
  for (std::uint64_t record = 0; record < from.Records(); ++record) {
    const auto bytes = from.At(record);
    if (!bytes) break;
    const std::uint16_t index = U16At(*bytes, field.Offset, reader.MSBFirst());
    const std::int64_t at = from.Offset(record) + static_cast<std::int64_t>(field.Offset);
    const std::string of =
        list + " record " + std::to_string(record) + " has " + std::string(field.Name) + " " + std::to_string(index);
    if (before && index < *before)
      backwards.Add(at, [&] { return of + ", below the " + std::to_string(*before) + " of the record before"; });
    if (index >= targets)
      past.Add(at, [&] { return of + ", past the " + Count(targets, "record", "records") + " of " + into; });
    else if (record + 1 == from.Records() && index + 1u != targets)
      shortEnd = {at, index};
    // Each index is compared with its direct neighbour, not with the highest so far, so one drop
    // counts once: in 0, 4, 2, 3 only the 2 is a fault.
    before = index;
  }
  const NodeId node = Seen(field.From).Node;
  if (backwards.Count > 0)
    findings.Fact(node, backwards.Offset, TNoteKind::SoundFontIndexOrder, backwards.Said("records", "go backwards so"));
  if (past.Count > 0)
    findings.Fact(node, past.Offset, TNoteKind::SoundFontIndexRange, past.Said("records", "point past " + into));
  const bool sound = backwards.Count == 0 && past.Count == 0;
  // Indices in order that stop short: the records after them belong to nothing.
  if (sound && shortEnd)
    findings.Fact(node, shortEnd->first, TNoteKind::SoundFontIndexEnd,
                  "the terminal record of " + list + " has " + std::string(field.Name) + " " +
                      std::to_string(shortEnd->second) + ", short of " + into + "'s terminal record " +
                      std::to_string(targets - 1) + ": the records between belong to nothing");
  return sound;
}

// Each zone's generators in the order the format fixes: keyRange first,
// velRange only after it, the instrument or sampleID generator last; what
// they name present; each zone but a first, global one ending in it; each
// generator once, of a number the format defines, at the level it belongs
// to; each modulator once and linked within its zone; and each item with a zone.
void TSoundFontChecks::CheckZones(const TZoneLevel& level, TCheckReader& reader, TFindings& findings) const {
  const bool msbFirst = reader.MSBFirst();
  const bool presets = level.Headers == TList::Phdr;
  TRecords headers(reader, Seen(level.Headers), level.Headers);
  TRecords bags(reader, Seen(level.Bags), level.Bags);
  TRecords generators(reader, Seen(level.Generators), level.Generators);
  TRecords modulators(reader, Seen(level.Modulators), level.Modulators);
  const std::uint64_t targets = Items(level.Target);
  const NodeId node = Seen(level.Generators).Node;
  TFirstFault order, index, range, global, presetOnly, instrumentOnly, unused, twice, empty, modTwice, modLink;
  TZoneScratch zoneSeen;
  // A zone's end is the start of the next bag, so the caller asks for two bags in a row. The
  // record is parsed before returning, so the first bag's values survive when reading the second
  // replaces the block.
  auto bagAt = [&](std::uint64_t bag) -> std::optional<TZoneBag> {
    const auto bytes = bags.At(bag);
    if (!bytes) return std::nullopt;
    return ParseZoneBag(*bytes, msbFirst);
  };
  // The terminal header is not an item, but it gives the last item the end of its zones.
  for (std::uint64_t item = 0; item + 1 < headers.Records(); ++item) {
    const auto header = headers.At(item);
    const auto next = headers.At(item + 1);
    if (!header || !next) break;
    const std::uint16_t firstBag = U16At(*header, level.BagIndexAt, msbFirst);
    const std::uint16_t endBag = U16At(*next, level.BagIndexAt, msbFirst);
    // Named as the decoders' fields name them: a preset by its bank and
    // number, an instrument by its record.
    const TPresetHeader preset = presets ? ParsePresetHeader(*header, msbFirst) : TPresetHeader{};
    const std::string_view name = presets ? preset.Name : ParseInstrumentHeader(*header, msbFirst).Name;
    const std::string number =
        presets ? std::to_string(preset.Bank) + ":" + std::to_string(preset.Preset) : std::to_string(item);
    const auto itemName = [&] { return std::string(level.Item) + " " + number + " (" + Quoted(name) + ")"; };
    // An item owns the bags from its own index up to the next header's, so equal indices mean
    // none: 7 and 7 is empty, 7 and 9 are bags 7 and 8.
    if (firstBag == endBag)
      empty.Add(headers.Offset(item) + static_cast<std::int64_t>(level.BagIndexAt),
                [&] { return itemName() + " has no zone: readers ignore it"; });
    for (std::uint64_t bag = firstBag; bag < endBag; ++bag) {
      const auto first = bagAt(bag);
      const auto end = bagAt(bag + 1);
      if (!first || !end) return;
      const auto zone = [&] { return itemName() + " zone " + std::to_string(bag - firstBag); };
      zoneSeen.NextZone();
      // Stays true to the end of the zone once the terminal generator is met, so all that follows
      // it, a second terminal generator included, counts as coming after the end.
      bool ended = false;
      std::optional<std::uint16_t> previous;
      for (std::uint64_t gen = first->GeneratorIndex; gen < end->GeneratorIndex; ++gen) {
        const auto bytes = generators.At(gen);
        if (!bytes) return;
        const TGenerator generator = ParseGenerator(*bytes, msbFirst);
        const std::int64_t at = generators.Offset(gen);
        const std::uint64_t place = gen - first->GeneratorIndex;
        const auto said = [&] { return zone() + " has " + GeneratorName(generator.Operator); };
        const auto placed = [&] { return said() + " as its generator " + std::to_string(place); };
        // The three cases exclude each other, so a generator gives at most one order fault.
        // keyRange, velRange, sampleID passes; with pan before velRange the velRange is noted;
        // velRange may also stand first, as its place is then 0.
        if (generator.Operator == kKeyRangeGenerator && place != 0)
          order.Add(at, [&] { return placed() + ": keyRange comes first"; });
        else if (generator.Operator == kVelocityRangeGenerator && place != 0 && previous != kKeyRangeGenerator)
          order.Add(at, [&] { return placed() + ": only keyRange may come before velRange"; });
        else if (ended)
          order.Add(at, [&] {
            return said() + " after " + GeneratorName(level.Terminal) + ": " + GeneratorName(level.Terminal) +
                   " ends the zone";
          });
        previous = generator.Operator;
        // After the zone's end they are ignored, twice or not.
        if (!ended && zoneSeen.Again(generator.Operator))
          twice.Add(at, [&] { return said() + " a second time: readers take the last"; });
        if (IsUnusedGenerator(generator.Operator))
          unused.Add(at, [&] { return said() + ", a number the format keeps unused: readers ignore it"; });
        if (generator.Operator == kKeyRangeGenerator || generator.Operator == kVelocityRangeGenerator)
          if (generator.Low() > generator.High() || generator.High() > 127)
            range.Add(at, [&] {
              return said() + " " + std::to_string(generator.Low()) + " to " + std::to_string(generator.High()) +
                     ": a range runs upwards within 0 to 127";
            });
        // sampleID is tested by itself because in an instrument's zone it is the terminal
        // generator, while in a preset's it has no place.
        if (presets && (IsSampleGenerator(generator.Operator) || generator.Operator == kSampleIdGenerator))
          presetOnly.Add(at, [&] { return said() + ", which only an instrument's zone takes: readers ignore it"; });
        if (!presets && generator.Operator == kInstrumentGenerator)
          instrumentOnly.Add(at, [&] { return said() + ", which only a preset's zone takes: readers ignore it"; });
        if (generator.Operator == level.Terminal) {
          ended = true;
          // The amount is a record number of the target list: with 12 targets, 11 is the last that
          // passes.
          if (generator.Amount >= targets)
            index.Add(at, [&] {
              return said() + " " + std::to_string(generator.Amount) + ", past the " +
                     Count(targets, std::string(Kind(level.Target).Singular), std::string(Kind(level.Target).Plural)) +
                     " of " + Id(level.Target);
            });
        }
      }
      // A first zone without the terminal generator is the item's global zone and is not noted. In
      // a later zone the lack is reported at the zone's first generator.
      if (!ended && bag != firstBag)
        global.Add(generators.Offset(first->GeneratorIndex), [&] {
          return zone() + " does not end in " + GeneratorName(level.Terminal) +
                 ": only a first zone may be global, readers ignore this one";
        });
      // The number of modulators in the zone, which bounds its links below. The comparison keeps
      // the unsigned subtraction from wrapping round.
      const std::uint64_t held =
          end->ModulatorIndex >= first->ModulatorIndex ? std::uint64_t{end->ModulatorIndex} - first->ModulatorIndex : 0;
      for (std::uint64_t mod = first->ModulatorIndex; mod < end->ModulatorIndex; ++mod) {
        const auto bytes = modulators.At(mod);
        if (!bytes) return;
        const TModulator modulator = ParseModulator(*bytes, msbFirst);
        const std::int64_t at = modulators.Offset(mod);
        const std::uint64_t place = mod - first->ModulatorIndex;
        const std::uint64_t key = ModulatorKey(modulator);
        // At most 64 different keys are kept, and a repeat is not stored again. Modulators after
        // those are still compared with the kept ones, so a repeat of an early one is found
        // however long the zone is.
        if (std::find(zoneSeen.Modulators.begin(), zoneSeen.Modulators.end(), key) != zoneSeen.Modulators.end())
          modTwice.Add(at, [&] {
            return zone() + "'s modulator " + std::to_string(place) +
                   " has the source, destination and amount source of one before it: readers take the last";
          });
        else if (zoneSeen.Modulators.size() < kModulatorsCompared)
          zoneSeen.Modulators.push_back(key);
        // A link is counted from the zone's first modulator, as place is, not from the start of
        // the list: a zone with modulators 10 to 12 holds 3, so links 0 to 2 stay inside and 3
        // leads out.
        if (modulator.Linked() && modulator.LinkedTo() >= held)
          modLink.Add(at + 2, [&] {
            return zone() + "'s modulator " + std::to_string(place) + " feeds modulator " +
                   std::to_string(modulator.LinkedTo()) + ", but the zone has " +
                   Count(held, "modulator", "modulators") + ": readers ignore it";
          });
      }
    }
  }
  // Each note goes on the node of the list its offset lies in: headers for empty items, modulators
  // for theirs, and the generators' list for the rest.
  const NodeId itemsNode = Seen(level.Headers).Node;
  const NodeId modulatorsNode = Seen(level.Modulators).Node;
  if (empty.Count > 0)
    findings.Fact(itemsNode, empty.Offset, TNoteKind::SoundFontEmptyItem,
                  empty.Said(std::string(Kind(level.Headers).Plural), "have none"));
  if (order.Count > 0)
    findings.Fact(node, order.Offset, TNoteKind::SoundFontGenOrder, order.Said("generators", "stand so"));
  if (index.Count > 0)
    findings.Fact(node, index.Offset, TNoteKind::SoundFontGenIndex,
                  index.Said("generators", "point past " + Id(level.Target)));
  if (range.Count > 0)
    findings.Fact(node, range.Offset, TNoteKind::SoundFontGenRange, range.Said("ranges", "are wrong so"));
  if (twice.Count > 0)
    findings.Fact(node, twice.Offset, TNoteKind::SoundFontGenDuplicate, twice.Said("generators", "repeat so"));
  if (modTwice.Count > 0)
    findings.Fact(modulatorsNode, modTwice.Offset, TNoteKind::SoundFontModDuplicate,
                  modTwice.Said("modulators", "repeat so"));
  if (global.Count > 0)
    findings.Hint(node, global.Offset, TNoteKind::SoundFontGlobalZone, global.Said("zones", "lack it"));
  if (presetOnly.Count > 0)
    findings.Hint(node, presetOnly.Offset, TNoteKind::SoundFontPresetGen,
                  presetOnly.Said("generators", "stand in preset zones so"));
  if (instrumentOnly.Count > 0)
    findings.Hint(node, instrumentOnly.Offset, TNoteKind::SoundFontInstGen,
                  instrumentOnly.Said("generators", "stand in instrument zones so"));
  if (unused.Count > 0)
    findings.Hint(node, unused.Offset, TNoteKind::SoundFontUnusedGen, unused.Said("generators", "are so"));
  if (modLink.Count > 0)
    findings.Hint(modulatorsNode, modLink.Offset, TNoteKind::SoundFontModLink,
                  modLink.Said("modulators", "link out of their zones"));
}

// Goes through the sample headers once and gathers each kind of fault. It is not const because it
// leaves AnyCompressed behind for the checks of smpl and sm24.
void TSoundFontChecks::CheckSamples(TCheckReader& reader, TFindings& findings) {
  const bool msbFirst = reader.MSBFirst();
  const TSeenChunk& chunk = Seen(TList::Shdr);
  TRecords headers(reader, chunk, TList::Shdr);
  // A second reader over the same list, for the stereo partners. Links may jump anywhere, and
  // through the first reader each jump could throw away the block that the loop is reading in
  // order.
  TRecords partners(reader, chunk, TList::Shdr);
  const std::uint64_t samples = Items(TList::Shdr);
  const std::int64_t bytes = Samples.DataSize();
  const auto points = static_cast<std::int64_t>(SoundFontSamplePoints(bytes, false));
  TFirstFault range, loop, gap, rate, pitch, type, link, rom, romVersion;
  bool compressed = false;
  for (std::uint64_t record = 0; record < samples; ++record) {
    const auto at = headers.At(record);
    if (!at) break;
    const TSampleHeader sample = ParseSampleHeader(*at, msbFirst);
    const std::int64_t where = headers.Offset(record);
    const std::string said = "sample " + std::to_string(record) + " (" + Quoted(sample.Name) + ")";
    // Gathered over all samples before it is used: one compressed sample makes the bank a
    // compressed one.
    compressed |= sample.Compressed();
    if (sample.SampleRate == 0) rate.Add(where + kSampleRateAt, [&] { return said + " has a sample rate of 0"; });
    // 128 to 254 are neither a key nor the mark for none.
    if (sample.OriginalPitch > 127 && sample.OriginalPitch < 255)
      pitch.Add(where + kSamplePitchAt, [&] {
        return said + " has original pitch " + std::to_string(sample.OriginalPitch) +
               ": a key number is 0 to 127, or 255 for none";
      });
    const std::uint16_t channel = sample.Channel();
    if (channel != kMonoSample && channel != kRightSample && channel != kLeftSample && channel != kLinkedSample)
      type.Add(where + kSampleTypeAt, [&] {
        return said + " has sample type " + std::to_string(sample.SampleType) + ": not mono, right, left or linked";
      });
    // A missing irom is a fact and a missing iver only a hint. The iver case is looked at only
    // when irom is there, so a sample gets one of the two.
    if (sample.Rom() && !Info[kIrom].Seen())
      rom.Add(where + kSampleTypeAt, [&] { return said + " is in a sound ROM, but INFO names no ROM (irom)"; });
    else if (sample.Rom() && !Info[kIver].Seen())
      romVersion.Add(where + kSampleTypeAt, [&] {
        return said + " is in a sound ROM, but INFO gives no ROM version (iver): readers may not sound it";
      });
    if (sample.LoopStart > sample.LoopEnd)
      loop.Add(where + 28, [&] {
        return said + " loops from " + std::to_string(sample.LoopStart) + " to " + std::to_string(sample.LoopEnd) +
               ": its loop ends before it starts";
      });
    // The two sides of a stereo pair must name each other: if sample 4 is a right one linked to 5,
    // then 5 must be a left one linked to 4. Mono and linked samples are not checked for this.
    if (channel == kRightSample || channel == kLeftSample) {
      const std::uint16_t other = channel == kRightSample ? kLeftSample : kRightSample;
      const std::string side = channel == kRightSample ? "left" : "right";
      if (sample.SampleLink >= samples) {
        link.Add(where + kSampleLinkAt, [&] {
          return said + " links its " + side + " side to sample " + std::to_string(sample.SampleLink) + ", past the " +
                 Count(samples, "sample", "samples");
        });
      } else if (sample.SampleLink != 0) {
        // Some writers leave every link 0: only a link set otherwise is read as one.
        const auto partner = partners.At(sample.SampleLink);
        if (partner) {
          const TSampleHeader linked = ParseSampleHeader(*partner, msbFirst);
          if (linked.Channel() != other || linked.SampleLink != record)
            link.Add(where + kSampleLinkAt, [&] {
              return said + " links its " + side + " side to sample " + std::to_string(sample.SampleLink) + ", which " +
                     (linked.Channel() != other ? "is no " + side + " sample"
                                                : "links to sample " + std::to_string(linked.SampleLink));
            });
        }
      }
    }
    // Positions of a ROM sample do not refer to smpl, so neither its range nor the gap after it
    // can be judged here.
    if (sample.Rom()) continue;
    // Compressed data are counted in bytes of smpl, their loops from the
    // sample's own start.
    const std::int64_t limit = sample.Compressed() ? bytes : points;
    const std::string unit = sample.Compressed() ? "byte" : "point";
    const std::string units = sample.Compressed() ? "bytes" : "sample points";
    // The first case that fits is the one reported, so a sample has at most one range fault. End
    // is the point after the last: with 1000 bytes of smpl, thus 500 points, an End of 500 passes
    // and 501 does not.
    if (sample.Start >= sample.End)
      range.Add(where + kSampleStartAt, [&] {
        return said + " starts at " + unit + " " + std::to_string(sample.Start) + " and ends at " +
               std::to_string(sample.End) + ": it holds no data";
      });
    else if (sample.End > limit)
      range.Add(where + 24, [&] {
        return said + " ends at " + unit + " " + std::to_string(sample.End) + ", past the " +
               Count(static_cast<std::uint64_t>(limit), units.substr(0, units.size() - 1), units) + " of smpl";
      });
    else if (!sample.Compressed() && std::max(sample.LoopStart, sample.LoopEnd) > limit)
      range.Add(where + 28, [&] {
        return said + " loops to point " + std::to_string(std::max(sample.LoopStart, sample.LoopEnd)) + ", past the " +
               Count(static_cast<std::uint64_t>(limit), "sample point", "sample points") + " of smpl";
      });
    if (sample.Compressed() || record + 1 >= samples) continue;
    const auto following = headers.At(record + 1);
    if (!following) continue;
    const TSampleHeader next = ParseSampleHeader(*following, msbFirst);
    // The gap is measured only between two 16-bit samples of the bank that follow each other in
    // smpl. Passing over a next start below this end also keeps the subtraction below from
    // wrapping round to a huge gap.
    if (next.Rom() || next.Compressed() || next.Start < sample.End || sample.Start >= sample.End) continue;
    // With an end at 1000, a next sample at 1007 leaves 7 points and is noted, while one at 1008
    // leaves 8 and passes.
    if (next.Start - sample.End < kGuardPoints)
      gap.Add(headers.Offset(record + 1) + kSampleStartAt, [&] {
        return "sample " + std::to_string(record + 1) + " (" + Quoted(next.Name) + ") starts " +
               Count(next.Start - sample.End, "point", "points") + " after the end of sample " +
               std::to_string(record) +
               ": tools leave 46 zero points after each sample, which a reader's "
               "interpolation reads";
      });
  }
  const auto note = [&](const TFirstFault& fault, TNoteKind kind, std::string_view what, bool hint = false) {
    if (fault.Count == 0) return;
    const std::string text = fault.Said("samples", what);
    hint ? findings.Hint(chunk.Node, fault.Offset, kind, text) : findings.Fact(chunk.Node, fault.Offset, kind, text);
  };
  // Without smpl there is nothing to measure the samples against, and each with any data would be
  // said to run past it.
  if (Samples.Seen()) note(range, TNoteKind::SoundFontSampleRange, "reach past the sample data");
  note(loop, TNoteKind::SoundFontLoop, "loop backwards");
  note(gap, TNoteKind::SoundFontSampleGap, "follow so closely", true);
  note(rate, TNoteKind::SoundFontSampleRate, "have no rate");
  note(pitch, TNoteKind::SoundFontSamplePitch, "have such a pitch");
  note(type, TNoteKind::SoundFontSampleType, "have such a type");
  note(link, TNoteKind::SoundFontSampleLink, "link so");
  note(rom, TNoteKind::SoundFontRomSample, "are in the ROM");
  note(romVersion, TNoteKind::SoundFontRomSample, "are in the ROM", true);
  // Has to be set before CheckSampleData and CheckLowBytes run, as both pass over a bank of
  // compressed samples.
  AnyCompressed = compressed;
  if (Version && Version->Major != (compressed ? 3 : 2))
    findings.Hint(
        Info[kIfil].Node, Info[kIfil].Pos, TNoteKind::SoundFontMajor,
        "ifil says version " + Version->Text() + ": " +
            (compressed ? "a bank of compressed samples is version 3" : "a bank of 16-bit samples is version 2"));
}

// sm24 holds the low byte of each of smpl's points: one byte a point.
void TSoundFontChecks::CheckLowBytes(TFindings& findings) const {
  if (!LowBytes.Seen() || !Samples.Seen() || Compressed()) return;
  if (Version && Version->Before(2, 4))
    findings.Hint(
        LowBytes.Node, LowBytes.Pos - 8, TNoteKind::SoundFontOldLowBytes,
        "sm24 in a bank of version " + Version->Text() + ": readers take the low bytes only from version 2.04 on");
  const auto points = static_cast<std::int64_t>(SoundFontSamplePoints(Samples.DataSize(), false));
  const std::int64_t size = LowBytes.DataSize();
  // An odd number of points may have a padding byte counted in the size: for 501 points both 501
  // and 502 bytes pass, but for 500 only 500 does.
  if (size == points || (points % 2 == 1 && size == points + 1)) return;
  findings.Fact(LowBytes.Node, LowBytes.Pos - 4, TNoteKind::SoundFontLowBytes,
                "sm24 holds " + Count(size, "byte", "bytes") + " for the " +
                    Count(points, "sample point", "sample points") +
                    " of smpl: one low byte a point, or readers ignore them");
}

}  // namespace

// The object keeps the state of one bank, so each root needs its own; its nodes must all have gone
// through Node before Finish is called.
std::unique_ptr<TFormChecks> SoundFontChecks(const TListedNode& root) {
  return std::make_unique<TSoundFontChecks>(root);
}

}  // namespace ostrovane
