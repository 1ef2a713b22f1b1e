// Every byte of a chunk from the window: Save data as… writes what
// ostrovane-dump --extract writes, and Show all bytes… shows the lines
// --hex writes, reading only what it shows, on sound and damaged files.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "chunk_windows.h"
#include "chunks/walked_file.h"
#include "file_changes.h"
#include "inspect/chunk_data.h"
#include "platform/replacing_file.h"
#include "riff_builder.h"
#include "shell/bytes_window.h"
#include "shell/details_window.h"
#include "shell/save_data.h"

namespace ostrovane::testing {
namespace {

const std::string kReal = OSTROVANE_FIXTURES "/real/";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A chunk of 1 GiB of which only a few bytes are written: at its start, in
// its middle and at its end; the file takes almost no room on the disk.
class TSparseChunk {
 public:
  static constexpr std::int64_t kSize = std::int64_t{1} << 30;
  static constexpr std::int64_t kData = 20;
  TSparseChunk() : File(FormHeader("BIGS", 4 + 8 + kSize) + Header("data", kSize)) {
    const int fd = ::open(File.Path().c_str(), O_WRONLY);
    EXPECT_EQ(::ftruncate(fd, kData + kSize), 0);
    const std::pair<std::int64_t, std::string> marks[] = {
        {kData, "START"}, {kData + kSize / 2, "MIDDLE"}, {kData + kSize - 3, "END"}};
    for (const auto& [at, mark] : marks)
      EXPECT_EQ(::pwrite(fd, mark.data(), mark.size(), at), static_cast<ssize_t>(mark.size()));
    ::close(fd);
  }
  const std::string& Path() const { return File.Path(); }

