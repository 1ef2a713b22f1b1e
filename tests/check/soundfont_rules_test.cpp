// A SoundFont bank's rules, one by one: the tiny bank a real editor wrote
// (polyphone-tiny.sf2) gets no note, and the same bank with one change (a
// field, or a chunk or record added, moved or removed) gets exactly the
// note of the rule it breaks, on the chunk it concerns, whether the checks
// are fed from the tree or from the streamed walk.
#include <fstream>
#include <functional>
#include <iterator>
#include <span>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "check_lines.h"
#include "chunks/open_file.h"
#include "decode/decode_chunk.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

// Lowest byte first, so Le(0x0502, 2) gives 02 05. Bits above the asked width are dropped without
// notice, and bytes must stay at 8 or below, since a shift by 64 or more is undefined.
std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
std::string U16(std::uint64_t value) { return Le(value, 2); }
std::string U32(std::uint64_t value) { return Le(value, 4); }
// The inverse of Le for four bytes: it starts at the highest byte, at + 3, and shifts each lower
// one in. The index is not checked, so the caller keeps at + 4 within the string.
std::uint32_t ReadLe(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
  // the higher bits of the result.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The bank as its lists of chunks, to change and write again.
struct TBankChunk {
  // Four characters, kept apart from the data. No size is stored beside them, so a change to Data
  // cannot leave a stale one behind.
  std::string Id;
  // The data without the pad byte that follows an odd length in the file.
  std::string Data;
};
struct TBankList {
  // The list's own type, such as INFO, sdta or pdta, not the LIST identifier in front of it.
  std::string Type;
  std::vector<TBankChunk> Chunks;
};
struct TBank {
  // In file order, which Bytes keeps: swapping two entries here is how the order rule is broken.
  std::vector<TBankList> Lists;

  // The reference points into Lists, so a case can add chunks through it. A type that is not there
  // throws, which fails the test instead of leaving the bank unchanged.
  TBankList& ListOf(const std::string& type) {
    for (TBankList& list : Lists)
      if (list.Type == type) return list;
    throw std::runtime_error("no list " + type);
  }
  // Searches the lists in order and returns the first chunk of that identifier, so with a
  // duplicate only the earlier one can be reached. The reference lasts until chunks or lists are
  // added or removed.
  std::string& Data(const std::string& id) {
    for (TBankList& list : Lists)
      for (TBankChunk& chunk : list.Chunks)
        if (chunk.Id == id) return chunk.Data;
    throw std::runtime_error("no chunk " + id);
  }
  // Erases every chunk of that identifier in all lists. Unlike Data, it does nothing and does not
  // throw when there is none.
  void Remove(const std::string& id) {
    for (TBankList& list : Lists) std::erase_if(list.Chunks, [&](const TBankChunk& chunk) { return chunk.Id == id; });
  }
  // Overwrites bytes of a chunk's data.
  void Set(const std::string& id, std::size_t at, const std::string& bytes) {
    // Keeps the length only while at + bytes.size() lies within the data: replace cuts the
    // replaced part short at the end but still writes all of bytes, which would grow the chunk. An
    // offset beyond the end throws.
    Data(id).replace(at, bytes.size(), bytes);
  }
  // Builds the file from the inside out, chunks into lists and lists into the form, so the lengths
  // follow from the changed data. A case that grows a chunk thus breaks only the record rule it
  // aims at, not the RIFF structure around it.
  std::string Bytes() const {
    std::string lists;
    for (const TBankList& list : Lists) {
      std::string chunks;
      for (const TBankChunk& chunk : list.Chunks) chunks += Chunk(chunk.Id, chunk.Data);
      lists += List(list.Type, chunks);
    }
    return Form("sfbk", lists);
  }
};

std::string FileBytes(const std::string& path) {
  // Binary mode keeps bytes such as 0D 0A from being translated on platforms that do so. A file
  // that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Its lists and their chunks, as the editor wrote them.
TBank ReadBank(const std::string& bytes) {
  TBank bank;
  // The first list starts at 12, after RIFF, the size and the form type. Each needs 12 bytes for
  // LIST, its size and its type, so an empty or shorter input gives a bank with no lists, and the
  // first Data call then throws.
  for (std::size_t at = 12; at + 12 <= bytes.size();) {
    const std::uint32_t size = ReadLe(bytes, at + 4);
    TBankList list{bytes.substr(at + 8, 4), {}};
    // The list's size counts its four type bytes, so its chunks run from at + 12 to at + 8 + size.
    // For INFO at 12 with size 108 that is 24 to 128, where the next list begins.
    for (std::size_t in = at + 12; in + 8 <= at + 8 + size;) {
      const std::uint32_t chunk = ReadLe(bytes, in + 4);
      list.Chunks.push_back({bytes.substr(in, 4), bytes.substr(in + 8, chunk)});
      in += 8 + chunk + (chunk & 1);
    }
    bank.Lists.push_back(std::move(list));
    // An odd size is followed by one pad byte that the size does not count; without this step the
    // next header would be read one byte early.
    at += 8 + size + (size & 1);
  }
  return bank;
}

// Read on the first call and shared by all cases after that. It is const, so each test changes its
// own copy and no change leaks into the next case.
const TBank& TinyBank() {
  static const TBank bank = ReadBank(FileBytes(std::string(OSTROVANE_REAL_FIXTURES) + "/polyphone-tiny.sf2"));
  return bank;
}

// Where the bank's chunks' data start, as the editor laid them out.
constexpr std::int64_t kPbag = 2550, kPgen = 2588, kIgen = 2698, kShdr = 2742;

struct TRuleCase {
  // Also the end of the test's name, through the lambda that closes each suite. It must therefore
  // be unique within a suite and hold only letters, digits and underscores.
  std::string Rule;
  // Changes the test's copy in place, before it is written to a file.
  std::function<void(TBank&)> Change;
  // The complete list of lines expected, in order. Empty means that the bank must get no note, so
  // an extra note fails a case as surely as a missing one.
  std::vector<std::string> Notes;
};
// Found by GoogleTest through the argument's namespace; a failure then shows the rule's name and
// not a dump of the struct's bytes.
void PrintTo(const TRuleCase& row, std::ostream* out) { *out << row.Rule; }

class SoundFontRules : public ::testing::TestWithParam<TRuleCase> {};

// One file and one expected list serve both ways of feeding the checks, so a difference between
// them shows as one of the two comparisons failing.
TEST_P(SoundFontRules, GiveExactlyTheNoteOfTheRule) {
  TBank bank = TinyBank();
  GetParam().Change(bank);
  // Must outlive both comparisons, as each of them reads the file by its path.
  const TTempFile file(bank.Bytes(), ".sf2");
  EXPECT_EQ(TreeCheckLines(file.Path()), GetParam().Notes);
  EXPECT_EQ(StreamedCheckLines(file.Path()), GetParam().Notes);
}

// The one sample's header fields, from the start of its record.
constexpr std::size_t kEnd = 24, kLoopStart = 28, kRate = 36, kPitch = 40, kLink = 42, kType = 44;

// The control: if the bank read and written again without a change got a note, the exact lists of
// the other rows could not hold.
void Nothing(TBank&) {}

// The number after @ is an offset in the changed file. A wrong length is noted at the chunk's size
// field and a wrong value at its record or field: ifil's header is at 24, so its length is noted
// at 28 and its version at 32. Chunks behind a grown one move, so a case that adds data early must
// count that in. The untouched smpl holds 2298 bytes, which is 1149 points: the sample's 1103 and
// the 46 zero points after it.
INSTANTIATE_TEST_SUITE_P(
    Bank, SoundFontRules,
    ::testing::Values(
        TRuleCase{"as_written", Nothing, {}},
        // The names EOP, EOI and EOS are a custom: the last record ends a list.
        TRuleCase{"terminal_records_without_names",
                  [](TBank& b) {
                    // Each terminal record is the second one, so its 20-byte name starts at one
                    // record length: 38 bytes in phdr, 22 in inst and 46 in shdr. The fields
                    // behind the names stay, since the index rules read them.
                    b.Set("phdr", 38, std::string(20, '\0'));
                    b.Set("inst", 22, std::string(20, '\0'));
                    b.Set("shdr", 46, std::string(20, '\0'));
                  },
                  {}},
        TRuleCase{"soundfont_records",
                  [](TBank& b) { b.Data("pgen") += "ab"; },
                  {"pgen @2584 soundfont-records: pgen holds 14 bytes, 3 records of 4 bytes and 2 bytes more"}},
        TRuleCase{"soundfont_terminal",
                  [](TBank& b) { b.Data("pmod").clear(); },
                  {"pmod @2570 soundfont-terminal: pmod holds 0 records: at least the terminal record"}},
        TRuleCase{"soundfont_index_order",
                  [](TBank& b) { b.Set("pbag", 0, U16(1)); },
                  {"pbag @" + std::to_string(kPbag + 4) +
                   " soundfont-index-order: pbag record 1 has generator index 0, below the 1 of the record before"}},
        TRuleCase{"soundfont_index_range",
                  [](TBank& b) { b.Set("pbag", 8, U16(5)); },
                  {"pbag @" + std::to_string(kPbag + 8) +
                   " soundfont-index-range: pbag record 2 has generator index 5, past the 3 records of pgen"}},
        TRuleCase{"soundfont_index_end",
                  [](TBank& b) { b.Data("pmod") += std::string(10, '\0'); },
                  {"pbag @" + std::to_string(kPbag + 10) +
                   " soundfont-index-end: the terminal record of pbag has modulator index 0, short of pmod's terminal "
                   "record 1: the records between belong to nothing"}},
        TRuleCase{"soundfont_missing_chunk",
                  [](TBank& b) { b.Remove("ifil"); },
                  {"LIST:INFO @20 soundfont-missing-chunk: INFO has no ifil: a bank says its version there"}},
        TRuleCase{"soundfont_missing_chunk_pdta_list",
                  [](TBank& b) { b.Remove("imod"); },
                  {"LIST:pdta @2454 soundfont-missing-chunk: pdta has no imod: the preset data hold all nine lists"}},
        TRuleCase{"soundfont_missing_info",
                  [](TBank& b) { b.Remove("INAM"); },
                  {"LIST:INFO @20 soundfont-missing-info hint: INFO has no INAM: readers assume a bank without a "
                   "name"}},
        TRuleCase{"soundfont_duplicate",
                  [](TBank& b) {
                    // The added zero makes six bytes, an even length. As the last chunk of INFO it
                    // lands at 128, where sdta started before.
                    b.ListOf("INFO").Chunks.push_back({"ICMT", "again"s + '\0'});
                  },
                  {"ICMT @128 soundfont-duplicate: a second ICMT: a bank holds one, and readers take the first"}},
        TRuleCase{"soundfont_order",
                  [](TBank& b) { std::swap(b.Lists[1], b.Lists[2]); },
                  {"LIST:sdta @516 soundfont-order: sdta comes after pdta: a bank holds INFO, sdta and pdta in that "
                   "order"}},
        TRuleCase{"soundfont_version",
                  [](TBank& b) { b.Data("ifil") += U16(0); },
                  {"ifil @28 soundfont-version: ifil holds 6 bytes: a version is 4 bytes, a major and a minor "
                   "number"}},
        TRuleCase{"soundfont_version_major",
                  [](TBank& b) { b.Set("ifil", 0, U16(3)); },
                  {"ifil @32 soundfont-version-major hint: ifil says version 3.01: a bank of 16-bit samples is "
                   "version 2"}},
        TRuleCase{"soundfont_generator_order",
                  [](TBank& b) {
                    // Saved first, because the next line overwrites these four bytes. The two
                    // records trade places, so keyRange stands second while the zone keeps the
                    // same generators.
                    const std::string keyRange = b.Data("igen").substr(0, 4);
                    b.Set("igen", 0, b.Data("igen").substr(4, 4));
                    b.Set("igen", 4, keyRange);
                  },
                  {"igen @" + std::to_string(kIgen + 4) +
                   " soundfont-generator-order: instrument 0 (\"tiny\") zone 1 has keyRange as its generator 1: "
                   "keyRange comes first"}},
        TRuleCase{"soundfont_generator_index",
                  [](TBank& b) { b.Set("igen", 28 + 2, U16(5)); },
                  {"igen @" + std::to_string(kIgen + 28) +
                   " soundfont-generator-index: instrument 0 (\"tiny\") zone 1 has sampleID 5, past the 1 sample of "
                   "shdr"}},
        TRuleCase{"soundfont_generator_range",
                  [](TBank& b) { b.Set("pgen", 2, "\x46\x45"s); },
                  {"pgen @" + std::to_string(kPgen) +
                   " soundfont-generator-range: preset 0:0 (\"tiny\") zone 1 has keyRange 70 to 69: a range runs "
                   "upwards within 0 to 127"}},
        TRuleCase{"soundfont_global_zone",
                  [](TBank& b) { b.Set("pgen", 4, U16(48)); },
                  {"pgen @" + std::to_string(kPgen) +
                   " soundfont-global-zone hint: preset 0:0 (\"tiny\") zone 1 does not end in instrument: only a first "
                   "zone may be global, readers ignore this one"}},
        TRuleCase{
            "soundfont_preset_generator",
            [](TBank& b) { b.Set("pgen", 0, U16(58)); },
            {"pgen @" + std::to_string(kPgen) +
             " soundfont-preset-generator hint: preset 0:0 (\"tiny\") zone 1 has overridingRootKey, which only an "
             "instrument's zone takes: readers ignore it"}},
        TRuleCase{"soundfont_sample_range",
                  [](TBank& b) { b.Set("shdr", kEnd, U32(1200)); },
                  {"shdr @" + std::to_string(kShdr + kEnd) +
                   " soundfont-sample-range: sample 0 (\"tone\") ends at point 1200, past the 1149 sample points of "
                   "smpl"}},
        TRuleCase{"soundfont_sample_range_empty",
                  [](TBank& b) { b.Set("shdr", kEnd, U32(0)); },
                  {"shdr @" + std::to_string(kShdr + 20) +
                   " soundfont-sample-range: sample 0 (\"tone\") starts at point 0 and ends at 0: it holds no data"}},
        TRuleCase{"soundfont_loop",
                  [](TBank& b) { b.Set("shdr", kLoopStart, U32(1103)); },
                  {"shdr @" + std::to_string(kShdr + kLoopStart) +
                   " soundfont-loop: sample 0 (\"tone\") loops from 1103 to 1102: its loop ends before it starts"}},
        TRuleCase{"soundfont_sample_gap",
                  [](TBank& b) {
                    // A copy of the whole 46-byte record, so name, rate, pitch and type stay valid
                    // and only the position differs.
                    std::string second = b.Data("shdr").substr(0, 46);
                    // Start and end lie side by side. Sample 0 ends at 1103, so a start of 1105
                    // leaves 2 points where 46 are expected, and an end of 1140 is still within
                    // the 1149 points.
                    second.replace(20, 8, U32(1105) + U32(1140));
                    // The loop moves along with the sample; the copied 0 to 1102 would lie before
                    // the new start.
                    second.replace(28, 8, U32(1105) + U32(1139));
                    // Inserted before the terminal record, which has to stay last.
                    b.Data("shdr").insert(46, second);
                  },
                  {"shdr @" + std::to_string(kShdr + 46 + 20) +
                   " soundfont-sample-gap hint: sample 1 (\"tone\") starts 2 points after the end of sample 0: tools "
                   "leave 46 zero points after each sample, which a reader's interpolation reads"}},
        TRuleCase{"soundfont_sample_rate",
                  [](TBank& b) { b.Set("shdr", kRate, U32(0)); },
                  {"shdr @" + std::to_string(kShdr + kRate) +
                   " soundfont-sample-rate: sample 0 (\"tone\") has a sample rate of 0"}},
        TRuleCase{"soundfont_sample_pitch",
                  [](TBank& b) { b.Set("shdr", kPitch, "\xC8"s); },
                  {"shdr @" + std::to_string(kShdr + kPitch) +
                   " soundfont-sample-pitch: sample 0 (\"tone\") has original pitch 200: a key number is 0 to 127, or "
                   "255 for none"}},
        TRuleCase{"soundfont_sample_type",
                  [](TBank& b) { b.Set("shdr", kType, U16(3)); },
                  {"shdr @" + std::to_string(kShdr + kType) +
                   " soundfont-sample-type: sample 0 (\"tone\") has sample type 3: not mono, right, left or linked"}},
        TRuleCase{"soundfont_sample_link",
                  [](TBank& b) { b.Set("shdr", kLink, U16(1) + U16(4)); },
                  {"shdr @" + std::to_string(kShdr + kLink) +
                   " soundfont-sample-link: sample 0 (\"tone\") links its right side to sample 1, past the 1 sample"}},
        // Writers that leave every stereo link 0 are common: a link of 0 is no link.
        TRuleCase{"stereo_sample_link_left_zero", [](TBank& b) { b.Set("shdr", kType, U16(4)); }, {}},
        TRuleCase{"soundfont_rom_sample",
                  [](TBank& b) { b.Set("shdr", kType, U16(0x8001)); },
                  {"shdr @" + std::to_string(kShdr + kType) +
                   " soundfont-rom-sample: sample 0 (\"tone\") is in a sound ROM, but INFO names no ROM (irom)"}},
        TRuleCase{"soundfont_rom_sample_without_version",
                  [](TBank& b) {
                    // The s suffix keeps the two zeros, which a plain C string would lose. Six
                    // bytes and an eight-byte header move everything behind INFO by 14, hence the
                    // 14 in the expected offset.
                    b.ListOf("INFO").Chunks.push_back({"irom", "1MGM\0\0"s});
                    // The high bit marks a ROM sample and the low bit keeps it mono. With irom
                    // present, only the absence of iver is left to note.
                    b.Set("shdr", kType, U16(0x8001));
                  },
                  {"shdr @" + std::to_string(kShdr + 14 + kType) +
                   " soundfont-rom-sample hint: sample 0 (\"tone\") is in a sound ROM, but INFO gives no ROM version "
                   "(iver): readers may not sound it"}},
        TRuleCase{"soundfont_preset_number",
                  [](TBank& b) { b.Set("phdr", 20, U16(128)); },
                  {"phdr @2486 soundfont-preset-number: preset 0:128 (\"tiny\") is numbered outside MIDI's programs 0 "
                   "to 127 in banks 0 to 128: the format counts it as a preset that cannot be played"}},
        TRuleCase{"soundfont_preset_number_twice",
                  [](TBank& b) {
                    // A second preset of the same numbers, of the preset's second zone.
                    b.Data("phdr").insert(38, "twin"s + std::string(16, '\0') + U16(0) + U16(0) + U16(1) +
                                                  std::string(12, '\0'));
                  },
                  {"phdr @2524 soundfont-preset-number hint: preset 0:0 (\"twin\"), record 1, has the numbers of "
                   "record 0: readers play the first"}},
        TRuleCase{"soundfont_empty_item",
                  [](TBank& b) { b.Set("inst", 20, U16(2)); },
                  {"inst @2628 soundfont-empty-item: instrument 0 (\"tiny\") has no zone: readers ignore it"}},
        TRuleCase{"soundfont_generator_duplicate",
                  [](TBank& b) { b.Set("igen", 8, U16(2)); },
                  {"igen @" + std::to_string(kIgen + 8) +
                   " soundfont-generator-duplicate: instrument 0 (\"tiny\") zone 1 has startloopAddrsOffset a second "
                   "time: readers take the last"}},
        TRuleCase{"soundfont_modulator_duplicate",
                  [](TBank& b) {
                    // One 10-byte record: source, destination, amount, amount source and
                    // transform. The rule compares source, destination and amount source, so two
                    // identical records meet it.
                    const std::string velocityToVolume = U16(0x0502) + U16(48) + U16(960) + U16(0) + U16(0);
                    // Replaces the data, terminal record included, so a new terminal of ten zeros
                    // has to follow. Record 1 then starts ten bytes into the chunk, at 2690.
                    b.Data("imod") = velocityToVolume + velocityToVolume + std::string(10, '\0');
                    // Bytes 10 and 11 are the modulator index of ibag's record 2, the terminal
                    // one. Raised to 2, it gives zone 1 the modulators 0 and 1 and matches imod's
                    // new terminal; left at 0, the index end rule would speak instead.
                    b.Set("ibag", 10, U16(2));
                  },
                  {"imod @2690 soundfont-modulator-duplicate: instrument 0 (\"tiny\") zone 1's modulator 1 has the "
                   "source, destination and amount source of one before it: readers take the last"}},
        TRuleCase{"soundfont_modulator_link",
                  [](TBank& b) {
                    // In the destination 0x8003 the high bit says that the target is another
                    // modulator and the rest is its number, 3. The note is on that field, two
                    // bytes into the record.
                    b.Data("imod") = U16(0x0502) + U16(0x8003) + U16(960) + U16(0) + U16(0) + std::string(10, '\0');
                    // The zone gets exactly one modulator, number 0, so a link to 3 leads nowhere.
                    b.Set("ibag", 10, U16(1));
                  },
                  {"imod @2682 soundfont-modulator-link hint: instrument 0 (\"tiny\") zone 1's modulator 0 feeds "
                   "modulator 3, but the zone has 1 modulator: readers ignore it"}},
        TRuleCase{"soundfont_instrument_generator",
                  [](TBank& b) { b.Set("igen", 16, U16(41)); },
                  {"igen @" + std::to_string(kIgen + 16) +
                   " soundfont-instrument-generator hint: instrument 0 (\"tiny\") zone 1 has instrument, which only "
                   "a preset's zone takes: readers ignore it"}},
        TRuleCase{"soundfont_unused_generator",
                  [](TBank& b) { b.Set("igen", 16, U16(14)); },
                  {"igen @" + std::to_string(kIgen + 16) +
                   " soundfont-unused-generator hint: instrument 0 (\"tiny\") zone 1 has unused1, a number the format "
                   "keeps unused: readers ignore it"}},
        TRuleCase{"soundfont_sample_data",
                  [](TBank& b) { b.Data("smpl") += "x"; },
                  {"smpl @144 soundfont-sample-data: smpl holds 2299 bytes, not a whole number of 16-bit sample "
                   "points: its last byte is half a point"}},
        TRuleCase{"soundfont_low_bytes",
                  [](TBank& b) {
                    // Version 2.04 keeps the low bytes' version rule silent, so that only the
                    // length is noted.
                    b.Set("ifil", 2, U16(4));
                    // 100 bytes are far from one for each of the 1149 points.
                    b.ListOf("sdta").Chunks.push_back({"sm24", std::string(100, '\0')});
                  },
                  {"sm24 @2450 soundfont-low-bytes: sm24 holds 100 bytes for the 1149 sample points of smpl: one low "
                   "byte a point, or readers ignore them"}},
        TRuleCase{"low_bytes_for_every_point",
                  [](TBank& b) {
                    b.Set("ifil", 2, U16(4));
                    // 1149 points need 1149 bytes, and one more makes the length even: this is
                    // accepted.
                    b.ListOf("sdta").Chunks.push_back({"sm24", std::string(1150, '\0')});
                  },
                  {}},
        TRuleCase{"soundfont_low_bytes_version",
                  [](TBank& b) { b.ListOf("sdta").Chunks.push_back({"sm24", std::string(1150, '\0')}); },
                  {"sm24 @2446 soundfont-low-bytes-version hint: sm24 in a bank of version 2.01: readers take the "
                   "low bytes only from version 2.04 on"}}),
    [](const auto& info) { return info.param.Rule; });

// Compressed samples (Ogg Vorbis, version 3): start and end count bytes of
// smpl, and loops count points from the sample's own start.
void Compressed(TBank& bank) {
  // Sets only the major number; the minor one stays 1.
  bank.Set("ifil", 0, U16(3));
  // 0x11 is the compressed flag 0x10 together with mono, 1. Both this and the version are needed:
  // either one alone gets the version hint.
  bank.Set("shdr", kType, U16(0x11));
}

// The same sample fields read in other units. The suite has its own prefix, so rule names used
// above can return here.
INSTANTIATE_TEST_SUITE_P(
    Compressed, SoundFontRules,
    ::testing::Values(
        TRuleCase{"compressed_bank", Compressed, {}},
        TRuleCase{"ends_at_the_last_byte",
                  [](TBank& b) {
                    Compressed(b);
                    // Equal to smpl's 2298 bytes and thus the highest end allowed. Counted in
                    // points it would be past the 1149 there are.
                    b.Set("shdr", kEnd, U32(2298));
                    // Both ends of the loop are far beyond 2298, yet get no note: they count
                    // decoded points, whose number the compressed length does not tell.
                    b.Set("shdr", kLoopStart, U32(40000) + U32(90000));
                  },
                  {}},
        TRuleCase{"soundfont_sample_range",
                  [](TBank& b) {
                    Compressed(b);
                    // Two bytes past the end; the expected text says byte where the uncompressed
                    // case says point.
                    b.Set("shdr", kEnd, U32(2300));
                  },
                  {"shdr @" + std::to_string(kShdr + kEnd) +
                   " soundfont-sample-range: sample 0 (\"tone\") ends at byte 2300, past the 2298 bytes of smpl"}},
        TRuleCase{"soundfont_loop",
                  [](TBank& b) {
                    Compressed(b);
                    // The order of the two is checked even though neither is held against the
                    // length of smpl.
                    b.Set("shdr", kLoopStart, U32(900) + U32(800));
                  },
                  {"shdr @" + std::to_string(kShdr + kLoopStart) +
                   " soundfont-loop: sample 0 (\"tone\") loops from 900 to 800: its loop ends before it starts"}},
        TRuleCase{"soundfont_version_major",
                  [](TBank& b) { b.Set("shdr", kType, U16(0x11)); },
                  {"ifil @32 soundfont-version-major hint: ifil says version 2.01: a bank of compressed samples is "
                   "version 3"}}),
    [](const auto& info) { return info.param.Rule; });

// A sample is the same number wherever it is named: the checks' notes and
// the decoders' fields count records, and links, from 0 as the file does.
TEST(SoundFontNumbering, ChecksAndFieldsCountSamplesAlike) {
  TBank bank = TinyBank();
  std::string second = bank.Data("shdr").substr(0, 46);
  // Five bytes, so the terminating zero is written along with the four letters.
  second.replace(0, 5, "echo"s + '\0');
  // Link 7 and type 2, right. Only samples 0 and 1 exist, which gives the one note expected below.
  second.replace(42, 4, U16(7) + U16(2));
  bank.Data("shdr").insert(46, second);
  const TTempFile file(bank.Bytes(), ".sf2");
  TOpenIntoTree target;
  OpenRiffFile(file.Path(), target);
  // Made after the file is opened, since it works on the origin that opening fills in. The check
  // and the decoder then share it.
  TWalkedFile walked(target.Origin);
  CheckTree(target.Tree, walked);
  // Stops the test here on any other count, because the next line reads element 0.
  ASSERT_EQ(target.Tree.Notes().List().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the beginning of the text and
  // leaves its ending free.
  EXPECT_EQ(target.Tree.Notes().List()[0].Text.rfind("sample 1 (\"echo\") links its left side to sample 7", 0), 0u);
  for (NodeId node = 0; node < target.Tree.Count(); ++node) {
    if (target.Tree.Name(node) != "shdr") continue;
    const TDecodedChunk decoded = DecodeChunk(target.Tree, node, walked);
    std::vector<std::string> samples;
    // Name and value are joined to let one comparison cover the fields, their order and their
    // number.
    for (const TField& field : decoded.Fields) samples.push_back(field.Name + ": " + field.Value);
    EXPECT_EQ(samples,
              (std::vector<std::string>{
                  "Sample 0, 22050 Hz: tone", "Sample 0 start: 0", "Sample 0 end: 1103", "Sample 0 loop: 0 to 1102",
                  "Sample 0 pitch: key 60, correction 0 cents", "Sample 0 type and link: 1 (mono), sample link 0",
                  "Sample 1, 22050 Hz: echo, right, sample link 7", "Sample 1 start: 0", "Sample 1 end: 1103",
                  "Sample 1 loop: 0 to 1102", "Sample 1 pitch: key 60, correction 0 cents",
                  "Sample 1 type and link: 2 (right), sample link 7"}));
    // Ends the test at the first shdr, so the failure below is reached only when the tree has
    // none; otherwise a missing chunk would pass unseen.
    return;
  }
  FAIL() << "no shdr";
}

}  // namespace
}  // namespace ostrovane::testing
