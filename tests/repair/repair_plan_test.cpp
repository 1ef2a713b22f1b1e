// Recordings whose sizes were never written, in the layouts their writers
// leave: the copy the repair makes of each is the file as it would have been
// written had the program closed it, and what it cannot tell it refuses.
#include "repair/repair_plan.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

// Stereo 16-bit PCM at 8000 Hz: frames of 4 bytes.
std::string Format(bool msbFirst) {
  // Both byte orders spell the same fields: 8000 Hz is 0x1F40, written 00 00 1F 40 here and 40 1F
  // 00 00 below, and 32000 bytes a second are 0x7D00. The s suffix keeps the zero bytes, at which
  // a plain C string would end.
  if (msbFirst) return "\0\1\0\2\0\0\x1F\x40\0\0\x7D\0\0\4\0\x10"s;
  return "\1\0\2\0\x40\x1F\0\0\0\x7D\0\0\4\0\x10\0"s;
}
// A second of sound, bytes that read as no chunk.
std::string Sound(std::size_t bytes = 32000) {
  std::string sound(bytes, '\0');
  // The values run from 0x80 to 0xBC, above ASCII, so no four of these bytes spell a chunk id. A
  // cue placed after the sound is then the one place where chunks can be read again.
  for (std::size_t i = 0; i < bytes; ++i) sound[i] = static_cast<char>(0x80 + (i * 7) % 61);
  return sound;
}

// A 64-bit WAVE form with ds64's sizes as given and an empty table.
std::string Wide(const std::string& id, std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t samples,
                 const std::string& chunks) {
  return id + Size32(0xFFFFFFFF) + "WAVE" +
         Chunk("ds64", Size64(riffSize) + Size64(dataSize) + Size64(samples) + Size32(0)) + chunks;
}

// Plans a repair on a temporary file and keeps the same bytes in memory, so that the copy can be
// made and compared without writing it. File is declared before Opened, so it is made first and
// destroyed last.
struct TPlanned {
  explicit TPlanned(const std::string& bytes) : File(bytes), Original(bytes) {
    Opened.Open(File.Path());
    Plan = PlanRepair(Opened, static_cast<std::int64_t>(bytes.size()));
  }
  // The copy, made of its pieces.
  std::string Copy() const {
    // The pieces are joined in their order: a copied one is a range of the damaged file, another
    // brings its own bytes. substr shortens a range that runs past the end and throws where it
    // starts past the end, so a wrong piece shows as a short copy or an exception.
    std::string copy;
    for (const TRepairPiece& piece : Plan.Pieces)
      copy += piece.Copied()
                  ? Original.substr(static_cast<std::size_t>(piece.From), static_cast<std::size_t>(piece.Length))
                  : piece.Bytes;
    return copy;
  }

  TTempFile File;
  std::string Original;
  TUntypedFile Opened;
  TRepairPlan Plan;
};

struct TRepairCase {
  const char* Name;
  std::string Damaged;
  std::string Repaired;
  // Bytes after the last whole frame, which the copy leaves out; 0 where the sound ends on a
  // frame.
  std::int64_t PartFrame = 0;
};

