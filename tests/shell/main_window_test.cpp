// The window as it starts, how it resizes, About, Exit, and the tree's model.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

TEST(MainWindow, StartsWithTitlesAndEmptyValues) {
  TForm1 form;
  EXPECT_EQ(Form1, &form);
  EXPECT_EQ(form.windowTitle(), "Ostrovane");
  EXPECT_EQ(form.Label4->text(), "File");
  EXPECT_EQ(form.Label2->text(), "Chunk");
  EXPECT_EQ(form.Label1->text(), "Chunk ID:");
  EXPECT_EQ(form.Label3->text(), "Chunk Data:");
  for (QLabel* value : {form.LabelFileName, form.LabelByteOrder, form.LabelChunkID, form.LabelChunkPos})
    EXPECT_TRUE(value->text().isEmpty());
  EXPECT_EQ(form.Model()->rowCount(), 0);
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_FALSE(form.MSBFirst);
  EXPECT_TRUE(form.Memo1->isReadOnly());
  EXPECT_TRUE(form.Memo1->tabChangesFocus());
  EXPECT_TRUE(form.Memo1->font().fixedPitch());
  EXPECT_EQ(form.TreeView1->indentation(), 19);
}

TEST(MainWindow, MenuHasItsCommandsWithoutShortcuts) {
  TForm1 form;
  QStringList titles;
  for (QAction* menu : form.MainMenu1->actions()) titles << menu->text();
  EXPECT_EQ(titles, (QStringList{"File", "?"}));
  EXPECT_EQ(form.Open1->text(), "Open");
  EXPECT_TRUE(form.N1->isSeparator());
  EXPECT_EQ(form.Exit1->text(), "Exit");
  EXPECT_EQ(form.Info1->text(), "About");
  for (QAction* item : {form.Open1, form.Exit1, form.Info1}) EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST(MainWindow, OnlyTheFileSideGrows) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.centralWidget()->size(), QSize(505, 381));
  EXPECT_EQ(form.PanelChunk->width(), 297);
  EXPECT_EQ(form.PanelFile->width(), 208);
  form.resize(form.width() + 300, form.height() + 200);
  QApplication::processEvents();
  EXPECT_EQ(form.PanelChunk->width(), 297);
  EXPECT_EQ(form.PanelFile->width(), 508);
  EXPECT_EQ(form.PanelFileTop->height(), 64);
  EXPECT_EQ(form.PanelChunkTop->height(), 64);
  EXPECT_EQ(form.TreeView1->height(), 381 + 200 - 64 - 2);
  EXPECT_EQ(form.Memo1->height(), form.TreeView1->height());
  EXPECT_EQ(form.Label4->width(), form.PanelFileTop->width());
  EXPECT_EQ(form.Label2->width(), form.PanelChunkTop->width());
  EXPECT_EQ(form.LabelFileName->pos(), QPoint(8, 24));
  EXPECT_EQ(form.LabelChunkPos->pos(), QPoint(79, 40));
}

TEST(MainWindow, CanBeMadeAsSmallAsTheDesktopAllows) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.resize(120, 80);
  QApplication::processEvents();
  EXPECT_EQ(form.size(), QSize(120, 80));
  // What does not fit is clipped: the chunk side keeps its width.
  EXPECT_EQ(form.PanelChunk->width(), 297);
  form.resize(505, 400);
  QApplication::processEvents();
  EXPECT_EQ(form.PanelFile->width(), 208);
}

TEST(MainWindow, AboutBox) {
  TForm1 form;
  TWindowDriver driver;
  driver.About(form);
  auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "Ostrovane");
  QStringList lines = boxes[0].Text.split('\n');
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "Ostrovane");
  EXPECT_TRUE(lines[3].startsWith("Version "));
  EXPECT_TRUE(lines[4].isEmpty());
  EXPECT_EQ(boxes[0].Icon, QMessageBox::NoIcon);
  EXPECT_EQ(boxes[0].Buttons, QStringList{"OK"});
}

TEST(MainWindow, ExitClosesTheLastWindowWithoutAQuestion) {
  TWindowDriver driver;
  auto* form = new TForm1;
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  // Closing the last window is what ends the program; the tests' own loop must go on.
  QApplication::setQuitOnLastWindowClosed(false);
  QPointer<TForm1> alive(form);
  form->Exit1->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::setQuitOnLastWindowClosed(true);
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_TRUE(alive.isNull());
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

TEST(MainWindow, EditingALabelKeepsTheRecord) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TWindowDriver driver;
  TTempFile wave(Form("WAVE", Chunk("data", "0123")));
  driver.Open(form, wave.Path());
  driver.Select(form, {0});
  QModelIndex data = form.Model()->index(0, 0, form.Model()->index(0, 0));
  form.TreeView1->edit(data);
  auto* editor = form.TreeView1->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "my label");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits in a queued call
  EXPECT_EQ(data.data().toString(), "my label");
  driver.Select(form, {});
  driver.Select(form, {0});
  EXPECT_EQ(form.LabelChunkID->text(), "data");
  EXPECT_EQ(form.LabelChunkPos->text(), "offset 20 to 23");
  EXPECT_EQ(form.Memo1->toPlainText(), "30 31 32 33             0123");
}

}  // namespace
}  // namespace ostrovane::testing
