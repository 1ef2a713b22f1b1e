#include "shell/chunk_marks.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "model/chunk_tree_model.h"

namespace ostrovane {

namespace {

constexpr int kInsideGap = 4;

QIcon IconOfMark(const QVariant& mark, const QIcon& warning, const QIcon& information) {
  if (!mark.isValid()) return {};
  return static_cast<TNodeMark>(mark.toInt()) == TNodeMark::Fact ? warning : information;
}

}  // namespace

// The application's style is the platform's (or the user's -style); the
// tree draws its lines in a style of its own, whose icons would not match
// the desktop's.
TMarkDelegate::TMarkDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      FWarning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
      FInformation(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)) {}

QIcon TMarkDelegate::IconFor(const QModelIndex& index) const {
  return IconOfMark(index.data(TChunkTreeModel::kMarkRole), FWarning, FInformation);
}

QIcon TMarkDelegate::InsideIconFor(const QModelIndex& index) const {
  return IconOfMark(index.data(TChunkTreeModel::kInsideRole), FWarning, FInformation);
}

bool TMarkDelegate::FileHasMarks(const QModelIndex& index) {
  const auto* model = qobject_cast<const TChunkTreeModel*>(index.model());
  if (!model || model->Tree().Empty()) return false;
  return !model->Tree().Notes().Empty() || model->Tree().Notes().Stopped();
}

// An icon as high as the text: a marked row is no taller than the others.
int TMarkDelegate::MarkSide(const QStyleOptionViewItem& option) { return option.fontMetrics.ascent(); }

void TMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (!FileHasMarks(index)) return;
  const int side = MarkSide(*option);
  // A row without a mark keeps the room of one, empty.
  QIcon icon = IconFor(index);
  if (icon.isNull()) {
    QPixmap blank(side, side);
    blank.fill(Qt::transparent);
    icon = QIcon(blank);
  }
  option->icon = icon;
  option->features |= QStyleOptionViewItem::HasDecoration;
  option->decorationSize = QSize(side, side);
}

QRect TMarkDelegate::InsideMarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (InsideIconFor(index).isNull()) return {};
  QStyleOptionViewItem shown = option;
  initStyleOption(&shown, index);
  const QWidget* widget = shown.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
  const int textWidth = shown.fontMetrics.horizontalAdvance(shown.text);
  const int side = MarkSide(shown);
  const int left = text.left() + textWidth + kInsideGap + 2;
  return {left, text.center().y() - side / 2 + 1, side, side};
}

void TMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QRect inside = InsideMarkRect(option, index);
  if (!inside.isEmpty()) InsideIconFor(index).paint(painter, inside);
}

QSize TMarkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // As high as a row of text alone, whatever the icon asks.
  QStyleOptionViewItem plain = option;
  QStyledItemDelegate::initStyleOption(&plain, index);
  plain.features &= ~QStyleOptionViewItem::HasDecoration;
  plain.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &plain, QSize(), widget);
  if (FileHasMarks(index)) size.rwidth() += MarkSide(option) + 4;
  if (!InsideIconFor(index).isNull()) size.rwidth() += MarkSide(option) + kInsideGap + 4;
  return size;
}

}  // namespace ostrovane
