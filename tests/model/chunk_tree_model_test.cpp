// The item model with Qt Core only: Qt's model tester over real Open
// commands, and the user's edits kept beside the core's tree.
#include "model/chunk_tree_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "hidden_characters.h"
#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

// The Open command into the model, as a window's target hands it on.
class TIntoModel : public TOpenIntoTree {
 public:
  explicit TIntoModel(TChunkTreeModel& model) : Model(model) {}
  ~TIntoModel() override { Model.EndReplace(); }
  TIntoModel(const TIntoModel&) = delete;
  TIntoModel& operator=(const TIntoModel&) = delete;
  TChunkTree& ReplaceTree(const TFileOrigin& origin) override { return Model.BeginReplace(origin); }

 private:
  TChunkTreeModel& Model;
};

std::string OpenIntoModel(TChunkTreeModel& model, const std::string& path) {
  TIntoModel target(model);
  return OpenError(path, target);
}

const std::string kWave =
    Form("WAVE", Chunk("fmt ", std::string(16, 'a')) + List("INFO", Chunk("INAM", "abc")) + Chunk("data", "0123"));

QString Label(const TChunkTreeModel& model, const std::vector<int>& rows) {
  QModelIndex index = model.index(0, 0);
  for (int row : rows) index = model.index(row, 0, index);
  return index.data().toString();
}

TEST(ChunkTreeModel, PassesTheModelTesterWhileFilesAreOpened) {
  TChunkTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TTempFile wave(kWave);
  TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", "abcd") + List("INFO", Chunk("INAM", "abc")) + "da");
  EXPECT_EQ(OpenIntoModel(model, wave.Path()), "");
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);
  EXPECT_EQ(Label(model, {1, 0}), "INAM 3 bytes");
  EXPECT_EQ(model.parent(model.index(0, 0, model.index(1, 0, model.index(0, 0)))).row(), 1);
  // A walk cut short by a failed read still shows what it found.
  EXPECT_EQ(OpenIntoModel(model, cut.Path()), "Read beyond end of file");
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
  EXPECT_EQ(model.Origin().FileName, cut.Path());
}

// A file of several forms shows a top-level row for each, its chunks under
// it; each node's index finds its way back to its row.
TEST(ChunkTreeModel, EveryFormIsATopLevelRow) {
  TChunkTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TTempFile file(Form("AVI ", List("movi", Chunk("00dc", "ab"))) + Form("AVIX", List("movi", Chunk("00dc", "cd"))) +
                 Form("AVIX", Chunk("JUNK", "")));
  ASSERT_EQ(OpenIntoModel(model, file.Path()), "");
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(0, 0).data().toString(), "RIFF:AVI  22 bytes");
  EXPECT_EQ(model.index(1, 0).data().toString(), "RIFF:AVIX 22 bytes");
  EXPECT_EQ(model.index(2, 0).data().toString(), "RIFF:AVIX 8 bytes");
  EXPECT_FALSE(model.index(3, 0).isValid());
  const QModelIndex frame = model.index(0, 0, model.index(0, 0, model.index(1, 0)));
  EXPECT_EQ(frame.data().toString(), "00dc 2 bytes");
  EXPECT_EQ(model.Node(frame), 5u);
  EXPECT_EQ(model.IndexOf(5), frame);
  EXPECT_EQ(model.parent(model.parent(frame)).row(), 1);
  EXPECT_EQ(model.IndexOf(model.Tree().TopLevel(2)).row(), 2);
}

TEST(ChunkTreeModel, EditedLabelsLiveInTheModelUntilTheNextFile) {
  TChunkTreeModel model;
  TTempFile wave(kWave, ".wav");
  TTempFile rifx(Form("WAVE", Chunk("data", "0123", true), true));
  ASSERT_EQ(OpenIntoModel(model, wave.Path()), "");
  const QModelIndex data = model.index(2, 0, model.index(0, 0));
  EXPECT_TRUE(model.setData(data, "renamed", Qt::EditRole));
  EXPECT_EQ(data.data().toString(), "renamed");
  EXPECT_EQ(model.Tree().Label(model.Node(data)), "data 4 bytes");
  EXPECT_EQ(model.Tree().Info(model.Node(data)).ChunkID, "data");
  EXPECT_FALSE(model.Origin().MSBFirst);

  ASSERT_EQ(OpenIntoModel(model, rifx.Path()), "");
  EXPECT_EQ(Label(model, {0}), "data 4 bytes");
  EXPECT_TRUE(model.Origin().MSBFirst);
  EXPECT_EQ(model.Origin().FileName, rifx.Path());
}

