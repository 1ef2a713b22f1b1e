// The tree's marks, its context menu and the details window: what the
// window knows of a node, shown where the node is and copied as text.
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>

#include "chunk_windows.h"
#include "hidden_characters.h"
#include "riff_builder.h"
#include "shell/chunk_marks.h"
#include "shell/details_window.h"

namespace ostrovane::testing {
namespace {

const std::string kReal = OSTROVANE_FIXTURES "/real/";
const std::string kPiped = OSTROVANE_FIXTURES "/streamed/sox-pipe.wav";
const std::string kFormat("\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x10\x00", 16);

// A LIST INFO given two bytes more than its items, as tag editors leave it.
std::string InfoWithSlack() {
  return Form("WAVE", Chunk("fmt ", kFormat) + Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") +
                          std::string(2, '\0') + Chunk("data", "abcd"));
}

// Forty cue points: far more fields than a tooltip shows.
std::string ManyCuePoints() {
  std::string points = Size32(40);
  for (int i = 0; i < 40; ++i) points += Size32(i) + Size32(i * 10) + "data" + Size32(0) + Size32(0) + Size32(i * 10);
  return Form("WAVE", Chunk("fmt ", kFormat) + Chunk("cue ", points) + Chunk("data", std::string(800, '\0')));
}

QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
QImage StyleIcon(QStyle::StandardPixmap which) { return IconImage(QApplication::style()->standardIcon(which)); }

// An AVI whose index is 1 GiB of entries that point nowhere, in a sparse
// file: reading the whole index takes the checks seconds.
class TBigIndex {
 public:
  static constexpr std::int64_t kIndex = std::int64_t{1} << 30;
  TBigIndex() {
    const std::string before = List("movi", Chunk("00dc", "abcd")) + Header("idx1", kIndex);
    File.Write(FormHeader("AVI ", 4 + static_cast<std::int64_t>(before.size()) + kIndex) + before);
    EXPECT_EQ(::truncate(File.Path().c_str(), 12 + static_cast<off_t>(before.size()) + kIndex), 0);
  }
  const std::string& Path() const { return File.Path(); }
  static constexpr NodeId kIndexNode = 3;

 private:
  TTempFile File{""};
};

class Marks : public TChunkWindows {
 protected:
  QIcon IconOf(NodeId node) {
    return static_cast<TMarkDelegate*>(form.TreeView1->itemDelegate())->IconFor(IndexOf(form, node));
  }
  // The tree as drawn, every node shown.
  QImage Drawn() {
    form.TreeView1->expandAll();
    form.TreeView1->doItemsLayout();
    QApplication::processEvents();
    return form.TreeView1->viewport()->grab().toImage();
  }
  // The same tree drawn by Qt's own delegate, which knows no marks.
  QImage DrawnWithoutMarks() {
    QAbstractItemDelegate* marks = form.TreeView1->itemDelegate();
    QStyledItemDelegate plain;
    form.TreeView1->setItemDelegate(&plain);
    const QImage image = Drawn();
    form.TreeView1->setItemDelegate(marks);
    return image;
  }
};

TEST_F(Marks, NotedNodesShowTheStylesIconsAndSoundFilesNone) {
  for (const char* sound : {"sox-s16.wav", "ffmpeg-info.wav", "polyphone-tiny.sf2", "ffmpeg-mjpeg.avi"}) {
    SCOPED_TRACE(sound);
    Open(kReal + sound);
    for (NodeId node = 0; node < form.Model()->Tree().Count(); ++node) EXPECT_TRUE(IconOf(node).isNull()) << node;
    EXPECT_EQ(Drawn(), DrawnWithoutMarks()) << "a sound file looks as it always did";
  }
  // A recording sox wrote to a pipe: what it is, said on data; fmt and the root are sound.
  Open(kPiped);
  EXPECT_TRUE(IconOf(0).isNull());
  EXPECT_TRUE(IconOf(1).isNull());
  EXPECT_EQ(IconImage(IconOf(2)), StyleIcon(QStyle::SP_MessageBoxWarning));
  const QImage marked = Drawn();
  EXPECT_NE(marked, DrawnWithoutMarks());
  EXPECT_EQ(form.TreeView1->visualRect(IndexOf(form, 2)).height(),
            form.TreeView1->visualRect(IndexOf(form, 1)).height())
      << "a marked row is as high as the others";
  // Read aloud, the data chunk begins with what is wrong with it.
  EXPECT_TRUE(IndexOf(form, 2)
                  .data(Qt::AccessibleDescriptionRole)
                  .toString()
                  .startsWith("Offset 40: 160 bytes of sound follow data's header to the end of the file"));

  Open(kReal + "sox-s16.wav");
  // Hints alone: the information icon.
  TChunkTree& tree = form.Model()->BeginReplace(form.Model()->Origin());
  // A form of no known kind, which nothing checks.
  const unsigned char riff[4] = {'R', 'I', 'F', 'F'}, unknown[4] = {'A', 'B', 'C', 'D'};
  tree.AddRoot(riff, 12, 4, unknown);
  tree.Notes().Add(kNoNode, 4, TNoteKind::UnknownLength, true, "a hint");
  form.Model()->EndReplace();
  EXPECT_EQ(IconImage(IconOf(0)), StyleIcon(QStyle::SP_MessageBoxInformation));
}

TEST_F(Marks, ListsMarkedErrorAndAFailedReadAreMarkedWhereTheyAre) {
  TTempFile slack(InfoWithSlack());
  Open(slack.Path());
  const TChunkTree& tree = form.Model()->Tree();
  EXPECT_EQ(tree.Label(2), "LIST:INFO 14 bytes  !ERROR!");
  EXPECT_FALSE(IconOf(2).isNull());
  EXPECT_FALSE(IconOf(4).isNull()) << "the header read across the list's end";
  EXPECT_TRUE(IconOf(3).isNull());
  TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFormat) + "LI");
  Open(cut.Path());
  ASSERT_EQ(driver.TakeBoxes().size(), 1u);
  EXPECT_EQ(IconImage(IconOf(0)), StyleIcon(QStyle::SP_MessageBoxWarning)) << "the root, after a failed read";
}

