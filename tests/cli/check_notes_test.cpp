// --check and the JSON tree's notes: what the walk found wrong with each
// file, one note a line, and the exit code that tells a script.
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "cli/exit_codes.h"
#include "dump_runner.h"
#include "riff_builder.h"

namespace ostrovane {
namespace {

using namespace std::string_literals;
using testing::Chunk;
using testing::Dump;
using testing::Form;
using testing::FormHeader;
using testing::Header;
using testing::List;
using testing::ParseJson;
using testing::TRun;
using testing::TTempFile;

// A format, a LIST INFO whose size counts two bytes after its item, then the data.
std::string ListWithSlack() {
  return Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") +
                          "\0\0"s + Chunk("data", "abcd"));
}

TEST(DumpCheck, ASoundFileWritesNothingAndExitsZero) {
  const TTempFile sound(Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("data", "abcd")));
  const TRun run = Dump({"--check", sound.Path()});
  EXPECT_EQ(run.Code, kExitSuccess);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
}

TEST(DumpCheck, EachNoteIsOneLineOfOffsetLabelAndSentence) {
  const TTempFile damaged(ListWithSlack() + "tail");
  const TRun run = Dump({"--check", damaged.Path()});
  EXPECT_EQ(run.Code, kExitNotes);
  EXPECT_EQ(
      run.Out,
      "60:  287092 bytes: only 2 bytes of LIST:INFO were left, too few for a chunk header: this header was read across "
      "its end and is no real chunk\n"
      "62: LIST:INFO 14 bytes  !ERROR!: its chunks end 2 bytes before its declared end\n"
      "74: (file): 4 bytes after the form were not walked; they hold unknown data\n");
  EXPECT_EQ(run.Err, "");
}

