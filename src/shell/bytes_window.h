// Every byte of a chunk's data as the dump's lines, each after its file
// offset (the lines ostrovane-dump --hex writes). The view reads only the
// lines it shows, through the window's walked file, so a chunk of 1 GiB
// scrolls from end to end in the memory of one screenful.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/data_lines.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrovane {

class TChunkTreeModel;

class TBytesView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  TBytesView(TWalkedFile& file, const TDataLines& lines, QWidget* parent);

  // Selects the line that shows the byte at a file offset and scrolls to it;
  // false where no line shows it.
  bool GoToOffset(std::int64_t offset);
  // The selected lines, first to last; none while nothing is selected.
  std::int64_t SelectionFirst() const;
  std::int64_t SelectionLast() const;
  void SelectLines(std::int64_t anchor, std::int64_t current);
  // The selected lines as text, each ended by a line break; a selection too
  // long for the clipboard, or a failed read, says so through the problem
  // callback and copies nothing.
  void CopySelection();
  std::int64_t FirstShownLine() const;
  const TDataLines& Data() const { return Lines; }
  // The lines drawn now, as they were read.
  const std::vector<std::string>& ShownLines() const { return FShown; }

  // Told when a read fails or the file is no longer the one walked, and
  // with an empty text when all is well again.
  std::function<void(const QString&)> Problem;

  // Lines a copy takes at most: 1 MiB of data, some 5 MB of text.
  static constexpr std::int64_t kCopyLimit = (1 << 20) / 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int LineHeight() const;
  int RowsShown() const;
  std::int64_t LineAt(int y) const;
  void MoveCurrent(std::int64_t line, bool extend);
  void ScrollTo(std::int64_t line);
  void UpdateScrollBars();
  void ReadShownLines();
  void Tell(const QString& problem);

  TWalkedFile& File;
  TDataLines Lines;
  std::int64_t Anchor = -1;
  std::int64_t Current = 0;
  std::int64_t ShownFirst = -1;
  int ShownCount = 0;
  std::vector<std::string> FShown;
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
  QLabel* Message = nullptr;
  TBytesView* View = nullptr;

 private:
  void GoToTyped();
  void Say(const QString& message);
};

// A file offset as typed: decimal, or hexadecimal after 0x; -1 for anything else.
std::int64_t ParseOffset(const QString& typed);

}  // namespace ostrovane
