// The tree's marks: a node with a fact among its notes shows the style's
// warning icon before its label, a node with hints only its information
// icon. A list or the root whose chunks below it have notes shows the same
// icon, smaller, after its label: what a collapsed list holds, apart from
// what is wrong with the list itself. Where a file has marks, every row
// keeps the room of one before its label, so that labels stay in line, and
// no row is taller than a row of text; a sound file's tree is drawn exactly
// as it always was.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace ostrovane {

class TMarkDelegate : public QStyledItemDelegate {
 public:
  explicit TMarkDelegate(QObject* parent);
  // The icon drawn before the node's label; none for a node without notes.
  QIcon IconFor(const QModelIndex& index) const;
  // The icon drawn after a list's label for the notes below it; none where there are none.
  QIcon InsideIconFor(const QModelIndex& index) const;
  // Where the mark after the label is drawn, in a row drawn in rect; empty for none.
  QRect InsideMarkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // Whether the tree shows any mark: then every row keeps room for one.
  static bool FileHasMarks(const QModelIndex& index);
  static int MarkSide(const QStyleOptionViewItem& option);

  QIcon FWarning;
  QIcon FInformation;
};

}  // namespace ostrovane
