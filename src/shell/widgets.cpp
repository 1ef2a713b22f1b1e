#include "shell/widgets.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace ostrovane {

// Dark enough that white letters stand out from it about ten to one.
const QColor TEngravedTitle::kEdge(0x40, 0x40, 0x40);

TEngravedTitle::TEngravedTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
}

void TEngravedTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const int flags = int(alignment());
  painter.setPen(kEdge);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx != 0 || dy != 0) painter.drawText(area.translated(dx, dy), flags, text());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, flags, text());
}

TFileNameLabel::TFileNameLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The label keeps its text's width; what fits depends on the panel's.
  if (parent) parent->installEventFilter(this);
}

int TFileNameLabel::AvailableWidth() const {
  if (!parentWidget()) return width();
  return std::max(0, parentWidget()->width() - 2 * x());
}

QString TFileNameLabel::ShownText() const {
  const QFontMetrics metrics = fontMetrics();
  const int room = AvailableWidth();
  const QString name = text();
  if (metrics.horizontalAdvance(name) <= room) return name;
  // The folders give way at their end, the file's own name stays whole;
  // a file name too wide for the room gives way in its own middle.
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const QString own = name.mid(slash);
  const int ownWidth = metrics.horizontalAdvance(own);
  if (slash <= 0 || ownWidth + metrics.horizontalAdvance(QChar(0x2026)) * 4 > room)
    return metrics.elidedText(name, Qt::ElideMiddle, room);
  return metrics.elidedText(name.left(slash), Qt::ElideRight, room - ownWidth) + own;
}

bool TFileNameLabel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QLabel::event(event);
  if (text().isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
  }
  return true;
}

bool TFileNameLabel::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Resize) update();
  return false;
}

void TFileNameLabel::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), int(alignment()), shown);
}

TCaptionLabel::TCaptionLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

double TCaptionLabel::LineStep() const {
  const QFontMetricsF metrics(font());
  const qsizetype breaks = text().count(QLatin1Char('\n'));
  if (breaks == 0 || !parentWidget()) return metrics.lineSpacing();
  const double room = parentWidget()->height() - y() - metrics.ascent() - metrics.descent();
  const double closest = metrics.capHeight() + metrics.descent();
  return std::clamp(std::floor(room / double(breaks)), closest, metrics.lineSpacing());
}

QSize TCaptionLabel::sizeHint() const {
  if (!text().contains(QLatin1Char('\n'))) return QLabel::sizeHint();
  const QFontMetricsF metrics(font());
  double wide = 0;
  const QStringList lines = text().split(QLatin1Char('\n'));
  for (const QString& line : lines) wide = std::max(wide, metrics.horizontalAdvance(line));
  const double high = (lines.size() - 1) * LineStep() + metrics.ascent() + metrics.descent();
  const QMargins margins = contentsMargins();
  return {int(std::ceil(wide)) + margins.left() + margins.right(),
          int(std::ceil(high)) + margins.top() + margins.bottom()};
}

void TCaptionLabel::paintEvent(QPaintEvent* event) {
  if (!text().contains(QLatin1Char('\n'))) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF metrics(font());
  const double step = LineStep();
  const QRect area = contentsRect();
  double baseline = area.top() + metrics.ascent();
  for (const QString& line : text().split(QLatin1Char('\n'))) {
    painter.drawText(QPointF(area.left(), baseline), line);
    baseline += step;
  }
}

TChunkTreeView::TChunkTreeView(QWidget* parent) : QTreeView(parent) {
  // The column fits the labels of the rows around those in sight (Qt
  // measures some thousand of them, not all): scrolled far down a deeply
  // nested tree, the rows shown are indented past that width, and would lie
  // outside the column, where they can be neither read nor selected.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (header()->sectionResizeMode(0) == QHeaderView::ResizeToContents) resizeColumnToContents(0);
  });
}

void TChunkTreeView::keyPressEvent(QKeyEvent* event) {
  const bool menuKey =
      event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (menuKey) {
    AskMenuForCurrent();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
  static const int kArrows[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
  if (std::find(std::begin(kArrows), std::end(kArrows), event->key()) == std::end(kArrows)) return;
  const QModelIndex focused = currentIndex();
  if (focused.isValid() && selectionModel() && !selectionModel()->hasSelection())
    selectionModel()->select(focused, QItemSelectionModel::ClearAndSelect);
}

void TChunkTreeView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    AskMenuForCurrent();
    return;
  }
  const QModelIndex node = indexAt(event->pos());
  if (node.isValid() && MenuAsked) MenuAsked(node, event->globalPos(), false);
}

void TChunkTreeView::AskMenuForCurrent() {
  const QModelIndex node = currentIndex();
  if (!node.isValid() || !MenuAsked) return;
  scrollTo(node);
  // Below the label's start, where the eye already is.
  const QRect place = visualRect(node) & viewport()->rect();
  MenuAsked(node, viewport()->mapToGlobal(QPoint(place.left() + place.height(), place.bottom())), true);
}

}  // namespace ostrovane
