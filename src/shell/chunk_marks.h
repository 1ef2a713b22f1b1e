// The tree's marks: a node with a fact among its notes shows the style's
// warning icon before its label, a node with hints only its information
// icon. Unmarked rows are drawn as before, and a marked row keeps the
// height of its text, so a sound file's tree looks exactly as it did.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace ostrovane {

class TMarkDelegate : public QStyledItemDelegate {
 public:
  explicit TMarkDelegate(QObject* parent);
  // The icon drawn before the node's label; none for a node without notes.
  QIcon IconFor(const QModelIndex& index) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  QIcon FWarning;
  QIcon FInformation;
};

}  // namespace ostrovane