 private:
  TTempFile File;
};

// Writes, on the saving thread, at a pace a test can watch.
int Slowly(std::int64_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

class SaveData : public TChunkWindows {
 protected:
  // Save data as… on the node, into the folder under the name.
  std::string Save(NodeId node, const std::string& name) {
    const std::string target = folder.filePath(QString::fromStdString(name)).toStdString();
    Begin(node, name);
    EXPECT_TRUE(WaitForSaves());
    return target;
  }
  // The same without waiting for the save to end.
  std::string Begin(NodeId node, const std::string& name) {
    const std::string target = folder.filePath(QString::fromStdString(name)).toStdString();
    driver.TypeNextName(target);
    Choose(node, &TChunkMenu::SaveData);
    return target;
  }
  // The window goes on meanwhile: its boxes are answered as they come.
  static bool WaitForSaves() {
    QElapsedTimer waited;
    waited.start();
    while (SavesUnderway() > 0 && waited.elapsed() < 60000) QTest::qWait(5);
    return SavesUnderway() == 0;
  }
  void TearDown() override {
    TReplacingFile::InjectWriteFault(nullptr);
    WaitForSaves();
  }
  QStringList Left() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
  QTemporaryDir folder;
};

TEST_F(SaveData, WritesWhatExtractWrites) {
  const std::string wave = kReal + "ffmpeg-info.wav";
  Open(wave);
  // The data chunk, and a text of odd size whose pad byte stays behind.
  for (NodeId node : {6, 5, 2, 0}) {
    const std::string saved = Save(node, "node" + std::to_string(node));
    EXPECT_EQ(Contents(saved), DumpOutput({"--extract", std::to_string(node), "--force", wave})) << node;
  }
  EXPECT_EQ(Contents(folder.filePath("node5").toStdString()), std::string("Test tone\0", 10));
  EXPECT_TRUE(driver.TakeBoxes().empty());
  EXPECT_EQ(Left().join(' ').toStdString(), "node0 node2 node5 node6");
}

// A chunk of a later form, and one whose size is ds64's, are saved as
// --extract writes them.
TEST_F(SaveData, ChunksOfLaterFormsAndSizesFromDs64) {
  TTempFile parts(Form("AVI ", List("movi", Chunk("00dc", "ab"))) + Form("AVIX", List("movi", Chunk("00dc", "cde"))),
                  ".avi");
  TTempFile wide(WideForm("RF64", "WAVE", Chunk("fmt ", std::string(16, 'a')) + Header("data", -1) + "01234", 5),
                 ".wav");
  for (const auto& [path, node, bytes] : {std::tuple{parts.Path(), NodeId{5}, std::string("cde")},
                                          std::tuple{wide.Path(), NodeId{3}, std::string("01234")},
                                          std::tuple{parts.Path(), NodeId{3}, List("movi", Chunk("00dc", "cde"))}}) {
    Open(path);
    const std::string saved = Save(node, "saved" + std::to_string(Left().size()));
    EXPECT_EQ(Contents(saved), bytes) << path << " " << node;
    EXPECT_EQ(Contents(saved), DumpOutput({"--extract", std::to_string(node), "--force", path}));
  }
  for (const TBoxSeen& box : driver.TakeBoxes())
    ADD_FAILURE() << box.Caption.toStdString() << ": " << box.Text.toStdString();
}

TEST_F(SaveData, AChunkPastTheEndSavesWhatIsThereAndSaysWhatIsMissing) {
  TTempFile cut(FormHeader("WAVE", 4 + 8 + 100) + Header("data", 100) + std::string(21, 'x'));
  Open(cut.Path());
  const std::string saved = Save(1, "cut");
  EXPECT_EQ(Contents(saved), std::string(21, 'x'));
  // The chunk side could not dump the chunk as it was selected; the save could.
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "Read beyond end of file.");
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical) << "the error box, as it always was";
  EXPECT_EQ(boxes[1].Text.toStdString(),
            "The file ends inside this chunk's data: the 21 bytes it holds were saved, and the last 79 bytes are "
            "missing.");
  EXPECT_EQ(boxes[1].Icon, QMessageBox::Warning);
}

// A file changed while its bytes were copied: the copy is not the file's,
// and nothing is saved under the name.
TEST_F(SaveData, AChangeDuringTheCopyLeavesNothing) {
  TTempFile file(Form("WAVE", Chunk("data", std::string(std::size_t{3} << 20, 'd'))));
  Open(file.Path());
  ReadHookForTests = [&file](TReadMoment moment) {
    if (moment == TReadMoment::Copied) RewriteKeepingTime(file.Path());
  };
  const std::string target = Save(1, "copy.raw");
  ReadHookForTests = nullptr;
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text.toStdString(),
            "The file or its attributes changed since it was opened: open it again to see it as it is. Nothing was "
            "saved.");
  EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
}

TEST_F(SaveData, ACancelledSaveLeavesNothingBehind) {
  TSparseChunk big;
  Open(big.Path());
  // An older file of that name stays as it was.
  const std::string target = folder.filePath("big.raw").toStdString();
  std::ofstream(target) << "older";
  driver.CancelProgress(true);
  // Slow enough for the progress to show, whatever the disk.
  TReplacingFile::InjectWriteFault(Slowly);
  Save(1, "big.raw");
  driver.CancelProgress(false);
  EXPECT_EQ(driver.ProgressDialogsCancelled(), 1);
  EXPECT_EQ(Contents(target), "older");
  EXPECT_EQ(Left().join(' ').toStdString(), "big.raw") << "no temporary file is left";
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the dialog's question whether to replace the older file";
}

