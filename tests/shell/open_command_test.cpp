// The Open command: the real dialog, refusals, the error box, and what the window shows after each way out.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "chunks/walked_file.h"
#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

QString RootLabel(TForm1& form) { return form.Model()->index(0, 0).data().toString(); }

TEST(OpenCommand, FillsTheTreeAndShowsTheFile) {
  TForm1 form;
  TWindowDriver driver;
  TTempFile wave(
      Form("WAVE", Chunk("fmt ", std::string(16, 'a')) + List("INFO", Chunk("INAM", "abc")) + Chunk("data", "0123")));
  driver.Open(form, wave.Path());
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.LabelFileName->text().toStdString(), wave.Path());
  EXPECT_EQ(form.LabelByteOrder->text(), "Intel Byte Order (LSB first)");
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 60 bytes");
  QModelIndex root = form.Model()->index(0, 0);
  QStringList children;
  for (int row = 0; row < form.Model()->rowCount(root); ++row)
    children << form.Model()->index(row, 0, root).data().toString();
  EXPECT_EQ(children, (QStringList{"fmt  16 bytes", "LIST:INFO 12 bytes", "data 4 bytes"}));
  EXPECT_FALSE(form.TreeView1->isExpanded(root));
  EXPECT_FALSE(form.TreeView1->currentIndex().isValid());
}

// The forms of a file in a row are rows of the tree's top level; an RF64
// or BW64 file opens with the byte order of RIFF and its sizes from ds64.
TEST(OpenCommand, SeveralFormsAndTheSixtyFourBitForms) {
  TForm1 form;
  TWindowDriver driver;
  TTempFile parts(Form("AVI ", List("movi", Chunk("00dc", "ab"))) + Form("AVIX", List("movi", Chunk("00dc", "cd"))),
                  ".avi");
  driver.Open(form, parts.Path());
  EXPECT_TRUE(driver.TakeBoxes().empty());
  ASSERT_EQ(form.Model()->rowCount(), 2);
  EXPECT_EQ(form.Model()->index(1, 0).data().toString(), "RIFF:AVIX 22 bytes");
  EXPECT_EQ(form.Model()->index(0, 0, form.Model()->index(1, 0)).data().toString(), "LIST:movi 10 bytes");
  for (const char* identifier : {"RF64", "BW64"}) {
    TTempFile wide(WideForm(identifier, "WAVE", Chunk("fmt ", std::string(16, 'a')) + Header("data", -1) + "0123", 4),
                   ".wav");
    driver.Open(form, wide.Path());
    EXPECT_TRUE(driver.TakeBoxes().empty()) << identifier;
    EXPECT_EQ(form.LabelByteOrder->text(), "Intel Byte Order (LSB first)");
    EXPECT_EQ(RootLabel(form), QString(identifier) + ":WAVE 72 bytes");
    EXPECT_EQ(form.Model()->index(2, 0, form.Model()->index(0, 0)).data().toString(), "data 4 bytes");
  }
}

TEST(OpenCommand, TheRealDialogOpensATypedNameAndOffersItNextTime) {
  TForm1 form;
  TWindowDriver driver;
  TTempFile first(Form("WAVE", Chunk("data", "abcd")));
  TTempFile second(Form("AVI ", Chunk("avih", "")), ".avi");
  driver.OpenThroughDialog(form, first.Path());
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 12 bytes");
  driver.OpenThroughDialog(form, second.Path());
  EXPECT_EQ(driver.OfferedName().toStdString(), first.Path());
  EXPECT_EQ(RootLabel(form), "RIFF:AVI  8 bytes");
  EXPECT_EQ(form.LabelFileName->text().toStdString(), second.Path());
  EXPECT_TRUE(driver.TakeBoxes().empty());
}