class ChunkMenu : public TChunkWindows {
 protected:
  std::vector<std::string> Items(TChunkMenu& menu) {
    std::vector<std::string> items;
    for (QAction* action : menu.Menu->actions())
      if (!action->isSeparator() && action->isVisible())
        items.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    return items;
  }
};

TEST_F(ChunkMenu, OpensFromTheKeyboardAndTheRightButtonOnTheNode) {
  TTempFile wave(Form("WAVE", Chunk("fmt ", kFormat) + Chunk("data", "abcd") + Chunk("none", "") + Header("neg ", -2)));
  Open(wave.Path());
  const std::vector<std::string> all = {"Details…",
                                        "Copy label",
                                        "Copy data range",
                                        "Copy fields and notes",
                                        "Save data as…",
                                        "Show all bytes…",
                                        "Problems…\tCtrl+Shift+P",
                                        "Next problem\tF8",
                                        "Previous problem\tShift+F8",
                                        "Go to offset…\tCtrl+G",
                                        "Find chunk…\tCtrl+F"};
  TChunkMenu& menu = MenuOn(1);
  EXPECT_EQ(Items(menu), all);
  EXPECT_EQ(QApplication::activePopupWidget(), menu.Menu);
  // The keys are the tree's own: the items only say them.
  for (QAction* action : menu.Menu->actions()) EXPECT_TRUE(action->shortcut().isEmpty());
  QTest::keyClick(menu.Menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.Menu->isVisible());
  // The Menu key opens it with its first item active: Return alone opens Details….
  QTest::keyClick(form.TreeView1, Qt::Key_Menu);
  ASSERT_TRUE(menu.Menu->isVisible());
  EXPECT_EQ(menu.Menu->activeAction(), menu.Details);
  QTest::keyClick(menu.Menu, Qt::Key_Return);
  ASSERT_NE(menu.DetailsWindow(), nullptr);
  EXPECT_TRUE(menu.DetailsWindow()->isVisible());
  EXPECT_TRUE(menu.DetailsWindow()->Text->toPlainText().contains("\n\nfmt  16 bytes\n"));
  // The right button acts on the node under the pointer.
  const QRect data = form.TreeView1->visualRect(IndexOf(form, 2));
  QContextMenuEvent click(QContextMenuEvent::Mouse, data.center(),
                          form.TreeView1->viewport()->mapToGlobal(data.center()));
  QApplication::sendEvent(form.TreeView1->viewport(), &click);
  ASSERT_TRUE(menu.Menu->isVisible());
  menu.Menu->hide();
  menu.CopyLabel->trigger();
  EXPECT_EQ(Clipboard(), "data 4 bytes");
  // Below the last node, no menu.
  QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(5, form.TreeView1->viewport()->height() - 2), QPoint());
  QApplication::sendEvent(form.TreeView1->viewport(), &below);
  EXPECT_FALSE(menu.Menu->isVisible());
  // A size of 0 has no data to save or show, and neither has a negative size.
  for (const NodeId empty : {3u, 4u}) {
    EXPECT_EQ(Items(MenuOn(empty))[5], "Show all bytes… (off)") << empty;
    EXPECT_EQ(Items(MenuOn(empty))[4], "Save data as… (off)") << empty;
  }
  EXPECT_EQ(Items(MenuOn(2))[5], "Show all bytes…");
  EXPECT_TRUE(driver.TakeBoxes().empty());
}