std::vector<TRepairCase> RepairCases() {
  std::vector<TRepairCase> cases;
  for (const bool rifx : {false, true}) {
    const std::string fmt = Chunk("fmt ", Format(rifx), rifx);
    const std::string sound = Sound();
    const std::string finished = Form("WAVE", fmt + Chunk("data", sound, rifx), rifx);
    const std::string id = rifx ? "RIFX" : "RIFF";
    cases.push_back({"sizes left at 0",
                     FormHeader("WAVE", 0, rifx).replace(0, 4, id) + fmt + Header("data", 0, rifx) + sound, finished});
    cases.push_back({"a pipe's 0xFFFFFFFF",
                     FormHeader("WAVE", 0xFFFFFFFF, rifx) + fmt + Header("data", 0xFFFFFFFF, rifx) + sound, finished});
    // The two sizes agree with each other though not with the file: 0x7FFFF024 is 0x7FFFF000 plus
    // 36, the 4 bytes of WAVE, 24 of fmt and 8 of data's header.
    cases.push_back({"sox's unknown length",
                     FormHeader("WAVE", 0x7FFFF024, rifx) + fmt + Header("data", 0x7FFFF000, rifx) + sound, finished});
    // The header promises 64000 bytes and 32002 are there. 32000 of them are 8000 whole frames;
    // the last 2 are half a frame and must go, or the data size would not divide by 4.
    cases.push_back({"cut inside a frame",
                     FormHeader("WAVE", 4 + 24 + 8 + 64000, rifx) + fmt + Header("data", 64000, rifx) + sound + "ab",
                     finished, 2});
    // A data size that is neither 0 nor a known filler value: 400 bytes are 100 whole frames and
    // look plausible, yet the sound runs on for 32000.
    cases.push_back({"data's size written once, early",
                     FormHeader("WAVE", 0, rifx) + fmt + Header("data", 400, rifx) + sound, finished});
  }
  // A filler before data of size 0 and a form size of the header alone.
  const std::string fmt = Chunk("fmt ", Format(false));
  // With its header the filler takes 4052 bytes, so the sound starts at 12 + 24 + 4052 + 8 = 4096.
  // The form size below, 4088, ends exactly there and counts none of the sound.
  const std::string filler = Chunk("FLLR", std::string(4044, '\0'));
  cases.push_back({"a filler, data of size 0, a form of the header alone",
                   FormHeader("WAVE", 4 + 24 + 4052 + 8) + fmt + filler + Header("data", 0) + Sound(),
                   Form("WAVE", fmt + filler + Chunk("data", Sound()))});
  // A field recorder: bext and iXML first, markers added after the sound at close.
  const std::string before = fmt + Chunk("bext", std::string(602, ' ')) + Chunk("iXML", "<BWFXML/>");
  // One cue point: a count of 4 bytes and an entry of 24, 36 bytes with the chunk's header. The
  // repair has to end the data before it, at 32000 and not 32036, or the markers would be played
  // as sound.
  const std::string cue = Chunk("cue ", "\1\0\0\0"s + std::string(24, '\0'));
  cases.push_back({"bext, iXML, data of size 0 and a cue after the sound",
                   FormHeader("WAVE", 0) + before + Header("data", 0) + Sound() + cue,
                   Form("WAVE", before + Chunk("data", Sound()) + cue)});
  // An odd count of bytes in whole frames gains its pad byte.
  const std::string mono8 = Chunk("fmt ", "\1\0\1\0\x40\x1F\0\0\x40\x1F\0\0\1\0\x08\0"s);
  // Frames here are 1 byte, so all 801 bytes are kept. The data size stays 801 while the form size
  // counts the pad byte too: 4 + 24 + 8 + 801 + 1 = 838.
  cases.push_back({"odd sound gains its pad byte", FormHeader("WAVE", 0) + mono8 + Header("data", 0) + Sound(801),
                   Form("WAVE", mono8 + Chunk("data", Sound(801)))});
  // The 64-bit forms: ds64 holds the sizes, their 32-bit fields stay 0xFFFFFFFF.
  for (const std::string id : {"RF64", "BW64"}) {
    const std::string head = fmt + Header("data", -1);
    const std::string cueAfter = Chunk("cue ", "\1\0\0\0"s + std::string(24, '\0'));
    // The form size leaves out the id and the 32-bit size before WAVE: 4 for WAVE, 36 for the ds64
    // chunk, 32 for fmt and data's header, and the sound, 32072 in all. The 8000 samples are 32000
    // bytes in frames of 4.
    const std::uint64_t riff = 4 + 36 + head.size() + 32000;
    const std::string finished = Wide(id, riff, 32000, 8000, head + Sound());
    cases.push_back({"a 64-bit writer killed: ds64 left at zeros", Wide(id, 0, 0, 0, head + Sound()), finished});
    cases.push_back({"ds64 written once, early", Wide(id, 0, 400, 100, head + Sound()), finished});
    // substr(8) drops the id and the 0xFFFFFFFF that Wide wrote, and the line puts the id and a
    // size of 0 in their place. The repair must restore both 32-bit fields as well as fill ds64.
    cases.push_back({"32-bit fields at 0 as well",
                     id + Size32(0) + Wide(id, 0, 0, 0, fmt + Header("data", 0) + Sound()).substr(8), finished});
    cases.push_back({"ds64 past the end of the file, cut inside a frame",
                     Wide(id, riff + 4000, 36000, 9000, head + Sound() + "ab"), finished, 2});
    // The data size is right and must be left alone; the form size alone changes, to 32072 plus
    // the cue's 36 bytes.
    cases.push_back({"only ds64's form size, a cue after the sound",
                     Wide(id, 0, 32000, 8000, head + Sound() + cueAfter),
                     Wide(id, riff + cueAfter.size(), 32000, 8000, head + Sound() + cueAfter)});
  }
  // Any form: the size, where its chunks run to the end of the file.
  cases.push_back({"another form's size", FormHeader("ACON", 4) + Chunk("anih", std::string(36, '\0')),
                   Form("ACON", Chunk("anih", std::string(36, '\0')))});
  return cases;
}

