// Selecting a node: the chunk side's labels, the memo's colour and the dump, and failures of the read.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "file_changes.h"
#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

QColor MemoColour(TForm1& form) { return form.Memo1->palette().color(QPalette::Active, QPalette::Base); }

const std::string kWave =
    Form("WAVE", Chunk("fmt ", std::string("\x01\x00\x01\x00\x44\xAC\x00\x00", 8)) +
                     List("INFO", Chunk("INAM", "Song")) + Chunk("data", std::string(1030, 'x')) + Chunk("null", ""));

class ChunkSide : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    driver.Open(form, wave.Path());
    ASSERT_TRUE(driver.TakeBoxes().empty());
  }
  TForm1 form;
  TWindowDriver driver;
  TTempFile wave{kWave};
};

TEST_F(ChunkSide, SelectingNodesShowsEachChunk) {
  struct TCase {
    std::vector<int> Path;
    const char* Id;
    const char* Range;
    bool Grey;
    int Lines;
  };
  const TCase cases[] = {
      {{}, "RIFF", "offset 12 to 1097", true, 0},
      {{0}, "fmt ", "offset 20 to 27", false, 1},
      {{1}, "LIST", "offset 36 to 51", true, 0},
      {{1, 0}, "INAM", "offset 48 to 51", false, 1},
      {{2}, "data", "offset 60 to 1089\n(only first 1024 bytes shown)", false, 128},
      {{3}, "null", "no data. Chunksize=0", true, 0},
  };
  for (const TCase& node : cases) {
    SCOPED_TRACE(node.Id);
    driver.Select(form, node.Path);
    EXPECT_EQ(form.LabelChunkID->text(), node.Id);
    EXPECT_EQ(form.LabelChunkPos->text(), node.Range);
    // A second line makes the label taller.
    if (QString(node.Range).contains('\n')) {
      EXPECT_GT(form.LabelChunkPos->height(), form.LabelChunkID->height());
    }
    EXPECT_EQ(MemoColour(form), node.Grey ? clBtnFace : QColor(Qt::white));
    EXPECT_EQ(form.Memo1->blockCount(), node.Lines == 0 ? 1 : node.Lines);
    EXPECT_EQ(form.Memo1->toPlainText().isEmpty(), node.Lines == 0);
  }
  driver.Select(form, {0});
  EXPECT_EQ(form.Memo1->toPlainText(), "01 00 01 00 44 AC 00 00 ....D\u00AC..");
  EXPECT_TRUE(driver.TakeBoxes().empty());
}

TEST_F(ChunkSide, ReadFailuresShowTheErrorBoxAndLeaveTheMemoEmpty) {
  TTempFile cut(Form("WAVE", Header("data", 1030) + std::string(100, 'x')));
  driver.Open(form, cut.Path());
  driver.TakeBoxes();
  driver.Select(form, {0});
  auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Read beyond end of file.");
  EXPECT_EQ(boxes[0].Caption, "Ostrovane");
  EXPECT_EQ(form.LabelChunkID->text(), "data");
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_EQ(MemoColour(form), QColor(Qt::white));
}

// The dump comes from the file the tree was walked from, or from nothing:
// never the bytes another file now holds under the name.
TEST_F(ChunkSide, AFileChangedSinceTheWalkIsSaidAndNotDumped) {
  const char* changed = "The file has changed since it was opened: open it again to see it as it is.";
  for (const TFileChange& change : FileChanges()) {
    SCOPED_TRACE(change.What);
    TTempFile file(kWave);
    driver.Open(form, file.Path());
    driver.Select(form, {0});
    ASSERT_TRUE(driver.TakeBoxes().empty());
    change.Make(file.Path());
    driver.Select(form, {1, 0});
    const auto boxes = driver.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, change.Removes                      ? "File not found."
                             : change.Make == RewriteKeepingTime ? "The file or its attributes changed since it was "
                                                                   "opened: open it again to see it as it is."
                                                                 : changed);
    EXPECT_EQ(boxes[0].Caption, "Ostrovane");
    EXPECT_EQ(form.LabelChunkID->text(), "INAM");
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    // Containers and empty chunks read nothing, so nothing fails.
    driver.Select(form, {1});
    EXPECT_TRUE(driver.TakeBoxes().empty());
  }
}

TEST_F(ChunkSide, ReselectingTheSameNodeDoesNotReread) {
  driver.Select(form, {0});
  ::unlink(wave.Path().c_str());
  driver.Select(form, {0});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_FALSE(form.Memo1->toPlainText().isEmpty());
}

// A file that fails inside its header names itself in the label while the
// previous tree stays: dumps must still come from the previous file.
TEST_F(ChunkSide, DumpsReadTheFileTheTreeWasBuiltFrom) {
  TTempFile broken("RIFF\x10\0"s);
  driver.Open(form, broken.Path());
  ASSERT_EQ(driver.TakeBoxes().size(), 1u);
  ASSERT_EQ(form.LabelFileName->text().toStdString(), broken.Path());
  driver.Select(form, {1, 0});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.Memo1->toPlainText(), "53 6F 6E 67             Song");
}

// While a new tree replaces the old one, the chunk side keeps the last chunk.
TEST_F(ChunkSide, OpeningAnotherFileKeepsTheChunkSide) {
  driver.Select(form, {0});
  TTempFile other(Form("WAVE", Chunk("data", "")));
  driver.Open(form, other.Path());
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.LabelChunkID->text(), "fmt ");
  EXPECT_EQ(form.Memo1->blockCount(), 1);
  EXPECT_FALSE(form.Memo1->toPlainText().isEmpty());
}

TEST_F(ChunkSide, NegativeSizeReadsNothing) {
  TTempFile damaged(Form("WAVE", Header("bad ", -16) + std::string(16, 'z')));
  driver.Open(form, damaged.Path());
  driver.Select(form, {0});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.LabelChunkPos->text(), "offset 20 to 3");
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_EQ(MemoColour(form), QColor(Qt::white));
}

}  // namespace
}  // namespace ostrovane::testing