TEST_F(ChunkMenu, TheTreeAndTheDumpHaveNamesForAssistiveTechnology) {
  EXPECT_EQ(form.TreeView1->accessibleName(), "Chunks");
  EXPECT_EQ(form.Memo1->accessibleName(), "Chunk data");
  Open(kReal + "sox-s16.wav");
  Choose(1, &TChunkMenu::Details);
  EXPECT_EQ(form.ChunkMenu()->DetailsWindow()->Text->accessibleName(), "Chunk details");
}

TEST_F(ChunkMenu, CopiesTheLabelTheDataRangeAndTheDetails) {
  Open(kReal + "ffmpeg-info.wav");
  Choose(6, &TChunkMenu::CopyDataRange);
  EXPECT_EQ(Clipboard(), "offset 118 to 1717 (0x76 to 0x6B5), 1600 bytes");
  Choose(2, &TChunkMenu::CopyLabel);
  EXPECT_EQ(Clipboard(), "LIST:INFO 62 bytes");
  Choose(2, &TChunkMenu::CopyFieldsAndNotes);
  const std::string copied = Clipboard();
  Choose(2, &TChunkMenu::Details);
  EXPECT_EQ(copied, form.ChunkMenu()->DetailsWindow()->Text->toPlainText().toStdString());
  // Which file, and which node of it, before what the node is.
  EXPECT_TRUE(copied.starts_with("File: " + kReal +
                                 "ffmpeg-info.wav\nPath: RIFF:WAVE[0]/LIST:INFO[0]\n\n"
                                 "LIST:INFO 62 bytes\nHeader: offset 36 to 43 (8 bytes)\nData: offset 44 to 109 (66 "
                                 "bytes)\n"))
      << copied;
}

