// Every problem of a file can be found from the window: marks on the lists
// and the root for what their chunks hold, every noted node marked however
// many notes there are, the Problems window, next and previous problem,
// go to offset, find chunk, and details that name the file and the node.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <fstream>
#include <sstream>

#include "chunk_windows.h"
#include "chunks/node_path.h"
#include "model/problems_model.h"
#include "riff_builder.h"
#include "shell/bytes_window.h"
#include "shell/chunk_marks.h"
#include "shell/details_window.h"
#include "shell/problems_window.h"
#include "shell/save_data.h"
#include "shell/tree_navigator.h"

namespace ostrovane::testing {
namespace {

const std::string kReal = OSTROVANE_FIXTURES "/real/";
const std::string kTinyBank = kReal + "polyphone-tiny.sf2";
const std::string kTimBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The editor's small bank with its one sample ending past smpl: shdr (node
// 18, inside LIST:pdta, node 9) holds the bank's only fact.
std::string BadSampleBank() {
  std::string bank = Contents(kTinyBank);
  const std::size_t end = 2742 + 24;                         // shdr's data, then the sample's name and start
  bank.replace(end, 4, std::string("\xB0\x04\x00\x00", 4));  // 1200, past smpl's 1149 points
  return bank;
}
constexpr NodeId kPdta = 9, kShdr = 18;

// Every chunk's identifier no text: a fact on each of them.
std::string EveryChunkDamaged(int chunks) {
  std::string all;
  for (int i = 0; i < chunks; ++i) all += Header(std::string("\x01\x02\x03\x04", 4), 0);
  return Form("XXXX", all);
}

class ProblemFinding : public TChunkWindows {
 protected:
  TTreeNavigator& Navigator() { return *form.Navigator(); }
  std::string Said() { return Navigator().LastSaid().toStdString(); }
  QVariant Role(NodeId node, int role) { return IndexOf(form, node).data(role); }
  bool Expanded(NodeId node) { return form.TreeView1->isExpanded(IndexOf(form, node)); }
  // A key of the tree's own, pressed with the window active and the tree in focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The window's own windows count as active with it: wait for the window itself.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &form; }));
    form.TreeView1->setFocus();
    QTest::keyClick(form.TreeView1, static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
  }
  QString DetailsOf(NodeId node) {
    Choose(node, &TChunkMenu::Details);
    TDetailsWindow* details = form.ChunkMenu()->DetailsWindow();
    EXPECT_TRUE(details && details->isVisible());
    return details ? details->Text->toPlainText() : QString();
  }
  TProblemsWindow* OpenProblems() {
    form.TreeView1->setFocus();
    Key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    TProblemsWindow* problems = Navigator().Problems();
    EXPECT_TRUE(problems && problems->isVisible());
    return problems;
  }
  std::string NodePathOf(NodeId node) { return NodePath(form.Model()->Tree(), node); }
  static void ClickRow(TProblemsWindow& window, int row) {
    const QRect place = window.List->visualRect(window.Problems->index(row, TProblemsModel::NoteColumn));
    QTest::mouseClick(window.List->viewport(), Qt::LeftButton, {}, place.center());
    QApplication::processEvents();
  }
  static QString Cell(TProblemsWindow& window, int row, int column) {
    return window.Problems->index(row, column).data().toString();
  }
};

// The bank as the issue found it: opened, the tree shows only its root, and
// the root says at once that something is wrong inside; F8 goes to shdr,
// opening the lists above it, and its details give the sample's points.
TEST_F(ProblemFinding, ABankWithOneBadSampleHeaderShowsItFromTheCollapsedRoot) {
  TTempFile bank(BadSampleBank(), ".sf2");
  Open(bank.Path());
  ASSERT_EQ(form.Model()->Tree().Name(kShdr), "shdr");
  form.TreeView1->collapseAll();
  const QModelIndex root = IndexOf(form, 0);
  EXPECT_FALSE(Role(0, TChunkTreeModel::kMarkRole).isValid()) << "nothing is wrong with the form itself";
  EXPECT_EQ(Role(0, TChunkTreeModel::kInsideRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_EQ(Role(kPdta, TChunkTreeModel::kInsideRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_FALSE(Role(kPdta, TChunkTreeModel::kMarkRole).isValid());
  EXPECT_EQ(Role(kShdr, TChunkTreeModel::kMarkRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_FALSE(Role(1, TChunkTreeModel::kInsideRole).isValid()) << "LIST:INFO holds nothing wrong";
  // Drawn after the root's label, and said to a tooltip and to a screen reader.
  auto* marks = dynamic_cast<TMarkDelegate*>(form.TreeView1->itemDelegate());
  ASSERT_NE(marks, nullptr);
  QStyleOptionViewItem option;
  option.initFrom(form.TreeView1);
  option.rect = form.TreeView1->visualRect(root);
  EXPECT_FALSE(marks->InsideIconFor(root).isNull());
  EXPECT_FALSE(marks->InsideMarkRect(option, root).isEmpty());
  EXPECT_TRUE(marks->IconFor(root).isNull());
  EXPECT_TRUE(Role(0, Qt::ToolTipRole).toString().contains("Problems inside: 1 fact"));
  EXPECT_TRUE(Role(0, Qt::AccessibleDescriptionRole).toString().contains("Problems inside: 1 fact"));
  EXPECT_TRUE(Role(kPdta, Qt::AccessibleDescriptionRole).toString().contains("Problems inside: 1 fact"));

  form.TreeView1->setCurrentIndex(root);
  form.TreeView1->setFocus();
  Key(Qt::Key_F8);
  EXPECT_EQ(Navigator().Selected(), kShdr);
  EXPECT_TRUE(Expanded(0) && Expanded(kPdta));
  EXPECT_TRUE(Navigator().LastSaid().startsWith("shdr 92 bytes: sample 0 (\"tone\") ends at point 1200"))
      << Navigator().LastSaid().toStdString();
  const QString details = DetailsOf(kShdr);
  for (const char* line : {"Sample 0 start: 0  [offset 2762, 4 bytes]", "Sample 0 end: 1200  [offset 2766, 4 bytes]",
                           "Sample 0 loop: 0 to 1102  [offset 2770, 8 bytes]",
                           "Sample 0 type and link: 1 (mono), sample link 0  [offset 2784, 4 bytes]",
                           "Offset 2766: sample 0 (\"tone\") ends at point 1200, past the 1149 sample points of smpl"})
    EXPECT_TRUE(details.contains(line)) << line << "\n" << details.toStdString();
}

// An AVI cut inside movi: the cut frame is marked, and movi and the root
// say they hold it.
TEST_F(ProblemFinding, ACutInsideMoviShowsOnMoviAndTheRoot) {
  TTempFile file(Contents(kReal + "ffmpeg-av.avi").substr(0, 3000), ".avi");
  Open(file.Path());
  constexpr NodeId kMovi = 16, kCut = 18;
  ASSERT_EQ(form.Model()->Tree().Label(kMovi), "LIST:movi 4220 bytes");
  EXPECT_EQ(Role(0, TChunkTreeModel::kInsideRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_EQ(Role(kMovi, TChunkTreeModel::kInsideRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_EQ(Role(kCut, TChunkTreeModel::kMarkRole), static_cast<int>(TNodeMark::Fact));
  EXPECT_FALSE(Role(1, TChunkTreeModel::kInsideRole).isValid()) << "hdrl is whole";
}

// Past the notes whose texts are kept, every noted node is still marked and
// counted, the window's counts are --check's and --json's, and the Problems
// window lists each, its text made again from the file when shown.
TEST_F(ProblemFinding, EveryNodeIsMarkedAndCountedPastTheKeptNotes) {
  constexpr int kChunks = 5000;
  TTempFile file(EveryChunkDamaged(kChunks));
  Open(file.Path());
  ASSERT_EQ(form.Model()->Tree().Count(), NodeId{kChunks + 1});
  for (const NodeId node : {NodeId{1}, NodeId{2048}, NodeId{2049}, NodeId{4097}, NodeId{kChunks}})
    EXPECT_EQ(Role(node, TChunkTreeModel::kMarkRole), static_cast<int>(TNodeMark::Fact)) << node;
  EXPECT_TRUE(Role(0, Qt::AccessibleDescriptionRole).toString().contains("Problems inside: 5000 facts"));
  // --check writes the kept notes and counts the rest; --json the same.
  const std::vector<std::string> check = Lines(DumpOutput({"--check", file.Path()}));
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(check.size() - 1, 4096u);
  EXPECT_EQ(check.back(), "904 more notes were counted but not kept");
  const std::string json = DumpOutput({"--json", file.Path()});
  EXPECT_NE(json.find("\"notesNotKept\":904"), std::string::npos);
  TProblemsWindow* problems = OpenProblems();
  ASSERT_NE(problems, nullptr);
  EXPECT_EQ(problems->Problems->rowCount(), kChunks);
  EXPECT_TRUE(problems->windowTitle().startsWith("Problems: 5000 facts and 0 hints — "))
      << problems->windowTitle().toStdString();
  // The last row: its note was not kept, and is made again when asked for.
  const int last = kChunks - 1;
  EXPECT_EQ(problems->Problems->NodeOf(last), NodeId{kChunks});
  Cell(*problems, last, TProblemsModel::NoteColumn);
  form.Model()->NoteTexts().WaitForNotes(10000);
  QApplication::processEvents();
  EXPECT_EQ(Cell(*problems, last, TProblemsModel::NoteColumn), "its identifier 01 02 03 04 is not printable text");
  EXPECT_EQ(Cell(*problems, last, TProblemsModel::OffsetColumn), QString::number(12 + 8 * last));
  EXPECT_EQ(Cell(*problems, last, TProblemsModel::PathColumn), "RIFF:XXXX[0]/\\x01\\x02\\x03\\x04[4999]");
  // Next problem reaches the last one, and goes round from there.
  Navigator().Select(kChunks);
  form.TreeView1->setFocus();
  Key(Qt::Key_F8);
  EXPECT_EQ(Navigator().Selected(), NodeId{1});
  EXPECT_TRUE(Navigator().LastSaid().endsWith("Went round from the last problem to the first.")) << Said();
}

// The Problems window: its title counts, its rows follow the tree's order,
// a row selected selects its node in the tree, Copy gives rows as text,
// and the filter shows facts or hints alone.
TEST_F(ProblemFinding, TheProblemsWindowListsSelectsAndCopies) {
  // The bad sample header, and a hint on pgen: a second zone without an instrument.
  std::string bytes = BadSampleBank();
  bytes.replace(2588 + 4, 2, std::string("\x30\x00", 2));
  TTempFile bank(bytes, ".sf2");
  Open(bank.Path());
  TProblemsWindow* problems = OpenProblems();
  ASSERT_NE(problems, nullptr);
  const QString title = "Problems: 1 fact and 1 hint — " + QString::fromStdString(bank.Path());
  EXPECT_EQ(problems->windowTitle(), title);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(problems)->role(), QAccessible::Window);
  EXPECT_EQ(problems->List->accessibleName(), "Problems list");
  EXPECT_EQ(Navigator().Selected(), kNoNode) << "opening the window selects nothing";
  ASSERT_EQ(problems->Problems->rowCount(), 2);
  const std::vector<std::vector<QString>> rows = {
      {"Hint", "RIFF:sfbk[0]/LIST:pdta[0]/pgen[0]", "2588",
       "preset 0:0 (\"tiny\") zone 1 does not end in instrument: only a first zone may be global, readers ignore "
       "this one"},
      {"Fact", "RIFF:sfbk[0]/LIST:pdta[0]/shdr[0]", "2766",
       "sample 0 (\"tone\") ends at point 1200, past the 1149 sample points of smpl"}};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < TProblemsModel::ColumnCount; ++column)
      EXPECT_EQ(Cell(*problems, row, column), rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
  // Copy with no row selected: every row, one a line, with the path.
  problems->Copy->click();
  const std::string all = "RIFF:sfbk[0]/LIST:pdta[0]/pgen[0]: hint, offset 2588: " + rows[0][3].toStdString() + "\n" +
                          "RIFF:sfbk[0]/LIST:pdta[0]/shdr[0]: offset 2766: " + rows[1][3].toStdString() + "\n";
  EXPECT_EQ(Clipboard(), all);
  // The fact's row, inside the collapsed list, selects shdr and opens the list.
  form.TreeView1->collapseAll();
  ClickRow(*problems, 1);
  EXPECT_EQ(Navigator().Selected(), kShdr);
  EXPECT_TRUE(Expanded(0) && Expanded(kPdta));
  // Copy of the selected row alone, by its key.
  QTest::keyClick(problems->List, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), all.substr(all.find('\n') + 1));
  // Facts alone, then hints alone; the title keeps the file's counts.
  problems->Filter->setCurrentIndex(1);
  ASSERT_EQ(problems->Problems->rowCount(), 1);
  EXPECT_EQ(Cell(*problems, 0, TProblemsModel::KindColumn), "Fact");
  problems->Filter->setCurrentIndex(2);
  ASSERT_EQ(problems->Problems->rowCount(), 1);
  EXPECT_EQ(Cell(*problems, 0, TProblemsModel::KindColumn), "Hint");
  EXPECT_EQ(problems->windowTitle(), title);
  // Hexadecimal offsets on offer.
  problems->HexOffsets->setChecked(true);
  EXPECT_EQ(Cell(*problems, 0, TProblemsModel::OffsetColumn), "0xA1C");
  // Another file: the window follows it.
  Open(kReal + "sox-s16.wav");
  EXPECT_EQ(problems->Problems->rowCount(), 0);
  EXPECT_TRUE(problems->windowTitle().startsWith("Problems: 0 facts and 0 hints — "));
}

TEST_F(ProblemFinding, NextAndPreviousProblemGoRoundAndSaySo) {
  std::string bytes = BadSampleBank();
  bytes.replace(2588 + 4, 2, std::string("\x30\x00", 2));
  TTempFile bank(bytes, ".sf2");
  Open(bank.Path());
  constexpr NodeId kPgen = 13;
  struct TStep {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    NodeId Lands;
    QString Said;  // how what is said ends
  };
  const QString wrapForward = "Went round from the last problem to the first.";
  const QString wrapBack = "Went round from the first problem to the last.";
  const std::vector<TStep> steps = {
      {Qt::Key_F8, Qt::NoModifier, kPgen, "readers ignore this one"},
      {Qt::Key_F8, Qt::NoModifier, kShdr, "past the 1149 sample points of smpl"},
      {Qt::Key_F8, Qt::NoModifier, kPgen, wrapForward},
      {Qt::Key_F8, Qt::ShiftModifier, kShdr, wrapBack},
      {Qt::Key_F8, Qt::ShiftModifier, kPgen, "readers ignore this one"},
  };
  form.TreeView1->collapseAll();
  form.TreeView1->setCurrentIndex(IndexOf(form, 0));
  form.TreeView1->setFocus();
  for (const TStep& step : steps) {
    Key(step.Key, step.Modifiers);
    EXPECT_EQ(Navigator().Selected(), step.Lands);
    EXPECT_TRUE(Navigator().LastSaid().endsWith(step.Said)) << Navigator().LastSaid().toStdString();
    // Said in a tooltip by the selected row: the window has no status bar.
    EXPECT_EQ(QToolTip::text().toStdString(), Said());
  }
  // From the menu, as from the key.
  Choose(kPgen, &TChunkMenu::NextProblem);
  EXPECT_EQ(Navigator().Selected(), kShdr);
  Open(kReal + "sox-s16.wav");
  form.TreeView1->setFocus();
  Key(Qt::Key_F8);
  EXPECT_EQ(Said(), "The file has no problems.");
}

// Ctrl+G selects the deepest chunk that holds the offset, typed in decimal
// or after 0x, and says which part of it; ostrovane-dump --at says the same.
TEST_F(ProblemFinding, GoToOffsetLandsOnEachPartOfAChunk) {
  // fmt, a chunk of one byte and its pad byte, then three bytes in no chunk.
  const std::string bytes = Form("WAVE", Chunk("fmt ", std::string(16, '\0')) + Chunk("odd ", "x") + "abc");
  TTempFile wave(bytes, ".wav");
  Open(wave.Path());
  struct TCase {
    QString Typed;
    NodeId Lands;  // kNoNode: the selection stays
    std::string Part;
    QString Said;
  };
  const std::vector<TCase> cases = {
      {"0", 0, "header", "Offset 0 (0x0) is in the header of RIFF:WAVE 37 bytes."},
      {"8", 0, "header", "Offset 8 (0x8) is in the header of RIFF:WAVE 37 bytes."},
      {"0xc", 1, "header", "Offset 12 (0xC) is in the header of fmt  16 bytes."},
      {"0x14", 1, "data", "Offset 20 (0x14) is in the data of fmt  16 bytes."},
      {"44", 2, "data", "Offset 44 (0x2C) is in the data of odd  1 bytes."},
      {"0x2d", 2, "pad byte", "Offset 45 (0x2D) is the pad byte after the data of odd  1 bytes."},
      {"46", 0, "between chunks", "Offset 46 (0x2E) lies between the chunks of RIFF:WAVE 37 bytes, in none of them."},
      {"49", kNoNode, "", "Offset 49 (0x31) is past the end of the file, which holds 49 bytes."},
      {"zz", kNoNode, "", "Not an offset: type a file offset in decimal, or in hexadecimal after 0x."},
      {"-1", kNoNode, "", "Not an offset: type a file offset in decimal, or in hexadecimal after 0x."},
  };
  form.TreeView1->collapseAll();
  Navigator().Select(1);
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Typed.toStdString());
    const NodeId before = Navigator().Selected();
    driver.TypeNextText(row.Typed);
    form.TreeView1->setFocus();
    Key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Navigator().Selected(), row.Lands == kNoNode ? before : row.Lands);
    EXPECT_EQ(Said(), row.Said.toStdString());
    if (row.Lands == kNoNode) continue;
    const std::string at = DumpOutput({"--at", row.Typed.toStdString(), wave.Path()});
    EXPECT_NE(at.find("node: " + std::to_string(row.Lands) + "\n"), std::string::npos) << at;
    EXPECT_NE(at.find("\npart: " + row.Part + "\n"), std::string::npos) << at;
    EXPECT_NE(at.find("\npath: " + NodePathOf(row.Lands) + "\n"), std::string::npos) << at;
  }
}

// Ctrl+F finds a chunk by its identifier or any text of its label, inside
// collapsed lists too; F3 finds the next, going round and saying so.
TEST_F(ProblemFinding, FindChunkByLabelThenTheNextGoingRound) {
  Open(kReal + "ffmpeg-info.wav");  // root, fmt, LIST:INFO with IART, ICMT, INAM, data
  form.TreeView1->collapseAll();
  Navigator().Select(0);
  struct TCase {
    int Key;
    QString Typed;  // for Ctrl+F; F3 types nothing
    NodeId Lands;
    QString Said;  // empty: nothing said, the tooltip hidden
  };
  const std::vector<TCase> cases = {
      {Qt::Key_F, "inam", 5, ""},
      {Qt::Key_F3, "", 5, "Went round from the last chunk to the first to find \"inam\"."},
      {Qt::Key_F, "1600 bytes", 6, ""},
      {Qt::Key_F, "LIST:INFO", 2, "Went round from the last chunk to the first to find \"LIST:INFO\"."},
      {Qt::Key_F, "i", 3, ""},
      {Qt::Key_F3, "", 4, ""},
      {Qt::Key_F3, "", 5, ""},
      // data has no i; RIFF has.
      {Qt::Key_F3, "", 0, "Went round from the last chunk to the first to find \"i\"."},
      {Qt::Key_F, "zzzz", 0, "No chunk's label holds \"zzzz\"."},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Typed.toStdString() + " " + std::to_string(row.Lands));
    const QString before = Navigator().LastSaid();
    form.TreeView1->setFocus();
    if (row.Key == Qt::Key_F) {
      driver.TypeNextText(row.Typed);
      Key(Qt::Key_F, Qt::ControlModifier);
    } else {
      Key(Qt::Key_F3);
    }
    EXPECT_EQ(Navigator().Selected(), row.Lands);
    if (row.Said.isEmpty())
      EXPECT_EQ(Said(), before.toStdString());
    else
      EXPECT_EQ(Said(), row.Said.toStdString());
  }
  EXPECT_TRUE(form.TreeView1->isExpanded(IndexOf(form, 2)));
}

// Paths: in the details, and accepted by ostrovane-dump wherever a node's
// number is, giving the same output.
TEST_F(ProblemFinding, APathNamesTheNodeWhereverANumberDoes) {
  const std::string wave = kReal + "ffmpeg-info.wav";
  Open(wave);
  const std::string path = "RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]";
  EXPECT_EQ(NodePathOf(5), path);
  EXPECT_TRUE(DetailsOf(5).contains(QString::fromStdString("\nPath: " + path + "\n")));
  QTemporaryDir folder;
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--chunk"},
                                                  {"--chunk", "--json"},
                                                  {"--fields"},
                                                  {"--fields", "--json"},
                                                  {"--hex"},
                                                  {"--extract", "-o"}}) {
    SCOPED_TRACE(options[0]);
    auto run = [&](const std::string& node) {
      std::vector<std::string> arguments = {options[0], node};
      const std::string out =
          folder.filePath(QString::fromStdString(node == path ? "by-path" : "by-number")).toStdString();
      if (options.size() > 1) arguments.push_back(options[1] == "-o" ? "-o" : options[1]);
      if (options.size() > 1 && options[1] == "-o") arguments.push_back(out);
      arguments.push_back(wave);
      const std::string written = DumpOutput(arguments);
      return options.size() > 1 && options[1] == "-o" ? Contents(out) : written;
    };
    const std::string byNumber = run("5");
    EXPECT_FALSE(byNumber.empty());
    EXPECT_EQ(run(path), byNumber);
  }
}

// The details list every record with all its fields: every sample header
// of a bank of 520, not the first 256.
TEST_F(ProblemFinding, DetailsListEveryRecordOfABigBank) {
  if (!QFileInfo::exists(QString::fromStdString(kTimBank))) GTEST_SKIP() << kTimBank << " is not installed";
  Open(kTimBank);
  constexpr NodeId kBankShdr = 17;
  ASSERT_EQ(form.Model()->Tree().Name(kBankShdr), "shdr");
  const QString details = DetailsOf(kBankShdr);
  for (const char* line :
       {"Sample 0 start: ", "Sample 255 loop: ", "Sample 256, ", "Sample 519 end: 2882136  [offset 5969720, 4 bytes]",
        "Sample 519 type and link: 1 (mono), sample link 0  [offset 5969738, 4 bytes]"})
    EXPECT_TRUE(details.contains(line)) << line;
  const std::string fields = DumpOutput({"--fields", std::to_string(kBankShdr), kTimBank});
  EXPECT_TRUE(details.contains(QString::fromStdString(fields)));
}

// The windows of the tree's menu open whole on the screen, even beside a
// main window pushed to the screen's corner.
TEST_F(ProblemFinding, TheMenusWindowsOpenWithinTheScreen) {
  TTempFile cut(
      Form("WAVE", Chunk("fmt ", std::string(16, '\0')) + Chunk("bext", std::string(602, 'a'))).substr(0, 100));
  Open(cut.Path());
  const QRect screen = form.screen()->availableGeometry();
  form.move(screen.right() - 60, screen.bottom() - 60);
  QApplication::processEvents();
  Choose(2, &TChunkMenu::Details);
  Choose(2, &TChunkMenu::ShowAllBytes);
  OpenProblems();
  const std::vector<QWidget*> windows = {form.ChunkMenu()->DetailsWindow(), form.findChild<TBytesWindow*>(),
                                         Navigator().Problems()};
  for (QWidget* window : windows) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->windowTitle().toStdString());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "on " << screen.width() << "x" << screen.height();
    // A frame of its own for assistive technology, named by its title.
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), window->windowTitle().toStdString());
  }
}

