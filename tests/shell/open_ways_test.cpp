// The ways besides File, Open to open a file: named on the command line, or
// dropped on the window. Both go through the window's Open seam, with its
// boxes and refusals, once the window's loop runs. How the command line is
// read: command_lines_test.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include "model/chunk_tree_model.h"
#include "riff_builder.h"
#include "row_name.h"
#include "window_driver.h"

namespace ostrovane::testing {
namespace {

QString RootLabel(TForm1& form) { return form.Model()->index(0, 0).data().toString(); }

// A file named at start opens once the loop runs, after the window shows.
TEST(OpenAtStart, OpensThroughTheSeamOnceTheLoopRuns) {
  TForm1 form;
  TWindowDriver driver;
  TTempFile wave(Form("WAVE", Chunk("data", "abcd")));
  form.OpenWhenShown(QString::fromStdString(wave.Path()));
  EXPECT_EQ(form.Model()->rowCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(form.LabelFileName->text().toStdString(), wave.Path());
  EXPECT_EQ(RootLabel(form), "RIFF:WAVE 12 bytes");

  form.OpenWhenShown("/nonexistent-folder/named.wav");
  QApplication::processEvents();
  auto boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "This file is locked.");
  EXPECT_EQ(boxes[0].Text, "/nonexistent-folder/named.wav");
  EXPECT_EQ(form.LabelFileName->text().toStdString(), wave.Path());
}

// A name from the command line is opened by its bytes, UTF-8 or not, and
// shows on one line of the label whatever it holds, as the dump writes it.
TEST(OpenAtStart, AnyNameOpensAndShowsOnOneLine) {
  struct TCase {
    std::string Suffix;
    std::string Shown;
  } cases[] = {
      {"-\xE9t\xE9.wav", "-\\xE9t\\xE9.wav"},  // Latin-1, no UTF-8
      {"-two\nlines.wav", "-two\\x0Alines.wav"},
      {"-two\xE2\x80\xA8lines.wav", "-two\\u2028lines.wav"},
      {"-\xE2\x80\xAEvaw.txt", "-\\u202Evaw.txt"},
  };
  TForm1 form;
  TWindowDriver driver;
  for (const TCase& c : cases) {
    TTempFile wave(Form("WAVE", Chunk("data", "abcd")), c.Suffix);
    form.OpenWhenShownBytes(wave.Path());
    QApplication::processEvents();
    EXPECT_TRUE(driver.TakeBoxes().empty());
    EXPECT_EQ(RootLabel(form), "RIFF:WAVE 12 bytes");
    const std::string path = wave.Path();
    EXPECT_EQ(form.LabelFileName->text().toStdString(), path.substr(0, path.size() - c.Suffix.size()) + c.Shown);
    EXPECT_LE(form.LabelFileName->geometry().bottom(), form.LabelByteOrder->geometry().top()) << c.Shown;
  }
}

// Dropping: what the window does with each kind of drop.
struct TDropRow {
  std::string Name;
  std::vector<std::string> Urls;  // "%wave", "%text" and "%folder" stand for the fixtures' paths
  const char* Box;                // caption of the box shown, "" for none
  const char* BoxText;            // its text, or the fixture it names
  const char* Root;               // root label afterwards
};

class FileDrop : public ::testing::TestWithParam<TDropRow> {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  }
  void TearDown() override { ::rmdir(folder.c_str()); }

  QString Resolve(const std::string& url) const {
    std::string path = url == "%wave" ? wave.Path() : url == "%text" ? text.Path() : url == "%folder" ? folder : url;
    return QString::fromStdString(path);
  }
  QList<QUrl> Urls(const std::vector<std::string>& urls) const {
    QList<QUrl> list;
    for (const std::string& url : urls) {
      const QString resolved = Resolve(url);
      list << (resolved.startsWith('/') ? QUrl::fromLocalFile(resolved) : QUrl(resolved));
    }
    return list;
  }
  // As a drag from a file manager ends over a point of the window.
  bool Drop(const QList<QUrl>& urls, QPoint where) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
  }

  TForm1 form;
  TWindowDriver driver;
  TTempFile wave{Form("WAVE", Chunk("data", "abcd"))};
  TTempFile text{"plain text"};
  std::string folder = "/tmp/ostrovane-drop-" + std::to_string(::getpid());
};

TEST_P(FileDrop, OpensTheFirstOrRefuses) {
  const TDropRow& row = GetParam();
  ASSERT_TRUE(Drop(Urls(row.Urls), form.TreeView1->geometry().center()));
  auto boxes = driver.TakeBoxes();
  if (*row.Box) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, row.Box);
    EXPECT_EQ(boxes[0].Text, Resolve(row.BoxText));
    EXPECT_EQ(boxes[0].Buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(form.Model()->rowCount(), 0);
  } else {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form.LabelFileName->text(), Resolve("%wave"));
    EXPECT_EQ(RootLabel(form), row.Root);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileDrop,
    ::testing::Values(TDropRow{"a file", {"%wave"}, "", "", "RIFF:WAVE 12 bytes"},
                      TDropRow{"several files open the first", {"%wave", "%text"}, "", "", "RIFF:WAVE 12 bytes"},
                      TDropRow{"not a RIFF file", {"%text", "%wave"}, "This is not a RIFF file", "%text", ""},
                      TDropRow{"a folder", {"%folder"}, "This file is locked.", "%folder", ""},
                      TDropRow{"a file that is not local",
                               {"https://example.org/sound.wav"},
                               "This file is locked.",
                               "https://example.org/sound.wav",
                               ""}),
    TByRowName());

// The drop lands on the window wherever it ends: over the tree, the dump or
// the header panels, no child takes it for itself.
TEST_F(FileDrop, TheWindowTakesDropsOverEveryPart) {
  for (QWidget* part : {static_cast<QWidget*>(form.TreeView1), static_cast<QWidget*>(form.Memo1),
                        static_cast<QWidget*>(form.PanelFileTop), static_cast<QWidget*>(form.PanelChunkTop)}) {
    const QPoint centre = part->mapTo(&form, part->rect().center());
    QWidget* target = form.childAt(centre);
    while (target && !target->isWindow() && !target->acceptDrops()) target = target->parentWidget();
    EXPECT_EQ(target, &form) << part->metaObject()->className();
  }
}

TEST_F(FileDrop, TextWithoutNamesIsNotTaken) {
  QMimeData data;
  data.setText(QString::fromStdString(wave.Path()));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
}  // namespace ostrovane::testing