// The details of a node hold exactly what ostrovane-dump --fields writes of
// it, with no cap, and each of its --check notes, facts before hints.
class Details : public TChunkWindows {
 protected:
  QString DetailsOf(NodeId node) {
    Choose(node, &TChunkMenu::Details);
    TDetailsWindow* details = form.ChunkMenu()->DetailsWindow();
    EXPECT_TRUE(details && details->isVisible());
    return details ? details->Text->toPlainText() : QString();
  }
  // The --check lines of the node (the file's too for the root), as the
  // details word them.
  std::vector<std::string> CheckNotes(const std::string& path, NodeId node) {
    const std::string label = form.Model()->Tree().Label(node);
    std::vector<std::string> facts, hints;
    for (const std::string& line : Lines(DumpOutput({"--check", path}))) {
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string rest = line.substr(colon + 2);
      const bool mine = rest.starts_with(label + ": ") || (node == 0 && rest.starts_with("(file): "));
      if (!mine) continue;
      rest = rest.substr(rest.find(": ") + 2);
      const bool hint = rest.starts_with("hint: ");
      (hint ? hints : facts)
          .push_back((hint ? "Hint, offset " : "Offset ") + line.substr(0, colon) + ": " + rest.substr(hint ? 6 : 0));
    }
    facts.insert(facts.end(), hints.begin(), hints.end());
    return facts;
  }
  // How many notes of --check it found there.
  std::size_t ExpectAsTheDumpSays(const std::string& path, NodeId node) {
    SCOPED_TRACE(path + " node " + std::to_string(node));
    Open(path);
    const std::string details = DetailsOf(node).toStdString();
    // Every line --fields writes, its notes too; only the decoder's word on
    // a size that the note of a recording whose sizes were never written
    // says, with more, is left out.
    const bool unwritten = !CheckNotes(path, node).empty() &&
                           DumpOutput({"--check", path}).find("were never written") != std::string::npos;
    std::string fields;
    for (const std::string& line : Lines(DumpOutput({"--fields", std::to_string(node), path})))
      if (!(unwritten && line.starts_with("note: The size "))) fields += line + "\n";
    EXPECT_NE(details.find(fields), std::string::npos) << details << "\n--fields:\n" << fields;
    std::size_t after = details.find(fields) + fields.size();
    const std::vector<std::string> notes = CheckNotes(path, node);
    for (const std::string& note : notes) {
      const std::size_t at = details.find(note + "\n", after);
      EXPECT_NE(at, std::string::npos) << note << "\nin:\n" << details;
      after = at == std::string::npos ? after : at;
    }
    // A chunk cut by the end of the file cannot show in the chunk side.
    for (const TBoxSeen& box : driver.TakeBoxes()) EXPECT_EQ(box.Text, "Read beyond end of file.");
    return notes.size();
  }
};

TEST_F(Details, ShowWhatFieldsAndCheckSayOfTheNode) {
  TTempFile cues(ManyCuePoints());
  TTempFile slack(InfoWithSlack());
  EXPECT_EQ(ExpectAsTheDumpSays(cues.Path(), 2), 0u);
  EXPECT_EQ(Lines(DumpOutput({"--fields", "2", cues.Path()})).size(), 242u)
      << "the summary and every one of 241 fields";
  EXPECT_EQ(ExpectAsTheDumpSays(kReal + "ffmpeg-bext.wav", 2), 0u);
  EXPECT_EQ(ExpectAsTheDumpSays(kPiped, 0), 0u);
  EXPECT_EQ(ExpectAsTheDumpSays(kPiped, 2), 1u);
  EXPECT_EQ(ExpectAsTheDumpSays(slack.Path(), 2), 1u);
  // A chunk the file cuts short: where --fields says the reading stopped, so do the details.
  const std::string bext = Form("WAVE", Chunk("fmt ", kFormat) + Chunk("bext", std::string(602, 'a')));
  TTempFile cut(bext.substr(0, 100));
  EXPECT_EQ(ExpectAsTheDumpSays(cut.Path(), 2), 1u);
  EXPECT_TRUE(DetailsOf(2).contains("note: The file ends "));
}

// A node of a later form, a standard index naming the movi list it indexes,
// and an RF64 file's data sized by ds64: the details say what --fields does.
TEST_F(Details, LaterFormsAndSixtyFourBitForms) {
  // One entry, for the chunk at 58 in the second form's movi list (type at 54).
  const std::string index =
      std::string("\2\0\0\1\1\0\0\0", 8) + "00dc" + std::string("\x36\0\0\0\0\0\0\0\0\0\0\0\x0C\0\0\0\2\0\0\0", 20);
  TTempFile parts(Form("AVI ", List("movi", Chunk("00dc", "ab"))) +
                      Form("AVIX", List("movi", Chunk("00dc", "cd") + Chunk("ix00", index))),
                  ".avi");
  TTempFile wide(WideForm("BW64", "WAVE",
                          Chunk("fmt ", std::string("\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0", 16)) +
                              Header("data", -1) + "0123",
                          4),
                 ".wav");
  EXPECT_EQ(ExpectAsTheDumpSays(parts.Path(), 6), 0u);
  EXPECT_NE(DumpOutput({"--fields", "6", parts.Path()}).find("in the movi list of form 2 (RIFF:AVIX)"),
            std::string::npos);
  EXPECT_EQ(ExpectAsTheDumpSays(wide.Path(), 0), 0u);
  EXPECT_EQ(ExpectAsTheDumpSays(wide.Path(), 3), 0u);
  EXPECT_EQ(Lines(DumpOutput({"--fields", "3", wide.Path()})).front(), "2 sample frames, 250 µs");
}

