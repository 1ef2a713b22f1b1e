/*
 * Shows a chunk's bytes in a window of their own, eight to a line, each line an offset, a hex
 * column and a character column. The view keeps its selection as two file offsets, the anchor and
 * the current byte, and works out lines and columns from them when it needs them. Keys and mouse
 * go through one move routine that sets both ends, scrolls and asks for a repaint. Painting reads
 * the lines in sight from the file, so scrolling costs no more than a screenful. Errors reach the
 * surrounding window through a callback and are shown in its message label.
 */
#include "shell/bytes_window.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "model/chunk_tree_model.h"
#include "shell/details_window.h"
#include "shell/look.h"

namespace ostrovane {

namespace {

// Used twice: as the view's inset left of the text, which painting and mouse hits must both count,
// and as the margins of the window's layout.
constexpr int kMargin = 4;
// Room above the first line, so that it does not touch the frame.
constexpr int kTop = 2;
// "offset: " and a dump line of 32 characters.
constexpr int kLineCharacters = 2 + 32;

}  // namespace

// Gives -1 for whatever is not an offset: empty text, stray characters, a negative number or one
// too large for 64 bits. "0x1F" and " 31 " both give 31.
std::int64_t ParseOffset(const QString& typed) {
  const QString text = typed.trimmed();
  const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
  bool ok = false;
  const qlonglong value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
  return ok && value >= 0 ? value : -1;
}

// Appended to the last line past its 32 dump columns, so widths worked out for the view and the
// window add its own.
const QString TBytesView::kEndMark = QStringLiteral("  \u25C2 the file ends here");

// The font is set before the scroll bars are, because their ranges are worked out from its
// metrics.
TBytesView::TBytesView(TWalkedFile& file, const TDataLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent), File(file), Lines(lines) {
  setFont(MemoFont());
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("Chunk bytes");
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

// At least 1, as is the character width, because both are used as divisors.
int TBytesView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int TBytesView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }

// Whole lines that fit; the view draws one more where a part of it shows.
int TBytesView::RowsShown() const { return std::max(1, (viewport()->height() - kTop) / LineHeight()); }

std::int64_t TBytesView::FirstShownLine() const { return verticalScrollBar()->value(); }

// A point above the first line counts as the line before it, so dragging out of the top scrolls
// upwards. It needs its own case because integer division would round a small negative distance to
// 0. With no lines the result is 0.
std::int64_t TBytesView::LineAt(int y) const {
  const std::int64_t line = FirstShownLine() + (y < kTop ? -1 : (y - kTop) / LineHeight());
  return std::clamp<std::int64_t>(line, 0, std::max<std::int64_t>(Lines.LineCount() - 1, 0));
}

std::int64_t TBytesView::LineStart(std::int64_t line) const { return Lines.FirstOffset() + line * 8; }

std::int64_t TBytesView::LineEnd(std::int64_t line) const { return std::min(LineStart(line) + 7, Lines.LastOffset()); }

// The anchor may lie after the current byte, when the selection was extended backwards; these put
// the two ends in order. An anchor below 0 means that nothing is selected, and all four then give
// -1.
std::int64_t TBytesView::FirstSelectedByte() const { return Anchor < 0 ? -1 : std::min(Anchor, Current); }
std::int64_t TBytesView::LastSelectedByte() const { return Anchor < 0 ? -1 : std::max(Anchor, Current); }
std::int64_t TBytesView::SelectionFirst() const { return Anchor < 0 ? -1 : Lines.LineOf(FirstSelectedByte()); }
std::int64_t TBytesView::SelectionLast() const { return Anchor < 0 ? -1 : Lines.LineOf(LastSelectedByte()); }

// Both ends are clamped to the data, and their order is kept, since the current end is the one
// that later moves. The view does not scroll to the selection.
void TBytesView::SelectBytes(std::int64_t anchor, std::int64_t current) {
  if (Lines.LineCount() == 0) return;
  Anchor = std::clamp(anchor, Lines.FirstOffset(), Lines.LastOffset());
  Current = std::clamp(current, Lines.FirstOffset(), Lines.LastOffset());
  viewport()->update();
}

void TBytesView::SelectLines(std::int64_t anchor, std::int64_t current) {
  const std::int64_t last = Lines.LineCount() - 1;
  if (last < 0) return;
  anchor = std::clamp<std::int64_t>(anchor, 0, last);
  current = std::clamp<std::int64_t>(current, 0, last);
  if (current >= anchor)
    SelectBytes(LineStart(anchor), LineEnd(current));
  else
    SelectBytes(LineEnd(anchor), LineStart(current));
}

// The width of the offset and the ": " after it, taken from the largest offset so that the dump
// columns line up on all lines. A last offset of 1000 gives 4 + 2 = 6; in hexadecimal, 0x3E8 gives
// 3 + 4 = 7, the "0x" included.
int TBytesView::PrefixLength() const {
  const std::int64_t last = std::max<std::int64_t>(Lines.LastOffset(), 0);
  if (!Hex) return static_cast<int>(std::to_string(last).size()) + 2;
  return static_cast<int>(QString::number(last, 16).size()) + 4;
}

// A line as read, its offset in hexadecimal where asked, right-aligned as
// the decimal one is.
QString TBytesView::Shown(const std::string& line) const {
  QString shown = QString::fromStdString(line);
  if (!Hex) return shown;
  // The first colon is the one after the offset; a later one may be a character of the dump.
  const qsizetype colon = shown.indexOf(QLatin1Char(':'));
  if (colon < 0) return shown;
  const QString offset = "0x" + QString::number(shown.left(colon).trimmed().toLongLong(), 16).toUpper();
  return offset.rightJustified(PrefixLength() - 2) + shown.mid(colon);
}

// Gives the text exactly as painted, which is also what assistive technology is given. It formats
// the lines already read, so switching the offsets to hexadecimal needs no new read.
QStringList TBytesView::DrawnLines() const {
  QStringList drawn;
  for (std::size_t row = 0; row < FShown.size(); ++row) {
    QString line = Shown(FShown[row]);
    if (Lines.CutShort() && ShownFirst + static_cast<std::int64_t>(row) == Lines.LineCount() - 1) line += kEndMark;
    drawn << line;
  }
  return drawn;
}

// The prefix changes its length with the base, so the horizontal range has to be worked out again.
void TBytesView::SetHexOffsets(bool hex) {
  Hex = hex;
  UpdateScrollBars();
  viewport()->update();
}

void TBytesView::UpdateScrollBars() {
  // At most 2^28 lines: a chunk's size is a signed 32-bit number.
  const auto lines = static_cast<int>(Lines.LineCount());
  // The vertical value is the number of the first line shown. The range stops where the last line
  // is the last whole row: 100 lines with 20 rows give 0 to 80.
  verticalScrollBar()->setRange(0, std::max(0, lines - RowsShown()));
  verticalScrollBar()->setPageStep(RowsShown());
  const int endMark = Lines.CutShort() ? fontMetrics().horizontalAdvance(kEndMark) : 0;
  const int wide = CharWidth() * (PrefixLength() + 32) + endMark + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, wide - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void TBytesView::Tell(const QString& problem) {
  if (Problem) Problem(problem);
}

// Reads again when the first line or the number of rows has changed, and otherwise keeps the lines
// from the last paint.
void TBytesView::ReadShownLines() {
  const std::int64_t first = FirstShownLine();
  const int count = RowsShown() + 1;
  if (first == ShownFirst && count == ShownCount) return;
  // Noted before the read, so that a failed one is not repeated, and its message not raised again,
  // on each repaint; scrolling or a new height tries again.
  ShownFirst = first;
  ShownCount = count;
  try {
    File.CheckUnchanged();
    FShown = Lines.Read(File, first, count);
  } catch (const std::exception& error) {
    // Lines from an earlier position must not stay under the new line numbers.
    FShown.clear();
    Tell(QString::fromUtf8(error.what()) + ".");
  }
  // Assistive technology reads the lines shown.
  QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
  QAccessible::updateAccessibility(&changed);
}

// The selected bytes of a line, in both its columns: two hex digits, and
// the character after the hex column.
void TBytesView::PaintSelection(QPainter& painter, std::int64_t line, int top, int left) {
  if (Anchor < 0) return;
  const std::int64_t from = std::max(FirstSelectedByte(), LineStart(line));
  const std::int64_t to = std::min(LastSelectedByte(), LineEnd(line));
  if (from > to) return;
  const int width = CharWidth();
  const int prefix = PrefixLength();
  // Positions within the line, 0 to 7. For a line starting at 16 and a selection of 18 to 20 they
  // are 2 and 4: the hex bar starts 6 columns after the prefix and is 8 wide, the character bar
  // starts 26 after it and is 3 wide.
  const auto first = static_cast<int>(from - LineStart(line));
  const auto last = static_cast<int>(to - LineStart(line));
  const QColor colour = palette().color(QPalette::Highlight);
  // Across the space between two selected bytes too.
  painter.fillRect(left + (prefix + 3 * first) * width, top, (3 * (last - first) + 2) * width, LineHeight(), colour);
  painter.fillRect(left + (prefix + 24 + first) * width, top, (last - first + 1) * width, LineHeight(), colour);
}

void TBytesView::paintEvent(QPaintEvent*) {
  // Comes first, because the drawn lines and their numbers are taken from what it leaves.
  ReadShownLines();
  QPainter painter(viewport());
  const int height = LineHeight();
  const int left = kMargin - horizontalScrollBar()->value();
  const int ascent = fontMetrics().ascent();
  const int width = CharWidth();
  const QStringList drawn = DrawnLines();
  for (qsizetype row = 0; row < drawn.size(); ++row) {
    const std::int64_t line = ShownFirst + row;
    const int top = kTop + static_cast<int>(row) * height;
    // Painted before the text, which would otherwise be covered by the highlight.
    PaintSelection(painter, line, top, left);
    const QString& text = drawn[row];
    const qsizetype dump = std::min<qsizetype>(text.size(), PrefixLength() + 32);
    // Characters one by one at their column, so that the selection lies
    // under its bytes whatever the font does with a character.
    for (qsizetype at = 0; at < dump; ++at) {
      // The byte a column belongs to. With a prefix of 6, column 12 is the first hex digit of byte
      // 2 and column 32 is its character. Columns of the prefix give no meaningful byte, so the
      // test below leaves them out, along with the space after each hex pair.
      const std::int64_t byte =
          LineStart(line) + (at < PrefixLength() + 24 ? (at - PrefixLength()) / 3 : at - PrefixLength() - 24);
      const bool selected = Anchor >= 0 && at >= PrefixLength() && byte >= FirstSelectedByte() &&
                            byte <= LastSelectedByte() && (at >= PrefixLength() + 24 || (at - PrefixLength()) % 3 != 2);
      painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
      painter.drawText(left + static_cast<int>(at) * width, top + ascent, text.mid(at, 1));
    }
    if (text.size() > dump) {
      // The end of the file, marked apart from the bytes.
      painter.setPen(QColor(0x80, 0x00, 0x00));
      painter.drawText(left + static_cast<int>(dump) * width, top + ascent, text.mid(dump));
    }
    // The dotted frame marks the current byte in the hex column while the view has the focus.
    if (Current >= LineStart(line) && Current <= LineEnd(line) && hasFocus()) {
      const int at = PrefixLength() + 3 * static_cast<int>(Current - LineStart(line));
      painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
      painter.drawRect(left + at * width - 1, top, 2 * width + 1, height - 1);
    }
  }
}

void TBytesView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// Repaints the whole viewport instead of shifting its pixels; the paint then reads the lines of
// the new position.
void TBytesView::scrollContentsBy(int, int) { viewport()->update(); }

void TBytesView::ScrollTo(std::int64_t line) {
  const std::int64_t first = FirstShownLine();
  const int rows = RowsShown();
  if (line < first) verticalScrollBar()->setValue(static_cast<int>(line));
  if (line >= first + rows) verticalScrollBar()->setValue(static_cast<int>(line - rows + 1));
}

// Moved by the vertical keys with Shift, a selection takes whole lines;
// by the horizontal ones and the mouse, single bytes.
void TBytesView::MoveCurrent(std::int64_t byte, bool extend, bool wholeLines) {
  if (Lines.LineCount() == 0) return;
  byte = std::clamp(byte, Lines.FirstOffset(), Lines.LastOffset());
  // A plain move selects the one byte it lands on. An extending move keeps the anchor it has;
  // without one it starts from the current byte, or from the target if there is none.
  if (!extend || Anchor < 0) Anchor = extend && Current >= 0 ? Current : byte;
  Current = byte;
  // Both ends are widened to line edges, and the anchor stays within its own line, so reversing
  // direction keeps that line selected. With data from 0 and byte 10 selected, Shift+Down gives 8
  // to 23, one Shift+Up 8 to 15, and a second one 15 back to 0.
  if (extend && wholeLines) {
    const std::int64_t anchorLine = Lines.LineOf(Anchor);
    const std::int64_t currentLine = Lines.LineOf(Current);
    if (Current >= Anchor) {
      Anchor = LineStart(anchorLine);
      Current = LineEnd(currentLine);
    } else {
      Anchor = LineEnd(anchorLine);
      Current = LineStart(currentLine);
    }
  }
  ScrollTo(Lines.LineOf(Current));
  viewport()->update();
}

bool TBytesView::GoToOffset(std::int64_t offset) {
  const std::int64_t line = Lines.LineOf(offset);
  if (line < 0) return false;
  Anchor = Current = offset;
  verticalScrollBar()->setValue(static_cast<int>(std::max<std::int64_t>(line - RowsShown() / 2, 0)));
  viewport()->update();
  return true;
}

void TBytesView::CopySelection() {
  if (Anchor < 0) return;
  // Counts the lines touched, not the bytes: bytes 7 and 8 of data from 0 make two lines. The
  // limit is tested before anything is read.
  const std::int64_t count = SelectionLast() - SelectionFirst() + 1;
  if (count > kCopyLimit) {
    Tell(QString("The selection holds %1 lines; at most %2 lines (1 MiB of data) are copied at once. "
                 "Save data as… in the tree's menu writes any number of bytes.")
             .arg(count)
             .arg(kCopyLimit));
    return;
  }
  // If the check or the read throws, the clipboard keeps what it held, since it is set once the
  // text is complete.
  try {
    File.CheckUnchanged();
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(Lines.ReadBytes(File, FirstSelectedByte(), LastSelectedByte())));
  } catch (const std::exception& error) {
    Tell(QString::fromUtf8(error.what()) + ".");
  }
}

void TBytesView::keyPressEvent(QKeyEvent* event) {
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const std::int64_t page = 8 * std::int64_t{RowsShown()};
  // With no current byte yet, the keys move from the first one. Steps past either end are clamped
  // by the move, so Up from byte 3 of the first line lands on byte 0.
  const std::int64_t at = Current < 0 ? Lines.FirstOffset() : Current;
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectBytes(Lines.FirstOffset(), Lines.LastOffset());
  } else {
    switch (event->key()) {
      case Qt::Key_Left: MoveCurrent(at - 1, extend, false); break;
      case Qt::Key_Right: MoveCurrent(at + 1, extend, false); break;
      case Qt::Key_Up: MoveCurrent(at - 8, extend, true); break;
      case Qt::Key_Down: MoveCurrent(at + 8, extend, true); break;
      case Qt::Key_PageUp: MoveCurrent(at - page, extend, true); break;
      case Qt::Key_PageDown: MoveCurrent(at + page, extend, true); break;
      case Qt::Key_Home: MoveCurrent(Lines.FirstOffset(), extend, true); break;
      case Qt::Key_End: MoveCurrent(Lines.LastOffset(), extend, true); break;
      // Returns before the event is accepted, leaving that to the base class, so that keys unknown
      // here can still reach the window.
      default: QAbstractScrollArea::keyPressEvent(event); return;
    }
  }
  event->accept();
}

