// What a user meets beyond the window's design: tree labels that are never
// cut, a file name that keeps its end in sight, a dump that starts at its
// first line, a first arrow key that selects, one look for everything the
// program shows, no trace left in the user's configuration, and a window
// that docks pair with its desktop entry.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "shell/widgets.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

class ShownWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void Open(const TTempFile& file) {
    driver.Open(form, file.Path());
    ASSERT_TRUE(driver.TakeBoxes().empty());
  }
  void ExpandAll() {
    form.TreeView1->expandAll();
    form.TreeView1->doItemsLayout();
    QApplication::processEvents();
  }
  // The node at the path of rows from the root.
  QModelIndex Node(const std::vector<int>& rows) {
    QModelIndex index = form.Model()->index(0, 0);
    for (int row : rows) index = form.Model()->index(row, 0, index);
    return index;
  }
  TForm1 form;
  TWindowDriver driver;
};

// Forty lists, each inside the one before; the innermost holds one chunk.
std::string Nested(int depth, const std::string& inner) {
  std::string chunks = inner;
  for (int level = 0; level < depth; ++level) chunks = List("L" + std::to_string(100 + level).substr(0, 3), chunks);
  return chunks;
}

class TreeLabels : public ShownWindow {
 protected:
  // Scrolled as far right as the tree goes, the label ends inside the tree
  // and its cell is as wide as the label needs.
  void ExpectReadableAfterScrolling(const QModelIndex& node) {
    SCOPED_TRACE(node.data().toString().toStdString());
    form.TreeView1->scrollTo(node);
    QScrollBar* across = form.TreeView1->horizontalScrollBar();
    EXPECT_GT(across->maximum(), 0) << "no horizontal scroll bar";
    across->setValue(across->maximum());
    QApplication::processEvents();
    const QRect cell = form.TreeView1->visualRect(node);
    QStyleOptionViewItem option;
    option.initFrom(form.TreeView1);
    option.font = form.TreeView1->font();
    const int needed = form.TreeView1->itemDelegateForIndex(node)->sizeHint(option, node).width();
    EXPECT_GE(cell.width(), needed) << "the label is cut";
    EXPECT_LE(cell.right(), form.TreeView1->viewport()->width()) << "the label runs past the tree";
    EXPECT_GE(cell.left(), 0);
  }
};

TEST_F(TreeLabels, ANodeFortyLevelsDeepReadsInFull) {
  TTempFile deep(Form("DEEP", Nested(39, Chunk("leaf", "abcd"))));
  Open(deep);
  ExpandAll();
  ASSERT_EQ(form.PanelFile->width(), 208) << "the default window";
  ExpectReadableAfterScrolling(Node(std::vector<int>(40, 0)));
}

TEST_F(TreeLabels, AnErrorMarkAtDepthThreeReadsInFull) {
  const std::string broken = Header("LIST", 12) + "TYPE" + Header("data", 100);
  TTempFile file(Form("WAVE", List("outr", List("innr", broken)) + Chunk("tail", "")));
  Open(file);
  ExpandAll();
  const QModelIndex marked = Node({0, 0, 0});
  ASSERT_TRUE(marked.data().toString().endsWith("  !ERROR!")) << marked.data().toString().toStdString();
  ExpectReadableAfterScrolling(marked);
}

class FileNameLabel : public ShownWindow {
 protected:
  // The rightmost column of the file name's letters in the header.
  int RightmostInk() {
    const QImage header = form.PanelFileTop->grab().toImage();
    const QRect label = form.LabelFileName->geometry();
    int right = -1;
    for (int y = label.top(); y <= std::min(label.bottom(), header.height() - 1); ++y)
      for (int x = 0; x < header.width(); ++x)
        if (qGray(header.pixel(x, y)) < 100) right = std::max(right, x);
    return right;
  }
  TFileNameLabel& Label() { return *static_cast<TFileNameLabel*>(form.LabelFileName); }
};

TEST_F(FileNameLabel, ALongNameGivesWayInTheMiddle) {
  const std::string folder = "/tmp/ostrovane-" + std::to_string(::getpid()) + "-a-folder-with-a-long-name";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string name = folder + "/the-end-of-the-name.wav";
  {
    TTempFile wave(Form("WAVE", Chunk("data", "")));
    ASSERT_EQ(::rename(wave.Path().c_str(), name.c_str()), 0);
  }
  driver.Open(form, name);
  const QString full = QString::fromStdString(name);
  EXPECT_EQ(form.LabelFileName->text(), full) << "the label's text is the whole name";
  const QString shown = Label().ShownText();
  EXPECT_TRUE(shown.startsWith("/tmp/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("the-end-of-the-name.wav")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  const int limit = form.LabelFileName->x() + Label().AvailableWidth();
  const int right = RightmostInk();
  EXPECT_LT(right, limit) << "the name runs to the panel's edge";
  EXPECT_GT(right, limit - 20) << "the name does not use its room";

  QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), form.LabelFileName->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(form.LabelFileName, &hover);
  EXPECT_EQ(QToolTip::text(), full);
  QToolTip::hideText();
  ::unlink(name.c_str());
  ::rmdir(folder.c_str());
}

TEST_F(FileNameLabel, AShortNameShowsAsItIs) {
  TTempFile wave(Form("WAVE", Chunk("data", "")));
  Open(wave);
  EXPECT_EQ(Label().ShownText(), form.LabelFileName->text());
  EXPECT_LT(RightmostInk(), form.LabelFileName->x() + Label().AvailableWidth());
}

TEST_F(ShownWindow, ALongDumpShowsItsFirstLine) {
  TTempFile wave(Form("WAVE", Chunk("data", std::string(512, 'x')) + Chunk("more", std::string(2000, 'y'))));
  Open(wave);
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    driver.Select(form, {row});
    QApplication::processEvents();
    ASSERT_GT(form.Memo1->verticalScrollBar()->maximum(), 0) << "the dump fits the box";
    EXPECT_EQ(form.Memo1->verticalScrollBar()->value(), 0);
    EXPECT_EQ(form.Memo1->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);
  }
}

