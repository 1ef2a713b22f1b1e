#include "shell/bytes_window.h"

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

constexpr int kMargin = 4;
// Room above the first line, so that it does not touch the frame.
constexpr int kTop = 2;
// "offset: " and a dump line of 32 characters.
constexpr int kLineCharacters = 2 + 32;

}  // namespace

std::int64_t ParseOffset(const QString& typed) {
  const QString text = typed.trimmed();
  const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
  bool ok = false;
  const qlonglong value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
  return ok && value >= 0 ? value : -1;
}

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

int TBytesView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

// Whole lines that fit; the view draws one more where a part of it shows.
int TBytesView::RowsShown() const { return std::max(1, (viewport()->height() - kTop) / LineHeight()); }

std::int64_t TBytesView::FirstShownLine() const { return verticalScrollBar()->value(); }

std::int64_t TBytesView::LineAt(int y) const {
  const std::int64_t line = FirstShownLine() + (y < kTop ? -1 : (y - kTop) / LineHeight());
  return std::clamp<std::int64_t>(line, 0, std::max<std::int64_t>(Lines.LineCount() - 1, 0));
}

std::int64_t TBytesView::SelectionFirst() const { return Anchor < 0 ? -1 : std::min(Anchor, Current); }
std::int64_t TBytesView::SelectionLast() const { return Anchor < 0 ? -1 : std::max(Anchor, Current); }

void TBytesView::SelectLines(std::int64_t anchor, std::int64_t current) {
  const std::int64_t last = Lines.LineCount() - 1;
  if (last < 0) return;
  Anchor = std::clamp<std::int64_t>(anchor, 0, last);
  Current = std::clamp<std::int64_t>(current, 0, last);
  viewport()->update();
}

