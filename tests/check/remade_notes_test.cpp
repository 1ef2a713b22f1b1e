// Notes counted but not kept are made again from their node, by the same
// walk and the same checks: the same notes, texts and all, as a walk that
// kept them would give, and a file changed since is said to be so.
#include "check/remade_notes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "chunks/walked_file.h"
#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

std::vector<std::string> Lines(const std::vector<TNote>& notes) {
  std::vector<std::string> lines;
  for (const TNote& note : notes)
    lines.push_back(std::to_string(note.Node) + " @" + std::to_string(note.Offset) + " " + NoteKindName(note.Kind) +
                    (note.Hint ? " hint: " : ": ") + note.Text);
  return lines;
}

struct TChecked {
  explicit TChecked(const std::string& path) {
    OpenError(path, Target);
    TWalkedFile walked(Target.Origin);
    CheckTree(Target.Tree, walked);
  }
  std::vector<TNote> Remade(NodeId first, NodeId last, bool file) const {
    TNoteRemaker remaker(Target.Tree, Target.Origin, first, last, file);
    const TRemadeNotes remade = remaker.Run();
    EXPECT_FALSE(remade.Error) << *remade.Error;
    return remade.Notes;
  }
  TRecordingTarget Target;
};

// Where every note was kept, making them all again gives them all, in the
// same order; making one node's gives its own alone.
TEST(RemadeNotes, AreTheNotesTheWalkAndTheChecksKept) {
  int files = 0;
  for (const char* folder : {OSTROVANE_FIXTURES "/real", OSTROVANE_FIXTURES "/streamed", OSTROVANE_FUZZ_CORPUS}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const TChecked file(entry.path().string());
      const TChunkTree& tree = file.Target.Tree;
      if (tree.Empty() || tree.Notes().DroppedCount() > 0) continue;
      ++files;
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(Lines(file.Remade(0, static_cast<NodeId>(tree.Count() - 1), true)), Lines(tree.Notes().List()));
      for (NodeId node = tree.Notes().Counts().NextNoted(kNoNode); node != kNoNode;
           node = tree.Notes().Counts().NextNoted(node)) {
        std::vector<TNote> own;
        for (const TNote& note : tree.Notes().List())
          if (note.Node == node) own.push_back(note);
        EXPECT_EQ(Lines(file.Remade(node, node, false)), Lines(own)) << "node " << node;
      }
    }
  }
  EXPECT_GT(files, 40);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A bank whose INFO list holds thousands of chunks with identifiers that are
// no text, and whose one sample ends past the sample data: the walk's
// notes fill what is kept before the checks find the sample.
TEST(RemadeNotes, OfNotesNotKeptAreMadeAgainWithTheirTexts) {
  std::string bank = FileBytes(OSTROVANE_FIXTURES "/real/polyphone-tiny.sf2");
  constexpr std::size_t kSampleEnd = 2742 + 24;  // shdr's data, then the first sample's end
  bank.replace(kSampleEnd, 4, Size32(5000));
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += Chunk("\x01\x02\x03\x04", "");
  bank.insert(12, List("INFO", junk));
  bank.replace(4, 4, Size32(static_cast<std::int64_t>(bank.size()) - 8));
  const TTempFile made(bank, ".sf2");
  const TChecked file(made.Path());
  const TChunkTree& tree = file.Target.Tree;
  NodeId shdr = kNoNode;
  for (NodeId node = 0; node < tree.Count(); ++node)
    if (tree.Name(node) == "shdr") shdr = node;
  ASSERT_NE(shdr, kNoNode);
  ASSERT_EQ(tree.Notes().Counts().Of(shdr), (TNoteCounts::TCount{1, 0})) << "counted on its node";
  for (const TNote& note : tree.Notes().List()) ASSERT_NE(note.Node, shdr) << "but not kept";
  const std::vector<TNote> remade = file.Remade(shdr, shdr, false);
  ASSERT_EQ(remade.size(), 1u);
  EXPECT_EQ(remade[0].Kind, TNoteKind::SoundFontSampleRange);
  EXPECT_EQ(remade[0].Text.rfind("sample 0 (\"tone\") ends at point 5000", 0), 0u) << remade[0].Text;
  // The last junk chunk's note, far past the kept ones.
  const std::vector<TNote> junkNote = file.Remade(5001, 5001, false);
  ASSERT_EQ(junkNote.size(), 1u);
  EXPECT_EQ(junkNote[0].Text, "its identifier 01 02 03 04 is not printable text");
}

TEST(RemadeNotes, AFileChangedSinceTheWalkIsSaidNotRead) {
  const TTempFile made(Form("WAVE", Chunk("\x01\x02\x03\x04", "")));
  const TChecked file(made.Path());
  made.Write(Form("WAVE", Chunk("\x01\x02\x03\x04", "") + Chunk("more", "")));
  TNoteRemaker remaker(file.Target.Tree, file.Target.Origin, 0, 1, true);
  const TRemadeNotes remade = remaker.Run();
  EXPECT_EQ(remade.Error, "The file has changed since it was opened: open it again to see it as it is");
  EXPECT_TRUE(remade.Notes.empty());
}

}  // namespace
}  // namespace ostrovane::testing