TEST_F(Details, DamagedNodesAndAChangedFileAreSaidInTheWindow) {
  TTempFile cut(FormHeader("WAVE", 100) + Chunk("fmt ", kFormat) + "LI");
  Open(cut.Path());
  ASSERT_EQ(driver.TakeBoxes().size(), 1u);
  EXPECT_TRUE(DetailsOf(0).contains("\nOffset 36: the walk stopped here, on a failed read: Read beyond end of file\n"))
      << DetailsOf(0).toStdString();
  TTempFile odd(Form("WAVE", Chunk("none", "") + Header("neg ", -1)));
  Open(odd.Path());
  EXPECT_TRUE(
      DetailsOf(1).contains("\n\nnone 0 bytes\nHeader: offset 12 to 19 (8 bytes)\nData: none, the size is 0\n"));
  EXPECT_TRUE(DetailsOf(2).contains("\nData: none, the size -1 is negative\n"));
  auto gone = std::make_unique<TTempFile>(Form("WAVE", Chunk("fmt ", kFormat)));
  Open(gone->Path());
  gone.reset();
  EXPECT_TRUE(DetailsOf(1).contains("The file is no longer there: it was removed or renamed after it was opened."));
  // The chunk side reads by name and says so in its own box.
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text.toStdString(), "File not found.");
}

// An override in a title would turn "[offset 56, 7 bytes]" after it around:
// the details and their copy show the escape, never the character.
TEST_F(Details, BidiAndZeroWidthCharactersShowAsEscapesInTheTextAndItsCopy) {
  for (const char32_t codePoint : kBidiAndZeroWidth) {
    TTempFile file(Form("WAVE", List("INFO", Chunk("INAM", "ab" + Utf8(codePoint) + "cd"))));
    Open(file.Path());
    const std::string details = DetailsOf(2).toStdString();
    Choose(2, &TChunkMenu::CopyFieldsAndNotes);
    for (const std::string& text : {details, Clipboard()}) {
      EXPECT_EQ(text.find(Utf8(codePoint)), std::string::npos) << text;
      EXPECT_NE(text.find("Title: ab" + Escaped(codePoint) + "cd  [offset 32, "), std::string::npos) << text;
    }
  }
}

TEST_F(Details, FollowTheSelectionCopyWithTheKeysAndCloseWithEscape) {
  Open(kReal + "ffmpeg-info.wav");
  Choose(1, &TChunkMenu::Details);
  TDetailsWindow* details = form.ChunkMenu()->DetailsWindow();
  ASSERT_NE(details, nullptr);
  driver.Select(form, {1, 2});
  EXPECT_TRUE(details->Text->toPlainText().contains("\nPath: RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]\n\nINAM 10 bytes\n"));
  EXPECT_EQ(details->windowTitle().toStdString(), "Details: INAM 10 bytes — " + kReal + "ffmpeg-info.wav");
  EXPECT_FALSE(details->isModal());
  details->activateWindow();
  details->Text->setFocus();
  QTest::keyClick(details->Text, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(details->Text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), details->Text->toPlainText().toStdString());
  // Another file: nothing of the last one is left in the window.
  Open(kReal + "sox-u8.wav");
  EXPECT_FALSE(details->Text->toPlainText().contains("INAM"));
  QTest::keyClick(details->Text, Qt::Key_Escape);
  EXPECT_FALSE(details->isVisible());
  // One window per main window, made again visible by the next Details….
  Choose(2, &TChunkMenu::Details);
  EXPECT_EQ(form.ChunkMenu()->DetailsWindow(), details);
  EXPECT_TRUE(details->isVisible());
}

// Counts the paint events of what it watches.
class TPaints : public QObject {
 public:
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return false;
  }
};