TEST_F(SaveData, NeverOverTheOpenFileNorFromAChangedOne) {
  TTempFile wave(Form("WAVE", Chunk("data", "abcd")));
  const std::string bytes = Contents(wave.Path());
  Open(wave.Path());
  driver.TypeNextName(wave.Path());
  const int dialogs = driver.FileDialogsSeen();
  Choose(1, &TChunkMenu::SaveData);
  // Refused as the name is confirmed, before any question whether to
  // replace it, with a warning; then the dialog is there again for another.
  std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text.toStdString(),
            "This is the open file: its chunks are not saved over it. Choose another name.");
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(driver.FileDialogsSeen(), dialogs + 2);
  EXPECT_EQ(Contents(wave.Path()), bytes);
  // Through another name for the same file.
  const std::string link = folder.filePath("link.wav").toStdString();
  ASSERT_EQ(::symlink(wave.Path().c_str(), link.c_str()), 0);
  driver.TypeNextName(link);
  Choose(1, &TChunkMenu::SaveData);
  boxes = driver.TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().Text.toStdString(),
            "This is the open file: its chunks are not saved over it. Choose another name.");
  EXPECT_EQ(Contents(wave.Path()), bytes);

  wave.Write(Form("WAVE", Chunk("data", "abcdef")));
  Save(1, "changed");
  boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text.toStdString(),
            "The file has changed since it was opened: open it again to see it as it is. Nothing was saved.");
  EXPECT_EQ(Left().join(' ').toStdString(), "link.wav");
}