// The walk's notes reach the view as tooltips and accessible descriptions,
// each on its node; the file's own notes on the root. Labels stay as they are.
TEST(ChunkTreeModel, NotesAreTheNodesTooltips) {
  TChunkTreeModel model;
  const std::string list = Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") + std::string(2, '\0');
  TTempFile damaged(Form("WAVE", list + Chunk("data", "abcd")) + "tail");
  ASSERT_EQ(OpenIntoModel(model, damaged.Path()), "");
  const QModelIndex root = model.index(0, 0);
  const QModelIndex info = model.index(0, 0, root);
  EXPECT_EQ(info.data().toString(), "LIST:INFO 14 bytes  !ERROR!");
  // For assistive technology the note that marks the node comes first, then
  // what the chunks below it hold; the tooltip keeps both after what the
  // chunk holds.
  const QString listNotes = info.data(Qt::AccessibleDescriptionRole).toString();
  EXPECT_EQ(listNotes.toStdString(),
            "Offset 38: its chunks end 2 bytes before its declared end\nProblems inside: 1 fact\n1 text, title: "
            "abc\nTitle (INAM): abc");
  EXPECT_TRUE(info.data(Qt::ToolTipRole)
                  .toString()
                  .endsWith("<br>Offset 38: its chunks end 2 bytes before its declared end<br>Problems inside: 1 "
                            "fact</qt>"));
  EXPECT_TRUE(model.index(1, 0, info)
                  .data(Qt::AccessibleDescriptionRole)
                  .toString()
                  .startsWith("Offset 36: only 2 bytes of LIST:INFO were left, too few for a chunk header: this header "
                              "was read across its end and is no real chunk"));
  // The root's note is the file's: a WAVE whose walk met a fault of its
  // lists is not said to lack fmt, which the walk may have gone past.
  const QString rootNotes = root.data(Qt::AccessibleDescriptionRole).toString();
  EXPECT_TRUE(rootNotes.startsWith("Offset 50: 4 bytes after the form were not walked; they hold unknown data"))
      << rootNotes.toStdString();
  EXPECT_FALSE(rootNotes.contains("fmt")) << rootNotes.toStdString();
  EXPECT_FALSE(model.index(1, 0, root).data(Qt::AccessibleDescriptionRole).toString().contains("Offset"))
      << "data is sound";
}

// A title that would reverse or hide the words after it reaches neither the
// tooltip nor what assistive technology reads: both show the escape.
TEST(ChunkTreeModel, TooltipsShowBidiAndZeroWidthCharactersAsEscapes) {
  for (const char32_t codePoint : kBidiAndZeroWidth) {
    TChunkTreeModel model;
    TTempFile file(Form("WAVE", List("INFO", Chunk("INAM", "ab" + Utf8(codePoint) + "cd"))));
    ASSERT_EQ(OpenIntoModel(model, file.Path()), "");
    const QModelIndex title = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    const QString hidden(QChar(static_cast<char16_t>(codePoint)));
    const QString escaped = QString::fromStdString(Escaped(codePoint));
    for (const int role : {int{Qt::ToolTipRole}, int{Qt::AccessibleDescriptionRole}}) {
      const QString text = title.data(role).toString();
      EXPECT_FALSE(text.contains(hidden)) << text.toStdString();
      EXPECT_TRUE(text.contains("Title: ab" + escaped + "cd")) << text.toStdString();
    }
  }
}

// What the checks find of chunks that contradict each other is a note like
// the walk's, on the chunk it concerns.
TEST(ChunkTreeModel, ChunksThatContradictEachOtherAreNotedToo) {
  TChunkTreeModel model;
  // A cursor's header counts three frames; its frame list holds one icon.
  const std::string anih = "\x24\0\0\0\x03\0\0\0\x03\0\0\0"s + std::string(16, '\0') + "\x0A\0\0\0\x01\0\0\0"s;
  TTempFile cursor(Form("ACON", Chunk("anih", anih) + List("fram", Chunk("icon", "abcd"))));
  ASSERT_EQ(OpenIntoModel(model, cursor.Path()), "");
  const QString header = model.index(0, 0, model.index(0, 0)).data(Qt::AccessibleDescriptionRole).toString();
  EXPECT_TRUE(header.startsWith("Offset 24: anih says 3 frames but the frame list (fram) holds 1 icon\n"))
      << header.toStdString();
}