TEST_F(Marks, TheChecksOfABigIndexRunWhileTheWindowGoesOnAndMarkWhenDone) {
  TBigIndex big;
  driver.Open(form, big.Path(), false);
  ASSERT_TRUE(form.Model()->ChecksRunning()) << "the tree is shown before the index is read";
  EXPECT_EQ(form.Model()->Mark(TBigIndex::kIndexNode), TNodeMark::None);
  bool ticked = false;
  QTimer::singleShot(5, [&] { ticked = true; });
  TPaints paints;
  form.TreeView1->viewport()->installEventFilter(&paints);
  form.TreeView1->viewport()->update();
  QElapsedTimer waited;
  waited.start();
  while (!(ticked && paints.Count > 0) && waited.elapsed() < 5000) QTest::qWait(1);
  EXPECT_TRUE(ticked && paints.Count > 0);
  EXPECT_TRUE(form.Model()->ChecksRunning());
  ASSERT_TRUE(form.Model()->WaitForChecks(60000));
  EXPECT_NE(form.Model()->Mark(TBigIndex::kIndexNode), TNodeMark::None) << "the index's findings mark it";
}

// Checks that take long say so: a dialog that leaves the window free, with
// Cancel, and every node's notes, which must not pass for all there are
// until the findings are in; after a cancel, that they never will be.
TEST_F(Marks, ChecksThatTakeLongSayItAndCanBeCancelled) {
  TBigIndex big;
  driver.Open(form, big.Path(), false);
  ASSERT_TRUE(form.Model()->ChecksRunning());
  const QString running = "The checks are still reading the file: their findings show when they are done.";
  const QString cancelled =
      "The checks were cancelled: their findings are not shown. F5 opens the file again and checks it.";
  Choose(TBigIndex::kIndexNode, &TChunkMenu::Details);
  TDetailsWindow* details = form.ChunkMenu()->DetailsWindow();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->Text->toPlainText().contains("\n\n" + running)) << details->Text->toPlainText().toStdString();
  EXPECT_TRUE(IndexOf(form, 1).data(Qt::ToolTipRole).toString().contains(running));
  QProgressDialog* progress = nullptr;
  QElapsedTimer waited;
  waited.start();
  while (!(progress = form.findChild<QProgressDialog*>()) && waited.elapsed() < 10000) QTest::qWait(10);
  ASSERT_NE(progress, nullptr) << "checks that take over half a second show their progress";
  EXPECT_EQ(progress->labelText(), "Checking the file…");
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(progress->isModal()) << "the window goes on meanwhile";
  const QPointer<QProgressDialog> shown = progress;
  QPushButton* cancel = progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  cancel->click();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form.Model()->ChecksRunning());
  EXPECT_TRUE(shown.isNull());
  EXPECT_TRUE(driver.TakeBoxes().empty()) << "the user asked for it: no box";
  EXPECT_TRUE(details->Text->toPlainText().contains("\n\n" + cancelled)) << details->Text->toPlainText().toStdString();
  EXPECT_FALSE(details->Text->toPlainText().contains(running));
  EXPECT_TRUE(IndexOf(form, 1).data(Qt::ToolTipRole).toString().contains(cancelled));
  // Opened again, the file is checked again.
  driver.Open(form, big.Path(), false);
  EXPECT_TRUE(form.Model()->ChecksRunning());
}

TEST_F(Marks, AnotherFileOrClosingTheWindowEndsTheChecksAtOnce) {
  TBigIndex big;
  const TTempFile small(InfoWithSlack());
  const std::function<void()> ends[] = {[&] { driver.Open(form, small.Path(), false); }, [&] { form.close(); }};
  for (const auto& end : ends) {
    form.show();
    driver.Open(form, big.Path(), false);
    ASSERT_TRUE(form.Model()->ChecksRunning());
    QTest::qWait(50);
    QElapsedTimer ended;
    ended.start();
    end();
    EXPECT_LT(ended.elapsed(), 1000) << "far less than reading the index takes";
    // The small file's own checks may still be on their way on a busy
    // machine; they end in a moment, where the index's take seconds.
    QElapsedTimer waited;
    waited.start();
    while (form.Model()->ChecksRunning() && waited.elapsed() < 500) QTest::qWait(10);
    EXPECT_FALSE(form.Model()->ChecksRunning());
  }
  // The other file's own marks came with it.
  driver.Open(form, small.Path());
  EXPECT_NE(form.Model()->Mark(2), TNodeMark::None);
}

}  // namespace
}  // namespace ostrovane::testing
