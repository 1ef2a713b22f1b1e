// Each rule of a WAVE form, on files that real tools wrote: the file as
// written gets no note, and the same file with one change (a field, or a
// chunk moved, added or removed) gets exactly the note of that rule, on the
// chunk the rule concerns.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "chunks/open_file.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(OSTROVANE_REAL_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Get32(const std::string& file, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(file[at + i]);
  return value;
}
void Put(std::string& file, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}
std::string Le(std::uint32_t value, int bytes) {
  std::string out(bytes, '\0');
  Put(out, 0, value, bytes);
  return out;
}

// A chunk's size field, in the file's byte order.
std::uint32_t SizeAt(const std::string& file, std::size_t at) {
  if (file.compare(0, 4, "RIFX") != 0) return Get32(file, at);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(file[at + i]);
  return value;
}

// Where the form's chunk of that identifier starts (its header), the nth of them.
std::size_t Find(const std::string& file, const std::string& id, int nth = 0) {
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + (SizeAt(file, at + 4) + 1) / 2 * 2)
    if (file.compare(at, 4, id) == 0 && nth-- == 0) return at;
  ADD_FAILURE() << "no " << id;
  return 0;
}
// The whole chunk, header and pad byte.
std::string Whole(const std::string& file, const std::string& id) {
  const std::size_t at = Find(file, id);
  return file.substr(at, 8 + (SizeAt(file, at + 4) + 1) / 2 * 2);
}
void Mend(std::string& file) {
  const auto size = static_cast<std::uint32_t>(file.size() - 8);
  Put(file, 4, file.compare(0, 4, "RIFX") == 0 ? __builtin_bswap32(size) : size, 4);
}
void Remove(std::string& file, const std::string& id) {
  file.erase(Find(file, id), Whole(file, id).size());
  Mend(file);
}
// Inserts a whole chunk before the form's chunk of that identifier.
void InsertBefore(std::string& file, const std::string& id, const std::string& chunk) {
  file.insert(Find(file, id), chunk);
  Mend(file);
}
// A field of a chunk's data.
void Set(std::string& file, const std::string& id, std::size_t field, std::uint32_t value, int bytes = 4) {
  Put(file, Find(file, id) + 8 + field, value, bytes);
}

struct TNoteSeen {
  std::string Node;
  std::string Kind;
  bool Hint = false;
  std::string Text;
};

std::vector<TNoteSeen> NotesOf(const std::string& bytes) {
  const TTempFile file(bytes, ".wav");
  TOpenIntoTree target;
  OpenRiffFile(file.Path(), target);
  TWalkedFile walked(target.Origin);
  CheckTree(target.Tree, walked);
  std::vector<TNoteSeen> notes;
  for (const TNote& note : target.Tree.Notes().List())
    notes.push_back(
        {note.Node == kNoNode ? "file" : target.Tree.Name(note.Node), NoteKindName(note.Kind), note.Hint, note.Text});
  return notes;
}

std::string Shown(const std::vector<TNoteSeen>& notes) {
  std::ostringstream out;
  for (const TNoteSeen& note : notes)
    out << "\n  " << note.Node << " " << note.Kind << (note.Hint ? " hint: " : ": ") << note.Text;
  return out.str();
}

struct TRuleCase {
  std::string Kind;  // the rule's note kind
  std::string Fixture;
  std::function<void(std::string&)> Change;
  std::string Node;  // the node the note belongs to
  bool Hint = false;
};
void PrintTo(const TRuleCase& row, std::ostream* out) { *out << row.Kind << " on " << row.Fixture; }

class WaveRules : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(WaveRules, OneChangeGivesExactlyTheNoteOfItsRule) {
  const TRuleCase& row = GetParam();
  const std::string written = Fixture(row.Fixture);
  ASSERT_FALSE(written.empty());
  ASSERT_TRUE(NotesOf(written).empty()) << Shown(NotesOf(written));
  std::string changed = written;
  row.Change(changed);
  const auto notes = NotesOf(changed);
  ASSERT_EQ(notes.size(), 1u) << Shown(notes);
  EXPECT_EQ(notes[0].Kind, row.Kind) << Shown(notes);
  EXPECT_EQ(notes[0].Node, row.Node) << Shown(notes);
  EXPECT_EQ(notes[0].Hint, row.Hint) << Shown(notes);
}

// libsndfile's file of two cue points (IDs 1 and 2 at frames 100 and 300
// of 400) and a loop from 80 to 319.
const std::string kMarkers = "sndfile-markers.wav";
constexpr std::size_t kLoop = 36;

std::string Adtl(const std::string& chunks) { return List("adtl", chunks); }
std::string Inst(std::string fields) { return Chunk("inst", fields); }
const std::string kSoundInst("\x45\x00\x00\x00\x7F\x01\x7F", 7);