// The bytes of a chunk the file cuts short: offsets in hexadecimal on
// offer, the last line marked where the file ends, bytes selected one by
// one and copied as the lines --hex writes of them; its text is there for
// assistive technology as it is drawn.
TEST_F(ProblemFinding, TheBytesViewMarksTheEndOffersHexAndSelectsBytes) {
  // bext's data start at 44, and the file ends 56 bytes into them.
  TTempFile cut(
      Form("WAVE", Chunk("fmt ", std::string(16, '\0')) + Chunk("bext", std::string(602, 'a'))).substr(0, 100));
  Open(cut.Path());
  Choose(2, &TChunkMenu::ShowAllBytes);
  auto* window = form.findChild<TBytesWindow*>();
  ASSERT_NE(window, nullptr);
  TBytesView& view = *window->View;
  view.viewport()->repaint();
  QStringList drawn = view.DrawnLines();
  ASSERT_EQ(drawn.size(), 7);
  EXPECT_EQ(drawn.front().trimmed().left(3), "44:");
  EXPECT_TRUE(drawn.back().endsWith(TBytesView::kEndMark)) << drawn.back().toStdString();
  for (int line = 0; line + 1 < drawn.size(); ++line) EXPECT_FALSE(drawn[line].contains(TBytesView::kEndMark));
  window->HexOffsets->setChecked(true);
  view.viewport()->repaint();
  drawn = view.DrawnLines();
  EXPECT_EQ(drawn.front().trimmed().left(5), "0x2C:") << drawn.front().toStdString();
  EXPECT_EQ(drawn.back().trimmed().left(5), "0x5C:") << drawn.back().toStdString();
  // Bytes 46 to 49: from the first byte two to the right, then three more.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Home);
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Right);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.FirstSelectedByte(), 46);
  EXPECT_EQ(view.LastSelectedByte(), 49);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  const std::vector<std::string> copied = Lines(Clipboard());
  ASSERT_FALSE(copied.empty());
  EXPECT_NE(copied[0].find("61 61 61 61"), std::string::npos) << Clipboard();
  EXPECT_EQ(copied[0].find("61 61 61 61 61"), std::string::npos) << Clipboard();
  // The text as drawn, with the selection over the selected bytes' digits.
  QAccessibleInterface* text = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->textInterface(), nullptr);
  const QString all = drawn.join('\n');
  EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), all);
  ASSERT_EQ(text->textInterface()->selectionCount(), 1);
  int start = 0, end = 0;
  text->textInterface()->selection(0, &start, &end);
  EXPECT_EQ(all.mid(start, end - start), "61 61 61 61");
}