// The tree has the focus frame on the root but nothing selected, as after
// a file opens and the tree is tabbed into.
class FirstArrowKey : public ShownWindow, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(FirstArrowKey, SelectsANode) {
  TTempFile wave(Form("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("data", "abcd")));
  Open(wave);
  QApplication::setActiveWindow(&form);
  form.Memo1->setFocus(Qt::TabFocusReason);
  form.TreeView1->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(form.TreeView1->hasFocus());
  ASSERT_TRUE(form.TreeView1->currentIndex().isValid()) << "no focus frame";
  ASSERT_FALSE(form.TreeView1->selectionModel()->hasSelection());
  QTest::keyClick(form.TreeView1, GetParam());
  EXPECT_TRUE(form.TreeView1->selectionModel()->hasSelection());
  EXPECT_EQ(form.LabelChunkID->text(), "RIFF");
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstArrowKey, ::testing::Values(Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_End),
                         [](const ::testing::TestParamInfo<Qt::Key>& key) {
                           return QKeySequence(key.param).toString().toStdString();
                         });

// Menus, boxes and the file dialog in the panels' font and silver.
TEST(OneLook, EverythingTheProgramShowsMatchesThePanels) {
  TForm1 form;
  TWindowDriver driver;
  const QFont panels = form.PanelFile->font();
  const QColor face = form.PanelFile->palette().color(QPalette::Window);
  ASSERT_EQ(face, clBtnFace);
  auto expectLook = [&](const char* what, const QFont& font, const QColor& colour) {
    SCOPED_TRACE(what);
    EXPECT_EQ(font.families(), panels.families());
    EXPECT_EQ(font.pixelSize(), panels.pixelSize());
    EXPECT_EQ(colour, face);
  };
  expectLook("menu File", form.File1->font(), form.File1->palette().color(QPalette::Window));
  expectLook("menu ?", form.N2->font(), form.N2->palette().color(QPalette::Window));
  expectLook("file dialog", form.OpenDialog1->font(), form.OpenDialog1->palette().color(QPalette::Window));
  driver.About(form);
  auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  expectLook("About box", boxes[0].Font, boxes[0].Face);
}

// The About box stands over the main window, wherever that is, and its text
// starts as close to its left edge as its buttons end to its right one.
TEST(OneLook, AboutOpensOverTheWindowWithoutAGap) {
  TForm1 form;
  form.move(10, 10);
  form.resize(300, 200);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWindowDriver driver;
  driver.About(form);
  auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Qt allows for a window frame it guesses; without a window manager there is none.
  const QPoint offset = boxes[0].Geometry.center() - form.geometry().center();
  EXPECT_LE(offset.manhattanLength(), 20) << "box at " << boxes[0].Geometry.x() << "," << boxes[0].Geometry.y();
  EXPECT_GT(boxes[0].ButtonsRight, 0);
  EXPECT_LE(boxes[0].TextLeft, boxes[0].ButtonsRight + 1);
}

// The window tests' main points the user's configuration at a folder of its own.
TEST(NoSettings, TheFileDialogLeavesNothingInTheUsersConfiguration) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(config.isEmpty());
  TTempFile first(Form("WAVE", Chunk("data", "abcd")));
  TTempFile second(Form("WAVE", Chunk("data", "")));
  {
    TForm1 form;
    TWindowDriver driver;
    driver.OpenThroughDialog(form, first.Path());
    driver.OpenThroughDialog(form, second.Path());
    EXPECT_EQ(driver.OfferedName().toStdString(), first.Path()) << "within one run the last name is offered";
  }
  QStringList written;
  for (QDirIterator file(config, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); file.hasNext();)
    written << file.next();
  EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
}

// Docks pair the window with its desktop entry by the entry's name (the
// application's desktop file name, Wayland's app ID) or, on X11, by the
// entry's StartupWMClass against the window's class, the application's name.
TEST(DesktopEntry, TheApplicationNamesTheEntryTheProjectInstalls) {
  QFile entry(QStringLiteral(OSTROVANE_PACKAGING "/") + QGuiApplication::desktopFileName() + ".desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
  const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
  EXPECT_TRUE(lines.contains("StartupWMClass=" + QApplication::applicationName())) << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace ostrovane::testing