TEST(OpenCommand, RefusalsShowTheNameAndChangeNothing) {
  TForm1 form;
  TWindowDriver driver;
  TTempFile wave(Form("WAVE", Chunk("data", "")));
  TTempFile text("plain text, not a RIFF file");
  driver.Open(form, wave.Path());
  const std::pair<std::string, QString> cases[] = {
      {"/nonexistent-folder/typed.wav", "This file is locked."},
      {text.Path(), "This is not a RIFF file"},
  };
  for (const auto& [name, caption] : cases) {
    driver.Open(form, name);
    auto boxes = driver.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << name;
    EXPECT_EQ(boxes[0].Caption, caption);
    EXPECT_EQ(boxes[0].Text.toStdString(), name);
    EXPECT_EQ(boxes[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes[0].Buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(form.LabelFileName->text().toStdString(), wave.Path());
    EXPECT_EQ(RootLabel(form), "RIFF:WAVE 8 bytes");
  }
}

TEST(OpenCommand, CancelChangesNothing) {
  TForm1 form;
  TWindowDriver driver;
  driver.OpenAndCancel(form);
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_TRUE(form.LabelFileName->text().isEmpty());
  EXPECT_EQ(form.Model()->rowCount(), 0);
}

// Each way out leaves the window as the command had changed it up to there.
TEST(OpenCommand, WindowAfterEachWayOut) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Box;   // "" when none
    bool NewLabels;    // name and byte order of the new file
    bool NewTree;      // the tree, and the file and byte order it is read by, of the new file
    const char* Root;  // root label afterwards
    int Children;
  };
  const TCase cases[] = {
      {"shorter than 4 bytes", "RI", "Read beyond end of file.", false, false, "RIFF:WAVE 8 bytes", 1},
      {"not RIFF", "RIFZ\4\0\0\0WAVE"s, "", false, false, "RIFF:WAVE 8 bytes", 1},
      {"RIFX of 4 to 11 bytes", "RIFX\0\0\0\4"s, "Read beyond end of file.", true, false, "RIFF:WAVE 8 bytes", 1},
      {"failure inside the walk", FormHeader("AVI ", 100, true) + Chunk("avih", "ab", true), "Read beyond end of file.",
       true, true, "RIFF:AVI  96 bytes", 1},
      {"success", Form("AVI ", Chunk("avih", "ab", true), true), "", true, true, "RIFF:AVI  10 bytes", 1},
  };
  for (const TCase& open : cases) {
    SCOPED_TRACE(open.Name);
    TForm1 form;
    TWindowDriver driver;
    TTempFile before(Form("WAVE", Chunk("data", "")));
    TTempFile file(open.Bytes);
    driver.Open(form, before.Path());
    driver.Open(form, file.Path());
    auto boxes = driver.TakeBoxes();
    if (*open.Box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Caption, "Ostrovane");
      EXPECT_EQ(boxes[0].Text, open.Box);
      EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
      EXPECT_EQ(boxes[0].Buttons, QStringList{"OK"});
    } else {
      EXPECT_EQ(boxes.size(), open.NewLabels ? 0u : 1u);
    }
    EXPECT_EQ(form.LabelFileName->text().toStdString(), open.NewLabels ? file.Path() : before.Path());
    EXPECT_EQ(form.MSBFirst, open.NewLabels);
    EXPECT_EQ(form.Model()->Origin().MSBFirst, open.NewTree);
    EXPECT_EQ(form.Model()->Origin().FileName, open.NewTree ? file.Path() : before.Path());
    EXPECT_EQ(form.LabelByteOrder->text(),
              open.NewLabels ? "Network Byte Order (MSB first)" : "Intel Byte Order (LSB first)");
    EXPECT_EQ(RootLabel(form), open.Root);
    EXPECT_EQ(form.Model()->rowCount(form.Model()->index(0, 0)), open.Children);
    EXPECT_EQ(form.Model()->rowCount(), 1);
  }
}

TEST(OpenCommand, LongNamesAreCutInTheLabelOnly) {
  TForm1 form;
  TWindowDriver driver;
  const std::string folder = "/tmp/ostrovane-" + std::to_string(::getpid()) + std::string(100, 'd');
  const std::string name = folder + "/" + std::string(200, 'n') + ".wav";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  {
    TTempFile wave(Form("WAVE", Chunk("data", "abcd")));
    ASSERT_EQ(::rename(wave.Path().c_str(), name.c_str()), 0);
  }
  driver.Open(form, name);
  EXPECT_EQ(form.LabelFileName->text().toStdString(), name.substr(0, 255));
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 12 bytes");
  driver.Select(form, {0});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.Memo1->toPlainText(), "61 62 63 64             abcd");
  ::unlink(name.c_str());
  ::rmdir(folder.c_str());
}

// F5 opens the shown file again, as the Open command would: the tree as the
// file is now, and the Open command's own box for a file gone since.
TEST(OpenCommand, F5OpensTheShownFileAgain) {
  TForm1 form;
  TWindowDriver driver;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(form.TreeView1, Qt::Key_F5);  // nothing shown yet: nothing to open
  EXPECT_EQ(form.Model()->rowCount(), 0);
  TTempFile wave(Form("WAVE", Chunk("data", "abcd")));
  driver.Open(form, wave.Path());
  ASSERT_EQ(RootLabel(form), "RIFF:WAVE 12 bytes");
  wave.Write(Form("WAVE", Chunk("data", "abcd") + Chunk("INAM", "efgh")));
  driver.Select(form, {0});
  ASSERT_EQ(driver.TakeBoxes().size(), 1u);  // the tree is not the file's any more

  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));  // again, after the box
  QTest::keyClick(form.TreeView1, Qt::Key_F5);
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 24 bytes");
  driver.Select(form, {1});
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(form.Memo1->toPlainText(), "65 66 67 68             efgh");

  // Another file that failed to open leaves the shown one to open again.
  TTempFile text("not a RIFF file");
  driver.Open(form, text.Path());
  ASSERT_EQ(driver.TakeBoxes().size(), 1u);
  ::unlink(wave.Path().c_str());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(form.TreeView1, Qt::Key_F5);
  const auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "This file is locked.");
  EXPECT_EQ(boxes[0].Text.toStdString(), wave.Path());
}

// Checks that could not read the file would pass for a file without
// findings: the window says the file changed instead.
TEST(OpenCommand, AFileChangedBeforeItsChecksIsSaidToHaveChanged) {
  TForm1 form;
  TWindowDriver driver;
  const std::string fmt("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x02\x00\x08\x00", 16);
  TTempFile wave(Form("WAVE", Chunk("fmt ", fmt) + Chunk("data", "abcd")));
  ReadHookForTests = [&wave](TReadMoment moment) {
    if (moment == TReadMoment::Opening) ::truncate(wave.Path().c_str(), 30);
  };
  driver.Open(form, wave.Path());
  ReadHookForTests = nullptr;
  // Said once the Open command is done, as the checks end.
  QApplication::processEvents();
  const auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "The file has changed since it was opened: open it again to see it as it is.");
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 36 bytes");  // the tree of the walk is shown
  EXPECT_EQ(form.Model()->index(0, 0).data(TChunkTreeModel::kMarkRole), QVariant());
}

}  // namespace
}  // namespace ostrovane::testing