TEST(Repair, EachLayoutIsCopiedAsItsWriterWouldHaveClosedIt) {
  for (const TRepairCase& test : RepairCases()) {
    SCOPED_TRACE(test.Name);
    const TPlanned planned(test.Damaged);
    // A plan that applies has no refusal to print. The message is evaluated when the assertion
    // fails, so the dereference happens just where a reason exists.
    ASSERT_TRUE(planned.Plan.Applies()) << *planned.Plan.Refusal;
    EXPECT_EQ(planned.Copy(), test.Repaired);
    EXPECT_EQ(planned.Plan.CopySize, static_cast<std::int64_t>(test.Repaired.size()));
    EXPECT_FALSE(planned.Plan.Changes.empty());
    // The ACON case is repaired by its form size, so a plan need not describe any sound.
    if (planned.Plan.Sound) {
      EXPECT_EQ(planned.Plan.Sound->PartFrame, test.PartFrame);
    }
    // The copy is written to a file of its own and planned afresh. Were anything still changed
    // there, repairing twice would give another file than repairing once.
    const TPlanned again(planned.Copy());
    EXPECT_TRUE(again.Plan.NothingToRepair) << "a repaired copy has nothing more to repair";
  }
}

TEST(Repair, TheNoteSaysWhatFollowsAndWhatARepairWouldChange) {
  // The numbers asked for below follow from this input: 32002 bytes are 8000 frames and 2 bytes
  // over, and the new form size is 4 + 24 + 8 + 32000 = 32036.
  const TPlanned planned(FormHeader("WAVE", 0) + Chunk("fmt ", Format(false)) + Header("data", 0) + Sound() + "ab");
  EXPECT_EQ(UnwrittenSoundNote(planned.Plan),
            "32002 bytes of sound follow data's header to the end of the file: 8000 whole frames of 4 bytes, "
            "1.000 s at 8000 Hz, and 2 bytes of a last frame that is not whole; data's size is 0, which programs "
            "leave there until they close the file. This is what a recording whose sizes were never written looks "
            "like. A repaired copy would set the form size "
            "to 32036, set the data size to 32000, drop the part frame");
  EXPECT_EQ(RepairChangeLines(planned.Plan).front(), "offset 4: form size 0 -> 32036: the form holds the whole file");
}

