#include "shell/chunk_marks.h"

#include <QApplication>
#include <QStyle>

#include "model/chunk_tree_model.h"

namespace ostrovane {

// The application's style is the platform's (or the user's -style); the
// tree draws its lines in a style of its own, whose icons would not match
// the desktop's.
TMarkDelegate::TMarkDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      FWarning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
      FInformation(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)) {}

QIcon TMarkDelegate::IconFor(const QModelIndex& index) const {
  const QVariant mark = index.data(TChunkTreeModel::kMarkRole);
  if (!mark.isValid()) return {};
  return static_cast<TNodeMark>(mark.toInt()) == TNodeMark::Fact ? FWarning : FInformation;
}

void TMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QIcon icon = IconFor(index);
  if (icon.isNull()) return;
  option->icon = icon;
  option->features |= QStyleOptionViewItem::HasDecoration;
  // As high as the text: a marked row is no taller than the others.
  const int side = option->fontMetrics.height();
  option->decorationSize = QSize(side, side);
}

}  // namespace ostrovane
