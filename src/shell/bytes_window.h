// Every byte of a chunk's data as the dump's lines, each after its file
// offset (the lines ostrovane-dump --hex writes). The view reads only the
// lines it shows, through the window's walked file, so a chunk of 1 GiB
// scrolls from end to end in the memory of one screenful.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/data_lines.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrovane {

class TChunkTreeModel;

class TBytesView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  TBytesView(TWalkedFile& file, const TDataLines& lines, QWidget* parent);

  // Selects the byte at a file offset and scrolls to its line; false where
  // no line shows it.
  bool GoToOffset(std::int64_t offset);
  // The lines that hold the selected bytes, first to last; none while
  // nothing is selected.
  std::int64_t SelectionFirst() const;
  std::int64_t SelectionLast() const;
  // The selected bytes, by their file offsets; -1 while nothing is selected.
  std::int64_t FirstSelectedByte() const;
  std::int64_t LastSelectedByte() const;
  // Selects whole lines, or the bytes from one file offset to another.
  void SelectLines(std::int64_t anchor, std::int64_t current);
  void SelectBytes(std::int64_t anchor, std::int64_t current);
  // The selected bytes as the lines --hex writes of them, each ended by a
  // line break; a selection too long for the clipboard, or a failed read,
  // says so through the problem callback and copies nothing.
  void CopySelection();
  std::int64_t FirstShownLine() const;
  const TDataLines& Data() const { return Lines; }
  // The lines drawn now, as they were read, offsets in decimal.
  const std::vector<std::string>& ShownLines() const { return FShown; }
  // The lines as drawn: offsets in hexadecimal where asked, and the end of
  // the file marked on the last line where it cuts the data short.
  QStringList DrawnLines() const;
  void SetHexOffsets(bool hex);
  bool HexOffsets() const { return Hex; }
  // The byte under a point of the view, by its file offset.
  std::int64_t ByteAt(const QPoint& point) const;

  // Told when a read fails or the file is no longer the one walked, and
  // with an empty text when all is well again.
  std::function<void(const QString&)> Problem;

  // Lines a copy takes at most: 1 MiB of data, some 5 MB of text.
  static constexpr std::int64_t kCopyLimit = (1 << 20) / 8;
  // What the last line says where the file ends inside the data.
  static const QString kEndMark;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int LineHeight() const;
  int CharWidth() const;
  int RowsShown() const;
  std::int64_t LineAt(int y) const;
  std::int64_t LineStart(std::int64_t line) const;
  std::int64_t LineEnd(std::int64_t line) const;
  // The characters before a line's first hex digit: its offset and ": ".
  int PrefixLength() const;
  QString Shown(const std::string& line) const;
  void MoveCurrent(std::int64_t byte, bool extend, bool wholeLines);
  void ScrollTo(std::int64_t line);
  void UpdateScrollBars();
  void ReadShownLines();
  void Tell(const QString& problem);
  void PaintSelection(QPainter& painter, std::int64_t line, int top, int left);

  TWalkedFile& File;
  TDataLines Lines;
  std::int64_t Anchor = -1;  // file offsets of bytes
  std::int64_t Current = -1;
  std::int64_t ShownFirst = -1;
  int ShownCount = 0;
  std::vector<std::string> FShown;
  bool Hex = false;
};

// The window: what the data are, a field to go to an offset, and the view.
class TBytesWindow : public QWidget {
  Q_OBJECT

 public:
  // Closes itself when the model shows another file: the lines come from
  // the file the model holds.
  TBytesWindow(TChunkTreeModel& model, NodeId node, QWidget* owner);

  QLabel* Range = nullptr;
  QLineEdit* GoTo = nullptr;
  QPushButton* Go = nullptr;
  QCheckBox* HexOffsets = nullptr;
  QLabel* Message = nullptr;
  TBytesView* View = nullptr;

 private:
  void GoToTyped();
  void Say(const QString& message);
};

// A file offset as typed: decimal, or hexadecimal after 0x; -1 for anything else.
std::int64_t ParseOffset(const QString& typed);

}  // namespace ostrovane