// A recording of more sound than 32 bits count, sparse: its header and a
// second of sound, then a hole. The plan reads its headers and its end.
struct TBigRecording {
  // 32000 bytes more than a 32-bit size can wrap around to, and still a multiple of the 4-byte
  // frame, so no part frame comes into these cases.
  static constexpr std::int64_t kSound = (std::int64_t{1} << 32) + 32000;

  explicit TBigRecording(const std::string& chunks)
      : Head(FormHeader("WAVE", 0xFFFFFFFF) + chunks + Header("data", 0xFFFFFFFF) + Sound()) {
    // Growing a file with truncate adds a hole that reads as zeros and need not take up disk
    // space. EXPECT is used because an ASSERT returns from its function, which a constructor does
    // not allow.
    EXPECT_EQ(::truncate(File.Path().c_str(), static_cast<off_t>(Size())), 0);
    Opened.Open(File.Path());
    Plan = PlanRepair(Opened, Size());
  }
  // Head already holds the first 32000 bytes of the sound, so they are taken off before the whole
  // sound is added.
  std::int64_t Size() const { return static_cast<std::int64_t>(Head.size()) - 32000 + kSound; }
  // The copy's first bytes, made of its pieces.
  std::string CopyHead(std::size_t length) const {
    std::string copy;
    for (const TRepairPiece& piece : Plan.Pieces) {
      // Stopping here keeps the test from building gigabytes. A long copied piece is harmless too,
      // since substr gives no more than Head holds.
      if (copy.size() >= length) break;
      copy += piece.Copied() ? Head.substr(static_cast<std::size_t>(piece.From), static_cast<std::size_t>(piece.Length))
                             : piece.Bytes;
    }
    return copy.substr(0, length);
  }

  std::string Head;
  // Made from Head, which must therefore stay declared above it: members are initialized in the
  // order of their declaration.
  TTempFile File{Head};
  TUntypedFile Opened;
  TRepairPlan Plan;
};

TEST(Repair, SoundPast4GiBIsCopiedAsRf64InJunksRoom) {
  const std::string fmt = Chunk("fmt ", Format(false));
  const std::uint64_t frames = TBigRecording::kSound / 4;
  struct TCase {
    const char* Name;
    std::size_t Junk;
    std::int64_t Ds64Size;
    std::string After;  // what follows ds64's fields in the JUNK's room
  };
  // The room is the JUNK chunk with its header, and ds64 needs 36 bytes of it. 28 fits exactly; 32
  // leaves 4 bytes, too few for a chunk header of 8, so ds64 grows; 64 leaves 36, a header and 28
  // bytes of JUNK.
  for (const TCase& test : std::vector<TCase>{
           {"ffmpeg's JUNK of 28 bytes", 28, 28, ""},
           {"room too short for a JUNK after ds64: ds64 fills it", 32, 32, std::string(4, '\0')},
           {"the rest of the room stays JUNK", 64, 28, Header("JUNK", 28)},
       }) {
    SCOPED_TRACE(test.Name);
    const TBigRecording big(Chunk("JUNK", std::string(test.Junk, '\0')) + fmt);
    ASSERT_TRUE(big.Plan.Applies()) << *big.Plan.Refusal;
    const std::string ds64 = Size64(big.Size() - 8) + Size64(TBigRecording::kSound) + Size64(frames) + Size32(0);
    const std::string room = Header("ds64", test.Ds64Size) + ds64 + test.After;
    // The zeros fill what is left of the room, 28 bytes in the last case and none in the others,
    // so fmt and the sound keep their offsets. That is why the copy is as long as the original.
    const std::string expected = "RF64"s + Size32(0xFFFFFFFF) + "WAVE" + room +
                                 std::string(test.Junk + 8 - room.size(), '\0') + fmt + Header("data", 0xFFFFFFFF);
    EXPECT_EQ(big.CopyHead(expected.size()), expected);
    EXPECT_EQ(big.Plan.CopySize, big.Size());
    EXPECT_EQ(big.Plan.Changes.front().New, "RF64");
  }
  // No room: none at all, too little, or not first where ds64 must be.
  for (const std::string& head :
       {fmt, Chunk("JUNK", std::string(20, '\0')) + fmt, fmt + Chunk("JUNK", std::string(28, '\0'))}) {
    const TBigRecording big(head);
    ASSERT_FALSE(big.Plan.Applies());
    EXPECT_EQ(*big.Plan.Refusal,
              "the sound passes 4 GiB and no JUNK chunk of 28 bytes before fmt leaves room for ds64");
  }
}

