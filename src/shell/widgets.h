// The window's own kinds of label and its tree view: what Qt's stock widgets
// do not do the way the window needs. Each keeps the stock widget's text, so
// tests and assistive technology read what they always read.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTreeView>
#include <functional>

namespace ostrovane {

// A panel title in a light colour on the silver panel: on its own it would
// barely show, so each letter is edged with a dark one-pixel line.
class TEngravedTitle : public QLabel {
 public:
  TEngravedTitle(const QString& text, QWidget* parent);
  static const QColor kEdge;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The open file's name: when it is wider than its panel the middle gives
// way, so that the file's own name at the end stays in sight; the whole
// name shows as the tooltip.
class TFileNameLabel : public QLabel {
 public:
  explicit TFileNameLabel(QWidget* parent);
  // What is drawn: the text, or the text with its middle elided.
  QString ShownText() const;
  // The width the name may take: up to the panel's right edge, less the
  // margin it keeps on its left.
  int AvailableWidth() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// A caption of several lines in a header of fixed height: the lines close
// up where the last one would run past the header's lower edge, so that
// every letter shows whole. One line is drawn as any label draws it.
class TCaptionLabel : public QLabel {
 public:
  explicit TCaptionLabel(QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The distance from one line's baseline to the next.
  double LineStep() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The chunk tree: after a file opens nothing is selected, and the first
// arrow key selects the node with the focus frame even where it has nowhere
// to move (a lone root that is not expanded). The right button asks for
// the node's menu where it is pressed, the Menu key and Shift+F10 below
// the current node.
class TChunkTreeView : public QTreeView {
 public:
  explicit TChunkTreeView(QWidget* parent);

  // Told the node and the place on the screen where its menu belongs, and
  // whether a key asked for it.
  std::function<void(const QModelIndex& node, const QPoint& globalPos, bool byKeyboard)> MenuAsked;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void AskMenuForCurrent();
};

}  // namespace ostrovane