INSTANTIATE_TEST_SUITE_P(
    Tools, WaveRules,
    ::testing::Values(
        TRuleCase{"wave-missing-chunk", "sox-s16.wav", [](std::string& f) { Remove(f, "fmt "); }, "RIFF:WAVE"},
        TRuleCase{"wave-data-before-format", "sox-s16.wav",
                  [](std::string& f) {
                    const std::string data = Whole(f, "data");
                    Remove(f, "data");
                    InsertBefore(f, "fmt ", data);
                  },
                  "data"},
        TRuleCase{"wave-format-empty", "sox-s16.wav", [](std::string& f) { Set(f, "fmt ", 4, 0); }, "fmt "},
        TRuleCase{"wave-block-align", "sox-s16.wav", [](std::string& f) { Set(f, "fmt ", 12, 3, 2); }, "fmt "},
        // Big-endian: the same rule read in the file's own byte order.
        TRuleCase{"wave-block-align", "sox-s16-rifx.wav", [](std::string& f) { Set(f, "fmt ", 12, 0x0300, 2); },
                  "fmt "},
        TRuleCase{"wave-byte-rate", "sox-s16.wav", [](std::string& f) { Set(f, "fmt ", 8, 16001); }, "fmt "},
        // One byte less of data: the last byte becomes the pad byte.
        TRuleCase{"wave-partial-frame", "sox-s16.wav", [](std::string& f) { Set(f, "data", -4, 1599); }, "data"},
        TRuleCase{"wave-fact-frames", "sox-float.wav", [](std::string& f) { Set(f, "fact", 0, 81); }, "fact"},
        TRuleCase{"wave-fact-frames", "sox-ima-adpcm.wav", [](std::string& f) { Set(f, "fact", 0, 506); }, "fact"},
        TRuleCase{"wave-cue-past-end", kMarkers, [](std::string& f) { Set(f, "cue ", 4 + 24 + 20, 401); }, "cue "},
        TRuleCase{"wave-loop-past-end", kMarkers, [](std::string& f) { Set(f, "smpl", kLoop + 12, 400); }, "smpl"},
        TRuleCase{"wave-valid-bits", "sox-s24-extensible.wav", [](std::string& f) { Set(f, "fmt ", 18, 25, 2); },
                  "fmt "},
        TRuleCase{"wave-channel-mask", "sox-s24-extensible.wav", [](std::string& f) { Set(f, "fmt ", 20, 7); },
                  "fmt "},
        TRuleCase{"wave-duplicate-chunk", "sox-float.wav",
                  [](std::string& f) { InsertBefore(f, "data", Whole(f, "fact")); }, "fact"},
        TRuleCase{"wave-duplicate-chunk", "sox-s16.wav",
                  [](std::string& f) { InsertBefore(f, "data", Whole(f, "fmt ")); }, "fmt "},
        // The sound once as a wavl list, and again as a data chunk.
        TRuleCase{"wave-duplicate-chunk", "sox-s16.wav",
                  [](std::string& f) { InsertBefore(f, "data", List("wavl", Whole(f, "data"))); }, "data"},
        TRuleCase{"wave-record-count", kMarkers, [](std::string& f) { Set(f, "cue ", 0, 3); }, "cue "},
        TRuleCase{"wave-record-count", kMarkers,
                  [](std::string& f) { InsertBefore(f, "data", Chunk("plst", Le(2, 4) + Le(1, 4) + Le(10, 4) + Le(1, 4))); },
                  "plst"},
        // A speaker bit kept for later, in a mask of as many speakers as channels.
        TRuleCase{"wave-channel-mask", "sox-s24-extensible.wav", [](std::string& f) { Set(f, "fmt ", 20, 0x40001); },
                  "fmt ", true},
        TRuleCase{"wave-fact-missing", "sox-ima-adpcm.wav", [](std::string& f) { Remove(f, "fact"); }, "fmt "},
        TRuleCase{"wave-fact-missing", "ffmpeg-mp3.wav", [](std::string& f) { Remove(f, "fact"); }, "fmt "},
        // Each coding's own fields.
        TRuleCase{"wave-codec-fields", "sox-alaw.wav", [](std::string& f) { Set(f, "fmt ", 14, 16, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-float.wav", [](std::string& f) { Set(f, "fmt ", 14, 24, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-ima-adpcm.wav", [](std::string& f) { Set(f, "fmt ", 18, 506, 2); },
                  "fmt "},
        TRuleCase{"wave-codec-fields", "sox-ms-adpcm.wav", [](std::string& f) { Set(f, "fmt ", 14, 3, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-ms-adpcm.wav", [](std::string& f) { Set(f, "fmt ", 20, 6, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-gsm.wav", [](std::string& f) { Set(f, "fmt ", 12, 64, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-gsm.wav", [](std::string& f) { Set(f, "fmt ", 18, 160, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "ffmpeg-mp3.wav", [](std::string& f) { Set(f, "fmt ", 18, 0, 2); }, "fmt "},
        TRuleCase{"wave-codec-fields", "sox-s24-extensible.wav", [](std::string& f) { Set(f, "fmt ", 14, 23, 2); },
                  "fmt "},
        TRuleCase{"wave-extra-size", "ffmpeg-mp3.wav", [](std::string& f) { Set(f, "fmt ", 16, 14, 2); }, "fmt "},
        TRuleCase{"wave-extra-size", "sox-s24-extensible.wav", [](std::string& f) { Set(f, "fmt ", 16, 20, 2); },
                  "fmt "},
        TRuleCase{"wave-cue-duplicate-id", kMarkers, [](std::string& f) { Set(f, "cue ", 4 + 24, 1); }, "cue "},
        TRuleCase{"wave-cue-unknown-id", kMarkers,
                  [](std::string& f) { InsertBefore(f, "data", Adtl(Chunk("labl", Le(3, 4) + "Third"))); }, "labl"},
        TRuleCase{"wave-cue-unknown-id", kMarkers,
                  [](std::string& f) {
                    Remove(f, "cue ");
                    InsertBefore(f, "data", Adtl(Chunk("note", Le(1, 4) + "First")));
                  },
                  "note"},
        TRuleCase{"wave-cue-unknown-id", kMarkers,
                  [](std::string& f) { InsertBefore(f, "data", Chunk("plst", Le(1, 4) + Le(9, 4) + Le(10, 4) + Le(1, 4))); },
                  "plst"},
        TRuleCase{"wave-region-past-end", kMarkers,
                  [](std::string& f) {
                    InsertBefore(f, "data", Adtl(Chunk("ltxt", Le(2, 4) + Le(101, 4) + "rgn " + std::string(8, '\0'))));
                  },
                  "ltxt"},
        TRuleCase{"wave-region-past-end", kMarkers,
                  [](std::string& f) { InsertBefore(f, "data", Chunk("plst", Le(1, 4) + Le(1, 4) + Le(301, 4) + Le(1, 4))); },
                  "plst"},
        TRuleCase{"wave-loop-order", kMarkers, [](std::string& f) { Set(f, "smpl", kLoop + 8, 320); }, "smpl"},
        TRuleCase{"wave-loop-type", kMarkers, [](std::string& f) { Set(f, "smpl", kLoop + 4, 3); }, "smpl"},
        TRuleCase{"wave-sampler-fields", kMarkers, [](std::string& f) { Set(f, "smpl", 0, 0x02000041); }, "smpl"},
        TRuleCase{"wave-sampler-fields", kMarkers, [](std::string& f) { Set(f, "smpl", 12, 128); }, "smpl"},
        TRuleCase{"wave-sampler-fields", kMarkers,
                  [](std::string& f) {
                    Set(f, "smpl", 20, 25);
                    Set(f, "smpl", 24, 0x01003C00);
                  },
                  "smpl"},
        TRuleCase{"wave-sampler-size", kMarkers, [](std::string& f) { Set(f, "smpl", 32, 4); }, "smpl"},
        TRuleCase{"wave-instrument-range", kMarkers,
                  [](std::string& f) {
                    std::string inst = kSoundInst;
                    inst[3] = 80;  // the lowest note above the highest
                    inst[4] = 60;
                    InsertBefore(f, "data", Inst(inst));
                  },
                  "inst"},
        TRuleCase{"wave-instrument-range", kMarkers,
                  [](std::string& f) {
                    std::string inst = kSoundInst;
                    inst[1] = 60;  // fine tune past half a semitone
                    InsertBefore(f, "data", Inst(inst));
                  },
                  "inst"},
        TRuleCase{"wave-instrument-range", kMarkers,
                  [](std::string& f) {
                    std::string inst = kSoundInst;
                    inst[5] = 0;  // velocity 0 is a note off
                    InsertBefore(f, "data", Inst(inst));
                  },
                  "inst"},
        TRuleCase{"wave-broadcast-reserved", kMarkers, [](std::string& f) { Set(f, "bext", 600, 1, 1); }, "bext"},
        // Version 1 has no loudness fields: their bytes are reserved.
        TRuleCase{"wave-broadcast-reserved", kMarkers, [](std::string& f) { Set(f, "bext", 346, 1, 2); }, "bext"}),
    [](const auto& info) {
      std::string name = info.param.Kind + "_" + std::to_string(info.index);
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// The sound may stand in a wavl list of data and silence chunks in place
// of the data chunk: the form has its sound, after its format.
TEST(WaveRules, SoundInAWaveListGetsNoNote) {
  std::string file = Fixture("sox-s16.wav");
  const std::string data = Whole(file, "data");
  Remove(file, "data");
  file += List("wavl", data + Chunk("slnt", Le(100, 4)));
  Mend(file);
  EXPECT_TRUE(NotesOf(file).empty()) << Shown(NotesOf(file));
}

// The instrument added above is sound in itself: the rows' notes are the change's.
TEST(WaveRules, ASoundInstrumentChunkGetsNoNote) {
  std::string file = Fixture(kMarkers);
  InsertBefore(file, "data", Inst(kSoundInst));
  EXPECT_TRUE(NotesOf(file).empty()) << Shown(NotesOf(file));
}

}  // namespace
}  // namespace ostrovane::testing