void TBytesView::UpdateScrollBars() {
  // At most 2^28 lines: a chunk's size is a signed 32-bit number.
  const auto lines = static_cast<int>(Lines.LineCount());
  verticalScrollBar()->setRange(0, std::max(0, lines - RowsShown()));
  verticalScrollBar()->setPageStep(RowsShown());
  const int digits = static_cast<int>(std::to_string(std::max<std::int64_t>(Lines.LastOffset(), 0)).size());
  const int wide = fontMetrics().horizontalAdvance(QString(digits + kLineCharacters, '0')) + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, wide - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void TBytesView::Tell(const QString& problem) {
  if (Problem) Problem(problem);
}

void TBytesView::ReadShownLines() {
  const std::int64_t first = FirstShownLine();
  const int count = RowsShown() + 1;
  if (first == ShownFirst && count == ShownCount) return;
  ShownFirst = first;
  ShownCount = count;
  try {
    File.CheckUnchanged();
    FShown = Lines.Read(File, first, count);
  } catch (const std::exception& error) {
    FShown.clear();
    Tell(QString::fromUtf8(error.what()) + ".");
  }
}

void TBytesView::paintEvent(QPaintEvent*) {
  ReadShownLines();
  QPainter painter(viewport());
  const int height = LineHeight();
  const int left = kMargin - horizontalScrollBar()->value();
  const int ascent = fontMetrics().ascent();
  for (std::size_t row = 0; row < FShown.size(); ++row) {
    const std::int64_t line = ShownFirst + static_cast<std::int64_t>(row);
    const QRect place(0, kTop + static_cast<int>(row) * height, viewport()->width(), height);
    const bool selected = Anchor >= 0 && line >= SelectionFirst() && line <= SelectionLast();
    if (selected) painter.fillRect(place, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(left, place.top() + ascent, QString::fromStdString(FShown[row]));
    if (line == Current && hasFocus()) {
      painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
      painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
  }
}

void TBytesView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TBytesView::scrollContentsBy(int, int) { viewport()->update(); }

void TBytesView::ScrollTo(std::int64_t line) {
  const std::int64_t first = FirstShownLine();
  const int rows = RowsShown();
  if (line < first) verticalScrollBar()->setValue(static_cast<int>(line));
  if (line >= first + rows) verticalScrollBar()->setValue(static_cast<int>(line - rows + 1));
}

void TBytesView::MoveCurrent(std::int64_t line, bool extend) {
  const std::int64_t last = Lines.LineCount() - 1;
  if (last < 0) return;
  line = std::clamp<std::int64_t>(line, 0, last);
  if (!extend || Anchor < 0) Anchor = extend ? Current : line;
  Current = line;
  ScrollTo(line);
  viewport()->update();
}

bool TBytesView::GoToOffset(std::int64_t offset) {
  const std::int64_t line = Lines.LineOf(offset);
  if (line < 0) return false;
  Anchor = Current = line;
  verticalScrollBar()->setValue(static_cast<int>(std::max<std::int64_t>(line - RowsShown() / 2, 0)));
  viewport()->update();
  return true;
}

void TBytesView::CopySelection() {
  if (Anchor < 0) return;
  const std::int64_t count = SelectionLast() - SelectionFirst() + 1;
  if (count > kCopyLimit) {
    Tell(QString("The selection holds %1 lines; at most %2 lines (1 MiB of data) are copied at once. "
                 "Save data as… in the tree's menu writes any number of bytes.")
             .arg(count)
             .arg(kCopyLimit));
    return;
  }
  try {
    File.CheckUnchanged();
    QString text;
    for (const std::string& line : Lines.Read(File, SelectionFirst(), count))
      text += QString::fromStdString(line) + '\n';
    QGuiApplication::clipboard()->setText(text);
  } catch (const std::exception& error) {
    Tell(QString::fromUtf8(error.what()) + ".");
  }
}

void TBytesView::keyPressEvent(QKeyEvent* event) {
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const int rows = RowsShown();
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectLines(0, Lines.LineCount() - 1);
  } else {
    switch (event->key()) {
      case Qt::Key_Up: MoveCurrent(Current - 1, extend); break;
      case Qt::Key_Down: MoveCurrent(Current + 1, extend); break;
      case Qt::Key_PageUp: MoveCurrent(Current - rows, extend); break;
      case Qt::Key_PageDown: MoveCurrent(Current + rows, extend); break;
      case Qt::Key_Home: MoveCurrent(0, extend); break;
      case Qt::Key_End: MoveCurrent(Lines.LineCount() - 1, extend); break;
      default: QAbstractScrollArea::keyPressEvent(event); return;
    }
  }
  event->accept();
}

void TBytesView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  MoveCurrent(LineAt(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void TBytesView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) MoveCurrent(LineAt(event->position().toPoint().y()), true);
}

TBytesWindow::TBytesWindow(TChunkTreeModel& model, NodeId node, QWidget* owner) : QWidget(owner, Qt::Window) {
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
  Message = new QLabel(this);
  Message->setWordWrap(true);
  Message->setAccessibleName("Message");
  Message->hide();
  View = new TBytesView(model.WalkedFile(), TDataLines(located), this);
  View->Problem = [this](const QString& problem) { Say(problem); };
  auto* goRow = new QHBoxLayout;
  goRow->addWidget(goToLabel);
  goRow->addWidget(GoTo, 1);
  goRow->addWidget(Go);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(Range);
  layout->addLayout(goRow);
  layout->addWidget(Message);
  layout->addWidget(View, 1);
  connect(GoTo, &QLineEdit::returnPressed, this, &TBytesWindow::GoToTyped);
  connect(Go, &QPushButton::clicked, this, &TBytesWindow::GoToTyped);
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &QWidget::close);
  const int wide = View->fontMetrics().horizontalAdvance(QString(12 + kLineCharacters, '0'));
  resize(wide + 2 * kMargin + View->verticalScrollBar()->sizeHint().width() + 8, 420);
  View->setFocus();
}

void TBytesWindow::Say(const QString& message) {
  Message->setText(message);
  Message->setVisible(!message.isEmpty());
}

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