struct TRefusalCase {
  const char* Name;
  std::string File;
  std::string Why;  // a part of the reason
  // Tells a file that needs no repair from one whose sizes cannot be worked out; both are
  // refusals, and Applies is false for both.
  bool Nothing = false;
};

TEST(Repair, WhatCannotBeToldIsRefusedWithTheReason) {
  const std::string fmt = Chunk("fmt ", Format(false));
  const std::string sound = Sound();
  const std::string finished = Form("WAVE", fmt + Chunk("data", sound));
  const std::string cue = Chunk("cue ", "\0\0\0\0"s);
  // In the case of two candidate ends, the JUNK after the sound holds a whole cue chunk. Reading
  // chunks from the JUNK header or from the cue header 8 bytes later comes out exactly at the end
  // of the file, so the end of the sound is ambiguous.
  const std::vector<TRefusalCase> cases = {
      {"a sound file", finished, "nothing to repair", true},
      {"a finished file with an ID3 tag after it", finished + "ID3\3\0\0\0\0\0\0", "none of its sound", true},
      {"a finished file with bytes after it", finished + Sound(100), "none of its sound", true},
      {"less than a frame after data", FormHeader("WAVE", 0) + fmt + Header("data", 0) + "ab", "no whole frame", true},
      {"a finished empty file with zero fill", Form("WAVE", fmt + Chunk("data", "")) + std::string(512, '\0'),
       "zero fill", true},
      {"no fmt", FormHeader("WAVE", 0) + Header("data", 0) + sound, "no fmt chunk"},
      {"no block align", FormHeader("WAVE", 0) + Chunk("fmt ", std::string(16, '\0')) + Header("data", 0) + sound,
       "block align of 0"},
      {"no data", FormHeader("WAVE", 0) + fmt, "before a data chunk"},
      {"two candidate ends", FormHeader("WAVE", 0) + fmt + Header("data", 0) + sound + Chunk("JUNK", cue),
       "two runs of chunks"},
      {"further forms", finished + Form("WAVE", fmt), "several forms"},
      {"chunks that do not walk to the end", FormHeader("ACON", 4) + Header("anih", 100), "do not walk cleanly"},
      {"an AVI's index", Form("AVI ", Chunk("idx1", "")), "AVI's index", true},
      {"a finished RF64", Wide("RF64", 4 + 36 + 24 + 8 + 32000, 32000, 8000, fmt + Header("data", -1) + sound),
       "nothing to repair", true},
      {"RF64 without ds64 first", Form("WAVE", fmt + Header("data", 0) + sound).replace(0, 4, "RF64"), "not ds64"},
      {"ds64 too short", "BW64"s + Size32(-1) + "WAVE" + Chunk("ds64", std::string(20, '\0')) + fmt, "too short"},
  };
  for (const TRefusalCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const TPlanned planned(test.File);
    ASSERT_FALSE(planned.Plan.Applies());
    EXPECT_NE(planned.Plan.Refusal->find(test.Why), std::string::npos) << *planned.Plan.Refusal;
    EXPECT_EQ(planned.Plan.NothingToRepair, test.Nothing);
    // A refused plan gives no note, so a sound file is not described as an unfinished recording.
    EXPECT_EQ(UnwrittenSoundNote(planned.Plan), "");
  }
}

}  // namespace
}  // namespace ostrovane::testing
