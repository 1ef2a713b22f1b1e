// The item model with Qt Core only: Qt's model tester over real Open
// commands, and the user's edits kept beside the core's tree.
#include "model/chunk_tree_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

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
  EXPECT_EQ(info.data(Qt::ToolTipRole).toString(),
            "offset 38: its chunks end 2 bytes before its declared end (offset 38)");
  EXPECT_EQ(info.data(Qt::AccessibleDescriptionRole), info.data(Qt::ToolTipRole));
  EXPECT_TRUE(
      model.index(1, 0, info).data(Qt::ToolTipRole).toString().startsWith("offset 36: only 2 bytes of LIST:INFO"));
  EXPECT_EQ(root.data(Qt::ToolTipRole).toString(),
            "offset 50: 4 bytes after the form (from offset 50) were not walked; they hold unknown data");
  EXPECT_FALSE(model.index(1, 0, root).data(Qt::ToolTipRole).isValid()) << "data is sound";
}

}  // namespace
}  // namespace ostrovane::testing