// Released by the test once the window was seen to go on; the saving thread
// waits at its first write until then, at most a while.
std::atomic<bool> GWindowWentOn{false};
int UntilTheWindowWentOn(std::int64_t written) {
  for (int waited = 0; written == 0 && !GWindowWentOn && waited < 20000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

// Counts the paint events of what it watches.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

TEST_F(SaveData, TheWindowRepaintsAndTicksWhileABigSaveRuns) {
  TSparseChunk big;
  Open(big.Path());
  GWindowWentOn = false;
  TReplacingFile::InjectWriteFault(UntilTheWindowWentOn);
  const std::string target = Begin(1, "big.raw");
  ASSERT_EQ(SavesUnderway(), 1);
  bool ticked = false;
  QTimer::singleShot(10, [&] { ticked = true; });
  TPaintCounter painted;
  form.TreeView1->viewport()->installEventFilter(&painted);
  form.TreeView1->viewport()->update();
  QElapsedTimer waited;
  waited.start();
  while (!(ticked && painted.Paints > 0) && waited.elapsed() < 10000) QTest::qWait(1);
  EXPECT_TRUE(ticked);
  EXPECT_GT(painted.Paints, 0);
  EXPECT_EQ(SavesUnderway(), 1) << "the save is still going";
  GWindowWentOn = true;
  ASSERT_TRUE(WaitForSaves());
  EXPECT_TRUE(driver.TakeBoxes().empty());
  ASSERT_EQ(QFileInfo(QString::fromStdString(target)).size(), TSparseChunk::kSize);
  std::ifstream saved(target, std::ios::binary);
  const std::pair<std::int64_t, std::string> marks[] = {
      {0, "START"}, {TSparseChunk::kSize / 2, "MIDDLE"}, {TSparseChunk::kSize - 3, "END"}};
  for (const auto& [at, mark] : marks) {
    std::string read(mark.size(), '?');
    saved.seekg(at);
    saved.read(read.data(), static_cast<std::streamsize>(read.size()));
    EXPECT_EQ(read, mark);
  }
  EXPECT_EQ(Left().join(' ').toStdString(), "big.raw");
}

// Three blocks and a bit of bytes that differ from block to block.
std::string PatternedData() {
  std::string bytes(3 * kStreamBlock + 5, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7 + at / kStreamBlock);
  return bytes;
}

// Where the test changes the file being saved, from the saving thread.
std::string GSavedFrom;
int FullDisk(std::int64_t written) { return written > 0 ? ENOSPC : 0; }
int RemovedMidway(std::int64_t written) {
  if (written > 0) std::remove(GSavedFrom.c_str());
  return 0;
}
int RewrittenMidway(std::int64_t written) {
  if (written > 0 && written <= static_cast<std::int64_t>(kStreamBlock)) {
    std::fstream file(GSavedFrom, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(30);
    file << "changed";
  }
  return 0;
}

TEST_F(SaveData, AFullDiskOrAChangeMidwayLeavesTheOlderFileAndSaysWhy) {
  const std::string target = folder.filePath("out.raw").toStdString();
  const struct {
    const char* Name;
    TReplacingFile::TWriteFault Fault;
    std::string Said;
  } cases[] = {
      {"full disk", FullDisk, "The data could not be saved as " + target + ": No space left on device."},
      {"removed", RemovedMidway,
       "The file is no longer there: it was removed or renamed after it was opened. Nothing was saved."},
      {"rewritten", RewrittenMidway,
       "The file has changed since it was opened: open it again to see it as it is. Nothing was saved."},
  };
  for (const auto& c : cases) {
    TTempFile wave(Form("WAVE", Chunk("data", PatternedData())));
    GSavedFrom = wave.Path();
    Open(wave.Path());
    std::ofstream(target) << "older";
    TReplacingFile::InjectWriteFault(c.Fault);
    Save(1, "out.raw");
    TReplacingFile::InjectWriteFault(nullptr);
    const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
    ASSERT_FALSE(boxes.empty()) << c.Name;
    EXPECT_EQ(boxes.back().Text.toStdString(), c.Said) << c.Name;
    // A save that failed on its way is an error, with its icon.
    EXPECT_EQ(boxes.back().Icon, QMessageBox::Critical) << c.Name;
    EXPECT_EQ(Contents(target), "older") << c.Name;
    EXPECT_EQ(Left().join(' ').toStdString(), "out.raw") << c.Name;
  }
}

TEST_F(SaveData, AnotherFileOrClosingTheWindowCancelsTheSave) {
  TSparseChunk big;
  TTempFile other(Form("WAVE", Chunk("data", "abcd")));
  const std::function<void()> ends[] = {[&] { Open(other.Path()); }, [&] { form.close(); }};
  for (const auto& end : ends) {
    form.show();
    Open(big.Path());
    TReplacingFile::InjectWriteFault(Slowly);
    Begin(1, "big.raw");
    QTest::qWait(20);
    end();
    EXPECT_TRUE(WaitForSaves());
    EXPECT_TRUE(Left().isEmpty()) << Left().join(' ').toStdString();
    EXPECT_TRUE(driver.TakeBoxes().empty()) << "nobody is left to be told";
  }
}

// The bytes window reads its lines at any offset while a save copies the
// same chunk: each reads through a file of its own. Each write of the save
// waits for a few of the window's reads, however slow the build makes them.
std::atomic<int> GWindowReads{0};
constexpr int kReadsAWrite = 4;

int AfterAFewReads(std::int64_t) {
  const int from = GWindowReads.load();
  for (int waited = 0; GWindowReads.load() < from + kReadsAWrite && waited < 500; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

TEST_F(SaveData, TheBytesStayExactWhileTheBytesWindowReadsAnywhere) {
  const std::string data = PatternedData();
  TTempFile wave(Form("WAVE", Chunk("data", data)));
  Open(wave.Path());
  Choose(1, &TChunkMenu::ShowAllBytes);
  auto* window = form.findChild<TBytesWindow*>();
  ASSERT_NE(window, nullptr);
  TReplacingFile::InjectWriteFault(AfterAFewReads);
  const std::string target = Begin(1, "copy.raw");
  std::mt19937 random(26);
  std::uniform_int_distribution<std::int64_t> anywhere(20, 20 + static_cast<std::int64_t>(data.size()) - 1);
  int reads = 0;
  for (; SavesUnderway() > 0; ++reads) {
    EXPECT_TRUE(window->View->GoToOffset(anywhere(random)));
    window->View->viewport()->repaint();
    form.Model()->data(IndexOf(form, 1), Qt::ToolTipRole);
    QApplication::processEvents();
    ++GWindowReads;
  }
  EXPECT_GT(reads, 10);
  EXPECT_TRUE(Contents(target) == data) << "the saved bytes differ";
  EXPECT_TRUE(driver.TakeBoxes().empty());
}

class ShowAllBytes : public TChunkWindows {
 protected:
  TBytesWindow* Show(NodeId node) {
    Choose(node, &TChunkMenu::ShowAllBytes);
    auto* window = form.findChild<TBytesWindow*>();
    if (window) Drawn(*window);
    return window;
  }
  static void Drawn(TBytesWindow& window) {
    QApplication::processEvents();
    window.View->viewport()->repaint();
  }
  static std::vector<std::string> Shown(const TBytesWindow& window) { return window.View->ShownLines(); }
  // What --hex writes of that part of the data, aligned as the whole data
  // aligns it: to the widest offset, that of the last line.
  static std::vector<std::string> HexLines(const std::string& path, NodeId node, std::int64_t offset,
                                           std::int64_t length, int width) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(DumpOutput({"--hex", std::to_string(node), "--offset", std::to_string(offset),
                                                     "--length", std::to_string(length), path}))) {
      const std::string text = line.substr(line.find_first_not_of(' '));
      lines.push_back(std::string(static_cast<std::size_t>(width) - text.find(':'), ' ') + text);
    }
    return lines;
  }
  static void Type(TBytesWindow& window, const QString& offset) {
    window.GoTo->setText(offset);
    QTest::keyClick(window.GoTo, Qt::Key_Return);
    Drawn(window);
  }
};

TEST_F(ShowAllBytes, AreTheLinesHexWrites) {
  const std::string wave = kReal + "ffmpeg-info.wav";
  Open(wave);
  TBytesWindow* window = Show(6);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Range->text().toStdString(), "Data: offset 118 to 1717 (1600 bytes)");
  EXPECT_EQ(window->View->accessibleName(), "Chunk bytes");
  EXPECT_EQ(window->GoTo->accessibleName(), "Go to offset");
  const std::vector<std::string> hex = Lines(DumpOutput({"--hex", "6", wave}));
  ASSERT_EQ(hex.size(), 200u);
  const std::vector<std::string>& shown = window->View->ShownLines();
  ASSERT_GT(shown.size(), 10u);
  EXPECT_EQ(shown, std::vector<std::string>(hex.begin(), hex.begin() + static_cast<std::ptrdiff_t>(shown.size())));
  // The last line, and a selection of three copied as the lines they are.
  QTest::keyClick(window->View, Qt::Key_End);
  Drawn(*window);
  EXPECT_EQ(window->View->ShownLines().back(), hex.back());
  QTest::keyClick(window->View, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(window->View, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(window->View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), hex[197] + "\n" + hex[198] + "\n" + hex[199] + "\n");
  // Escape closes it, and it is gone.
  QTest::keyClick(window->View, Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form.findChild<TBytesWindow*>(), nullptr);
}

// A data chunk whose size ds64 gives past 4 GiB, in a sparse RF64 file:
// its range and its last lines are --hex's.
TEST_F(ShowAllBytes, ReachTheEndOfADataChunkSizedByDs64) {
  const std::int64_t size = std::int64_t{5} << 30;
  TTempFile wide(WideForm("RF64", "WAVE", Chunk("fmt ", std::string(16, 'a')) + Header("data", -1), size), ".wav");
  ASSERT_EQ(::truncate(wide.Path().c_str(), 80 + size), 0);
  Open(wide.Path());
  TBytesWindow* window = Show(3);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Range->text().toStdString(), "Data: offset 80 to 5368709199 (5368709120 bytes)");
  QTest::keyClick(window->View, Qt::Key_End);
  Drawn(*window);
  const std::vector<std::string> last =
      Lines(DumpOutput({"--hex", "3", "--offset", std::to_string(size - 8), wide.Path()}));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(window->View->ShownLines().back(), last.back());
}

TEST_F(ShowAllBytes, ReachTheStartTheMiddleAndTheEndOfABigChunk) {
  TSparseChunk big;
  Open(big.Path());
  TBytesWindow* window = Show(1);
  ASSERT_NE(window, nullptr);
  const std::int64_t start = TSparseChunk::kData, size = TSparseChunk::kSize;
  const int width = static_cast<int>(std::to_string(start + size - 8).size());
  const auto count = static_cast<std::int64_t>(window->View->ShownLines().size());
  ASSERT_GT(count, 10);
  EXPECT_EQ(Shown(*window), HexLines(big.Path(), 1, 0, count * 8, width));
  EXPECT_TRUE(Shown(*window)[0].ends_with(" START..."));
  // The middle, by its offset in hexadecimal: the line that holds it is selected.
  const std::int64_t middle = start + size / 2;
  Type(*window, "0x" + QString::number(middle, 16));
  EXPECT_FALSE(window->Message->isVisible());
  const std::int64_t first = window->View->FirstShownLine();
  EXPECT_EQ(window->View->SelectionFirst(), (middle - start) / 8);
  EXPECT_EQ(Shown(*window), HexLines(big.Path(), 1, first * 8, count * 8, width));
  const std::vector<std::string> around = Shown(*window);
  const std::string offset = std::to_string(middle);
  const std::string line = std::string(width - offset.size(), ' ') + offset + ": 4D 49 44 44 4C 45 00 00 MIDDLE..";
  EXPECT_NE(std::find(around.begin(), around.end(), line), around.end());
  // The end, by the key: the last line ends with the chunk.
  QTest::keyClick(window->View, Qt::Key_End);
  Drawn(*window);
  const std::vector<std::string> end = Shown(*window);
  const auto endBytes = static_cast<std::int64_t>(end.size()) * 8;
  EXPECT_EQ(end, HexLines(big.Path(), 1, size - endBytes, endBytes, width));
  EXPECT_TRUE(end.back().ends_with(".....END"));
  EXPECT_EQ(window->View->verticalScrollBar()->value(), window->View->verticalScrollBar()->maximum());
  // What is not an offset of the data says so and moves nothing.
  const std::int64_t last = window->View->FirstShownLine();
  for (const QString& typed : {QString("12"), QString("0x"), QString("twelve"), QString::number(start + size)}) {
    Type(*window, typed);
    EXPECT_TRUE(window->Message->isVisible()) << typed.toStdString();
    EXPECT_EQ(window->View->FirstShownLine(), last);
    EXPECT_EQ(window->View->SelectionFirst(), size / 8 - 1);
  }
  // A copy of more than the limit says so instead of filling the clipboard.
  QApplication::clipboard()->clear();
  QTest::keyClick(window->View, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window->View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(Clipboard().empty());
  EXPECT_TRUE(window->Message->text().startsWith("The selection holds 134217728 lines"));
  EXPECT_TRUE(driver.TakeBoxes().empty());
}

TEST_F(ShowAllBytes, DamagedChunksAndAFileThatWentAway) {
  TTempFile cut(FormHeader("WAVE", 4 + 8 + 100) + Header("data", 100) + std::string(21, 'x'));
  Open(cut.Path());
  TBytesWindow* window = Show(1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Range->text().toStdString(),
            "Data: offset 20 to 119 (100 bytes), of which the file holds 21 bytes");
  EXPECT_EQ(Shown(*window),
            (std::vector<std::string>{" 20: 78 78 78 78 78 78 78 78 xxxxxxxx", " 28: 78 78 78 78 78 78 78 78 xxxxxxxx",
                                      " 36: 78 78 78 78 78          xxxxx"}));
  // Another file closes the windows of the last one.
  auto gone = std::make_unique<TTempFile>(Form("WAVE", Chunk("none", "") + Chunk("data", std::string(40, 'y'))));
  Open(gone->Path());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form.findChild<TBytesWindow*>(), nullptr);
  // A chunk of no data offers no window of its bytes.
  MenuOn(1).Menu->hide();
  EXPECT_FALSE(form.ChunkMenu()->ShowAllBytes->isEnabled());
  gone.reset();
  window = Show(2);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Shown(*window).empty());
  EXPECT_EQ(window->Message->text().toStdString(),
            "The file is no longer there: it was removed or renamed after it was opened.");
  // Only the chunk side, as the cut chunk and then the removed file were selected.
  std::vector<std::string> boxes;
  for (const TBoxSeen& box : driver.TakeBoxes()) boxes.push_back(box.Text.toStdString());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Read beyond end of file.", "File not found."}));
}

// Files made to break viewers: every node of them has its details and
// every byte of it shown, from its first line to its last, with no box but
// the chunk side's and nothing left behind.
TEST_F(ShowAllBytes, EveryNodeOfAHostileFileHasItsDetailsAndItsBytes) {
  TTempFile forged(
      Form("TEST", List("OUTR", Header("LIST", INT_MIN) + "TYPE" + Header("big ", INT_MAX)) + Header("neg ", -1)));
  TTempFile cut(FormHeader("WAVE", 1000) + Chunk("fmt ", "abcd") + "LI");
  TTempFile escapes(Form("\x1B]0;", Chunk("\x1B[2J", "\x1B[31m\x9B\x07") + List("\r\n\t\x7F", Chunk("\x9B"
                                                                                                    "31m",
                                                                                                    "x"))));
  TTempFile empty(Form("WAVE", ""));
  for (const std::string& path : {forged.Path(), cut.Path(), escapes.Path(), empty.Path()}) {
    SCOPED_TRACE(path);
    Open(path);
    for (NodeId node = 0; node < form.Model()->Tree().Count(); ++node) {
      SCOPED_TRACE(node);
      Choose(node, &TChunkMenu::Details);
      const QString details = form.ChunkMenu()->DetailsWindow()->Text->toPlainText();
      EXPECT_TRUE(details.startsWith("File: "));
      EXPECT_TRUE(details.contains("\n\n" + QString::fromStdString(form.Model()->Tree().Label(node)) + "\n"));
      for (const QChar letter : details)
        EXPECT_TRUE(letter == QChar(0x0A) || letter.isPrint()) << int(letter.unicode());
      if (!form.ChunkMenu()->ShowAllBytes->isEnabled()) continue;
      TBytesWindow* window = Show(node);
      ASSERT_NE(window, nullptr);
      QTest::keyClick(window->View, Qt::Key_End);
      Drawn(*window);
      for (const std::string& line : Shown(*window))
        for (const QChar letter : QString::fromStdString(line)) EXPECT_TRUE(letter.isPrint()) << line;
      window->close();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const TBoxSeen& box : driver.TakeBoxes()) EXPECT_EQ(box.Text.toStdString(), "Read beyond end of file.");
  }
}

// Save repaired copy…: only on the root of a recording whose sizes were never
// written; its changes are shown first, then the copy is written and the
// open file stays as it was.
TEST_F(SaveData, ARepairedCopyOfAnUnfinishedRecording) {
  const std::string format("\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0", 16);
  std::string sound(800, '\0');
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<char>(0x80 + i % 61);
  const std::string unfinished = FormHeader("WAVE", 0) + Chunk("fmt ", format) + Header("data", 0) + sound;
  TTempFile recording(unfinished);
  Open(kReal + "sox-s16.wav");
  EXPECT_FALSE(MenuOn(0).SaveRepaired->isVisible()) << "a sound file has nothing to repair";
  form.ChunkMenu()->Menu->hide();
  Open(recording.Path());
  EXPECT_TRUE(MenuOn(0).SaveRepaired->isVisible());
  form.ChunkMenu()->Menu->hide();
  const std::string target = folder.filePath("repaired.wav").toStdString();
  driver.TypeNextName(target);
  Choose(0, &TChunkMenu::SaveRepaired);
  ASSERT_TRUE(WaitForSaves());
  EXPECT_EQ(Contents(target), Form("WAVE", Chunk("fmt ", format) + Chunk("data", sound)));
  EXPECT_EQ(Contents(recording.Path()), unfinished);
  const std::vector<TBoxSeen> boxes = driver.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the changes, and no box after them";
  EXPECT_EQ(boxes[0].Caption, "Save repaired copy");
  EXPECT_TRUE(boxes[0].Text.startsWith("offset 4: form size 0 -> 836: the form holds the whole file\n"))
      << boxes[0].Text.toStdString();
}

}  // namespace
}  // namespace ostrovane::testing
