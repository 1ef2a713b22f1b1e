// Files nested deeper than the tree view can lay out: the window shows
// lists down to a fixed level, says so on the deepest, and lives on.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "chunk_windows.h"
#include "riff_builder.h"
#include "shell/bytes_window.h"
#include "shell/details_window.h"

namespace ostrovane::testing {
namespace {

constexpr std::uint32_t kDeepest = TChunkTreeModel::kDeepestExpandable;

// Lists each inside the one before, the innermost empty: node N is at depth N.
std::string NestedLists(std::int64_t depth) {
  std::string bytes = FormHeader("DEEP", 4 + 12 * depth);
  bytes.reserve(12 * depth + 12);
  for (std::int64_t level = 0; level < depth; ++level) bytes += Header("LIST", 4 + 12 * (depth - 1 - level)) + "NEST";
  return bytes;
}

class DeepTree : public TChunkWindows {
 protected:
  // An item of the current node's menu, opened with Shift+F10.
  void ChooseOnCurrent(QAction* TChunkMenu::*item) {
    TChunkMenu& menu = *form.ChunkMenu();
    QTest::keyClick(form.TreeView1, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu.Menu->isVisible());
    menu.Menu->hide();
    (menu.*item)->trigger();
    QApplication::processEvents();
  }
};

TEST_F(DeepTree, AHundredThousandLevelsExpandAllAndTheDeepestShownWorks) {
  constexpr std::int64_t kLevels = 100000;
  TTempFile file(NestedLists(kLevels));
  Open(file.Path());
  ASSERT_TRUE(driver.TakeBoxes().empty());
  QTreeView& tree = *form.TreeView1;
  tree.setFocus();
  tree.setCurrentIndex(form.Model()->index(0, 0));
  QTest::keyClick(&tree, Qt::Key_Asterisk);
  QApplication::processEvents();

  std::uint32_t depth = 0;
  QModelIndex deepest = form.Model()->index(0, 0);
  while (tree.isExpanded(deepest) && form.Model()->rowCount(deepest) > 0) {
    deepest = form.Model()->index(0, 0, deepest);
    ++depth;
  }
  ASSERT_EQ(depth, kDeepest);
  const NodeId node = form.Model()->Node(deepest);
  EXPECT_EQ(node, kDeepest);
  EXPECT_FALSE(form.Model()->hasChildren(deepest));
  EXPECT_TRUE(deepest.data(Qt::ToolTipRole)
                  .toString()
                  .contains("Its chunk is not shown: the tree shows lists 10000 levels deep. Show all bytes… shows "
                            "what this list holds."))
      << deepest.data(Qt::ToolTipRole).toString().toStdString();
  EXPECT_FALSE(form.Model()->IndexOf(node - 1).data(Qt::ToolTipRole).toString().contains("not shown"));

  // The last row: selected, it shows on the chunk side, and its details and
  // its bytes open.
  QTest::keyClick(&tree, Qt::Key_End);
  ASSERT_EQ(tree.currentIndex(), deepest);
  // Scrolled to it, the column takes in its indent: the row lies inside it.
  EXPECT_GT(tree.visualRect(deepest).width(), 0);
  ChooseOnCurrent(&TChunkMenu::Details);
  EXPECT_EQ(form.LabelChunkID->text(), "LIST");
  const std::string label = "LIST:NEST " + std::to_string(12 * (kLevels - kDeepest)) + " bytes";
  ASSERT_NE(form.ChunkMenu()->DetailsWindow(), nullptr);
  EXPECT_TRUE(
      form.ChunkMenu()->DetailsWindow()->Text->toPlainText().contains(QString::fromStdString("\n\n" + label + "\n")));
  ChooseOnCurrent(&TChunkMenu::ShowAllBytes);
  auto* bytes = form.findChild<TBytesWindow*>();
  ASSERT_NE(bytes, nullptr);
  QApplication::processEvents();
  bytes->View->viewport()->repaint();
  ASSERT_FALSE(bytes->View->ShownLines().empty());
  EXPECT_NE(bytes->View->ShownLines().front().find("4E 45 53 54"), std::string::npos);  // its type, NEST

  // The tree scrolls from end to end, and the window closes.
  tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
  tree.horizontalScrollBar()->setValue(tree.horizontalScrollBar()->maximum());
  QApplication::processEvents();
  tree.verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  EXPECT_TRUE(form.close());
  QApplication::processEvents();
}

// The bound falls on the level it names: a list just above it shows its
// chunk, and one at it without chunks is a leaf like any other, whose
// tooltip has nothing to explain.
TEST_F(DeepTree, TheBoundIsExact) {
  const struct {
    std::int64_t Levels;
    bool ToolTipSaysWhy;
  } cases[] = {
      {kDeepest, false},
      {kDeepest + 1, true},
  };
  for (const auto& shape : cases) {
    SCOPED_TRACE(shape.Levels);
    TTempFile file(NestedLists(shape.Levels));
    Open(file.Path());
    const QModelIndex aboveBound = form.Model()->IndexOf(kDeepest - 1);
    ASSERT_TRUE(aboveBound.isValid());
    EXPECT_EQ(form.Model()->rowCount(aboveBound), 1);
    const QModelIndex atBound = form.Model()->index(0, 0, aboveBound);
    ASSERT_TRUE(atBound.isValid());
    EXPECT_EQ(form.Model()->rowCount(atBound), 0);
    EXPECT_FALSE(form.Model()->index(0, 0, atBound).isValid());
    EXPECT_EQ(atBound.data(Qt::ToolTipRole).toString().contains("not shown"), shape.ToolTipSaysWhy);
    EXPECT_EQ(atBound.data(Qt::AccessibleDescriptionRole).toString().contains("not shown"), shape.ToolTipSaysWhy);
  }
}

}  // namespace
}  // namespace ostrovane::testing