// Marks are asked for by every row a view draws: made once as the walk ends,
// each node's gravest note, the file's on the root, nothing while a walk runs.
TEST(ChunkTreeModel, MarksAreEachNodesGravestNote) {
  TChunkTreeModel model;
  auto mark = [&](const QModelIndex& index) { return index.data(TChunkTreeModel::kMarkRole); };
  TTempFile sound(kWave);
  ASSERT_EQ(OpenIntoModel(model, sound.Path()), "");
  for (const QModelIndex& node : {model.index(0, 0), model.index(1, 0, model.index(0, 0)),
                                  model.index(0, 0, model.index(1, 0, model.index(0, 0)))})
    EXPECT_FALSE(mark(node).isValid()) << node.data().toString().toStdString();

  const unsigned char riff[4] = {'R', 'I', 'F', 'F'}, wave[4] = {'W', 'A', 'V', 'E'}, id[4] = {'a', 'b', 'c', 'd'};
  TChunkTree& tree = model.BeginReplace({});
  const NodeId root = tree.AddRoot(riff, 12, 100, wave);
  const NodeId hinted = tree.AddChunk(root, 20, 4, id);
  const NodeId noted = tree.AddChunk(root, 32, 4, id);
  tree.AddChunk(root, 44, 4, id);
  tree.Notes().Add(hinted, 20, TNoteKind::MissingPadByte, true, "a hint");
  tree.Notes().Add(noted, 32, TNoteKind::MissingPadByte, true, "a hint");
  tree.Notes().Add(noted, 36, TNoteKind::PastFile, false, "a fact");
  tree.Notes().Add(kNoNode, 4, TNoteKind::UnknownLength, true, "a hint on the file");
  EXPECT_FALSE(mark(model.index(0, 0)).isValid()) << "asked while the walk runs";
  model.EndReplace();
  const QModelIndex top = model.index(0, 0);
  EXPECT_EQ(mark(top), int(TNodeMark::Hint));
  EXPECT_EQ(mark(model.index(0, 0, top)), int(TNodeMark::Hint));
  EXPECT_EQ(mark(model.index(1, 0, top)), int(TNodeMark::Fact));
  EXPECT_FALSE(mark(model.index(2, 0, top)).isValid());
}

// 16-bit mono PCM at 8000 Hz, as a format chunk stores it.
const std::string kPcmFormat("\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x10\x00", 16);

TEST(ChunkTreeModel, TooltipAndAccessibleDescriptionSayWhatTheChunkHolds) {
  TChunkTreeModel model;
  TTempFile wave(Form("WAVE", Chunk("fmt ", kPcmFormat) + List("INFO", Chunk("INAM", "<b>Song</b> & co")) +
                                  Chunk("data", "0123") + Chunk("blob", "\x01\x02")));
  ASSERT_EQ(OpenIntoModel(model, wave.Path()), "");
  const QModelIndex root = model.index(0, 0);
  const QModelIndex fmt = model.index(0, 0, root);
  EXPECT_TRUE(
      fmt.data(Qt::ToolTipRole)
          .toString()
          .startsWith("<qt><b>PCM, 1 channel, 8000 Hz, 16 bits</b><br>Format: 1 (PCM)<br>Channels: 1 (mono)<br>"));
  EXPECT_EQ(model.index(2, 0, root).data(Qt::AccessibleDescriptionRole).toString(),
            "2 sample frames, 250 \xC2\xB5s\nSample frames: 2\nDuration: 250 \xC2\xB5s");
  // Text from the file is never taken for markup.
  const QModelIndex title = model.index(0, 0, model.index(1, 0, root));
  EXPECT_EQ(title.data(Qt::ToolTipRole).toString(), "<qt><b>Title: &lt;b&gt;Song&lt;/b&gt; &amp; co</b></qt>");
  EXPECT_EQ(title.data(Qt::AccessibleDescriptionRole).toString(), "Title: <b>Song</b> & co");
  // A chunk nothing is known of has no tooltip; its label stays as it is.
  const QModelIndex blob = model.index(3, 0, root);
  EXPECT_FALSE(blob.data(Qt::ToolTipRole).isValid());
  EXPECT_EQ(blob.data().toString(), "blob 2 bytes");
}

TEST(ChunkTreeModel, TooltipOfAFileThatWentAwaySaysSoAndTheNextFileStartsAfresh) {
  TChunkTreeModel model;
  auto wave = std::make_unique<TTempFile>(Form("WAVE", Chunk("fmt ", kPcmFormat)));
  TTempFile rifx(Form("WAVE", Chunk("fact", std::string("\0\0\0\7", 4), true), true));
  ASSERT_EQ(OpenIntoModel(model, wave->Path()), "");
  wave.reset();
  const QModelIndex fmt = model.index(0, 0, model.index(0, 0));
  EXPECT_EQ(model.ToolTipLines(model.Node(fmt)),
            std::vector<std::string>{"The file is no longer there: it was removed or renamed after it was opened."});
  ASSERT_EQ(OpenIntoModel(model, rifx.Path()), "");
  EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data(Qt::AccessibleDescriptionRole).toString(),
            "7 sample frames\nSample frames: 7");
}

}  // namespace
}  // namespace ostrovane::testing