// The inverse of the painted layout. Clicks left of the hex column give the line's first byte,
// those right of the characters its last, and the space after a hex pair belongs to that pair. On
// a short last line the result stops at the last byte.
std::int64_t TBytesView::ByteAt(const QPoint& point) const {
  const std::int64_t line = LineAt(point.y());
  const int column = (point.x() - kMargin + horizontalScrollBar()->value()) / CharWidth() - PrefixLength();
  // The hex column, three characters a byte, then the characters, one a byte.
  const int inLine = column < 24 ? std::clamp(column / 3, 0, 7) : std::clamp(column - 24, 0, 7);
  return std::min(LineStart(line) + inLine, LineEnd(line));
}

void TBytesView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  MoveCurrent(ByteAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier, false);
}

void TBytesView::mouseMoveEvent(QMouseEvent* event) {
  // A drag extends from the anchor the press set; beyond the top or bottom edge it reaches lines
  // out of sight, and the move scrolls to them.
  if (event->buttons() & Qt::LeftButton) MoveCurrent(ByteAt(event->position().toPoint()), true, false);
}

TBytesWindow::TBytesWindow(TChunkTreeModel& model, NodeId node, QWidget* owner) : QWidget(owner, Qt::Window) {
  // Closing the window also deletes it, so a pointer to it must not be relied on after that.
  setAttribute(Qt::WA_DeleteOnClose);
  const TFileIdentity& identity = model.WalkedFile().Origin().Identity;
  const TNodeReport located = LocateNode(model.Tree(), node, identity.Known() ? identity.Size : -1);
  setWindowTitle("Bytes: " + QString::fromStdString(located.Label));
  Range = new QLabel(QString::fromStdString(DataLine(located)), this);
  Range->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* goToLabel = new QLabel("Go to offset:", this);
  GoTo = new QLineEdit(this);
  GoTo->setAccessibleName("Go to offset");
  GoTo->setPlaceholderText("decimal, or hexadecimal after 0x");
  goToLabel->setBuddy(GoTo);
  Go = new QPushButton("Go", this);
  HexOffsets = new QCheckBox("Hexadecimal offsets", this);
  Message = new QLabel(this);
  Message->setWordWrap(true);
  Message->setAccessibleName("Message");
  Message->hide();
  View = new TBytesView(model.WalkedFile(), TDataLines(located), this);
  // The view reports read errors and refused copies here; without this callback they would be
  // dropped silently.
  View->Problem = [this](const QString& problem) { Say(problem); };
  auto* goRow = new QHBoxLayout;
  goRow->addWidget(goToLabel);
  goRow->addWidget(GoTo, 1);
  goRow->addWidget(Go);
  goRow->addWidget(HexOffsets);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(Range);
  layout->addLayout(goRow);
  layout->addWidget(Message);
  layout->addWidget(View, 1);
  connect(GoTo, &QLineEdit::returnPressed, this, &TBytesWindow::GoToTyped);
  connect(Go, &QPushButton::clicked, this, &TBytesWindow::GoToTyped);
  connect(HexOffsets, &QCheckBox::toggled, View, &TBytesView::SetHexOffsets);
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  // The view reads through the model's walked file, so the window closes before the model takes on
  // other contents.
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &QWidget::close);
  // Room for an offset of 12 columns, the ": " and the dump, 46 characters in all, plus the end
  // mark where the data is cut short.
  const int wide = View->fontMetrics().horizontalAdvance(QString(12 + kLineCharacters, '0')) +
                   (TDataLines(located).CutShort() ? View->fontMetrics().horizontalAdvance(TBytesView::kEndMark) : 0);
  resize(std::max(wide + 2 * kMargin + View->verticalScrollBar()->sizeHint().width() + 8, sizeHint().width()), 420);
  View->setFocus();
}

void TBytesWindow::Say(const QString& message) {
  Message->setText(message);
  Message->setVisible(!message.isEmpty());
}

// On a refusal the focus is not moved, so the typed text can be corrected at once. Success clears
// the old message and hands the keys to the view.
void TBytesWindow::GoToTyped() {
  const std::int64_t offset = ParseOffset(GoTo->text());
  if (offset < 0) {
    Say("Not an offset: type a file offset in decimal, or in hexadecimal after 0x.");
  } else if (View->Data().LineCount() == 0) {
    Say("There are no bytes to go to.");
  } else if (!View->GoToOffset(offset)) {
    Say(QString("Offset %1 is not among the bytes shown: they run from %2 to %3.")
            .arg(offset)
            .arg(View->Data().FirstOffset())
            .arg(View->Data().LastOffset()));
  } else {
    Say({});
    View->setFocus();
  }
}

}  // namespace ostrovane