TEST_F(ProblemFinding, TheSaveDialogStartsInTheOpenFilesFolderThenInTheLastSaveFolder) {
  // Within one run of the program: ctest runs each test in a process of its own.
  QTemporaryDir opened, saved;
  const std::string wave = opened.filePath("info.wav").toStdString();
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kReal + "ffmpeg-info.wav"), QString::fromStdString(wave)));
  Open(wave);
  driver.TypeNextName(saved.filePath("first").toStdString());
  Choose(6, &TChunkMenu::SaveData);
  EXPECT_EQ(driver.StartFolder(), QDir(opened.path()).absolutePath());
  while (SavesUnderway() > 0) QTest::qWait(5);
  driver.TypeNextName(saved.filePath("second").toStdString());
  Choose(5, &TChunkMenu::SaveData);
  EXPECT_EQ(driver.StartFolder(), QDir(saved.path()).absolutePath());
  while (SavesUnderway() > 0) QTest::qWait(5);
  EXPECT_TRUE(QFileInfo::exists(saved.filePath("second")));
}

// While the details or the bytes have the focus, the tree still shows
// which chunk they describe; once another window has it, the tree's
// selection is drawn as before.
TEST_F(ProblemFinding, TheTreeShowsItsSelectionWhileItsWindowsHaveTheFocus) {
  Open(kReal + "ffmpeg-info.wav");
  const QPalette active = QApplication::palette(form.TreeView1);
  auto shownHighlight = [&] { return form.TreeView1->palette().color(QPalette::Inactive, QPalette::Highlight); };
  EXPECT_NE(shownHighlight(), active.color(QPalette::Active, QPalette::Highlight)) << "as it always was";
  Choose(5, &TChunkMenu::Details);
  TDetailsWindow* details = form.ChunkMenu()->DetailsWindow();
  ASSERT_NE(details, nullptr);
  details->activateWindow();
  details->Text->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), details->Text);
  EXPECT_EQ(shownHighlight(), active.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(Navigator().Selected(), NodeId{5});
  Choose(6, &TChunkMenu::ShowAllBytes);
  auto* bytes = form.findChild<TBytesWindow*>();
  ASSERT_NE(bytes, nullptr);
  bytes->activateWindow();
  bytes->View->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(shownHighlight(), active.color(QPalette::Active, QPalette::Highlight));
  QWidget other;
  other.show();
  other.activateWindow();
  other.setFocus();
  QApplication::processEvents();
  EXPECT_NE(shownHighlight(), active.color(QPalette::Active, QPalette::Highlight));
}