TEST(DumpCheck, AReadErrorStillExitsOneAfterTheNotes) {
  const TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", std::string(16, 'f')) + "da");
  const TRun run = Dump({"--check", cut.Path()});
  EXPECT_EQ(run.Code, kExitIOError);
  EXPECT_NE(run.Out.find("36: RIFF:WAVE 96 bytes: the file ends inside a chunk header"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("Read beyond end of file."), std::string::npos);
}

TEST(DumpCheck, SeveralFilesHeadTheirNotesAndExitWithTheWorst) {
  const TTempFile sound(Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("data", "abcd")));
  const TTempFile damaged(ListWithSlack());
  const TTempFile text("not a RIFF file");
  const TRun run = Dump({"--check", sound.Path(), damaged.Path(), text.Path()});
  EXPECT_EQ(run.Code, kExitNotes);
  EXPECT_EQ(run.Out.find("==> " + sound.Path()), std::string::npos) << "a sound file has no heading";
  EXPECT_EQ(run.Out.rfind("==> " + damaged.Path() + " <==\n60: ", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("\n\n==> " + text.Path() + " <==\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("This is not a RIFF file"), std::string::npos);
}

// --check --json: the notes alone, one document per file, and the exit
// codes of --check; the same notes as the JSON tree's, with each node's label.
TEST(DumpCheck, WithJsonTheNotesAloneAreOneDocumentPerFile) {
  const TTempFile damaged(ListWithSlack() + "tail");
  const TRun run = Dump({"--check", "--json", damaged.Path()});
  EXPECT_EQ(run.Code, kExitNotes);
  EXPECT_EQ(run.Err, "");
  const QJsonObject document = ParseJson(run.Out);
  EXPECT_EQ(document["file"].toString().toStdString(), damaged.Path());
  EXPECT_TRUE(document["error"].isNull());
  const QJsonArray notes = document["notes"].toArray();
  ASSERT_EQ(notes.size(), 3);
  const QJsonArray treeNotes = ParseJson(Dump({"--json", damaged.Path()}).Out)["notes"].toArray();
  ASSERT_EQ(treeNotes.size(), notes.size());
  for (qsizetype i = 0; i < notes.size(); ++i) {
    QJsonObject withoutLabel = notes[i].toObject();
    withoutLabel.remove("label");
    withoutLabel.remove("path");
    EXPECT_EQ(withoutLabel, treeNotes[i].toObject()) << "note " << i;
  }
  EXPECT_EQ(notes[1].toObject()["label"].toString(), "LIST:INFO 14 bytes  !ERROR!");
  EXPECT_EQ(notes[1].toObject()["path"].toString(), "RIFF:WAVE[0]/LIST:INFO[0]");
  EXPECT_TRUE(notes[2].toObject()["path"].isNull()) << "the file's note belongs to no node";
  EXPECT_EQ(notes[1].toObject()["kind"].toString(), "list-end");
  EXPECT_TRUE(notes[2].toObject()["node"].isNull());
  EXPECT_TRUE(notes[2].toObject()["label"].isNull());

  const TTempFile sound(Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("data", "abcd")));
  const TRun clean = Dump({"--check", "--json", sound.Path()});
  EXPECT_EQ(clean.Code, kExitSuccess);
  EXPECT_EQ(ParseJson(clean.Out)["notes"].toArray().size(), 0);

  const TTempFile text("not a RIFF file");
  const TRun refused = Dump({"--check", "--json", text.Path()});
  EXPECT_EQ(refused.Code, kExitNotRiff);
  EXPECT_EQ(refused.Out, "") << "a file refused alone writes nothing, as the JSON tree does";
  const TRun several = Dump({"--check", "--json", sound.Path(), damaged.Path(), text.Path()});
  EXPECT_EQ(several.Code, kExitNotes);
  ASSERT_EQ(std::count(several.Out.begin(), several.Out.end(), '\n'), 3) << "JSON Lines: " << several.Out;
  EXPECT_NE(several.Out.find("\"error\":\"This is not a RIFF file\""), std::string::npos);
}

TEST(DumpCheck, TheJsonTreeCarriesTheNotesAfterItsOwnKeys) {
  const TTempFile damaged(ListWithSlack());
  const TRun run = Dump({"--json", damaged.Path()});
  EXPECT_EQ(run.Code, kExitSuccess) << "the tree's own exit code does not change";
  EXPECT_EQ(run.Out.find("],\"error\":null,\"notes\":["), run.Out.rfind("],\"error\":null,\"notes\":[")) << run.Out;
  const QJsonObject tree = ParseJson(run.Out);
  const QJsonArray notes = tree["notes"].toArray();
  ASSERT_EQ(notes.size(), 2);
  const QJsonObject listEnd = notes[1].toObject();
  EXPECT_EQ(listEnd["node"].toInt(), 2);
  EXPECT_EQ(listEnd["offset"].toInteger(), 62);
  EXPECT_EQ(listEnd["kind"].toString(), "list-end");
  EXPECT_FALSE(listEnd["hint"].toBool());
  EXPECT_EQ(listEnd["text"].toString(), "its chunks end 2 bytes before its declared end");
  EXPECT_EQ(tree["notesNotKept"].toInteger(), 0);

  // The form lacks what an AVI needs too: the file's own note is the last.
  const TTempFile trailing(Form("AVI ", Chunk("avih", "")) + "tail");
  const QJsonArray all = ParseJson(Dump({"--json", trailing.Path()}).Out)["notes"].toArray();
  ASSERT_FALSE(all.isEmpty());
  const QJsonObject file = all.last().toObject();
  EXPECT_TRUE(file["node"].isNull());
  EXPECT_EQ(file["kind"].toString(), "trailing-data");
}

// Chunks that contradict each other: --check says so and exits 4, and the
// JSON tree, which keeps no tree, has the same note with its kind.
TEST(DumpCheck, ChunksThatContradictEachOtherAreNotesOfTheirOwnKinds) {
  // A cursor's header counts three frames; its frame list holds one icon.
  const std::string anih = "\x24\0\0\0\x03\0\0\0\x03\0\0\0"s + std::string(16, '\0') + "\x0A\0\0\0\x01\0\0\0"s;
  const TTempFile cursor(Form("ACON", Chunk("anih", anih) + List("fram", Chunk("icon", "abcd"))));
  const TRun run = Dump({"--check", cursor.Path()});
  EXPECT_EQ(run.Code, kExitNotes);
  EXPECT_EQ(run.Out, "24: anih 36 bytes: anih says 3 frames but the frame list (fram) holds 1 icon\n");
  const QJsonObject note = ParseJson(Dump({"--json", cursor.Path()}).Out)["notes"].toArray()[0].toObject();
  EXPECT_EQ(note["node"].toInt(), 1);
  EXPECT_EQ(note["offset"].toInteger(), 24);
  EXPECT_EQ(note["kind"].toString(), "cursor-frame-count");
  EXPECT_EQ(Dump({cursor.Path()}).Out, "RIFF:ACON 68 bytes\n  anih 36 bytes\n  LIST:fram 12 bytes\n    icon 4 bytes\n")
      << "the text tree shows no notes";
}

}  // namespace
}  // namespace ostrovane