// The delegate's look of a row, as it draws it.
class TLook : public TMarkDelegate {
 public:
  using TMarkDelegate::TMarkDelegate;
  QRect TextRect(QTreeView& tree, const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(tree.viewport());
    option.rect = tree.visualRect(index);
    option.widget = &tree;
    initStyleOption(&option, index);
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &tree);
  }
};

// Marked or not, every row of every file is one height, that of a sound
// file's rows, and a marked label starts where its siblings' labels do.
TEST_F(ProblemFinding, EveryRowIsOneHeightMarkedOrNot) {
  Open(kReal + "ffmpeg-info.wav");
  const int sound = form.TreeView1->visualRect(IndexOf(form, 0)).height();
  ASSERT_GT(sound, 0);
  TTempFile bank(BadSampleBank(), ".sf2");
  Open(bank.Path());
  Navigator().Select(kShdr);
  for (const NodeId node : {NodeId{0}, kPdta, kShdr, NodeId{17}, NodeId{1}})
    EXPECT_EQ(form.TreeView1->visualRect(IndexOf(form, node)).height(), sound) << node;
  const TLook look(nullptr);
  const int phdr = look.TextRect(*form.TreeView1, IndexOf(form, 10)).left();
  for (const NodeId sibling : {NodeId{11}, NodeId{13}, NodeId{17}, kShdr})
    EXPECT_EQ(look.TextRect(*form.TreeView1, IndexOf(form, sibling)).left(), phdr) << sibling;
}

}  // namespace
}  // namespace ostrovane::testing
